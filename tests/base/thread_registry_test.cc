#include "base/thread_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "base/thread_test_support.h"

namespace kvx::base {
namespace {

using std::chrono::milliseconds;
using test::OnLastRelease;
using test::ScopedRegistration;

// Identifiers well away from the program's own threads.
constexpr int kTestId = 100;
constexpr int kUnusedId = 4242;

TEST(ThreadRegistryTest, RegistrationLifecycle) {
  MessageLoop loop;
  MessageLoop other;
  EXPECT_FALSE(RegisterThread(kTestId, nullptr));
  ASSERT_TRUE(RegisterThread(kTestId, &loop));
  EXPECT_FALSE(RegisterThread(kTestId, &other)) << "an identifier has one runner";

  int runs = 0;
  EXPECT_TRUE(PostTask(kTestId, [&] { ++runs; }));
  EXPECT_EQ(other.RunUntilIdle(), 0u);
  EXPECT_EQ(loop.RunUntilIdle(), 1u);
  EXPECT_EQ(runs, 1);

  EXPECT_TRUE(UnregisterThread(kTestId));
  EXPECT_FALSE(UnregisterThread(kTestId));
  EXPECT_FALSE(PostTask(kTestId, [&] { ++runs; }));
  EXPECT_EQ(loop.RunUntilIdle(), 0u);
  EXPECT_EQ(runs, 1);
}

TEST(ThreadRegistryTest, UnregisterTaskRunnerRemovesEveryIdOfThatRunner) {
  MessageLoop loop;
  ASSERT_TRUE(RegisterThread(kTestId, &loop));
  ASSERT_TRUE(RegisterThread(kTestId + 1, &loop));
  UnregisterTaskRunner(&loop);
  EXPECT_FALSE(PostTask(kTestId, [] {}));
  EXPECT_FALSE(PostTask(kTestId + 1, [] {}));
}

// Every way of posting to an unknown identifier refuses, never runs the
// closure and destroys it at once (nothing it captured is kept alive).
TEST(ThreadRegistryTest, PostingToUnregisteredIdDropsTheClosure) {
  const std::vector<std::pair<const char*, std::function<bool(Closure)>>> posts = {
      {"PostTask", [](Closure c) { return PostTask(kUnusedId, std::move(c)); }},
      {"PostDelayedTask",
       [](Closure c) { return PostDelayedTask(kUnusedId, std::move(c), milliseconds(1)); }},
      {"PostRepeatedTask",
       [](Closure c) { return PostRepeatedTask(kUnusedId, std::move(c), milliseconds(1), 3); }},
      {"PostRepeatedTask forever",
       [](Closure c) {
         return PostRepeatedTask(kUnusedId, std::move(c), milliseconds(1), kRepeatForever);
       }},
  };
  for (const auto& [name, post] : posts) {
    bool ran = false;
    bool released = false;
    auto token = OnLastRelease([&] { released = true; });
    EXPECT_FALSE(post([&ran, token] { ran = true; })) << name;
    token.reset();
    EXPECT_TRUE(released) << name;
    EXPECT_FALSE(ran) << name;
  }
}

TEST(ThreadRegistryTest, RepeatedTaskRunsExactlyTimesThenIsReleased) {
  MessageLoop loop;
  ScopedRegistration registration(kTestId, &loop);
  ASSERT_TRUE(registration.ok());
  int runs = 0;
  bool released = false;
  auto token = OnLastRelease([&] { released = true; });

  ASSERT_TRUE(PostRepeatedTask(
      kTestId,
      [&runs, &loop, token] {
        // After the last run, leave room for several more periods: an extra
        // run would be due long before the quit.
        if (++runs == 3)
          PostDelayedTask(
              kTestId, [&] { loop.Quit(); }, milliseconds(30));
      },
      milliseconds(1), 3));
  token.reset();
  loop.Run();

  EXPECT_EQ(runs, 3);
  EXPECT_TRUE(released);
  EXPECT_EQ(loop.PendingTaskCount(), 0u);
}

TEST(ThreadRegistryTest, RepeatPeriodCountsFromTheEndOfThePreviousRun) {
  using Clock = MessageLoop::Clock;
  constexpr auto kRunTime = milliseconds(15);
  constexpr auto kPeriod = milliseconds(5);
  MessageLoop loop;
  ScopedRegistration registration(kTestId, &loop);
  std::vector<Clock::time_point> starts;
  const Clock::time_point posted = Clock::now();

  ASSERT_TRUE(PostRepeatedTask(
      kTestId,
      [&] {
        starts.push_back(Clock::now());
        std::this_thread::sleep_for(kRunTime);
        if (starts.size() == 3) loop.Quit();
      },
      kPeriod, 3));
  loop.Run();

  ASSERT_EQ(starts.size(), 3u);
  EXPECT_GE(starts[0] - posted, kPeriod) << "the first run waits one period";
  for (size_t i = 1; i < starts.size(); ++i) {
    // Counted from the start, runs would follow each other after kRunTime.
    EXPECT_GE(starts[i] - starts[i - 1], kRunTime + kPeriod) << "run " << i;
  }
}

TEST(ThreadRegistryTest, ZeroTimesPostsNothing) {
  MessageLoop loop;
  ScopedRegistration registration(kTestId, &loop);
  EXPECT_FALSE(PostRepeatedTask(
      kTestId, [] {}, milliseconds(1), 0));
  EXPECT_EQ(loop.PendingTaskCount(), 0u);
}

TEST(ThreadRegistryTest, ForeverRepeatStopsWhenItsThreadIsUnregistered) {
  MessageLoop loop;
  auto registration = std::make_optional<ScopedRegistration>(kTestId, &loop);
  int runs = 0;
  bool released = false;
  auto token = OnLastRelease([&] { released = true; });
  ASSERT_TRUE(PostRepeatedTask(
      kTestId,
      [&, token] {
        if (++runs == 3) {
          registration.reset();  // the re-post after this run finds no thread
          loop.Quit();
        }
      },
      milliseconds(1), kRepeatForever));
  token.reset();
  loop.Run();

  EXPECT_EQ(runs, 3);
  EXPECT_TRUE(released);
  EXPECT_EQ(loop.PendingTaskCount(), 0u);
}

TEST(ThreadRegistryTest, WeakRepeatedTaskStopsOnceItsOwnerIsDestroyed) {
  MessageLoop loop;
  ScopedRegistration registration(kTestId, &loop);
  auto owner = std::make_unique<SupportWeakCallback>();
  int runs = 0;
  bool released = false;
  auto token = OnLastRelease([&] { released = true; });

  ASSERT_TRUE(PostRepeatedTask(kTestId, owner->ToWeakCallback([&, token] {
    // The owner dies on the thread that runs its callbacks. The quit is due
    // after the repeat's next run, which must find the owner gone.
    if (++runs == 3) {
      owner.reset();
      PostDelayedTask(
          kTestId, [&] { loop.Quit(); }, milliseconds(20));
    }
  }),
                               milliseconds(1), kRepeatForever));
  token.reset();
  loop.Run();

  EXPECT_EQ(runs, 3);
  EXPECT_TRUE(released) << "a dead owner's repeat must stop re-posting itself";
  EXPECT_EQ(loop.PendingTaskCount(), 0u);
}

// A paced task runs at once, then after each delay it returns (counted from
// the end of its run), and ends itself with a negative delay.
TEST(ThreadRegistryTest, PacedTaskRunsAtItsOwnPaceUntilItEnds) {
  using Clock = MessageLoop::Clock;
  MessageLoop loop;
  ScopedRegistration registration(kTestId, &loop);
  const milliseconds delays[] = {milliseconds(0), milliseconds(30), milliseconds(-1)};
  std::vector<Clock::time_point> runs;
  bool released = false;
  auto token = OnLastRelease([&] { released = true; });
  ASSERT_TRUE(PostPacedTask(kTestId, [&, token] {
    runs.push_back(Clock::now());
    return delays[runs.size() - 1];
  }));
  token.reset();
  // Due after the last run (0 + 30 ms), however late the loop gets to them.
  PostDelayedTask(
      kTestId, [&] { loop.Quit(); }, milliseconds(200));
  loop.Run();

  ASSERT_EQ(runs.size(), 3u);
  EXPECT_GE(runs[2] - runs[1], milliseconds(30));
  EXPECT_TRUE(released) << "an ended paced task is released";
  EXPECT_EQ(loop.PendingTaskCount(), 0u);
}

TEST(ThreadRegistryTest, WeakPacedTaskStopsOnceItsOwnerIsDestroyed) {
  MessageLoop loop;
  ScopedRegistration registration(kTestId, &loop);
  auto owner = std::make_unique<SupportWeakCallback>();
  int runs = 0;
  ASSERT_TRUE(PostPacedTaskWhileAlive(
      kTestId,
      [&] {
        if (++runs == 3) {
          owner.reset();
          PostDelayedTask(
              kTestId, [&] { loop.Quit(); }, milliseconds(20));
        }
        return milliseconds(1);
      },
      owner->GetWeakFlag()));
  loop.Run();
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(loop.PendingTaskCount(), 0u);
  EXPECT_FALSE(PostPacedTask(kTestId, nullptr));
}

// Posters hammer an identifier while its owner unregisters it and destroys
// the loop. No closure may reach the destroyed loop (the sanitizers watch),
// and every closure is destroyed exactly once, run or not.
TEST(ThreadRegistryTest, PostingWhileUnregisteringNeverReachesADeadLoop) {
  constexpr int kRounds = 20;
  constexpr int kPosters = 4;
  for (int round = 0; round < kRounds; ++round) {
    std::atomic<int> attempts{0};
    std::atomic<int> accepted{0};
    std::atomic<int> released{0};
    std::atomic<int> ran{0};
    std::atomic<bool> stopPosting{false};

    auto loop = std::make_unique<MessageLoop>();
    ASSERT_TRUE(RegisterThread(kTestId, loop.get()));
    std::thread loopThread([&loop] { loop->Run(); });

    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
      posters.emplace_back([&] {
        while (!stopPosting) {
          ++attempts;
          auto token = OnLastRelease([&] { ++released; });
          if (PostTask(kTestId, [&ran, token] { ++ran; })) ++accepted;
        }
      });
    }
    while (accepted < 50) std::this_thread::yield();

    ASSERT_TRUE(UnregisterThread(kTestId));
    loop->Quit();
    loopThread.join();
    loop.reset();  // posters are still running
    while (attempts < accepted + 50) std::this_thread::yield();
    stopPosting = true;
    for (auto& poster : posters) poster.join();

    EXPECT_EQ(released, attempts) << "round " << round;
    EXPECT_LE(ran, accepted) << "round " << round;
  }
}

}  // namespace
}  // namespace kvx::base
