// The one wait of the platform: WaitForSingleObject, WaitForMultipleObjects
// and MsgWaitForMultipleObjects(Ex) all come here. `wake_mask` (QS_ kinds)
// also ends the wait, with WAIT_OBJECT_0 + nCount, when this thread's
// message queue has such input (the window service answers that).
#pragma once

#include <windef.h>

namespace hu {

DWORD ServerWait(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds, DWORD wake_mask);

// Manual clock: moves it and lets the server fire what fell due.
void AdvanceManualClock(uint64_t ms);
// The same, only if the clock is still quiet since `quiet_since` (see
// ManualClockAdvanceIfQuiet); false when it moved nothing.
bool AdvanceManualClockIfQuiet(uint64_t ms, uint64_t quiet_since);

}  // namespace hu
