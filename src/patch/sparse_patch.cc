#include "patch/sparse_patch.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "patch/patch_container.h"

namespace kvx::patch {
namespace {

uint64_t SaturatingAdd(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

bool AllZero(const uint8_t* data, size_t size) {
  // Word-wise OR: the compiler turns it into wide vector loads.
  uint64_t any = 0;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, data + i, sizeof(word));
    any |= word;
  }
  for (; i < size; ++i) any |= data[i];
  return any == 0;
}

}  // namespace

// The reader must stop before the pages it fills go.
SparsePatch::~SparsePatch() { reader_.reset(); }

void SparsePatch::Start(std::FILE* file, const std::string& lanePath) {
  lane_path_ = lanePath;
  reader_.emplace([this, file] { Read(file); });
}

int SparsePatch::Finish() {
  if (reader_) reader_->Wait();
  std::lock_guard<std::mutex> lock(mutex_);
  return result_;
}

void SparsePatch::Read(std::FILE* file) {
  const auto sink = [this](const uint8_t* data, size_t size) {
    try {
      return Append(data, size);
    } catch (const std::bad_alloc&) {
      return false;
    }
  };
  const auto onLength = [this](uint32_t length) {
    inflated_length_ = length;
    if (length > kPatchHeaderSize) {
      pages_.resize((length - kPatchHeaderSize + kSparsePageSize - 1) / kSparsePageSize);
    }
  };
  int rc = container::kInflateFailed;
  try {
    rc = ReadPatchContainerInPieces(file, onLength, sink);
  } catch (const std::bad_alloc&) {
  }
  if (rc == container::kOk && page_fill_ > 0) EndPage();
  std::lock_guard<std::mutex> lock(mutex_);
  result_ = rc;
  // After a failure only the pages published so far stay readable.
  if (rc == container::kOk) available_ = size_;
  finished_ = true;
  published_.notify_all();
}

bool SparsePatch::Append(const uint8_t* data, size_t size) {
  while (size > 0) {
    size_t take = size;
    if (size_ < kPatchHeaderSize) {
      take = std::min<size_t>(size, kPatchHeaderSize - size_);
      std::memcpy(header_bytes_ + size_, data, take);
      if (size_ + take == kPatchHeaderSize) {
        header_status_ = ParsePatchHeader(header_bytes_, kPatchHeaderSize, &header_);
        if (header_status_ == HeaderStatus::kOk) {
          control_end_ = kPatchHeaderSize + static_cast<uint64_t>(header_.controlLength);
          diff_end_ = SaturatingAdd(control_end_, static_cast<uint64_t>(header_.diffLength));
          StartLane();
        }
      }
    } else if (header_status_ == HeaderStatus::kOk) {
      if (!AppendBody(size_, data, take)) return false;
    }
    // Otherwise the patch is refused for its header; only its length counts.
    data += take;
    size -= take;
    size_ += take;
  }
  // The header and whole pages become readable a piece at a time.
  const uint64_t readable = header_status_ == HeaderStatus::kOk
                                ? kPatchHeaderSize + pages_filled_ * kSparsePageSize
                                : std::min<uint64_t>(size_, kPatchHeaderSize);
  if (readable > published_end_) {
    published_end_ = readable;
    Publish(readable);
  }
  return true;
}

// The lane runs when the extra block is large and the path is known; it
// starts before the header is published, so the applier sees it.
void SparsePatch::StartLane() {
  if (lane_path_.empty() || !ExtraLane::Supported() || diff_end_ >= inflated_length_) return;
  const uint64_t length = inflated_length_ - diff_end_;
  if (length < ExtraLane::MinimumLength()) return;
  lane_ = std::make_unique<ExtraLane>();
  lane_->Start(lane_path_, length);
}

bool SparsePatch::AppendBody(uint64_t offset, const uint8_t* data, size_t size) {
  if (lane_ && !lane_checked_ && offset + size > diff_end_) {
    const ExtraLane::Verdict verdict = ExtraLane::ReaderWaits() ? lane_->Wait() : lane_->Claim();
    lane_ready_ = verdict == ExtraLane::Verdict::kReady;
    lane_checked_ = true;
  }
  while (size > 0) {
    const size_t take = std::min(size, kSparsePageSize - page_fill_);
    if (lane_ready_ && offset + take > diff_end_) {
      const uint64_t from = std::max(offset, diff_end_);
      const auto skip = static_cast<size_t>(from - offset);
      if (!lane_->Matches(from - diff_end_, data + skip, take - skip)) {
        refuted_ = true;
        return false;
      }
    }
    // A page wholly inside the extra block stays with the lane.
    const uint64_t pageStart = kPatchHeaderSize + pages_filled_ * kSparsePageSize;
    const bool lanePage = lane_ready_ && pageStart >= diff_end_;
    if (page_ == nullptr && !lanePage && !AllZero(data, take)) {
      // The bytes before this piece were zero; those after it are written
      // by the pieces to come (or never read).
      page_ = arena_.NewPage();
      std::memset(page_, 0, page_fill_);
    }
    if (page_ != nullptr) std::memcpy(page_ + page_fill_, data, take);
    page_fill_ += take;
    offset += take;
    data += take;
    size -= take;
    if (page_fill_ == kSparsePageSize) EndPage();
  }
  return true;
}

bool SparsePatch::LaneReady() {
  if (!applier_lane_ready_) {
    applier_lane_ready_ = lane_ && lane_->Wait() == ExtraLane::Verdict::kReady;
  }
  return *applier_lane_ready_;
}

void SparsePatch::EndPage() {
  const size_t index = static_cast<size_t>(pages_filled_);
  if (index < pages_.size()) pages_[index] = page_;
  page_ = nullptr;
  page_fill_ = 0;
  ++pages_filled_;
}

void SparsePatch::Publish(uint64_t available) {
  std::lock_guard<std::mutex> lock(mutex_);
  available_ = available;
  published_.notify_all();
}

bool SparsePatch::WaitFor(uint64_t end) {
  // What was published stays published: most reads need no lock.
  if (end <= seen_available_) return true;
  std::unique_lock<std::mutex> lock(mutex_);
  published_.wait(lock, [&] { return available_ >= end || finished_; });
  seen_available_ = available_;
  return available_ >= end;
}

HeaderStatus SparsePatch::WaitForHeader(PatchHeader* header) {
  if (!WaitFor(kPatchHeaderSize)) return HeaderStatus::kTooShort;
  if (header_status_ == HeaderStatus::kOk) {
    *header = header_;
    diff_pos_ = control_end_;
    extra_pos_ = diff_end_;
  }
  return header_status_;
}

void SparsePatch::CopyOut(uint64_t offset, uint8_t* out, size_t count) {
  const uint64_t first = offset - kPatchHeaderSize;
  const auto inPage = static_cast<size_t>(first % kSparsePageSize);
  if (SaturatingAdd(offset, count) <= diff_end_ && inPage + count <= kSparsePageSize) {
    // The usual case: all in one page before the extra block.
    const uint8_t* page = pages_[static_cast<size_t>(first / kSparsePageSize)];
    if (page != nullptr) {
      std::memcpy(out, page + inPage, count);
    } else {
      std::memset(out, 0, count);
    }
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    if (offset + i >= diff_end_ && LaneReady()) {
      size_t got = 0;
      out[i] = *lane_->Piece(offset + i - diff_end_, 1, &got);
      continue;
    }
    const uint64_t body = offset + i - kPatchHeaderSize;
    const auto& page = pages_[static_cast<size_t>(body / kSparsePageSize)];
    out[i] = page != nullptr ? page[body % kSparsePageSize] : 0;
  }
}

// Like the original applier, control values are bounded by the end of the
// patch, not of the control block.
bool SparsePatch::NextTriple(ControlTriple* triple) {
  if (!WaitFor(SaturatingAdd(control_pos_, kControlTripleSize))) return false;
  ReadTriple(control_pos_, triple);
  control_pos_ += kControlTripleSize;
  return true;
}

bool SparsePatch::PeekTriple(uint64_t ahead, ControlTriple* triple) {
  const uint64_t at = SaturatingAdd(control_pos_, ahead * kControlTripleSize);
  if (SaturatingAdd(at, kControlTripleSize) > seen_available_) return false;
  ReadTriple(at, triple);
  return true;
}

void SparsePatch::ReadTriple(uint64_t offset, ControlTriple* triple) {
  uint8_t at[kControlTripleSize];
  CopyOut(offset, at, sizeof(at));
  triple->diffCount = ReadPatchNumber(at);
  triple->extraCount = ReadPatchNumber(at + kPatchNumberSize);
  triple->oldSeek = ReadPatchNumber(at + 2 * kPatchNumberSize);
}

bool SparsePatch::HasDiff(uint64_t count) {
  if (diff_pos_ > diff_end_ || diff_end_ - diff_pos_ < count) return false;
  return WaitFor(diff_pos_ + count);
}

bool SparsePatch::HasExtra(uint64_t count) {
  // The lane holds the extra block up to Lu, which is where a sound stream
  // ends; an unsound one fails the read, whatever was taken from the lane.
  if (LaneReady()) return SaturatingAdd(extra_pos_, count) <= inflated_length_;
  return WaitFor(SaturatingAdd(extra_pos_, count));
}

PatchPiece SparsePatch::TakeExtra(size_t max) {
  if (!LaneReady()) return Take(&extra_pos_, max);
  PatchPiece piece;
  piece.data = lane_->Piece(extra_pos_ - diff_end_, max, &piece.size);
  extra_pos_ += piece.size;
  return piece;
}

PatchPiece SparsePatch::Take(uint64_t* position, size_t max) {
  const uint64_t body = *position - kPatchHeaderSize;
  const size_t inPage = static_cast<size_t>(body % kSparsePageSize);
  const auto& page = pages_[static_cast<size_t>(body / kSparsePageSize)];
  PatchPiece piece;
  piece.size = std::min(max, kSparsePageSize - inPage);
  piece.data = page != nullptr ? page + inPage : nullptr;
  *position += piece.size;
  return piece;
}

}  // namespace kvx::patch
