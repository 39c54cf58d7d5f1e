/*
 * Supplies the program-wide clock: an atomic pointer holds a set clock or null, null falls back to
 * a lazily built SystemClock, and ScopedClock swaps a clock in and restores the previous one.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace lmx {
namespace {

SystemClock& system_clock() {
  static SystemClock c;
  return c;
}

std::atomic<Clock*>& current() {
  static std::atomic<Clock*> c{nullptr};
  return c;
}

}  // namespace

std::int64_t SystemClock::now() {
  using namespace std::chrono;
  // steady_clock never goes back, so now() is monotonic while its start point is arbitrary.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::sleep_ms(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void ManualClock::sleep_ms(int ms) {
  ++sleeps_;
  if (ms > 0) now_ += ms;
  // A hook may add hooks; those run from the next sleep on.
  const std::size_t n = hooks_.size();
  for (std::size_t i = 0; i < n; ++i) {
    // The hook is copied before the call, so a push_back that reallocates hooks_ inside it leaves
    // the running hook intact.
    const SleepHook hook = hooks_[i];
    hook(now_);
  }
}

void ManualClock::advance(std::int64_t ms) {
  if (ms > 0) now_ += ms;
}

Clock& clock() {
  Clock* c = current().load();
  return c ? *c : system_clock();
}

void set_clock(Clock* c) { current().store(c); }

ScopedClock::ScopedClock(Clock& c) : previous_(current().exchange(&c)) {}

ScopedClock::~ScopedClock() { current().store(previous_); }

}  // namespace lmx
