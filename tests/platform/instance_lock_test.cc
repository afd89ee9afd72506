/*
 * Checks the named lock that lets one instance run at a time, kept as a "<name>.lock" file in the
 * runtime folder. The tests acquire it from two objects, probe it with IsInstanceLockHeld, and
 * release it explicitly, by destruction and by killing the process that holds it. Acquire
 * distinguishes a lock held by someone else from an error such as a bad name or an unusable
 * folder.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform_test_util.h"
#include "support/temp_dir.h"

namespace kvx::platform {
namespace {

using Result = InstanceLock::Result;

TEST(InstanceLockTest, SecondHolderIsRefusedUntilFirstReleases) {
  test::IsolatedEnvironment env;
  InstanceLock first;
  InstanceLock second;
  EXPECT_FALSE(IsInstanceLockHeld("_KVX_LAUNCHER_VN"));
  ASSERT_EQ(first.Acquire("_KVX_LAUNCHER_VN"), Result::kAcquired);
  EXPECT_TRUE(first.held());
  EXPECT_TRUE(env.Exists("runtime/_KVX_LAUNCHER_VN.lock"));

  // Both objects live in one process and must still exclude each other. A lock owned by the
  // process as a whole, like a classic fcntl record lock, would be granted twice here.
  EXPECT_EQ(second.Acquire("_KVX_LAUNCHER_VN"), Result::kHeldElsewhere);
  EXPECT_FALSE(second.held());
  EXPECT_TRUE(IsInstanceLockHeld("_KVX_LAUNCHER_VN"));
  // Probing must not take the lock away from the holder.
  EXPECT_EQ(second.Acquire("_KVX_LAUNCHER_VN"), Result::kHeldElsewhere);

  first.Release();
  EXPECT_FALSE(IsInstanceLockHeld("_KVX_LAUNCHER_VN"));
  EXPECT_EQ(second.Acquire("_KVX_LAUNCHER_VN"), Result::kAcquired);
}

TEST(InstanceLockTest, DifferentNamesDoNotConflict) {
  test::IsolatedEnvironment env;
  InstanceLock launcher;
  InstanceLock game;
  EXPECT_EQ(launcher.Acquire("_KVX_LAUNCHER_VN"), Result::kAcquired);
  EXPECT_EQ(game.Acquire("_Korv_Instance_"), Result::kAcquired);
}

TEST(InstanceLockTest, DestructorReleases) {
  test::IsolatedEnvironment env;
  {
    InstanceLock scoped;
    ASSERT_EQ(scoped.Acquire("scoped"), Result::kAcquired);
    EXPECT_TRUE(IsInstanceLockHeld("scoped"));
  }
  EXPECT_FALSE(IsInstanceLockHeld("scoped"));
}

TEST(InstanceLockTest, NamesThatLeaveTheRuntimeFolderAreErrors) {
  test::IsolatedEnvironment env;
  // "../escape" would place its file next to the runtime folder, which is the path checked after
  // the loop.
  for (const char* name : {"", ".", "..", "../escape", "a/b", "/etc/passwd"}) {
    InstanceLock lock;
    EXPECT_EQ(lock.Acquire(name), Result::kError) << name;
    EXPECT_FALSE(IsInstanceLockHeld(name)) << name;
  }
  EXPECT_FALSE(env.Exists("escape.lock"));
}

TEST(InstanceLockTest, MissingRuntimeFolderIsAnError) {
  test::IsolatedEnvironment env;
  // A runtime folder that cannot be created: a file is in the way.
  env.Write("blocker", "x");
  test::ScopedEnv runtime("KVX_RUNTIME_DIR", env.Join("blocker/runtime"));
  InstanceLock lock;
  EXPECT_EQ(lock.Acquire("name"), Result::kError);
}

// The lock lives in another process; killing that process must free it,
// as a crashed launcher must never block the next start.
TEST(InstanceLockTest, HeldAcrossProcessesAndFreedWhenHolderIsKilled) {
  test::IsolatedEnvironment env;
  // The child reports through this pipe once it has tried to take the lock, so the parent does not
  // probe too early.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InstanceLock held;
    char state = held.Acquire("_Korv_Instance_") == Result::kAcquired ? 'y' : 'n';
    if (write(ready[1], &state, 1) != 1) _exit(1);
    // The child holds the lock until it is killed. It must not leave this branch, or it would go
    // on running the test code as a second copy.
    for (;;) pause();
  }
  // With the parent's write end closed, the read below returns 0 if the child dies early;
  // otherwise it would wait forever.
  close(ready[1]);
  char state = 0;
  ASSERT_EQ(read(ready[0], &state, 1), 1);
  close(ready[0]);
  ASSERT_EQ(state, 'y');

  EXPECT_TRUE(IsInstanceLockHeld("_Korv_Instance_"));
  InstanceLock mine;
  EXPECT_EQ(mine.Acquire("_Korv_Instance_"), Result::kHeldElsewhere);

  kill(child, SIGKILL);
  // The signal takes effect at some later moment, so the parent waits for the child's end before
  // it expects the lock to be free.
  test::WaitForExit(child);
  EXPECT_FALSE(IsInstanceLockHeld("_Korv_Instance_"));
  EXPECT_EQ(mine.Acquire("_Korv_Instance_"), Result::kAcquired);
}

}  // namespace
}  // namespace kvx::platform
