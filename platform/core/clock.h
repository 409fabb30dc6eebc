// The one clock of the platform. Every tick count, sleep, time-out and timer
// reads it. A unit runs on real time counted from the unit's start (the
// same in every process); a test may switch the process to a manual clock
// that only moves when the test advances it.
#pragma once

#include <stdint.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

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

// Stepping when quiet (tests on a manual clock whose code runs on several
// threads: a driver's sleeps, a simulator's scheduler, a dialog's timers).
// Each thread that takes part holds a token while it runs; a blocked one
// gives its token up and gets it back from whoever wakes it (the clock for
// a sleep, a ClockNotify, the server answering a wait) before it runs again.
// With no token out, every such thread waits on the clock, and time may
// step to the earliest deadline: sleeps and timers then take turns in one
// fixed order, however the threads are scheduled.
void SetClockStepsWhenQuiet(bool on);
bool ClockStepsWhenQuiet();
// Whether the calling thread takes part (holds or lends a token).
bool ClockCounted();
// The calling thread takes part from now on, with a token of its own /
// gives its token back and takes part no more.
void ClockTakePart();
void ClockLeave();
// A token for another thread: one being made (it adopts it with
// ClockCountThisThread(true)), or one being woken.
void ClockGiveToken();
// Takes a token in for a thread that blocks elsewhere: the server, once it
// holds a caller's blocking request (its deadline known), gives it back
// when it answers.
void ClockIdleToken();
// Marks the calling thread as taking part on a token it adopts or borrows
// (a device host thread serving a caller that takes part), without
// counting one.
void ClockCountThisThread(bool on);
// A std::thread that takes part when its maker does (a simulator's
// scheduler, the board's pulse timer: their own time runs on it).
template <class F>
std::thread StartClockThread(F f) {
  bool counted = ClockCounted();
  if (counted) ClockGiveToken();
  return std::thread([f = std::move(f), counted]() mutable {
    ClockCountThisThread(counted);
    f();
    ClockLeave();
  });
}
// Waits (real time, up to `limit_ms`) until no token is out; `quiet_since`
// marks that moment for ManualClockAdvanceIfQuiet.
bool ClockWaitQuiet(int limit_ms, uint64_t* quiet_since = nullptr);
// Moves the manual clock only if no token has been handed back since
// `quiet_since`. A server call answered at once takes its caller's token in
// and gives it back (with the one of the thread it woke) before the
// stepper's own question about the next deadline is answered: the quiet
// moment the stepper saw is then over, and its answer stale.
bool ManualClockAdvanceIfQuiet(uint64_t ms, uint64_t quiet_since);
// The earliest deadline of the sleepers that take part (kForever: none).
uint64_t ClockSleepersNextDeadline();
// For a thread that takes part: gives its token up until every other
// thread that takes part waits too, without letting time move (Sleep(0)).
// What the others do at this moment of unit time is then done: a thread
// that polls what another sets sees the same on every run.
void ClockYield();
// Wakes the waiters on `cv`, handing a token to each that takes part.
// Call it with the waiters' mutex held.
void ClockNotify(std::condition_variable& cv);

// Waits on `cv` (with `lk` held on its mutex) until `pred()` or until the
// clock reaches `deadline_ms` (kForever: none). Returns pred().
class ClockWaitScope {
 public:
  ClockWaitScope(std::mutex& m, std::condition_variable& cv);
  ~ClockWaitScope();
  ClockWaitScope(const ClockWaitScope&) = delete;
  ClockWaitScope& operator=(const ClockWaitScope&) = delete;
  // Around each wait: gives the token up until `deadline_ms`, and takes it
  // back (unless the waker handed one).
  void Idle(uint64_t deadline_ms);
  void Resume();
  // Whether a waker handed this waiter a token since Idle.
  bool Woken() const;
  // A waiter that blocks in poll() rather than on the condition variable:
  // a wake-up (a waker's token, a deadline reached) is also written to
  // this eventfd.
  void WakeFd(int fd);

  struct Entry {
    std::mutex* m;
    std::condition_variable* cv;
    uint64_t deadline = kForever;
    bool counted = false;
    bool idle = false;
    bool woken = false;
    int wake_fd = -1;
  };

 private:
  Entry e_;
};

// A token held for something on its way between two threads that take part
// (bytes on a serial line whose simulator runs in this process): time does
// not step while it is out. Returns the stepping run it belongs to (0 when
// the clock does not step when quiet); giving it back to a later run, or
// after the run ended, does nothing.
uint64_t ClockHoldToken();
void ClockDropHeldToken(uint64_t run);

void ClockWaitOnce(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, uint64_t deadline_ms);

template <class Pred>
bool ClockWait(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, uint64_t deadline_ms, Pred pred) {
  ClockWaitScope scope(*lk.mutex(), cv);
  while (!pred()) {
    if (deadline_ms != kForever && NowMs() >= deadline_ms) return pred();
    scope.Idle(deadline_ms);
    ClockWaitOnce(lk, cv, deadline_ms);
    scope.Resume();
  }
  return true;
}

// Adds a time-out in ms to now; INFINITE (0xFFFFFFFF) gives kForever.
uint64_t DeadlineAfter(uint32_t timeout_ms);

}  // namespace hu
