#include "patch/extra_lane.h"

#if defined(KVX_HAVE_ISAL)
#include <isa-l/igzip_lib.h>
#endif

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/file/file.h"
#include "platform/file/memory.h"

namespace kvx::patch {
namespace {

std::atomic<uint64_t> minimumLength{uint64_t{4} << 20};
std::atomic<bool> readerWaits{false};

// What candidates that turned out not to begin chunks may cost before the
// lane gives up: a stream full of false markers must not keep the applier
// waiting for a verdict. A release tool's patch has one marker per chunk
// (a few hundred in the largest extra block) and a few false ones.
constexpr uint64_t kWastedInputBudget = uint64_t{64} << 20;
constexpr int kMaxCandidates = 4096;

constexpr uint8_t kMarker[4] = {0x00, 0x00, 0xff, 0xff};

// The last marker that ends at or before `before`: its offset, or SIZE_MAX.
size_t PreviousMarker(const uint8_t* data, size_t before) {
  for (size_t at = before; at >= sizeof(kMarker); --at) {
    const size_t start = at - sizeof(kMarker);
    if (data[start + 3] == 0xff && std::memcmp(data + start, kMarker, sizeof(kMarker)) == 0) {
      return start;
    }
  }
  return SIZE_MAX;
}

uint32_t LoadLe32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

}  // namespace

uint64_t ExtraLane::MinimumLength() { return minimumLength.load(); }
void ExtraLane::SetMinimumLengthForTesting(uint64_t length) { minimumLength = length; }
bool ExtraLane::ReaderWaits() { return readerWaits.load(); }
void ExtraLane::SetReaderWaitsForTesting(bool waits) { readerWaits = waits; }

ExtraLane::~ExtraLane() {
  stop_ = true;
  call_.reset();
}

void ExtraLane::Start(const std::string& path, uint64_t length) {
  call_.emplace([this, path, length] { Run(path, length); });
}

ExtraLane::Verdict ExtraLane::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  decided_.wait(lock, [this] { return verdict_ != Verdict::kPending; });
  return verdict_;
}

ExtraLane::Verdict ExtraLane::Claim() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (verdict_ == Verdict::kPending) {
    verdict_ = Verdict::kOff;
    stop_ = true;
    decided_.notify_all();
  }
  return verdict_;
}

// A verdict given first stands: after Claim, what the lane found is not
// read.
void ExtraLane::Decide(Verdict verdict) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (verdict_ != Verdict::kPending) return;
  verdict_ = verdict;
  decided_.notify_all();
}

void ExtraLane::Run(const std::string& path, uint64_t length) {
  bool ready = false;
  try {
    const platform::File file = platform::File::Open(path, platform::FileAccess::kRead);
    const int64_t size = file.valid() ? file.Size() : -1;
    const platform::MappedFile mapped = platform::MappedFile::Map(file, size);
    // Lu, Lz, the zlib header, the deflate data, the Adler-32.
    if (mapped.valid() && mapped.size() >= 14) {
      const uint64_t compressed = LoadLe32(mapped.data() + 4);
      if (compressed >= 6 && 8 + compressed <= mapped.size()) {
        arena_ = std::make_unique<SparsePageArena>();
        ready = Find(mapped.data() + 10, static_cast<size_t>(compressed - 6), length);
      }
    }
  } catch (const std::bad_alloc&) {
    ready = false;
  }
  if (!ready) {
    chunks_.clear();
    spare_pages_.clear();
    arena_.reset();
  }
  Decide(ready ? Verdict::kReady : Verdict::kOff);
}

// Walks the markers back from the end. A candidate whose bytes up to the
// chunk after it inflate on their own and end there between two blocks
// (or, for the last chunk, end the stream) is taken as a chunk.
bool ExtraLane::Find(const uint8_t* deflate, size_t size, uint64_t length) {
  std::vector<Chunk> found;  // last chunk first
  uint64_t total = 0;
  uint64_t wasted = 0;
  size_t next = size;  // where the chunk after the candidate begins
  int candidates = 0;
  for (size_t searchBefore = size; total < length;) {
    if (stop_ || ++candidates > kMaxCandidates) return false;
    const size_t marker = PreviousMarker(deflate, searchBefore);
    if (marker == SIZE_MAX) return false;
    searchBefore = marker + sizeof(kMarker) - 1;  // markers that start earlier
    const size_t begin = marker + sizeof(kMarker);
    if (begin >= next) continue;
    Chunk chunk;
    size_t consumed = 0;
    const ChunkEnd end =
        InflateChunk(deflate + begin, next - begin, length - total, &chunk, &consumed);
    const ChunkEnd wanted = next == size ? ChunkEnd::kFinal : ChunkEnd::kBoundary;
    if (end == wanted) {
      total += chunk.size;
      if (chunk.size > 0) found.push_back(std::move(chunk));
      next = begin;
    } else if (end == ChunkEnd::kTooLong) {
      return false;  // the extra block does not begin a chunk
    } else {
      spare_pages_.insert(spare_pages_.end(), chunk.pages.begin(), chunk.pages.end());
      if ((wasted += consumed) > kWastedInputBudget) return false;
    }
  }
  uint64_t offset = 0;
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    it->begin = offset;
    offset += it->size;
    chunks_.push_back(std::move(*it));
  }
  return true;
}

uint8_t* ExtraLane::TakePage() {
  if (spare_pages_.empty()) return arena_->NewPage();
  uint8_t* page = spare_pages_.back();
  spare_pages_.pop_back();
  return page;
}

#if defined(KVX_HAVE_ISAL)

bool ExtraLane::Supported() { return true; }

ExtraLane::ChunkEnd ExtraLane::InflateChunk(const uint8_t* data, size_t size, uint64_t limit,
                                            Chunk* chunk, size_t* consumed) {
  auto state = std::make_unique<inflate_state>();
  isal_inflate_init(state.get());
  state->crc_flag = ISAL_DEFLATE;
  state->next_in = const_cast<uint8_t*>(data);
  state->avail_in = static_cast<uint32_t>(size);  // the container's Lz is 32 bits
  for (;;) {
    if (stop_) return ChunkEnd::kBroken;
    uint8_t* page = TakePage();
    chunk->pages.push_back(page);
    state->next_out = page;
    state->avail_out = static_cast<uint32_t>(kSparsePageSize);
    const int rc = isal_inflate(state.get());
    chunk->size += kSparsePageSize - state->avail_out;
    *consumed = size - state->avail_in;
    if (rc != ISAL_DECOMP_OK) return ChunkEnd::kBroken;
    if (chunk->size > limit) return ChunkEnd::kTooLong;
    if (state->block_state == ISAL_BLOCK_FINISH) {
      return state->avail_in == 0 ? ChunkEnd::kFinal : ChunkEnd::kBroken;
    }
    if (state->avail_out > 0) {
      // All input is used and the decoder waits for more: a chunk's end
      // when that is before a block's header (ISA-L may have begun to look
      // for one) with no bits or bytes held back.
      const bool beforeHeader =
          state->block_state == ISAL_BLOCK_NEW_HDR || state->block_state == ISAL_BLOCK_HDR;
      const bool between = state->avail_in == 0 && beforeHeader && state->bfinal == 0 &&
                           state->read_in_length == 0 && state->tmp_in_size == 0;
      return between ? ChunkEnd::kBoundary : ChunkEnd::kBroken;
    }
  }
}

#else

bool ExtraLane::Supported() { return false; }

ExtraLane::ChunkEnd ExtraLane::InflateChunk(const uint8_t*, size_t, uint64_t, Chunk*, size_t*) {
  return ChunkEnd::kBroken;
}

#endif

const uint8_t* ExtraLane::Piece(uint64_t offset, size_t max, size_t* size) const {
  const auto after =
      std::upper_bound(chunks_.begin(), chunks_.end(), offset,
                       [](uint64_t value, const Chunk& chunk) { return value < chunk.begin; });
  const Chunk& chunk = *std::prev(after);
  const uint64_t inChunk = offset - chunk.begin;
  const size_t inPage = static_cast<size_t>(inChunk % kSparsePageSize);
  *size = static_cast<size_t>(
      std::min<uint64_t>({max, kSparsePageSize - inPage, chunk.size - inChunk}));
  return chunk.pages[static_cast<size_t>(inChunk / kSparsePageSize)] + inPage;
}

bool ExtraLane::Matches(uint64_t offset, const uint8_t* data, size_t size) const {
  while (size > 0) {
    size_t got = 0;
    const uint8_t* piece = Piece(offset, size, &got);
    if (std::memcmp(piece, data, got) != 0) return false;
    offset += got;
    data += got;
    size -= got;
  }
  return true;
}

}  // namespace kvx::patch
