/*
 * Exercises contexts through their public calls: ends by cancel and by deadline, how an end
 * spreads to children but not to parents, and which value a lookup finds. Waits that expect an end
 * have limits far beyond the time it should take, so a context that fails to end shows up as a
 * failed check instead of a hang.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/http/http.h"

namespace platform::http {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(ContextTest, BackgroundNeverEnds) {
  Context background = Context::Background();
  EXPECT_FALSE(background.Err());
  EXPECT_FALSE(background.WaitFor(milliseconds(1)));
  EXPECT_FALSE(background.Value(0).has_value());
}

TEST(ContextTest, CancelReachesChildrenAndCallbacks) {
  auto [parent, cancel] = Context::WithCancel(Context::Background());
  // The value node between the two has no end state, so the child registers with the cancelable
  // node above it.
  auto [child, cancel_child] = Context::WithCancel(Context::WithValue(parent, 1, 5));
  int calls = 0;
  child.OnDone([&] { ++calls; });
  // Adds 100 so that a call after Unsubscribe would show in the count: 101 instead of 1.
  int dropped = child.OnDone([&] { calls += 100; });
  child.Unsubscribe(dropped);
  EXPECT_FALSE(child.Err());

  cancel();
  // The second call finds the error already set and runs no callback again.
  cancel();
  EXPECT_EQ(parent.Err().Error(), "context canceled");
  EXPECT_EQ(child.Err().Error(), "context canceled");
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(child.WaitFor(seconds(5)));
  // A callback added after the end runs at once.
  child.OnDone([&] { ++calls; });
  EXPECT_EQ(calls, 2);

  // Cancelling a child leaves its parent running.
  auto [other_parent, cancel_other] = Context::WithCancel(Context::Background());
  auto [other_child, cancel_other_child] = Context::WithCancel(other_parent);
  cancel_other_child();
  EXPECT_TRUE(other_child.Done());
  EXPECT_FALSE(other_parent.Done());
  cancel_other();
}

TEST(ContextTest, ChildOfEndedParentStartsEnded) {
  auto [parent, cancel] = Context::WithCancel(Context::Background());
  cancel();
  auto [child, cancel_child] = Context::WithCancel(parent);
  EXPECT_EQ(child.Err().Error(), "context canceled");
}

TEST(ContextTest, DeadlineEndsTheContextAndFiresCallbacks) {
  auto [ctx, cancel] = Context::WithTimeout(Context::Background(), milliseconds(50));
  // Atomic, as the timer thread may write it while this thread reads.
  std::atomic<bool> fired{false};
  ctx.OnDone([&] { fired = true; });
  EXPECT_TRUE(ctx.WaitFor(seconds(10)));
  EXPECT_EQ(ctx.Err().Error(), "context deadline exceeded");
  // The callback comes from the timer thread; give it ample time.
  for (int i = 0; i < 1000 && !fired; ++i) std::this_thread::sleep_for(milliseconds(10));
  EXPECT_TRUE(fired);
  // Cancelling afterwards keeps the first reason.
  cancel();
  EXPECT_EQ(ctx.Err().Error(), "context deadline exceeded");
}

TEST(ContextTest, ChildInheritsTheEarlierDeadline) {
  auto [parent, cancel] = Context::WithTimeout(Context::Background(), milliseconds(20));
  // Takes over the parent's 20 ms, as 3600 s would end later; the wait below thus returns long
  // before its 10 s limit.
  auto [child, cancel_child] = Context::WithTimeout(parent, seconds(3600));
  EXPECT_TRUE(child.WaitFor(seconds(10)));
  EXPECT_EQ(child.Err().Error(), "context deadline exceeded");
  auto [late, cancel_late] = Context::WithTimeout(Context::Background(), milliseconds(0));
  EXPECT_EQ(late.Err().Error(), "context deadline exceeded");
}

TEST(ContextTest, ValuesComeFromTheNearestHolder) {
  Context outer = Context::WithValue(Context::Background(), 0, std::string("outer"));
  auto [middle, cancel] = Context::WithCancel(outer);
  Context inner = Context::WithValue(middle, 0, std::string("inner"));
  Context other = Context::WithValue(inner, 7, 42);
  EXPECT_EQ(std::any_cast<std::string>(*other.Value(0)), "inner");
  // The lookup starts at middle and only goes up, so it never meets the value that inner holds
  // below.
  EXPECT_EQ(std::any_cast<std::string>(*middle.Value(0)), "outer");
  EXPECT_EQ(std::any_cast<int>(*other.Value(7)), 42);
  EXPECT_FALSE(outer.Value(7).has_value());
}

TEST(ContextTest, CancelFromAnotherThreadWakesAWaiter) {
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  // The copy gives the thread its own cancel function.
  std::thread canceller([cancel = cancel] {
    std::this_thread::sleep_for(milliseconds(20));
    cancel();
  });
  EXPECT_TRUE(ctx.WaitFor(seconds(30)));
  canceller.join();
}

}  // namespace
}  // namespace platform::http
