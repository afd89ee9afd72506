/*
 * Walks the three blocks of a patch in memory, each with its own cursor. A successful take returns
 * a pointer into the caller's buffer and moves that block's cursor alone; a refused one moves
 * nothing. No bytes are copied, so the buffer must outlive the reader and the pointers.
 */
#include "patch/patch_reader.h"

namespace kvx::patch {

PatchReader::PatchReader(const uint8_t* patch, size_t size, const PatchHeader& header)
    : patch_(patch),
      size_(size),
      control_end_(kPatchHeaderSize + static_cast<uint64_t>(header.controlLength)),
      diff_end_(control_end_ + static_cast<uint64_t>(header.diffLength)),
      control_pos_(kPatchHeaderSize),
      diff_pos_(control_end_),
      extra_pos_(diff_end_) {}

bool PatchReader::HasControlBlock() const { return size_ >= control_end_; }

bool PatchReader::HasDiffBlock() const { return size_ >= diff_end_; }

// Like the original applier, control values are bounded by the end of the
// patch, not of the control block.
bool PatchReader::NextTriple(ControlTriple* triple) {
  // The position is compared first because the unsigned subtraction would wrap.
  if (control_pos_ > size_ || size_ - control_pos_ < kControlTripleSize) return false;
  const uint8_t* at = patch_ + control_pos_;
  triple->diffCount = ReadPatchNumber(at);
  triple->extraCount = ReadPatchNumber(at + kPatchNumberSize);
  triple->oldSeek = ReadPatchNumber(at + 2 * kPatchNumberSize);
  control_pos_ += kControlTripleSize;
  return true;
}

const uint8_t* PatchReader::TakeDiff(size_t count) {
  // With the diff block at 100 to 200 in a patch of 150 bytes, 50 bytes can be taken.
  const uint64_t end = diff_end_ < size_ ? diff_end_ : size_;
  if (diff_pos_ > end || end - diff_pos_ < count) return nullptr;
  const uint8_t* at = patch_ + diff_pos_;
  diff_pos_ += count;
  return at;
}

const uint8_t* PatchReader::TakeExtra(size_t count) {
  if (extra_pos_ > size_ || size_ - extra_pos_ < count) return nullptr;
  const uint8_t* at = patch_ + extra_pos_;
  extra_pos_ += count;
  return at;
}

uint64_t PatchReader::PayloadBytes() const {
  return size_ > control_end_ ? size_ - control_end_ : 0;
}

}  // namespace kvx::patch
