// Waits that block in their own process on event slots (op::EventSlot):
// the kernel's futex on each slot's `seq`, shared between the processes
// that map the block. The server takes no part in the wait or in the set
// that ends it.
#pragma once

#include <windef.h>

#include "protocol/kernel.h"

namespace hu {

// After an event's state became set (or a pulse left it to the sleepers):
// marks the release of a manual-reset event's sleepers, moves `seq` on and
// wakes the threads asleep on the slot.
void WakeSlotSleepers(op::EventSlot* slot, bool manual);
// An auto-reset event set while threads sleep on it: hands it to one of
// them (the caller then wakes them). False: every sleeper is owed already,
// or there is none.
bool GrantToSleeper(op::EventSlot* slot);

// The calling thread made (+1) or destroyed (-1) a window of its own:
// while it owns any, its waits stay in the server, which counts a thread
// with windows that does not wait there as busy (the unit's idle state).
void ThreadWindowsChanged(int delta);

enum class SlotWait {
  kDone,       // *result is the wait's answer
  kAskServer,  // the server must decide; nothing was taken; *ms_left is the time still to wait
};
// A wait on any of `n` events, blocking in the process, when every handle
// is an event with a slot that no other process's threads sleep on (the
// server takes a process's sleepers off when it ends), the thread owns no
// windows and both the process and the unit run on the real clock.
// Anything else is the server's.
SlotWait WaitOnSlots(DWORD n, const HANDLE* handles, DWORD ms, DWORD* result, DWORD* ms_left);

}  // namespace hu
