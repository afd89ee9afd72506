/*
 * Digests blocks in the order they are added, moving from the caller's thread to a helper when a
 * second block arrives. One producer thread is assumed: context_ has no lock and belongs to the
 * caller until the helper starts, then to Run until the join.
 */
#include "patch/background_md5.h"

#include <system_error>

namespace kvx::patch {

BackgroundMd5::BackgroundMd5() { Md5Init(&context_); }

BackgroundMd5::~BackgroundMd5() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    queue_.clear();  // unfinished: the result is not wanted any more
  }
  work_ready_.notify_all();
  thread_.join();
}

void BackgroundMd5::Add(const uint8_t* data, size_t size) {
  if (size == 0) return;
  if (inline_only_) {
    Md5Update(&context_, data, size);
    return;
  }
  if (!thread_.joinable()) {
    if (!has_held_) {
      held_ = {data, size};
      has_held_ = true;
      return;
    }
    if (!StartThread()) {
      inline_only_ = true;
      Md5Update(&context_, held_.data, held_.size);
      has_held_ = false;
      Md5Update(&context_, data, size);
      return;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The held block is older, so it must enter the queue first or the digest changes.
    if (has_held_) {
      queue_.push_back(held_);
      has_held_ = false;
    }
    queue_.push_back({data, size});
  }
  work_ready_.notify_one();
}

void BackgroundMd5::Settle(size_t pending) {
  if (!thread_.joinable()) {
    // A held block counts as one pending, so Settle(1) leaves it alone.
    if (has_held_ && pending == 0) {
      Md5Update(&context_, held_.data, held_.size);
      has_held_ = false;
    }
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  // With one block queued and one being digested the sum is 2, so Settle(1) waits.
  work_done_.wait(lock, [&] { return queue_.size() + in_progress_ <= pending; });
}

std::string BackgroundMd5::Finish() {
  if (thread_.joinable()) {
    Settle(0);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    work_ready_.notify_all();
    thread_.join();
  }
  Settle(0);  // a block kept back is hashed here
  return Md5ToHex(Md5Final(&context_));
}

bool BackgroundMd5::StartThread() {
  try {
    thread_ = std::thread(&BackgroundMd5::Run, this);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void BackgroundMd5::Run() {
  for (;;) {
    Block block;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      // Stopping ends the loop only once the queue is drained, which Finish relies on.
      if (queue_.empty()) return;
      block = queue_.front();
      queue_.pop_front();
      // Set under the lock that popped the block, so Settle never misses it.
      in_progress_ = 1;
    }
    Md5Update(&context_, block.data, block.size);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      in_progress_ = 0;
    }
    work_done_.notify_all();
  }
}

}  // namespace kvx::patch
