// An inflated BSDIFN40 patch held without its zero pages, filled by a helper
// thread while the applier reads it.
//
// The diff block is as long as the new file and zero wherever a new byte
// equals the old byte it is made from, which for an update is almost
// everywhere: in a 600 MiB file with 5 % of its bytes changed, 25 MB of the
// 620 MB diff block lie in 64 KiB pages holding any other byte. The patch
// is inflated piece by piece (never whole) into pages of kSparsePageSize
// bytes, of which only those with a non-zero byte take memory. Memory then
// follows what the patch changes, not the file's size.
//
// Inflating takes a while for a large patch (0.35 s for that one), so it
// runs on a helper thread: the applier starts at once, and each read waits
// only for the bytes it needs. Published pages are never written again, so
// reading them needs no lock.
//
// The reads give what PatchReader gives over the whole inflated patch, with
// the same bounds, for every patch: control values read past the end of the
// control block included. Whether the container was sound, and whether the
// control and diff blocks are complete, is known only once the read ends
// (Finish); the applier decides its result after that.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/background_call.h"
#include "patch/extra_lane.h"
#include "patch/patch_format.h"
#include "patch/patch_reader.h"
#include "patch/sparse_page_arena.h"

namespace kvx::patch {

// `size` bytes of the patch: at `data`, or all zero when data is null.
struct PatchPiece {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

class SparsePatch {
 public:
  SparsePatch() = default;
  ~SparsePatch();
  SparsePatch(const SparsePatch&) = delete;
  SparsePatch& operator=(const SparsePatch&) = delete;

  // Starts reading the container at the file's position, on a helper
  // thread (in this call when no thread can be had). `file` must stay open
  // until Finish. With `lanePath`, the file's path (the container at its
  // start), a large extra block is also inflated ahead (ExtraLane).
  void Start(std::FILE* file, const std::string& lanePath = {});
  // Waits for the read to end. Returns the container:: code
  // ReadPatchContainer returns for the same file; kInflateFailed also when
  // the stream's extra block differs from the lane's (Refuted()).
  int Finish();
  // After Finish: whether the lane's extra block was not the stream's.
  // What the applier made from it is wrong, and only a read without the
  // lane tells the patch's own verdict.
  bool Refuted() const { return refuted_; }
  // After Finish: whether the extra block came from the lane.
  bool UsedLane() const { return lane_ready_; }

  // Waits until the header has been inflated or the read has ended, and
  // returns ParsePatchHeader's verdict (kTooShort when the patch ends
  // before 32 bytes). `header` is valid when the verdict is kOk.
  HeaderStatus WaitForHeader(PatchHeader* header);

  // After Finish: whether the patch holds the whole control block, and the
  // whole diff block after it.
  bool HasControlBlock() const { return size_ >= control_end_; }
  bool HasDiffBlock() const { return size_ >= diff_end_; }

  // The reads, for one applier thread once the header is kOk. Each waits
  // for its bytes.
  //
  // False when fewer than the triple's bytes remain in the patch.
  bool NextTriple(ControlTriple* triple);
  // The triple `ahead` triples after the next one, when the applier has
  // already seen its bytes published; never waits. For looking ahead only.
  bool PeekTriple(uint64_t ahead, ControlTriple* triple);
  // Whether the diff block has `count` more bytes (false also when the
  // patch ends before them).
  bool HasDiff(uint64_t count);
  // Whether the patch has `count` more extra bytes.
  bool HasExtra(uint64_t count);
  // The next diff or extra bytes: at most `max` and never across a page.
  // Only for bytes HasDiff or HasExtra has confirmed.
  PatchPiece TakeDiff(size_t max) { return Take(&diff_pos_, max); }
  PatchPiece TakeExtra(size_t max);

 private:
  void Read(std::FILE* file);
  void OnLength(uint32_t length);
  bool Append(const uint8_t* data, size_t size);
  // Body bytes at patch offset `offset`; false when the extra block's
  // bytes differ from the lane's.
  bool AppendBody(uint64_t offset, const uint8_t* data, size_t size);
  void StartLane();
  // Whether the lane holds the extra block, for the applier.
  bool LaneReady();
  void EndPage();
  void Publish(uint64_t available);
  // Waits until patch bytes [0, end) are there; false when the read ended
  // short of them.
  bool WaitFor(uint64_t end);
  // Copies patch bytes [offset, offset + count), which must be there.
  void CopyOut(uint64_t offset, uint8_t* out, size_t count);
  void ReadTriple(uint64_t offset, ControlTriple* triple);
  PatchPiece Take(uint64_t* position, size_t max);

  std::optional<base::BackgroundCall> reader_;

  // Written by the reading side; read by the applier after WaitFor (or
  // Finish) has shown them published.
  uint8_t header_bytes_[kPatchHeaderSize] = {};
  HeaderStatus header_status_ = HeaderStatus::kTooShort;
  PatchHeader header_;
  // Patch offsets where the control and diff blocks end (saturated).
  uint64_t control_end_ = UINT64_MAX;
  uint64_t diff_end_ = UINT64_MAX;
  // The bytes after the header, in pages: page i holds patch offsets
  // [32 + i * kSparsePageSize, ...); null when all zero.
  std::vector<const uint8_t*> pages_;
  SparsePageArena arena_;  // the reading side allocates; the pages outlive it

  // Set by the reading side before the header is published; its verdict is
  // the same for both sides.
  std::string lane_path_;
  std::unique_ptr<ExtraLane> lane_;
  uint64_t inflated_length_ = 0;  // Lu

  // The reading side only.
  bool lane_checked_ = false;  // whether the lane's verdict was taken
  bool lane_ready_ = false;
  bool refuted_ = false;     // read by the applier after Finish
  uint64_t size_ = 0;        // inflated bytes seen (final after Finish)
  uint8_t* page_ = nullptr;  // the page being filled, once non-zero
  size_t page_fill_ = 0;
  uint64_t pages_filled_ = 0;
  uint64_t published_end_ = 0;

  std::mutex mutex_;
  std::condition_variable published_;
  uint64_t available_ = 0;  // patch bytes the applier may read
  bool finished_ = false;
  int result_ = 0;

  // The applier only.
  std::optional<bool> applier_lane_ready_;
  uint64_t seen_available_ = 0;  // available_ when the applier last looked
  uint64_t control_pos_ = kPatchHeaderSize;
  uint64_t diff_pos_ = UINT64_MAX;
  uint64_t extra_pos_ = UINT64_MAX;
};

}  // namespace kvx::patch
