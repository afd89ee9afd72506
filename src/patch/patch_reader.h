// A cursor over an inflated BSDIFN40 patch with its three read positions
// (control, diff, extra). Every read is checked against the bytes that are
// really there, so a forged length can never move a read outside the patch.
#pragma once

#include <cstddef>
#include <cstdint>

#include "patch/patch_format.h"

namespace kvx::patch {

struct ControlTriple {
  int64_t diffCount = 0;   // x: bytes from the diff block, added to old data
  int64_t extraCount = 0;  // y: bytes copied from the extra block
  int64_t oldSeek = 0;     // z: signed move of the old position afterwards
};

class PatchReader {
 public:
  // `header` must come from ParsePatchHeader on the same bytes.
  PatchReader(const uint8_t* patch, size_t size, const PatchHeader& header);

  // Whether the patch holds the whole control block, and the whole diff
  // block after it.
  bool HasControlBlock() const;
  bool HasDiffBlock() const;

  // False when fewer than the triple's bytes remain in the patch.
  bool NextTriple(ControlTriple* triple);
  // The next `count` bytes of the diff block (which ends where the extra
  // block begins), or nullptr when the block ends early.
  const uint8_t* TakeDiff(size_t count);
  // The next `count` bytes of the extra block (the rest of the patch), or
  // nullptr when the patch ends early.
  const uint8_t* TakeExtra(size_t count);

  // Upper bound of new bytes the patch can produce: every new byte comes
  // from the diff or the extra block.
  uint64_t PayloadBytes() const;

 private:
  const uint8_t* patch_;
  uint64_t size_;
  uint64_t control_end_;  // 32 + L_ctrl
  uint64_t diff_end_;     // 32 + L_ctrl + L_diff
  uint64_t control_pos_;
  uint64_t diff_pos_;
  uint64_t extra_pos_;
};

}  // namespace kvx::patch
