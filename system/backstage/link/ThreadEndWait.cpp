/*
 * Waits for a thread in rounds, each ended by the thread, a sent message or the limit.
 */
#include "ThreadEndWait.h"

BOOL WaitForThreadEnd(HANDLE thread, DWORD start, DWORD limitMs) {
  for (;;) {
    const DWORD spent = GetTickCount() - start;
    if (spent >= limitMs) return FALSE;
    DWORD rc = MsgWaitForMultipleObjects(1, &thread, FALSE, limitMs - spent, QS_SENDMESSAGE);
    if (rc == WAIT_OBJECT_0) return TRUE;
    if (rc != WAIT_OBJECT_0 + 1) return FALSE;
    MSG msg;
    // PeekMessage delivers the pending sent messages; posted ones stay queued.
    PeekMessage(&msg, NULL, 0, 0, PM_NOREMOVE);
  }
}
