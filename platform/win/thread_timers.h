// Window timers kept by the thread they fire for: a timer of the thread's
// own windows, or a thread timer, falls due in the thread's process, on the
// unit clock, and wakes only that thread. Its WM_TIMER is made when the
// thread asks for a message and nothing else waits, one per timer however
// often it fell due meanwhile.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "protocol/window.h"

namespace hu::win {

// Whether the calling thread keeps any timer.
bool ThreadHasTimers();
// Marks what fell due by now, then gives the calling thread's WM_TIMER for
// the timer that fell due first among those `hwnd_filter` takes (0: any,
// 0xFFFFFFFF: thread timers only, else the window and its descendants);
// with `remove` the timer is no longer pending.
bool TakeTimerMessage(uint32_t hwnd_filter, bool remove, op::WireMsg* out);
// The unit time the first of those falls due: 0 when one is pending,
// kForever when there is none.
uint64_t TimerDueAt(uint32_t hwnd_filter);
// The same as milliseconds from now: 0 when one is due, 0xFFFFFFFF when
// there is none.
uint32_t MsUntilTimer(uint32_t hwnd_filter);
// How the calling thread waits for a message, from TimerWaitBegin to
// TimerWaitEnd, for other threads of the process that set timers on its
// windows. Awake, it looks at its timers before it waits again; asleep in
// the process (kInProcess) it sleeps on the returned descriptor as well,
// which such a timer rings; waiting in the server (kInServer) it is given
// the timers the server keeps, and such timers go there. Begin before the
// thread looks at its timers for the wait: a timer set after that look
// rings, or goes to the server.
enum class TimerWait : uint8_t { kAwake, kInProcess, kInServer };
int TimerWaitBegin(TimerWait how);
void TimerWaitEnd();
class TimerWaitScope {
 public:
  explicit TimerWaitScope(TimerWait how) : bell_(TimerWaitBegin(how)) {}
  ~TimerWaitScope() { End(); }
  TimerWaitScope(const TimerWaitScope&) = delete;
  TimerWaitScope& operator=(const TimerWaitScope&) = delete;
  int bell() const { return bell_; }
  void End() {
    if (ended_) return;
    ended_ = true;
    TimerWaitEnd();
  }

 private:
  int bell_;
  bool ended_ = false;
};
// Every timer of a window being destroyed dies with it.
void KillTimersOfWindow(HWND hwnd);
// The next time a timer of any thread of this process falls due (~0: none),
// for tests that move a manual clock.
uint64_t WindowTimersNextDeadline();

}  // namespace hu::win
