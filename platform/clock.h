// Time source of the programs: the tick count and the pause that polls and
// time-outs use. It is injectable, so tests run waits instantly and can
// change a scripted world while the code under test waits.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace lmx {

class Clock {
 public:
  virtual ~Clock() = default;
  // Steady milliseconds since an arbitrary start; never goes back.
  virtual std::int64_t now() = 0;
  // Pauses for ms milliseconds; 0 or less returns at once.
  virtual void sleep_ms(int ms) = 0;
};

class SystemClock final : public Clock {
 public:
  std::int64_t now() override;
  void sleep_ms(int ms) override;
};

// Test clock: time moves only when the code sleeps or the test advances it.
class ManualClock final : public Clock {
 public:
  // Called after every sleep with the new time.
  using SleepHook = std::function<void(std::int64_t now)>;

  explicit ManualClock(std::int64_t start_ms = 0) : now_(start_ms) {}

  std::int64_t now() override { return now_; }
  // Moves the time on by ms at once, then runs the sleep hooks in the order
  // they were added.
  void sleep_ms(int ms) override;

  // Moves the time on without running the hooks.
  void advance(std::int64_t ms);
  void on_sleep(SleepHook hook) { hooks_.push_back(std::move(hook)); }
  // Number of sleep_ms calls so far.
  int sleeps() const { return sleeps_; }

 private:
  std::int64_t now_;
  int sleeps_ = 0;
  std::vector<SleepHook> hooks_;
};

// The program-wide clock: a SystemClock unless one was set.
Clock& clock();
// Makes `c` the program-wide clock; nullptr restores the system clock. The
// caller keeps `c` alive while it is set.
void set_clock(Clock* c);

// Sets a clock for the lifetime of the object and restores the previous one.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& c);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* previous_;
};

}  // namespace lmx
