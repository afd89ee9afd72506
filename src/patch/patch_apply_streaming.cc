// The streaming applier: the patch is inflated on a helper thread into
// memory without the zero pages of its diff block (SparsePatch) while the
// new file is written from it through the first working buffer. The new
// file is always written front to back, so it never seeks. The old file is
// read through the second working buffer, or mapped when the patch jumps
// around it (OldFileReader).
//
// New bytes are produced in blocks of 1 MiB, small enough to stay in the
// processor's cache while the block is written out (in small pieces, see
// PatchFile) and digested. The digest of the new file, when asked for, runs
// on a helper thread over the same blocks, so checking the output costs no
// second pass over the file.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "base/background_call.h"
#include "patch/background_md5.h"
#include "patch/exit_flag.h"
#include "patch/patch_apply.h"
#include "patch/patch_container.h"
#include "patch/patch_file.h"
#include "patch/patch_format.h"
#include "patch/sparse_patch.h"
#include "platform/file/memory.h"

namespace kvx::patch {
namespace {

using namespace streaming;

// The first working buffer: a ring of blocks. Each full block is written to
// the new file and handed to the digest before the next one is filled.
class NewFileWriter {
 public:
  NewFileWriter(PatchFile* file, uint8_t* buffer, size_t blockSize, size_t blockCount,
                BackgroundMd5* digest)
      : file_(file),
        buffer_(buffer),
        block_size_(blockSize),
        block_count_(blockCount),
        digest_(digest) {}

  // Room left in the current block; a full block is written out first. 0
  // when that write failed.
  size_t Room() {
    if (used_ == block_size_ && !Flush()) return 0;
    return block_size_ - used_;
  }
  // Where the next Room() bytes go.
  uint8_t* At() { return Block() + used_; }
  void Commit(size_t count) { used_ += count; }
  // Writes out the current block (full or not) and moves to the next one.
  bool Flush() {
    if (used_ == 0) return ok_;
    if (digest_ != nullptr) digest_->Add(Block(), used_);
    ok_ = ok_ && file_->Write(Block(), used_);
    used_ = 0;
    current_ = (current_ + 1) % block_count_;
    // The block about to be filled is the oldest one handed to the digest.
    if (digest_ != nullptr) digest_->Settle(block_count_ - 1);
    return ok_;
  }

 private:
  uint8_t* Block() { return buffer_ + current_ * block_size_; }

  PatchFile* file_;
  uint8_t* buffer_;
  size_t block_size_;
  size_t block_count_;
  BackgroundMd5* digest_;
  size_t current_ = 0;
  size_t used_ = 0;
  bool ok_ = true;
};

// Has the system read a mapped old file into its cache front to back, on a
// helper thread, while the applier works: the triples jump all over the
// file, and each jump to a part not yet cached would wait for the disk on
// its own. Only a hint; it stops when the apply ends.
class OldFilePrefetch {
 public:
  explicit OldFilePrefetch(const platform::MappedFile& file) {
    if (file.valid()) call_.emplace([this, &file] { Run(file); });
  }
  ~OldFilePrefetch() {
    stop_ = true;
    call_.reset();
  }
  OldFilePrefetch(const OldFilePrefetch&) = delete;
  OldFilePrefetch& operator=(const OldFilePrefetch&) = delete;

 private:
  void Run(const platform::MappedFile& file) {
    const auto size = static_cast<int64_t>(file.size());
    for (int64_t at = 0; at < size && !stop_; at += ReadAhead::kAskPiece) {
      file.Prefetch(at, ReadAhead::kAskPiece);
    }
  }

  std::atomic<bool> stop_{false};
  std::optional<base::BackgroundCall> call_;
};

// The old file, read where the triples point: through a window in the
// second working buffer that follows the running alignment, each jump
// outside it read on its own, exactly as many bytes as it needs (refilling
// the window at every jump would read megabytes per triple). A patch of
// compiled code jumps around the old file at almost every triple (a few
// dozen bytes here, a few there, megabytes apart); after kJumpsBeforeMapping
// jumps the file is mapped instead, so that every byte is one load away,
// and read into the system's cache ahead on a helper thread. Patches that
// follow the old file closely (most game data) never map it, and the
// process's resident size stays as small as the window.
class OldFileReader {
 public:
  OldFileReader(PatchFile* file, int64_t size, uint8_t* buffer, size_t windowCapacity,
                size_t jumpCapacity)
      : file_(file),
        size_(size),
        window_(buffer),
        window_capacity_(windowCapacity),
        jump_(buffer + windowCapacity),
        jump_capacity_(jumpCapacity) {}

  int64_t size() const { return size_; }

  // Has the processor fetch the first old bytes at `offset` ahead of their
  // use; only where the file is mapped (that is where the triples jump
  // about), and never outside it.
  void Prefetch(int64_t offset) const {
    if (!mapped_.valid() || offset < 0 || offset >= size_) return;
    // Two cache lines: the triples of compiled code add 120 bytes on
    // average. Written out, as GCC drops a loop of nothing but prefetches.
    __builtin_prefetch(mapped_.data() + offset);
    if (size_ - offset > 64) __builtin_prefetch(mapped_.data() + offset + 64);
  }

  // Old bytes [offset, offset + count), which must lie inside the file and
  // be no more than one new block; nullptr on a read error or when the file
  // ended early.
  const uint8_t* Get(int64_t offset, size_t count) {
    if (mapped_.valid()) return mapped_.data() + offset;
    if (size_ <= static_cast<int64_t>(window_capacity_)) {  // the whole file fits the window
      if (length_ == 0) Refill(0, static_cast<size_t>(size_));
      return offset + static_cast<int64_t>(count) <= static_cast<int64_t>(length_)
                 ? window_ + offset
                 : nullptr;
    }
    const int64_t end = offset + static_cast<int64_t>(count);
    const int64_t windowEnd = start_ + static_cast<int64_t>(length_);
    if (offset >= start_ && end <= windowEnd) return window_ + (offset - start_);
    // A read that continues the window (or two jumps in a row that continue
    // each other: a new alignment) moves the window; any other is a jump.
    const bool continues = offset >= start_ && offset <= windowEnd + kNearby;
    if (continues || offset == last_jump_end_ || count > jump_capacity_) {
      last_jump_end_ = -1;
      return Refill(offset, count);
    }
    last_jump_end_ = end;
    if (++jumps_ == kJumpsBeforeMapping && MapFile()) return mapped_.data() + offset;
    return file_->ReadAt(offset, jump_, count) == count ? jump_ : nullptr;
  }

 private:
  // Reads past the window's end closer than this still count as following it.
  static constexpr int64_t kNearby = int64_t{64} << 10;
  static constexpr int kJumpsBeforeMapping = 256;

  bool MapFile() {
    mapped_ = platform::MappedFile::Map(file_->file(), size_);
    if (mapped_.valid()) prefetch_.emplace(mapped_);
    return mapped_.valid();
  }

  const uint8_t* Refill(int64_t offset, size_t count) {
    const int64_t windowEnd = start_ + static_cast<int64_t>(length_);
    size_t keep = 0;
    if (offset >= start_ && offset < windowEnd) {
      keep = static_cast<size_t>(windowEnd - offset);
      std::memmove(window_, window_ + (offset - start_), keep);
    }
    const size_t want = static_cast<size_t>(
        std::min<int64_t>(static_cast<int64_t>(window_capacity_), size_ - offset));
    start_ = offset;
    length_ =
        keep + file_->ReadAt(offset + static_cast<int64_t>(keep), window_ + keep, want - keep);
    return length_ >= count ? window_ : nullptr;
  }

  PatchFile* file_;
  int64_t size_;
  uint8_t* window_;
  size_t window_capacity_;
  uint8_t* jump_;
  size_t jump_capacity_;
  int64_t start_ = 0;
  size_t length_ = 0;
  int64_t last_jump_end_ = -1;
  int jumps_ = 0;
  platform::MappedFile mapped_;
  // Declared after the mapping: it stops reading it before it goes.
  std::optional<OldFilePrefetch> prefetch_;
};

// How much of a step the next piece may cover: what is left of the step,
// no more than the writer's room, and never across a cancellation point
// (the end of each full working-buffer-sized chunk of the step).
size_t NextPiece(int64_t left, int64_t done, size_t room) {
  const int64_t toCheck =
      static_cast<int64_t>(kWorkingBufferSize) - done % static_cast<int64_t>(kWorkingBufferSize);
  return static_cast<size_t>(std::min({left, toCheck, static_cast<int64_t>(room)}));
}

// True when the piece that brought the step to `done` bytes completed a
// chunk and the player is leaving.
bool CancelledAfter(int64_t done) {
  return done % static_cast<int64_t>(kWorkingBufferSize) == 0 && ExitRequested();
}

void AddOldBytes(uint8_t* out, const uint8_t* diff, const uint8_t* old, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(diff[i] + old[i]);
}

// out = diff + old over `count` bytes, a null side counting as zeros.
void Combine(uint8_t* out, const uint8_t* diff, const uint8_t* old, size_t count) {
  if (diff != nullptr && old != nullptr) {
    AddOldBytes(out, diff, old, count);
  } else if (diff != nullptr || old != nullptr) {
    std::memcpy(out, diff != nullptr ? diff : old, count);
  } else {
    std::memset(out, 0, count);
  }
}

// new[p..p+count) = diff + old[o..o+count), old bytes outside the file
// counting as 0. Advances *old_position by count.
bool DiffStep(SparsePatch* patch, int64_t count, int64_t* oldPosition, OldFileReader* old,
              NewFileWriter* writer) {
  for (int64_t done = 0; done < count;) {
    const size_t room = writer->Room();
    if (room == 0) return false;
    const size_t piece = NextPiece(count - done, done, room);
    if (!patch->HasDiff(piece)) return false;
    uint8_t* out = writer->At();
    // The piece's old bytes are [low, high) of the file: [begin + lead,
    // begin + lead + covered) of the piece.
    const int64_t begin = *oldPosition;
    const int64_t low = std::max<int64_t>(begin, 0);
    const int64_t high = std::min<int64_t>(begin + static_cast<int64_t>(piece), old->size());
    const uint8_t* oldBytes = nullptr;
    size_t lead = piece;
    size_t covered = 0;
    if (low < high) {
      covered = static_cast<size_t>(high - low);
      oldBytes = old->Get(low, covered);
      if (oldBytes == nullptr) return false;
      lead = static_cast<size_t>(low - begin);
    }
    for (size_t at = 0; at < piece;) {
      const PatchPiece diff = patch->TakeDiff(piece - at);
      // Split where the old bytes begin and end.
      const size_t end = at + diff.size;
      for (size_t from = at; from < end;) {
        size_t to = end;
        const uint8_t* oldAt = nullptr;
        if (from < lead) {
          to = std::min(end, lead);
        } else if (from < lead + covered) {
          to = std::min(end, lead + covered);
          oldAt = oldBytes + (from - lead);
        }
        Combine(out + from, diff.data != nullptr ? diff.data + (from - at) : nullptr, oldAt,
                to - from);
        from = to;
      }
      at = end;
    }
    writer->Commit(piece);
    *oldPosition += static_cast<int64_t>(piece);
    done += static_cast<int64_t>(piece);
    if (CancelledAfter(done)) return false;
  }
  return true;
}

// new[p..p+count) = the next extra bytes.
bool ExtraStep(SparsePatch* patch, int64_t count, NewFileWriter* writer) {
  for (int64_t done = 0; done < count;) {
    const size_t room = writer->Room();
    if (room == 0) return false;
    const size_t piece = NextPiece(count - done, done, room);
    if (!patch->HasExtra(piece)) return false;
    uint8_t* out = writer->At();
    for (size_t at = 0; at < piece;) {
      const PatchPiece extra = patch->TakeExtra(piece - at);
      Combine(out + at, extra.data, nullptr, extra.size);
      at += extra.size;
    }
    writer->Commit(piece);
    done += static_cast<int64_t>(piece);
    if (CancelledAfter(done)) return false;
  }
  return true;
}

// Looks a few triples ahead in the control block and has the processor
// fetch the old bytes each of them starts from. In compiled code nearly
// every triple jumps to another part of the mapped old file; without this
// the applier waited on memory at each jump (three quarters of its time on
// a real executable).
class TriplePrefetch {
 public:
  // Before the next triple is taken, whose old bytes start at `oldPosition`.
  void Run(SparsePatch* patch, const OldFileReader& old, int64_t oldPosition) {
    if (ahead_ == 0) cursor_ = oldPosition;
    while (!stopped_ && ahead_ < kDistance) {
      ControlTriple triple;
      if (!patch->PeekTriple(ahead_, &triple)) return;
      if (triple.diffCount > 0) old.Prefetch(cursor_);
      // Values the applier would refuse end the looking ahead.
      stopped_ = triple.diffCount < 0 ||
                 __builtin_add_overflow(cursor_, triple.diffCount, &cursor_) ||
                 __builtin_add_overflow(cursor_, triple.oldSeek, &cursor_);
      ++ahead_;
    }
  }
  // After a triple was taken.
  void Taken() {
    if (ahead_ > 0) --ahead_;
  }

 private:
  static constexpr uint64_t kDistance = 32;
  uint64_t ahead_ = 0;  // triples between the next one and the cursor
  int64_t cursor_ = 0;  // the old position the cursor's triple starts from
  bool stopped_ = false;
};

// Runs the triples until the new size is reached; 0 or a kDetail value.
int ApplyTriples(SparsePatch* patch, int64_t newSize, OldFileReader* old, NewFileWriter* writer) {
  int64_t newPosition = 0;
  int64_t oldPosition = 0;
  int lastStep = kDetailDiffStep;  // blamed when the final flush fails
  TriplePrefetch prefetch;
  while (newPosition < newSize) {
    prefetch.Run(patch, *old, oldPosition);
    ControlTriple triple;
    if (!patch->NextTriple(&triple)) return kDetailControlCut;
    prefetch.Taken();
    if (triple.diffCount < 0 || triple.extraCount < 0 || newPosition + triple.diffCount > newSize) {
      return kDetailBadCounts;
    }
    if (!DiffStep(patch, triple.diffCount, &oldPosition, old, writer)) return kDetailDiffStep;
    if (triple.diffCount > 0) lastStep = kDetailDiffStep;
    if (newPosition + triple.diffCount + triple.extraCount > newSize) return kDetailPastEnd;
    if (!ExtraStep(patch, triple.extraCount, writer)) return kDetailExtraStep;
    if (triple.extraCount > 0) lastStep = kDetailExtraStep;
    if (ExitRequested()) return kDetailCancelled;
    oldPosition += triple.oldSeek;
    newPosition += triple.diffCount + triple.extraCount;
  }
  return writer->Flush() ? 0 : lastStep;
}

// The old and new files of one apply.
struct ApplyFiles {
  PatchFile oldFile;
  int64_t oldSize = 0;
  PatchFile newFile;
};

// Its two working buffers: the new file's blocks and the old file's window.
struct WorkingBuffers {
  std::unique_ptr<uint8_t[]> first;
  size_t blockSize = 0;
  size_t blockCount = 0;
  // The old file's window, then room for a jump.
  std::unique_ptr<uint8_t[]> second;
  size_t windowSize = 0;
  size_t jumpSize = 0;
};

// 0, or kOldUnreadable / kNewNotCreated.
int OpenFiles(const std::string& oldPath, const std::string& newPath, ApplyFiles* files) {
  files->oldFile = PatchFile::OpenForRead(oldPath);
  files->oldSize = files->oldFile.Size();
  if (!files->oldFile.valid() || files->oldSize < 0) return kOldUnreadable;
  // Creating the new file over the old one would destroy the input (on
  // Windows the unshared open refuses it).
  if (platform::IsSameFile(oldPath, newPath)) return kNewNotCreated;
  files->newFile = PatchFile::CreateAlways(newPath);
  if (!files->newFile.valid()) return kNewNotCreated;
  return 0;
}

// 0, or kNoFirstBuffer / kNoSecondBuffer.
int AllocateBuffers(int64_t newSize, int64_t oldSize, WorkingBuffers* buffers) {
  // A buffer never needs to be larger than the data that passes through it:
  // the new file for the first, the old file for the second. Small files
  // then cost small buffers.
  buffers->blockSize =
      static_cast<size_t>(std::clamp<int64_t>(newSize, 1, static_cast<int64_t>(kNewBlockSize)));
  const int64_t block = static_cast<int64_t>(buffers->blockSize);
  buffers->blockCount = static_cast<size_t>(
      std::clamp<int64_t>((newSize + block - 1) / block, 1, static_cast<int64_t>(kNewBlockCount)));
  buffers->first.reset(new (std::nothrow) uint8_t[buffers->blockSize * buffers->blockCount]);
  if (!buffers->first) return kNoFirstBuffer;
  buffers->windowSize =
      static_cast<size_t>(std::clamp<int64_t>(oldSize, 1, static_cast<int64_t>(kOldWindowSize)));
  buffers->jumpSize = oldSize > static_cast<int64_t>(buffers->windowSize) ? kNewBlockSize : 0;
  buffers->second.reset(new (std::nothrow) uint8_t[buffers->windowSize + buffers->jumpSize]);
  if (!buffers->second) return kNoSecondBuffer;
  return 0;
}

// Runs the triples into the new file: 0 or a kDetail value; the digest of
// the output when `new_md5` is given and all went well.
int WriteNewFile(SparsePatch* patch, int64_t newSize, ApplyFiles* files, WorkingBuffers* buffers,
                 std::string* newMd5) {
  // Declared after the buffers: it must stop reading them before they go.
  std::unique_ptr<BackgroundMd5> digest;
  if (newMd5 != nullptr) digest = std::make_unique<BackgroundMd5>();
  OldFileReader old(&files->oldFile, files->oldSize, buffers->second.get(), buffers->windowSize,
                    buffers->jumpSize);
  NewFileWriter writer(&files->newFile, buffers->first.get(), buffers->blockSize,
                       buffers->blockCount, digest.get());
  int detail = ApplyTriples(patch, newSize, &old, &writer);
  if (detail < 0) writer.Flush();  // keep what was produced, as a partial file
  if (!files->newFile.Close() && detail == 0) detail = kDetailExtraStep;
  if (detail == 0 && digest) *newMd5 = digest->Finish();
  return detail;
}

// The patch is inflated on a helper thread while the new file is written
// from it, so a fault of the container or of its blocks may show only after
// writing began. Every result is therefore decided once the patch has been
// read to its end, in a fixed order: the container, the header, the files,
// the control and diff blocks, the buffers, then the triples.
//
// One apply, with the extra block inflated ahead (`withLane`) or not;
// `refuted` tells that the lane's guess was wrong and nothing of this run
// counts.
int ApplyOnce(const std::string& oldPath, const std::string& newPath, const std::string& patchPath,
              bool withLane, int* detail, std::string* newMd5, bool* refuted) {
  *detail = 0;
  *refuted = false;
  int errorCode = 0;
  StdioFile patchFile = OpenPatchStream(patchPath, &errorCode);
  if (!patchFile) {
    *detail = errorCode;
    return kPatchUnreadable;
  }
  // Declared after the file: it stops reading before the file closes.
  SparsePatch patch;
  patch.Start(patchFile.get(), withLane ? patchPath : std::string());
  PatchHeader header;
  const HeaderStatus headerStatus = patch.WaitForHeader(&header);

  ApplyFiles files;
  WorkingBuffers buffers;
  int filesResult = 0;
  int buffersResult = 0;
  int applyDetail = 0;
  std::string digest;
  if (headerStatus == HeaderStatus::kOk) {
    filesResult = OpenFiles(oldPath, newPath, &files);
    if (filesResult == 0) buffersResult = AllocateBuffers(header.newSize, files.oldSize, &buffers);
    if (filesResult == 0 && buffersResult == 0) {
      applyDetail = WriteNewFile(&patch, header.newSize, &files, &buffers,
                                 newMd5 != nullptr ? &digest : nullptr);
    }
  }

  const int rc = patch.Finish();
  if (patch.Refuted()) {
    *refuted = true;
    return kPatchUnreadable;
  }
  if (rc <= 0) {
    *detail = rc;
    return kPatchUnreadable;
  }
  if (headerStatus != HeaderStatus::kOk) return kBadHeader;
  if (filesResult != 0) return filesResult;
  if (!patch.HasControlBlock()) return kControlBlockCut;
  if (!patch.HasDiffBlock()) return kDiffBlockCut;
  if (buffersResult != 0) return buffersResult;
  *detail = applyDetail;
  if (applyDetail < 0) return kApplyFailed;
  if (newMd5 != nullptr) *newMd5 = std::move(digest);
  return kOk;
}

}  // namespace

int ApplyPatchStreaming(const std::string& oldPath, const std::string& newPath,
                        const std::string& patchPath, int* detail, std::string* newMd5) {
  int ignored = 0;
  if (detail == nullptr) detail = &ignored;
  bool refuted = false;
  const int rc = ApplyOnce(oldPath, newPath, patchPath, true, detail, newMd5, &refuted);
  if (!refuted) return rc;
  // Only a stream crafted to look chunked gets here; its own verdict stands.
  return ApplyOnce(oldPath, newPath, patchPath, false, detail, newMd5, &refuted);
}

std::string StreamingResultText(int code, int detail) {
  switch (code) {
    case kOk:
      return "success";
    case kPatchUnreadable:
      if (detail < 0)
        return std::string("the patch cannot be read: ") + ContainerResultText(detail);
      return "the patch file cannot be opened: " + std::string(std::strerror(detail));
    case kBadHeader:
      return "the patch header is corrupt";
    case kOldUnreadable:
      return "the old file cannot be opened";
    case kNewNotCreated:
      return "the new file cannot be created";
    case kControlBlockCut:
      return "the patch is shorter than its control block";
    case kDiffBlockCut:
      return "the patch is shorter than its diff block";
    case kNoFirstBuffer:
      return "the first working buffer cannot be allocated";
    case kNoSecondBuffer:
      return "the second working buffer cannot be allocated";
    case kApplyFailed:
      break;
    default:
      return "unknown result";
  }
  switch (detail) {
    case kDetailControlCut:
      return "applying failed: a control value is cut off";
    case kDetailBadCounts:
      return "applying failed: a negative count or one past the new size";
    case kDetailDiffStep:
      return "applying failed: the diff step failed or was cancelled";
    case kDetailPastEnd:
      return "applying failed: the extra bytes pass the new size";
    case kDetailExtraStep:
      return "applying failed: the extra step failed or was cancelled";
    case kDetailCancelled:
      return "applying cancelled";
    default:
      return "applying failed";
  }
}

}  // namespace kvx::patch
