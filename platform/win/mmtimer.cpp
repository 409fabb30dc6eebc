// Multimedia timers: a timer thread per process on the unit clock, so that
// a manual clock drives them as it drives everything else.
#include <windows.h>
#include <mmsystem.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "core/clock.h"
#include "win/mmtimer.h"

namespace {

// `due` is a time on the hu::NowMs() clock in milliseconds. With an event flag set in `flags`,
// `callback` holds an event handle instead of a function.
struct MmTimer {
  uint64_t due = 0;
  UINT period = 0;
  bool periodic = false;
  LPTIMECALLBACK callback = nullptr;
  DWORD_PTR user = 0;
  UINT flags = 0;
};

// `m` guards every field but is released while a callback runs, so callbacks may set and kill
// timers. `cv` serves both directions: it wakes the timer thread when the table changes, and it
// wakes callers waiting for a callback to end.
struct MmTimers {
  std::mutex m;
  std::condition_variable cv;
  std::map<UINT, MmTimer> timers;
  UINT next_id = 1;
  uint64_t version = 0;
  bool started = false;
  UINT running = 0;  // the timer whose callback runs now
  std::thread::id thread;

  // Among the timers due by `now`, picks the one with the earliest due time. The map is in id
  // order and the comparison is strict, so equal times go to the lowest id. Returns end() when
  // nothing is due.
  std::map<UINT, MmTimer>::iterator FirstDue(uint64_t now) {
    auto best = timers.end();
    for (auto it = timers.begin(); it != timers.end(); ++it)
      if (it->second.due <= now && (best == timers.end() || it->second.due < best->second.due)) best = it;
    return best;
  }

  uint64_t Earliest() {
    uint64_t next = hu::kForever;
    for (auto& [id, t] : timers) next = std::min(next, t.due);
    return next;
  }

  void Run() {
    std::unique_lock<std::mutex> lk(m);
    for (;;) {
      uint64_t next = Earliest();
      // Noted under the lock, so a timer set or killed during the wait shows as a different
      // version and the deadline is worked out again.
      uint64_t seen = version;
      hu::ClockWait(lk, cv, next, [&] { return version != seen || (next != hu::kForever && hu::NowMs() >= next); });
      for (;;) {
        uint64_t now = hu::NowMs();
        auto it = FirstDue(now);
        if (it == timers.end()) break;
        UINT id = it->first;
        // A copy, because the callback runs unlocked and may kill this timer, which erases its
        // entry.
        MmTimer t = it->second;
        if (t.periodic) {
          // The next time counts from the old due time, so small delays do not add up: due 100,
          // period 10, run at 104 gives 110. When that has passed too, missed ticks are dropped:
          // run at 135 gives 145, not a burst of calls.
          it->second.due += t.period;
          if (it->second.due <= now) it->second.due = now + t.period;
        } else {
          timers.erase(it);
        }
        // Set before the lock is released, so that timeKillEvent and MmTimersSettle can see that a
        // callback is under way.
        running = id;
        lk.unlock();
        if (t.flags & TIME_CALLBACK_EVENT_SET) SetEvent(reinterpret_cast<HANDLE>(t.callback));
        else if (t.flags & TIME_CALLBACK_EVENT_PULSE) PulseEvent(reinterpret_cast<HANDLE>(t.callback));
        else if (t.callback) t.callback(id, 0, t.user, 0, 0);
        lk.lock();
        running = 0;
        cv.notify_all();
      }
    }
  }
};

MmTimers& Timers() {
  static MmTimers* t = new MmTimers();  // its thread outlives static destruction
  return *t;
}

}  // namespace

namespace hu::win {

uint64_t MmTimersNextDeadline() {
  MmTimers& s = Timers();
  std::lock_guard<std::mutex> g(s.m);
  return s.Earliest();
}

void MmTimersSettle() {
  MmTimers& s = Timers();
  std::unique_lock<std::mutex> lk(s.m);
  s.cv.notify_all();
  // Both conditions are needed: a one-shot timer has already left the table while its callback
  // runs, and between two callbacks `running` is 0 though more may be due.
  s.cv.wait_for(lk, std::chrono::seconds(2),
                [&] { return s.running == 0 && s.FirstDue(hu::NowMs()) == s.timers.end(); });
}

}  // namespace hu::win

MMRESULT timeSetEvent(UINT uDelay, UINT, LPTIMECALLBACK fptc, DWORD_PTR dwUser, UINT fuEvent) {
  if (!fptc) return 0;
  MmTimers& s = Timers();
  std::lock_guard<std::mutex> g(s.m);
  if (!s.started) {
    s.started = true;
    // The new thread blocks on `m` until this call returns, so it finds the timer in the table and
    // `thread` set before it runs a callback.
    std::thread th([&s] { s.Run(); });
    s.thread = th.get_id();
    th.detach();
  }
  UINT id = s.next_id++;
  // Id 0 is skipped when the counter wraps, since 0 is the failure result here and means "no
  // callback" in `running`.
  if (s.next_id == 0) s.next_id = 1;
  MmTimer t;
  // At least 1, so that a periodic timer's due time moves forward; a delay of 0 still makes the
  // first call due at once.
  t.period = uDelay ? uDelay : 1;
  t.due = hu::NowMs() + uDelay;
  t.periodic = (fuEvent & TIME_PERIODIC) != 0;
  t.callback = fptc;
  t.user = dwUser;
  t.flags = fuEvent;
  s.timers[id] = t;
  s.version++;
  s.cv.notify_all();
  return id;
}

MMRESULT timeKillEvent(UINT uTimerID) {
  MmTimers& s = Timers();
  std::unique_lock<std::mutex> lk(s.m);
  bool known = s.timers.erase(uTimerID) != 0;
  // A one-shot timer is erased before its callback runs, so during that callback only `running`
  // still knows its id.
  if (!known && s.running != uTimerID) return MMSYSERR_INVALPARAM;
  s.version++;
  s.cv.notify_all();
  // Inside its own callback the kill cannot wait for itself.
  if (std::this_thread::get_id() != s.thread)
    s.cv.wait(lk, [&] { return s.running != uTimerID; });
  return TIMERR_NOERROR;
}

// The low 32 bits of the clock, which wrap to 0 after 2^32 ms, about 49.7 days.
DWORD timeGetTime(void) { return static_cast<DWORD>(hu::NowMs()); }
MMRESULT timeBeginPeriod(UINT) { return TIMERR_NOERROR; }
MMRESULT timeEndPeriod(UINT) { return TIMERR_NOERROR; }

MMRESULT timeGetDevCaps(LPTIMECAPS ptc, UINT cbtc) {
  if (!ptc || cbtc < sizeof(TIMECAPS)) return MMSYSERR_INVALPARAM;
  ptc->wPeriodMin = 1;
  ptc->wPeriodMax = 1000000;
  return TIMERR_NOERROR;
}
