// The one clock of the platform. Every tick count, sleep, time-out and timer
// reads it. A unit runs on real time counted from the unit's start (the
// same in every process); a test may switch the process to a manual clock
// that only moves when the test advances it.
#pragma once

#include <stdint.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace hu {

constexpr uint64_t kForever = ~0ull;

// Milliseconds since the unit started.
uint64_t NowMs();

// Real time, counted from `epoch_ns` on CLOCK_MONOTONIC.
void UseRealClock(uint64_t epoch_ns);
uint64_t MonotonicNs();

// Manual time, starting at `start_ms`.
void UseManualClock(uint64_t start_ms);
bool ClockIsManual();
// Moves the manual clock forward and wakes this process's clock waiters.
// (The server is told separately; see hu::test::Unit::Advance.)
void ManualClockAdvance(uint64_t ms);
// When set, a Sleep on the manual clock advances the clock by itself instead
// of waiting for the test to do it: single-threaded code that sleeps then
// runs in no real time.
void SetSleepAdvancesClock(bool on);
bool SleepAdvancesClock();

// Waits on `cv` (with `lk` held on its mutex) until `pred()` or until the
// clock reaches `deadline_ms` (kForever: none). Returns pred().
class ClockWaitScope {
 public:
  ClockWaitScope(std::mutex& m, std::condition_variable& cv);
  ~ClockWaitScope();
  ClockWaitScope(const ClockWaitScope&) = delete;
  ClockWaitScope& operator=(const ClockWaitScope&) = delete;

 private:
  std::mutex* m_;
  std::condition_variable* cv_;
};

void ClockWaitOnce(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, uint64_t deadline_ms);

template <class Pred>
bool ClockWait(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, uint64_t deadline_ms, Pred pred) {
  ClockWaitScope scope(*lk.mutex(), cv);
  while (!pred()) {
    if (deadline_ms != kForever && NowMs() >= deadline_ms) return pred();
    ClockWaitOnce(lk, cv, deadline_ms);
  }
  return true;
}

// Adds a time-out in ms to now; INFINITE (0xFFFFFFFF) gives kForever.
uint64_t DeadlineAfter(uint32_t timeout_ms);

}  // namespace hu
