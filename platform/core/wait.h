// The one wait of the platform: WaitForSingleObject, WaitForMultipleObjects
// and MsgWaitForMultipleObjects(Ex) all come here. `wake_mask` (QS_ kinds)
// also ends the wait, with WAIT_OBJECT_0 + nCount, when this thread's
// message queue has such input (the window service answers that). `until`
// (a unit time) ends it too, at the latest: a time that does not move with
// the moment the server takes the wait in.
#pragma once

#include <windef.h>

#include "core/clock.h"

namespace hu {

DWORD ServerWait(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds, DWORD wake_mask,
                 uint64_t until = kForever);

// Manual clock: moves it and lets the server fire what fell due.
void AdvanceManualClock(uint64_t ms);
// The same, only if the clock is still quiet since `quiet_since` (see
// ManualClockAdvanceIfQuiet); false when it moved nothing.
bool AdvanceManualClockIfQuiet(uint64_t ms, uint64_t quiet_since);

}  // namespace hu
