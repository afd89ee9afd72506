/*
 * Exercises the life cycle of FrameworkThread. Start() returns once Init() has run on the new
 * thread, tasks then arrive through the identifier registered there, and Stop() drops what is
 * still queued, lets Cleanup() run and joins. RunOnCurrentThread() takes the same path on the
 * calling thread. The tests wait on promises to know that a task has run, and use OnLastRelease
 * tokens to see that a dropped task gave up its captures.
 */
#include "base/framework_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#if defined(__linux__)
#include <pthread.h>
#endif

#include "base/thread_registry.h"
#include "base/thread_test_support.h"

namespace kvx::base {
namespace {

using std::chrono::milliseconds;
using test::OnLastRelease;
using test::Ready;

constexpr int kTestThreadId = 200;

// Registers itself like the launcher's threads do and records where and in
// which order its hooks ran.
class RecordingThread : public FrameworkThread {
 public:
  RecordingThread() : FrameworkThread("MiscThread") {}
  // Stop() has to be called here and not left to the base destructor: by then this part of the
  // object is gone, so Cleanup() would no longer reach the override below, and the mutex and
  // fields it uses would be destroyed.
  ~RecordingThread() override { Stop(); }

  std::mutex mutex;
  std::thread::id initThread;
  std::thread::id cleanupThread;
  std::string osThreadName;
  int initCalls = 0;
  int cleanupCalls = 0;
  bool registeredAtCleanup = false;

 protected:
  void Init() override {
    std::lock_guard lock(mutex);
    ++initCalls;
    initThread = std::this_thread::get_id();
#if defined(__linux__)
    // Linux limits a thread name to 16 bytes with its ending zero, so the 10 letters of
    // "MiscThread" fit uncut.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    osThreadName = name;
#endif
    // Registering here means that the identifier already accepts posts when Start() returns.
    RegisterThread(kTestThreadId, taskRunner());
  }
  void Cleanup() override {
    std::lock_guard lock(mutex);
    ++cleanupCalls;
    cleanupThread = std::this_thread::get_id();
    // A post now would land in a loop that no longer runs.
    registeredAtCleanup = UnregisterThread(kTestThreadId);
  }
};

TEST(FrameworkThreadTest, StartReturnsWithLoopAndInitDone) {
  RecordingThread thread;
  EXPECT_EQ(thread.taskRunner(), nullptr);
  ASSERT_TRUE(thread.Start());

  EXPECT_NE(thread.taskRunner(), nullptr);
  std::thread::id taskThread;
  std::promise<void> done;
  // Posted at once, through the identifier Init() registered.
  ASSERT_TRUE(PostTask(kTestThreadId, [&] {
    taskThread = std::this_thread::get_id();
    done.set_value();
  }));
  ASSERT_TRUE(Ready(done.get_future()));
  thread.Stop();

  std::lock_guard lock(thread.mutex);
  EXPECT_EQ(thread.initCalls, 1);
  EXPECT_EQ(thread.cleanupCalls, 1);
  EXPECT_NE(taskThread, std::this_thread::get_id());
  EXPECT_EQ(thread.initThread, taskThread);
  EXPECT_EQ(thread.cleanupThread, taskThread);
  EXPECT_TRUE(thread.registeredAtCleanup);
#if defined(__linux__)
  EXPECT_EQ(thread.osThreadName, "MiscThread");
#endif
}

TEST(FrameworkThreadTest, StopDropsPendingTasksAndRunsCleanup) {
  RecordingThread thread;
  ASSERT_TRUE(thread.Start());
  std::atomic<int> pendingRan{0};
  std::atomic<int> released{0};
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> releasedSignal = release.get_future().share();

  // This task holds the loop until `release` is set, so the three tasks posted below are still
  // waiting when Quit() arrives.
  ASSERT_TRUE(PostTask(kTestThreadId, [&, releasedSignal] {
    entered.set_value();
    releasedSignal.wait();
  }));
  {
    // Each of the three tasks holds a copy of the token, and the block's end drops the test's own.
    // The count therefore reaches 1 only when the last of the tasks has been destroyed.
    auto token = OnLastRelease([&] { ++released; });
    PostTask(kTestThreadId, [&pendingRan, token] { ++pendingRan; });
    PostDelayedTask(
        kTestThreadId, [&pendingRan, token] { ++pendingRan; }, milliseconds(1));
    PostDelayedTask(
        kTestThreadId, [&pendingRan, token] { ++pendingRan; }, std::chrono::hours(1));
  }
  ASSERT_TRUE(Ready(entered.get_future()));
  thread.Quit();  // arrives while the first task still runs
  release.set_value();
  thread.Stop();

  EXPECT_EQ(pendingRan, 0);
  EXPECT_EQ(released, 1) << "dropped tasks must destroy what they captured";
  EXPECT_EQ(thread.taskRunner(), nullptr);
  // Cleanup() took the identifier out of the registry, so the post is refused.
  EXPECT_FALSE(PostTask(kTestThreadId, [] {}));
  std::lock_guard lock(thread.mutex);
  EXPECT_EQ(thread.cleanupCalls, 1);
}

TEST(FrameworkThreadTest, ForeverRepeatEndsWithTheLoop) {
  RecordingThread thread;
  ASSERT_TRUE(thread.Start());
  std::atomic<int> runs{0};
  bool released = false;
  std::promise<void> fiveRuns;
  {
    auto token = OnLastRelease([&] { released = true; });
    ASSERT_TRUE(PostRepeatedTask(
        kTestThreadId,
        [&, token] {
          // Only the fifth run may set the promise, as setting it twice throws; the repeat itself
          // goes on until Stop().
          if (++runs == 5) fiveRuns.set_value();
        },
        milliseconds(1), kRepeatForever));
  }
  ASSERT_TRUE(Ready(fiveRuns.get_future()));
  thread.Stop();

  const int runsAtStop = runs;
  EXPECT_GE(runsAtStop, 5);
  EXPECT_TRUE(released) << "the queued repeat is dropped with the loop";
  // Ten times the 1 ms interval, long enough for a repeat that outlived the loop to raise the
  // count.
  std::this_thread::sleep_for(milliseconds(10));
  EXPECT_EQ(runs, runsAtStop);
}

TEST(FrameworkThreadTest, StartWhileRunningFailsAndRestartWorks) {
  RecordingThread thread;
  ASSERT_TRUE(thread.Start());
  EXPECT_FALSE(thread.Start());
  thread.Stop();
  thread.Stop();  // a second stop does nothing

  ASSERT_TRUE(thread.Start());
  std::promise<void> done;
  ASSERT_TRUE(PostTask(kTestThreadId, [&] { done.set_value(); }));
  EXPECT_TRUE(Ready(done.get_future()));
  thread.Stop();
  std::lock_guard lock(thread.mutex);
  EXPECT_EQ(thread.initCalls, 2);
  EXPECT_EQ(thread.cleanupCalls, 2);
}

TEST(FrameworkThreadTest, StopFromItsOwnTaskOnlyQuits) {
  RecordingThread thread;
  ASSERT_TRUE(thread.Start());
  // A thread cannot join itself, so this call can only end the loop; the join is left to the
  // test's own Stop() below.
  ASSERT_TRUE(PostTask(kTestThreadId, [&] { thread.Stop(); }));
  bool lateRan = false;
  // The result is not checked because the task above may already have ended the loop and removed
  // the identifier, in which case the post fails.
  PostDelayedTask(
      kTestThreadId, [&] { lateRan = true; }, std::chrono::hours(1));
  thread.Stop();  // joins the thread that stopped itself
  EXPECT_FALSE(lateRan);
  std::lock_guard lock(thread.mutex);
  EXPECT_EQ(thread.cleanupCalls, 1);
}

TEST(FrameworkThreadTest, DestructorStopsARunningThread) {
  bool released = false;
  bool ran = false;
  {
    FrameworkThread thread("plain");
    ASSERT_TRUE(thread.Start());
    auto token = OnLastRelease([&] { released = true; });
    // Posted through the runner, since a plain FrameworkThread registers no identifier. At the end
    // of the block `token` is destroyed before `thread`, so the queued task holds the last copy
    // and `released` turns true only when the thread's destructor drops that task.
    thread.taskRunner()->PostDelayedTask([&ran, token] { ran = true; }, std::chrono::hours(1));
  }
  EXPECT_TRUE(released);
  EXPECT_FALSE(ran);
}

TEST(FrameworkThreadTest, RunOnCurrentThreadRunsTheWholeCycleHere) {
  RecordingThread thread;
  std::thread::id taskThread;
  // Init() registers the identifier; the first task stops the run.
  std::thread driver([&] { ASSERT_TRUE(thread.RunOnCurrentThread()); });
  // The driver's loop appears asynchronously; post once it is registered.
  std::promise<void> done;
  // PostTask() returns false until Init() has registered the identifier, so the loop retries. It
  // ends at the first accepted post, so the task runs once and the promise is set once.
  while (!PostTask(kTestThreadId, [&] {
    taskThread = std::this_thread::get_id();
    thread.Quit();
    done.set_value();
  })) {
    std::this_thread::yield();
  }
  ASSERT_TRUE(Ready(done.get_future()));
  driver.join();

  std::lock_guard lock(thread.mutex);
  EXPECT_EQ(thread.initThread, taskThread);
  EXPECT_EQ(thread.cleanupThread, taskThread);
  EXPECT_EQ(thread.cleanupCalls, 1);
  EXPECT_EQ(thread.taskRunner(), nullptr);
}

TEST(FrameworkThreadTest, QuitBeforeTheLoopRunsEndsTheRunAfterInit) {
  class QuitsInInit : public FrameworkThread {
   public:
    QuitsInInit() : FrameworkThread("quits") {}
    ~QuitsInInit() override { Stop(); }
    int cleanups = 0;

   protected:
    // The loop has not begun at this point, so the request to quit must be remembered until it
    // does.
    void Init() override { Quit(); }
    void Cleanup() override { ++cleanups; }
  };
  QuitsInInit thread;
  EXPECT_TRUE(thread.RunOnCurrentThread());  // returns instead of running forever
  EXPECT_EQ(thread.cleanups, 1);
}

}  // namespace
}  // namespace kvx::base
