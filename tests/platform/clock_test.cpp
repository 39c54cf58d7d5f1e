#include "platform/clock.h"

#include <gtest/gtest.h>

namespace lmx {
namespace {

// A poll loop as the programs write it: wait for a condition, give up after
// a time-out, pause between polls.
bool wait_for(const bool& done, int timeout_ms, int poll_ms) {
  const std::int64_t start = clock().now();
  while (!done) {
    if (clock().now() - start > timeout_ms) return false;
    clock().sleep_ms(poll_ms);
  }
  return true;
}

TEST(ManualClock, SleepsMoveTimeAndRunHooksSoAScriptedWorldChanges) {
  ManualClock manual(1000);
  ScopedClock scoped(manual);
  bool done = false;
  std::vector<std::int64_t> seen;
  manual.on_sleep([&](std::int64_t now) {
    seen.push_back(now);
    if (now >= 1500) done = true;
  });

  EXPECT_TRUE(wait_for(done, 3000, 100));
  EXPECT_EQ(manual.now(), 1500);
  EXPECT_EQ(manual.sleeps(), 5);
  EXPECT_EQ(seen, (std::vector<std::int64_t>{1100, 1200, 1300, 1400, 1500}));

  // Nothing happens in the world: the time-out is reached without real waiting.
  bool never = false;
  EXPECT_FALSE(wait_for(never, 3000, 100));
  EXPECT_GT(manual.now(), 1500 + 3000);

  // advance() moves time without running the hooks; sleeps of 0 or less do
  // not move it but still count and run the hooks.
  const std::size_t hooks_run = seen.size();
  manual.advance(50);
  EXPECT_EQ(seen.size(), hooks_run);
  const std::int64_t t = manual.now();
  manual.sleep_ms(0);
  manual.sleep_ms(-5);
  EXPECT_EQ(manual.now(), t);
  EXPECT_EQ(seen.size(), hooks_run + 2);
}

TEST(ManualClock, HookMayAddHooks) {
  ManualClock manual;
  int late_calls = 0;
  manual.on_sleep([&](std::int64_t) {
    if (manual.sleeps() == 1) manual.on_sleep([&](std::int64_t) { ++late_calls; });
  });
  manual.sleep_ms(10);
  EXPECT_EQ(late_calls, 0);
  manual.sleep_ms(10);
  EXPECT_EQ(late_calls, 1);
}

TEST(Clock, InjectionIsScopedAndSystemClockIsTheDefault) {
  Clock* system = &clock();
  EXPECT_NE(dynamic_cast<SystemClock*>(system), nullptr);
  {
    ManualClock a(10), b(20);
    ScopedClock outer(a);
    EXPECT_EQ(clock().now(), 10);
    {
      ScopedClock inner(b);
      EXPECT_EQ(clock().now(), 20);
    }
    EXPECT_EQ(clock().now(), 10);
    set_clock(nullptr);
    EXPECT_EQ(&clock(), system);
    set_clock(&b);
    EXPECT_EQ(&clock(), &b);
  }
  EXPECT_EQ(&clock(), system);
}

TEST(SystemClock, SleepMovesSteadyTime) {
  SystemClock c;
  const std::int64_t before = c.now();
  c.sleep_ms(2);
  EXPECT_GE(c.now() - before, 2);
}

}  // namespace
}  // namespace lmx
