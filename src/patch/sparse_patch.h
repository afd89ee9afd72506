// An inflated BSDIFN40 patch held without the zero pages of its diff block.
//
// The diff block is as long as the new file and zero wherever a new byte
// equals the old byte it is made from, which for an update is almost
// everywhere: in a 600 MiB file with 5 % of its bytes changed, 25 MB of the
// 620 MB diff block lie in 64 KiB pages holding any other byte. The patch
// is inflated piece by piece (never whole); the diff block is kept as pages
// of kSparsePageSize bytes, of which only those with a non-zero byte take
// memory, and the header, control block and extra block are kept as they
// are. Memory then follows what the patch changes, not the file's size.
//
// The cursor gives what PatchReader gives over the whole inflated patch,
// with the same bounds, for every patch: control values read past the end
// of the control block included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "patch/patch_format.h"
#include "patch/patch_reader.h"

namespace kvx::patch {

inline constexpr size_t kSparsePageSize = size_t{64} << 10;

// `size` bytes of the diff block: at `data`, or all zero when data is null.
struct DiffPiece {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

class SparsePatch {
 public:
  // Reads and inflates the container at the file's position. Returns the
  // container:: code ReadPatchContainer returns for the same file.
  int Read(std::FILE* file);

  // ParsePatchHeader's verdict on the inflated patch, and the header (valid
  // when the verdict is kOk).
  HeaderStatus header_status() const { return header_status_; }
  const PatchHeader& header() const { return header_; }
  // Whether the patch holds the whole control block, and the whole diff
  // block after it.
  bool HasControlBlock() const { return size_ >= control_end_; }
  bool HasDiffBlock() const { return size_ >= diff_end_; }

  // False when fewer than the triple's bytes remain in the patch.
  bool NextTriple(ControlTriple* triple);
  // Diff bytes not yet taken.
  uint64_t DiffLeft() const { return diff_bytes_ - diff_taken_; }
  // The next diff bytes, at most `max` and never across a page; false when
  // none are left.
  bool TakeDiff(size_t max, DiffPiece* piece);
  // The next `count` bytes of the extra block (the rest of the patch), or
  // nullptr when the patch ends early.
  const uint8_t* TakeExtra(size_t count);

  // Bytes held for the diff block (its non-zero pages).
  size_t DiffMemory() const;

 private:
  bool Append(const uint8_t* data, size_t size);
  void AppendDiff(const uint8_t* data, size_t size);
  void EndPage();
  // Patch bytes [offset, offset + count), which must lie inside the patch.
  void CopyOut(uint64_t offset, uint8_t* out, size_t count) const;

  uint8_t header_bytes_[kPatchHeaderSize] = {};
  HeaderStatus header_status_ = HeaderStatus::kTooShort;
  PatchHeader header_;
  uint64_t size_ = 0;  // inflated bytes seen
  // Patch offsets where the control and diff blocks end (saturated).
  uint64_t control_end_ = UINT64_MAX;
  uint64_t diff_end_ = UINT64_MAX;

  std::vector<uint8_t> control_;
  std::vector<std::unique_ptr<uint8_t[]>> pages_;  // null: all zero
  std::unique_ptr<uint8_t[]> page_;  // the page being filled, once non-zero
  size_t page_fill_ = 0;
  uint64_t diff_bytes_ = 0;
  std::vector<uint8_t> extra_;

  uint64_t control_pos_ = kPatchHeaderSize;  // patch offset
  uint64_t diff_taken_ = 0;                  // diff block offset
  size_t extra_pos_ = 0;                     // extra block offset
};

}  // namespace kvx::patch
