// The extra block of a patch, inflated ahead of the stream on a helper
// thread.
//
// The applier needs the control, diff and extra blocks side by side from
// its first triple, but the stream holds them one after the other: the
// extra block (a third of a patch of compiled code) comes out of the
// inflater last, and until then the applier can only wait. Our release
// tool deflates a patch in independent chunks joined by empty stored
// blocks (the bytes 00 00 FF FF, ending on a byte boundary), and the extra
// block begins a chunk. The lane walks those markers back from the end of
// the stream, inflating each chunk on its own, until the chunks add up to
// exactly the extra block's length; their bytes are the extra block, there
// long before the stream's reader gets to it.
//
// That is a guess about a stream anyone may have written. SparsePatch's
// reader still inflates the whole stream and compares its extra block with
// the lane's bytes; where they differ, the apply runs again without the
// lane. A stream not made of such chunks shows no boundary, and the lane
// turns itself off.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/background_call.h"
#include "patch/sparse_page_arena.h"

namespace kvx::patch {

class ExtraLane {
 public:
  enum class Verdict { kPending, kReady, kOff };

  // Whether this build can run a lane (it needs ISA-L's inflater, which
  // shows where a chunk ends).
  static bool Supported();
  // Extra blocks shorter than this are left to the stream's reader: the
  // lane would gain less than its thread costs.
  static uint64_t MinimumLength();
  static void SetMinimumLengthForTesting(uint64_t length);
  // Whether the stream's reader waits for the verdict at the extra block
  // (tests, which need the lane to run) instead of calling the lane off.
  static bool ReaderWaits();
  static void SetReaderWaitsForTesting(bool waits);

  ExtraLane() = default;
  ~ExtraLane();
  ExtraLane(const ExtraLane&) = delete;
  ExtraLane& operator=(const ExtraLane&) = delete;

  // Starts looking on a helper thread: the container in the file at
  // `path`, whose inflated patch ends with an extra block of `length`
  // bytes.
  void Start(const std::string& path, uint64_t length);
  // Waits for the verdict: kReady or kOff.
  Verdict Wait();
  // For the stream's reader once it reaches the extra block: the verdict
  // if there is one; otherwise the lane is called off (kOff), since the
  // reader has caught up and waiting for the lane would only hold it up.
  Verdict Claim();
  // After kReady: extra bytes from `offset` on, at most `max` of them and
  // never across a page. `offset` must lie inside the block.
  const uint8_t* Piece(uint64_t offset, size_t max, size_t* size) const;
  // After kReady: whether extra bytes [offset, offset + size) equal `data`.
  bool Matches(uint64_t offset, const uint8_t* data, size_t size) const;

 private:
  // One chunk's inflated bytes, in pages of kSparsePageSize.
  struct Chunk {
    uint64_t begin = 0;  // offset in the extra block
    uint64_t size = 0;
    std::vector<uint8_t*> pages;
  };
  enum class ChunkEnd { kBoundary, kFinal, kTooLong, kBroken };

  void Run(const std::string& path, uint64_t length);
  bool Find(const uint8_t* deflate, size_t size, uint64_t length);
  // Inflates `size` bytes from a fresh state into `chunk`: how it ended,
  // and in `consumed` how much input it took. kTooLong once it holds more
  // than `limit` bytes.
  ChunkEnd InflateChunk(const uint8_t* data, size_t size, uint64_t limit, Chunk* chunk,
                        size_t* consumed);
  void Decide(Verdict verdict);
  // A page for a chunk: one a refused candidate gave back, or a new one.
  uint8_t* TakePage();

  std::atomic<bool> stop_{false};
  // Written by the lane's thread until the verdict, read-only after it.
  std::vector<Chunk> chunks_;  // in the block's order once kReady
  std::unique_ptr<SparsePageArena> arena_;
  std::vector<uint8_t*> spare_pages_;

  std::mutex mutex_;
  std::condition_variable decided_;
  Verdict verdict_ = Verdict::kPending;

  std::optional<base::BackgroundCall> call_;  // last: joined first
};

}  // namespace kvx::patch
