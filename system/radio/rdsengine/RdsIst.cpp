#include "RdsIst.h"

#include <atomic>

#include "RdsHardware.h"
#include "RdsLog.h"
#include "rdsdef.h"

HANDLE g_hEventRdsIST = NULL;
HANDLE g_hEventRdsBitBufferNotEmpty = NULL;

namespace {

HANDLE g_hThrdRdsIST = NULL;
std::atomic<BOOL> g_bRdsISTStop{FALSE};

void ReleaseInterrupt(DWORD sysIntr) {
  RdsHardware().InterruptDisable(sysIntr);
  RdsHardware().ReleaseSysIntr(sysIntr);
}

DWORD WINAPI Thrd_RdsIST(LPVOID) {
  if (!g_hEventRdsIST) return 0;
  const RDS_HARDWARE& hw = RdsHardware();
  DWORD sysIntr = 0xFFFFFFFF;
  if (!hw.RequestSysIntr(IRQ_RDS, &sysIntr)) {
    RdsLog("error : idIst - Request sysintr = 0x%x\r\n", sysIntr);
    return 0;
  }
  if (!hw.InterruptInitialize(sysIntr, g_hEventRdsIST)) {
    RdsLog("error : Thrd_RdsIST - InterruptInitialize fail\r\n");
    hw.ReleaseSysIntr(sysIntr);
    return 0;
  }
  int run = 0;
  for (;;) {
    DWORD start = GetTickCount();
    WaitForSingleObject(g_hEventRdsIST, INFINITE);
    DWORD elapsed = GetTickCount() - start;
    if (RdsIST_TooFrequent(elapsed, &run)) {
      RdsLog("ERROR : Thrd_RdsIST: Too frequent RDS Int! %d\r\n", static_cast<int>(elapsed));
      ReleaseInterrupt(sysIntr);
      return 0;
    }
    if (g_hEventRdsBitBufferNotEmpty) SetEvent(g_hEventRdsBitBufferNotEmpty);
    if (g_bRdsISTStop.load()) {
      ReleaseInterrupt(sysIntr);
      return 0;
    }
    hw.InterruptDone(sysIntr);
  }
}

}  // namespace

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
  g_bRdsISTStop.store(FALSE);
  g_hEventRdsIST = CreateEvent(NULL, FALSE, FALSE, NULL);
  if (!g_hEventRdsIST) {
    RdsLog("Error: Can't CreateEvent g_hEventRdsIST! \r\n");
    return FALSE;
  }
  g_hThrdRdsIST = CreateThread(NULL, 0, Thrd_RdsIST, NULL, 0, NULL);
  if (!g_hThrdRdsIST) {
    RdsLog("Error: Can't CreateThread Thrd_RdsIST! \r\n");
    CloseHandle(g_hEventRdsIST);
    g_hEventRdsIST = NULL;
    return FALSE;
  }
  g_hEventRdsBitBufferNotEmpty = CreateEvent(NULL, FALSE, FALSE, NULL);
  if (!g_hEventRdsBitBufferNotEmpty) {
    RdsLog("ERROR: Can't CreateEvent g_hEventRdsBitBufferNotEmpty!\r\n");
    RdsIST_DeInit();
    return FALSE;
  }
  return TRUE;
}

BOOL RdsIST_DeInit(void) {
  BOOL result = TRUE;
  g_bRdsISTStop.store(TRUE);
  if (g_hThrdRdsIST) {
    if (g_hEventRdsIST) SetEvent(g_hEventRdsIST);
    if (WaitForSingleObject(g_hThrdRdsIST, RDS_THREAD_END_WAIT) != WAIT_OBJECT_0) {
      RdsLog("ERROR: RdsIST_DeInit: Can't kill the thread RdsIST!\r\n");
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
