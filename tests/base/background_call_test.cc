/*
 * Checks that a BackgroundCall runs its function on another thread, and that Wait() and the
 * destructor both block until that function has returned.
 */
#include "base/background_call.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace kvx::base {
namespace {

void SlowlySet(std::atomic<int>* value, int to) {
  // The pause makes a missing wait show: a check made right after the start would still read the
  // old value.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  value->store(to);
}

TEST(BackgroundCallTest, RunsAsideAndIsDoneWhenWaitedForOrDestroyed) {
  std::atomic<int> value{0};
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> aside{false};
  BackgroundCall call([&] {
    aside = std::this_thread::get_id() != caller;
    SlowlySet(&value, 1);
  });
  call.Wait();
  EXPECT_EQ(value.load(), 1);
  EXPECT_TRUE(aside.load());
  call.Wait();  // a second wait returns at once

  {
    BackgroundCall destroyed([&] { SlowlySet(&value, 2); });
  }
  EXPECT_EQ(value.load(), 2) << "the destructor did not wait for the call";
}

}  // namespace
}  // namespace kvx::base
