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
// Every timer of a window being destroyed dies with it.
void KillTimersOfWindow(HWND hwnd);
// The next time a timer of any thread of this process falls due (~0: none),
// for tests that move a manual clock.
uint64_t WindowTimersNextDeadline();

}  // namespace hu::win
