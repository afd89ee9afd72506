#include "base/message_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "base/thread_test_support.h"

namespace kvx::base {
namespace {

using std::chrono::milliseconds;
using Clock = MessageLoop::Clock;
using test::OnLastRelease;

TEST(MessageLoopTest, RunsTasksInPostingOrderAndTasksTheyPostAfterThose) {
  MessageLoop loop;
  std::vector<int> order;
  loop.PostTask([&] {
    order.push_back(1);
    loop.PostTask([&] { order.push_back(4); });
  });
  loop.PostTask([&] { order.push_back(2); });
  loop.PostTask([&] { order.push_back(3); });

  EXPECT_EQ(loop.RunUntilIdle(), 4u);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST(MessageLoopTest, DelayedTasksRunByDueTimeAndNeverEarly) {
  MessageLoop loop;
  std::vector<std::pair<int, Clock::duration>> runs;  // (delay, waited)
  const Clock::time_point posted = Clock::now();
  for (int delay : {40, 10, 25, 0}) {
    loop.PostDelayedTask(
        [&, delay] {
          runs.emplace_back(delay, Clock::now() - posted);
          if (runs.size() == 4) loop.Quit();
        },
        milliseconds(delay));
  }
  loop.Run();

  ASSERT_EQ(runs.size(), 4u);
  const int expectedOrder[] = {0, 10, 25, 40};
  for (size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].first, expectedOrder[i]);
    EXPECT_GE(runs[i].second, milliseconds(runs[i].first)) << "ran early: " << runs[i].first;
  }
}

TEST(MessageLoopTest, TasksWithEqualDelayRunInPostingOrder) {
  MessageLoop loop;
  std::vector<int> order;
  for (int i = 0; i < 20; ++i) {
    loop.PostDelayedTask([&order, i] { order.push_back(i); }, milliseconds(5));
  }
  loop.PostDelayedTask([&] { loop.Quit(); }, milliseconds(5));
  loop.Run();

  ASSERT_EQ(order.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], i);
}

// A clock that moves only when the test says so: every post reads the same
// time until then, so ordering cannot lean on distinct clock readings.
Clock::time_point manualNow{};
Clock::time_point ManualNow() { return manualNow; }

TEST(MessageLoopTest, ManualClockTiesRunInPostingOrderAndDueTasksWait) {
  manualNow = Clock::time_point(std::chrono::hours(1));
  MessageLoop loop(&ManualNow);
  std::vector<int> order;
  for (int i = 0; i < 50; ++i) {
    loop.PostDelayedTask([&order, i] { order.push_back(100 + i); }, milliseconds(10));
    loop.PostTask([&order, i] { order.push_back(i); });
  }
  EXPECT_EQ(loop.RunUntilIdle(), 50u);
  manualNow += milliseconds(9);
  EXPECT_EQ(loop.RunUntilIdle(), 0u) << "due only after the full delay";
  manualNow += milliseconds(1);
  EXPECT_EQ(loop.RunUntilIdle(), 50u);

  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(order[i], i);
    EXPECT_EQ(order[50 + i], 100 + i);
  }
}

TEST(MessageLoopTest, RunUntilIdleLeavesTasksThatAreNotDue) {
  MessageLoop loop;
  bool laterRan = false;
  bool nowRan = false;
  loop.PostDelayedTask([&] { laterRan = true; }, std::chrono::hours(1));
  loop.PostTask([&] { nowRan = true; });

  EXPECT_EQ(loop.RunUntilIdle(), 1u);
  EXPECT_TRUE(nowRan);
  EXPECT_FALSE(laterRan);
  EXPECT_EQ(loop.PendingTaskCount(), 1u);
}

TEST(MessageLoopTest, QuitStopsAfterCurrentTaskAndRunCanResume) {
  MessageLoop loop;
  std::vector<int> order;
  loop.PostTask([&] {
    order.push_back(1);
    loop.Quit();
  });
  loop.PostTask([&] { order.push_back(2); });
  loop.Run();
  EXPECT_EQ(order, (std::vector<int>{1}));

  loop.PostTask([&] { loop.Quit(); });
  loop.Run();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(MessageLoopTest, QuitBeforeRunMakesRunReturnWithoutRunningTasks) {
  MessageLoop loop;
  bool ran = false;
  loop.PostTask([&] { ran = true; });
  loop.Quit();
  loop.Run();
  EXPECT_FALSE(ran);
  EXPECT_EQ(loop.PendingTaskCount(), 1u);
}

TEST(MessageLoopTest, PendingTasksAreDestroyedUnrunWithTheLoop) {
  bool ran = false;
  int released = 0;
  {
    MessageLoop loop;
    auto token = OnLastRelease([&] { ++released; });
    loop.PostTask([&ran, token] { ran = true; });
    loop.PostDelayedTask([&ran, token] { ran = true; }, std::chrono::hours(1));
  }
  EXPECT_FALSE(ran);
  EXPECT_EQ(released, 1);
}

// A captured object whose destructor posts to the same loop must neither
// deadlock (captures die outside the lock) nor leak its new task.
TEST(MessageLoopTest, CapturedObjectsMayPostFromTheirDestructor) {
  int echoRuns = 0;
  int echoReleased = 0;
  {
    MessageLoop loop;
    auto postEcho = [&] {
      auto echoToken = OnLastRelease([&] { ++echoReleased; });
      loop.PostTask([&echoRuns, echoToken] { ++echoRuns; });
    };
    loop.PostTask([token = OnLastRelease(postEcho)] {});
    EXPECT_EQ(loop.RunUntilIdle(), 2u);  // the task, then the echo it left
    EXPECT_EQ(echoRuns, 1);

    loop.PostTask([token = OnLastRelease(postEcho)] {});
    loop.Quit();
    loop.Run();  // returns at once; the destructor drops both tasks
  }
  EXPECT_EQ(echoRuns, 1);
  EXPECT_EQ(echoReleased, 2);
}

TEST(MessageLoopTest, SleepingLoopWakesForTaskPostedFromAnotherThread) {
  MessageLoop loop;
  loop.PostDelayedTask([] {}, std::chrono::hours(1));
  std::thread poster([&] {
    std::this_thread::sleep_for(milliseconds(20));  // let Run() go to sleep
    loop.PostTask([&] { loop.Quit(); });
  });
  loop.Run();  // would sleep for the hour if the post did not wake it
  poster.join();
  EXPECT_EQ(loop.PendingTaskCount(), 1u);
}

// Many threads post immediate and short delayed tasks while the loop runs.
// Every task runs exactly once and each thread's immediate tasks keep their
// order. Meant to be run under the sanitizers as well.
TEST(MessageLoopTest, PostingFromManyThreadsKeepsEachThreadsOrder) {
  constexpr int kThreads = 8;
  constexpr int kTasksPerThread = 2000;
  MessageLoop loop;
  std::vector<std::vector<int>> seen(kThreads);  // touched only by the loop
  int delayedRuns = 0;

  std::thread coordinator([&] {
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
      posters.emplace_back([&, t] {
        for (int i = 0; i < kTasksPerThread; ++i) {
          loop.PostTask([&seen, t, i] { seen[t].push_back(i); });
          if (i % 100 == 0) loop.PostDelayedTask([&] { ++delayedRuns; }, milliseconds(i % 3));
        }
      });
    }
    for (auto& poster : posters) poster.join();
    loop.PostDelayedTask([&] { loop.Quit(); }, milliseconds(5));
  });
  loop.Run();
  coordinator.join();

  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<size_t>(kTasksPerThread)) << "thread " << t;
    for (int i = 0; i < kTasksPerThread; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
  }
  EXPECT_EQ(delayedRuns, kThreads * kTasksPerThread / 100);
}

}  // namespace
}  // namespace kvx::base
