/*
 * Checks that a callback taken from an owner runs while that owner lives and turns into a harmless
 * no-op once it is destroyed. This is tried by direct calls, through a message loop, and across
 * copies of the owner.
 */
#include "base/weak_callback.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/message_loop.h"

namespace kvx::base {
namespace {

class Counter : public SupportWeakCallback {};

TEST(WeakCallbackTest, CallsWhileOwnerLivesAndNothingAfter) {
  int total = 0;
  auto owner = std::make_unique<Counter>();
  auto add = owner->ToWeakCallback([&total](int n) { total += n; });

  add(2);
  add(3);
  EXPECT_EQ(total, 5);
  EXPECT_FALSE(add.Expired());

  owner.reset();
  EXPECT_TRUE(add.Expired());
  add(7);
  EXPECT_EQ(total, 5);
}

TEST(WeakCallbackTest, PostedCallbackOfDestroyedOwnerDoesNotRun) {
  MessageLoop loop;
  bool ranAlive = false;
  bool ranDead = false;
  Counter alive;
  auto doomed = std::make_unique<Counter>();
  loop.PostTask(alive.ToWeakCallback([&] { ranAlive = true; }));
  loop.PostTask(doomed->ToWeakCallback([&] { ranDead = true; }));
  // The owner dies between posting and running, so the check has to happen when the task runs.
  doomed.reset();

  // Both tasks count as run: the loop still invokes the dead owner's wrapper, which skips the
  // inner function.
  EXPECT_EQ(loop.RunUntilIdle(), 2u);
  EXPECT_TRUE(ranAlive);
  EXPECT_FALSE(ranDead);
}

// Callbacks belong to the object they were taken from, not to copies of it.
TEST(WeakCallbackTest, CopiesHaveTheirOwnAnchor) {
  int calls = 0;
  auto original = std::make_unique<Counter>();
  Counter copy = *original;
  auto fromOriginal = original->ToWeakCallback([&] { ++calls; });
  auto fromCopy = copy.ToWeakCallback([&] { ++calls; });

  copy = *original;  // assignment must not adopt the original's callbacks
  original.reset();
  // Only the copy's callback adds to calls, hence 1.
  fromOriginal();
  fromCopy();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(fromOriginal.Expired());
  EXPECT_FALSE(fromCopy.Expired());
}

}  // namespace
}  // namespace kvx::base
