// MD5 of data that is produced in blocks (a file being written), computed on
// a helper thread so that hashing one block overlaps with producing the
// next. Blocks are handed over by pointer: the producer keeps each block
// untouched until the digest has caught up with it (Settle).
//
// A producer that hands over only one block never starts the thread: small
// outputs are hashed in place. When the thread cannot be started, every block
// is hashed in place; the digest is the same either way.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "patch/md5.h"

namespace kvx::patch {

class BackgroundMd5 {
 public:
  BackgroundMd5();
  // Drops the blocks not yet started, waits for the one being digested and
  // stops the thread: destroy it before the memory of the blocks.
  ~BackgroundMd5();
  BackgroundMd5(const BackgroundMd5&) = delete;
  BackgroundMd5& operator=(const BackgroundMd5&) = delete;

  // Appends the block to the digested data. The block must stay valid and
  // unchanged until Settle says it is done or Finish returns. An empty block
  // is not handed over and does not count as pending.
  void Add(const uint8_t* data, size_t size);
  // Waits until at most `pending` blocks are not yet digested; blocks are
  // digested in order, so every older block may then be reused.
  void Settle(size_t pending);
  // Waits for every block and returns the digest as 32 lower-case
  // hexadecimal characters. Nothing may be added afterwards.
  std::string Finish();

 private:
  struct Block {
    const uint8_t* data;
    size_t size;
  };

  bool StartThread();
  void Run();

  Md5Context context_;
  // A block handed over before the thread runs, kept back so that a single
  // block never costs a thread.
  Block held_{nullptr, 0};
  bool has_held_ = false;
  bool inline_only_ = false;  // the thread could not be started

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable work_done_;
  std::deque<Block> queue_;  // guarded by mutex_
  size_t in_progress_ = 0;   // guarded by mutex_: blocks taken but not yet digested
  bool stopping_ = false;    // guarded by mutex_
  std::thread thread_;
};

}  // namespace kvx::patch
