/*
 * Checks how closures posted to the UI thread run under Qt. The test thread plays the UI thread: a
 * closure runs when this thread turns the event loop, not when it is posted. The plain vectors
 * therefore need no lock, since the poster only queues closures and has been joined before Pump()
 * runs them.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <atomic>
#include <thread>
#include <vector>

#include "base/thread_registry.h"
#include "ui_fixture.h"

namespace kvx::ui::test {
namespace {

TEST(QtEventLoopTest, ClosuresFromAnotherThreadRunOnTheUiThreadInOrder) {
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  std::thread poster([&] {
    for (int i = 0; i < 50; ++i) {
      base::PostTask(base::kUiThreadId, [&order, &threads, i] {
        order.push_back(i);
        threads.push_back(std::this_thread::get_id());
      });
    }
  });
  poster.join();
  Pump();
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
  for (const auto& id : threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(QtEventLoopTest, DelayedClosureWaitsForItsDelay) {
  std::atomic<bool> ran{false};
  QElapsedTimer timer;
  timer.start();
  base::PostDelayedTask(
      base::kUiThreadId, [&ran] { ran = true; }, std::chrono::milliseconds(60));
  Pump();
  EXPECT_FALSE(ran);
  while (!ran && timer.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  EXPECT_TRUE(ran);
  // The bound sits 5 ms below the requested 60, which leaves room for timer rounding.
  EXPECT_GE(timer.elapsed(), 55);
}

}  // namespace
}  // namespace kvx::ui::test
