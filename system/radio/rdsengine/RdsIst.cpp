/*
 * Passes the radio's interrupt on to the decoder as an event. RdsIST_Init creates the interrupt
 * event and a thread, which requests a system interrupt, binds it to that event and then loops:
 * each wake-up sets g_hEventRdsBitBufferNotEmpty and acknowledges with InterruptDone.
 * RdsIST_DeInit wakes the same thread through the same event, with the stop flag already set. A
 * run of wake-ups that come too fast makes the thread give the interrupt back and end.
 */
#include "RdsIst.h"

#include <atomic>

#include <nkintr.h>
#include <pkfuncs.h>

#include "rdsdef.h"

HANDLE g_hEventRdsIST = NULL;
HANDLE g_hEventRdsBitBufferNotEmpty = NULL;

namespace {

HANDLE g_hThrdRdsIST = NULL;
std::atomic<BOOL> g_bRdsISTStop{FALSE};

// Disabled first, so that it can no longer fire when its number goes back to the kernel.
void ReleaseInterrupt(DWORD sysIntr) {
  InterruptDisable(sysIntr);
  KernelIoControl(IOCTL_HAL_RELEASE_SYSINTR, &sysIntr, sizeof(sysIntr), NULL, 0, NULL);
}

DWORD WINAPI Thrd_RdsIST(LPVOID) {
  if (!g_hEventRdsIST) return 0;
  DWORD irq = IRQ_RDS;
  DWORD sysIntr = SYSINTR_UNDEFINED;
  if (!KernelIoControl(IOCTL_HAL_REQUEST_SYSINTR, &irq, sizeof(irq), &sysIntr, sizeof(sysIntr), NULL)) {
    RETAILMSG(1, (TEXT("error : idIst - Request sysintr = 0x%x\r\n"), sysIntr));
    return 0;
  }
  if (!InterruptInitialize(sysIntr, g_hEventRdsIST, NULL, 0)) {
    RETAILMSG(1, (TEXT("error : Thrd_RdsIST - InterruptInitialize fail\r\n")));
    KernelIoControl(IOCTL_HAL_RELEASE_SYSINTR, &sysIntr, sizeof(sysIntr), NULL, 0, NULL);
    return 0;
  }
  int run = 0;
  for (;;) {
    DWORD start = GetTickCount();
    WaitForSingleObject(g_hEventRdsIST, INFINITE);
    // The unsigned difference stays right when GetTickCount wraps to 0.
    DWORD elapsed = GetTickCount() - start;
    if (RdsIST_TooFrequent(elapsed, &run)) {
      RETAILMSG(1, (TEXT("ERROR : Thrd_RdsIST: Too frequent RDS Int! %d\r\n"), static_cast<int>(elapsed)));
      ReleaseInterrupt(sysIntr);
      return 0;
    }
    // Still NULL if an interrupt comes early: RdsIST_Init creates this event after the thread.
    if (g_hEventRdsBitBufferNotEmpty) SetEvent(g_hEventRdsBitBufferNotEmpty);
    if (g_bRdsISTStop.load()) {
      ReleaseInterrupt(sysIntr);
      return 0;
    }
    // The interrupt stays masked until this call, so without it no further one would arrive.
    InterruptDone(sysIntr);
  }
}

}  // namespace

// With a storm run of 3, fast wake-ups one to three are counted and the fourth gives TRUE; one
// slow wake-up puts the count back to 0.
BOOL RdsIST_TooFrequent(DWORD elapsedMs, int* pRun) {
  if (elapsedMs > RDS_IST_STORM_MS) {
    *pRun = 0;
    return FALSE;
  }
  if (*pRun == RDS_IST_STORM_RUN) return TRUE;
  (*pRun)++;
  return FALSE;
}

BOOL RdsIST_Init(void) {
  // Cleared before the thread exists, or the flag of an earlier RdsIST_DeInit would end it at its
  // first wake-up.
  g_bRdsISTStop.store(FALSE);
  g_hEventRdsIST = CreateEvent(NULL, FALSE, FALSE, NULL);
  if (!g_hEventRdsIST) {
    RETAILMSG(1, (TEXT("Error: Can't CreateEvent g_hEventRdsIST! \r\n")));
    return FALSE;
  }
  g_hThrdRdsIST = CreateThread(NULL, 0, Thrd_RdsIST, NULL, 0, NULL);
  if (!g_hThrdRdsIST) {
    RETAILMSG(1, (TEXT("Error: Can't CreateThread Thrd_RdsIST! \r\n")));
    CloseHandle(g_hEventRdsIST);
    g_hEventRdsIST = NULL;
    return FALSE;
  }
  g_hEventRdsBitBufferNotEmpty = CreateEvent(NULL, FALSE, FALSE, NULL);
  if (!g_hEventRdsBitBufferNotEmpty) {
    RETAILMSG(1, (TEXT("ERROR: Can't CreateEvent g_hEventRdsBitBufferNotEmpty!\r\n")));
    RdsIST_DeInit();
    return FALSE;
  }
  return TRUE;
}

BOOL RdsIST_Started(void) { return g_hThrdRdsIST != NULL; }

BOOL RdsIST_DeInit(void) {
  BOOL result = TRUE;
  g_bRdsISTStop.store(TRUE);
  if (g_hThrdRdsIST) {
    if (g_hEventRdsIST) SetEvent(g_hEventRdsIST);
    if (WaitForSingleObject(g_hThrdRdsIST, RDS_THREAD_END_WAIT) != WAIT_OBJECT_0) {
      RETAILMSG(1, (TEXT("ERROR: RdsIST_DeInit: Can't kill the thread RdsIST!\r\n")));
      // The thread may still wait on the events: they stay open with it.
      CloseHandle(g_hThrdRdsIST);
      g_hThrdRdsIST = NULL;
      g_hEventRdsIST = NULL;
      g_hEventRdsBitBufferNotEmpty = NULL;
      return FALSE;
    }
    CloseHandle(g_hThrdRdsIST);
    g_hThrdRdsIST = NULL;
  }
  if (g_hEventRdsIST) CloseHandle(g_hEventRdsIST);
  if (g_hEventRdsBitBufferNotEmpty) CloseHandle(g_hEventRdsBitBufferNotEmpty);
  g_hEventRdsIST = NULL;
  g_hEventRdsBitBufferNotEmpty = NULL;
  return result;
}
