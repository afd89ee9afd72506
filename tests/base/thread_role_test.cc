// Thread roles and the values they own: who may use a value while the two
// loops run, and the stop a misuse ends in (in the checked builds).
#include "base/thread_role.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "base/thread_owned.h"
#include "base/thread_registry.h"

namespace kvx::base {
namespace {

// A thread that holds `role` from construction until destruction.
class RoleHolder {
 public:
  explicit RoleHolder(int role) {
    std::promise<void> holding;
    std::future<void> held = holding.get_future();
    thread_ = std::thread([this, role, &holding] {
      ScopedThreadRole scoped(role);
      holding.set_value();
      release_.get_future().wait();
    });
    held.wait();
  }
  ~RoleHolder() {
    release_.set_value();
    thread_.join();
  }
  RoleHolder(const RoleHolder&) = delete;
  RoleHolder& operator=(const RoleHolder&) = delete;

 private:
  std::promise<void> release_;
  std::thread thread_;
};

TEST(ThreadRoleTest, TheOtherLoopMayUseAValueOnlyWhileItsOwnerIsNotRunning) {
  EXPECT_FALSE(RoleLive(kWorkerThreadId));
  {
    ScopedThreadRole ui(kUiThreadId);
    // Before the worker starts and after it ends, its values are the UI's.
    EXPECT_TRUE(MayUse(kWorkerThreadId));
    {
      RoleHolder worker(kWorkerThreadId);
      EXPECT_TRUE(RoleLive(kWorkerThreadId));
      EXPECT_FALSE(MayUse(kWorkerThreadId));
      EXPECT_TRUE(MayUse(kUiThreadId));
      {
        // A thread without a role (a test driving both sides) passes.
        ScopedThreadRole none(kNoThreadRole);
        EXPECT_TRUE(MayUse(kWorkerThreadId));
      }
      EXPECT_FALSE(MayUse(kWorkerThreadId));  // the role came back
    }
    EXPECT_TRUE(MayUse(kWorkerThreadId));
  }
  EXPECT_FALSE(RoleLive(kUiThreadId));
}

TEST(ThreadOwnedTest, TheOwnerReadsAndChangesItsValue) {
  ThreadOwned<int, kWorkerThreadId> value(4);
  RoleHolder ui(kUiThreadId);
  ScopedThreadRole worker(kWorkerThreadId);
  value.Get() += 1;
  const auto& constant = value;
  EXPECT_EQ(constant.Get(), 5);
}

#if defined(KVX_THREAD_CHECKS)
TEST(ThreadOwnedDeathTest, TheOtherLoopStopsTheProcessNamingThePlaceOfTheCall) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ThreadOwned<int, kWorkerThreadId> value;
  EXPECT_DEATH(
      {
        RoleHolder worker(kWorkerThreadId);
        ScopedThreadRole ui(kUiThreadId);
        value.Get() = 1;
      },
      "thread_role_test.cc:[0-9]+: a value owned by the worker used on the UI thread");
}
#endif

}  // namespace
}  // namespace kvx::base
