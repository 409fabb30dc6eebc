// The two board detectors of the main window: the iPod USB power line
// (over-current, line 21) and the reverse-gear line (49) that starts
// backview.
#include <nkintr.h>
#include <pkfuncs.h>
#include <shellapi.h>

#include "BackstageDef.h"
#include "MainFrm.h"
#include "gpio.h"
#include "kvo_messages.h"

namespace {

// Video programs that hold the video decoder: backview waits for them.
const LPCWSTR kVideoWindows[] = {TEXT("KVO_DMB"),    TEXT("KVO_Ipod"),   TEXT("KVO_Video"), TEXT("KVO_Extern"),
                                 TEXT("KVO_Loader"), TEXT("KVO_TV"),     TEXT("KVO_DvbT")};

// The answer is stored on failure as well, so a request that yields no number leaves
// SYSINTR_UNDEFINED in the caller's member, a value StopInterruptThreads tests for before it calls
// InterruptDisable.
BOOL RequestSysIntr(DWORD irq, DWORD* sysintr) {
  DWORD out = SYSINTR_UNDEFINED;
  DWORD returned = 0;
  if (!KernelIoControl(IOCTL_HAL_REQUEST_SYSINTR, &irq, sizeof(irq), &out, sizeof(out), &returned) ||
      out == SYSINTR_UNDEFINED) {
    *sysintr = out;
    return FALSE;
  }
  *sysintr = out;
  return TRUE;
}

// SendMessage returns only when the conductor has handled the message, so the calling thread waits
// for it. With no conductor window the message is dropped.
void SendToConductor(UINT msg, WPARAM wParam) {
  HWND conductor = FindWindow(NULL, CONDUCTOR_WND);
  if (conductor) SendMessage(conductor, msg, wParam, 0);
}

}  // namespace

// Sets the line up with its interrupt masked, then makes the event, ties the interrupt to it and
// starts the thread that waits on it. A failure returns at once; what was made by then stays in
// the members for StopInterruptThreads to release.
BOOL CMainFrm::InitIntrForIpod() {
  SetGpioIntEnable(LINE_IPOD_POWER_GOOD, 0);
  SetGpioIntEdge(LINE_IPOD_POWER_GOOD, GPIO_EDGE_FALLING);
  ClearGpioInt(LINE_IPOD_POWER_GOOD);
  SetGpioIntEnable(LINE_IPOD_POWER_GOOD, 0);
  if (!RequestSysIntr(IRQ_IPOD_POWER, &m_dwPowerSysIntr)) {
    RETAILMSG(1, (TEXT("::BACKSTAGE:MainFrm:ERROR: DrvBase: Request SysIntr : %d\r\n"), m_dwPowerSysIntr));
    return FALSE;
  }
  if (m_hPowerEvent) CloseHandle(m_hPowerEvent);
  m_hPowerEvent = CreateEvent(NULL, FALSE, FALSE, NULL);
  if (!m_hPowerEvent) {
    RETAILMSG(1, (TEXT("::BACKSTAGE:MainFrm:Unable to create Out interrupt event\r\n")));
    return FALSE;
  }
  if (!InterruptInitialize(m_dwPowerSysIntr, m_hPowerEvent, NULL, 0)) {
    RETAILMSG(1, (TEXT("::BACKSTAGE:MainFrm:Unable to initialize output interrupt\r\n")));
    return FALSE;
  }
  m_hPowerThread = CreateThread(NULL, 0, ThreadiPodUsbPowerDet, this, 0, NULL);
  if (!m_hPowerThread) {
    RETAILMSG(1, (TEXT("::BACKSTAGE:MainFrm:Unable to create iPod interrupt thread\r\n")));
    return FALSE;
  }
  // Unmasked last, when the thread that serves the interrupt exists.
  SetGpioIntEnable(LINE_IPOD_POWER_GOOD, 1);
  return TRUE;
}

BOOL CMainFrm::InitIntrForBackview() {
  SetGpioDirection(LINE_CAMERA_OUT, 1);
  SetGpioOutput(LINE_CAMERA_OUT, 1);
  SetGpioDirection(LINE_REVERSE, 0);
  // The line is taken as low at first, so the first edge wanted is the rise; ThreadBackviewDet
  // picks the next edge after each interrupt.
  m_dwCameraEdge = GPIO_EDGE_RISING;
  SetGpioIntEnable(LINE_REVERSE, 0);
  SetGpioIntEdge(LINE_REVERSE, GPIO_EDGE_RISING);
  ClearGpioInt(LINE_REVERSE);
  SetGpioIntEnable(LINE_REVERSE, 0);
  if (!RequestSysIntr(IRQ_REVERSE, &m_dwCameraSysIntr)) {
    RETAILMSG(1, (TEXT("::BACKSTAGE:MainFrm:ERROR: DrvBase: Request SysIntr : %d\r\n"), m_dwCameraSysIntr));
    return FALSE;
  }
  if (m_hCameraEvent) CloseHandle(m_hCameraEvent);
  m_hCameraEvent = CreateEvent(NULL, FALSE, FALSE, NULL);
  if (!m_hCameraEvent) {
    RETAILMSG(1, (TEXT("::BACKSTAGE:MainFrm:Unable to create Out interrupt event\r\n")));
    return FALSE;
  }
  if (!InterruptInitialize(m_dwCameraSysIntr, m_hCameraEvent, NULL, 0)) {
    RETAILMSG(1, (TEXT("::BACKSTAGE:MainFrm:Unable to initialize output interrupt\r\n")));
    return FALSE;
  }
  m_hCameraThread = CreateThread(NULL, 0, ThreadBackviewDet, this, 0, NULL);
  if (!m_hCameraThread) {
    RETAILMSG(1, (TEXT("::BACKSTAGE:MainFrm:Unable to create Sync interrupt thread\r\n")));
    return FALSE;
  }
  SetGpioIntEnable(LINE_REVERSE, 1);
  return TRUE;
}

// Handles and interrupt numbers are cleared as they are released, so a second call releases
// nothing twice.
void CMainFrm::StopInterruptThreads() {
  // Raised before the events are set: the power thread waits without a timeout, and if it woke
  // with the flag still down it would sleep again and the wait for its end would never return.
  m_bStopThreads = TRUE;
  for (HANDLE* thread : {&m_hPowerThread, &m_hCameraThread}) {
    if (!*thread) continue;
    HANDLE event = thread == &m_hPowerThread ? m_hPowerEvent : m_hCameraEvent;
    if (event) SetEvent(event);
    // Both threads must have ended before their events are closed below. The detectors only set
    // timers on the window; a SendMessage from one of them would deadlock if the window's own
    // thread were waiting here.
    WaitForSingleObject(*thread, INFINITE);
    CloseHandle(*thread);
    *thread = NULL;
  }
  if (m_dwPowerSysIntr && m_dwPowerSysIntr != SYSINTR_UNDEFINED) InterruptDisable(m_dwPowerSysIntr);
  if (m_dwCameraSysIntr && m_dwCameraSysIntr != SYSINTR_UNDEFINED) InterruptDisable(m_dwCameraSysIntr);
  m_dwPowerSysIntr = m_dwCameraSysIntr = 0;
  for (HANDLE* event : {&m_hPowerEvent, &m_hCameraEvent}) {
    if (*event) CloseHandle(*event);
    *event = NULL;
  }
}

void CMainFrm::DeInitIntr() {
  RETAILMSG(1, (TEXT("::BACKSTAGE:MainFrm:DeInitIntrforiPod() \r\n")));
  RETAILMSG(1, (TEXT("::BACKSTAGE:MainFrm:DeInitIntrforBackview() \r\n")));
  StopInterruptThreads();
}

// Only starts the 200 ms timer when the line reads 0; the counting and the switching of the power
// are left to OnIpodPowerTimer.
DWORD WINAPI CMainFrm::ThreadiPodUsbPowerDet(LPVOID param) {
  auto* self = static_cast<CMainFrm*>(param);
  RETAILMSG(1, (TEXT("::BACKSTAGE:MainFrm:ThreadiPodUsbPowerDet() Start Thread....\r\n")));
  for (;;) {
    WaitForSingleObject(self->m_hPowerEvent, INFINITE);
    if (self->m_bStopThreads) break;
    ClearGpioInt(LINE_IPOD_POWER_GOOD);
    if (GetGpioPowerStatus(LINE_IPOD_POWER_GOOD) == 0) {
      SetTimer(self->GetSafeHwnd(), TIMER_IPOD_POWER, 200, NULL);
      RETAILMSG(1, (TEXT("::BACKSTAGE:MainFrm:!!!Emergency!!!:Over current iPod USB \r\n")));
    }
    ClearGpioInt(LINE_IPOD_POWER_GOOD);
    SetGpioIntEdge(LINE_IPOD_POWER_GOOD, GPIO_EDGE_FALLING);
    SetGpioIntEnable(LINE_IPOD_POWER_GOOD, 1);
  }
  return 0;
}

DWORD WINAPI CMainFrm::ThreadBackviewDet(LPVOID param) {
  auto* self = static_cast<CMainFrm*>(param);
  RETAILMSG(1, (TEXT("::BACKSTAGE:MainFrm:ThreadBackviewDet() Start Thread....\r\n")));
  BOOL lastHigh = FALSE;  // low until the first interrupt
  for (;;) {
    // The timeout lets the checks below run once a second without an interrupt. A line already
    // high at the start gives no rising edge, but the timer still gets started and OnReverseTimer
    // reads the line itself.
    DWORD wait = WaitForSingleObject(self->m_hCameraEvent, 1000);
    if (self->m_bStopThreads) break;
    if (wait == WAIT_OBJECT_0) {
      lastHigh = GetGpioInput(LINE_REVERSE) != 0;
      // Waits for the opposite of the present level, so that both engaging and releasing reverse
      // interrupt.
      DWORD edge = lastHigh ? GPIO_EDGE_FALLING : GPIO_EDGE_RISING;
      self->m_dwCameraEdge = edge;
      ClearGpioInt(LINE_REVERSE);
      SetGpioIntEdge(LINE_REVERSE, edge);
      SetGpioIntEnable(LINE_REVERSE, 1);
    }
    if (!lastHigh) self->m_bRearm = TRUE;
    // Outside state 0 the timer is left alone, as setting it here would replace the 1000 ms period
    // of state 2 with 250 ms.
    if ((self->m_dwFlags.load() & BACKSTAGE_FLAG_CAMERA) && self->m_byLaunchState.load() == 0 &&
        self->m_bRearm.load() && !self->m_bCameraInhibit.load())
      SetTimer(self->GetSafeHwnd(), TIMER_REVERSE, 250, NULL);
  }
  return 0;
}

void CMainFrm::SetReverseTimer(UINT ms) { SetTimer(GetSafeHwnd(), TIMER_REVERSE, ms, NULL); }

BOOL CMainFrm::VideoProgramRuns() const {
  for (LPCWSTR title : kVideoWindows)
    if (FindWindow(NULL, title)) return TRUE;
  return FALSE;
}

// One step of the reverse state machine per tick. State 0 watches the line and tells the conductor
// of start and end, state 1 waits to launch backview, and state 2 checks once a second that its
// window is still there.
void CMainFrm::OnReverseTimer() {
  BOOL high = GetGpioInput(LINE_REVERSE) != 0;
  DWORD now = GetTickCount();
  if (!high && m_bReverseActive) m_dwLastCameraTick = now;
  BYTE state = m_byLaunchState.load();
  switch (state) {
    case 0:
      if (high && !m_bReverseActive) {
        if (m_bPowerOn) {
          HWND backview = FindWindow(NULL, BACKVIEW_WND);
          if (!backview) {
            SendToConductor(WM_REAR_CAM_INFO, 1);
            m_byLaunchState = 1;
          } else if (m_bRearm) {
            // Engaged again while the last reverse's camera waits to close
            // on its lost signal: the signal is back and it stays, but a
            // call's screen may cover it and the conductor was told it
            // ended. This reverse shows it as a start would, and it is
            // watched as a launched one, to be started again should it
            // still close.
            SendToConductor(WM_REAR_CAM_INFO, 1);
            SetForegroundWindow(backview);
            ShowWindow(backview, SW_SHOWNORMAL);
            SetReverseTimer(1000);
            m_byLaunchState = 2;
          }
          m_bReverseActive = TRUE;
        }
      } else if (!high && m_bReverseActive) {
        // The only place that reports the end: states 1 and 2 just fall back to 0 with
        // m_bReverseActive still set, and the next tick with the line low arrives here.
        m_bReverseActive = FALSE;
        KillTimer(GetSafeHwnd(), TIMER_REVERSE);
        SendToConductor(WM_REAR_CAM_INFO, 0);
        m_bRearm = TRUE;
      } else {
        // With the line still high, dropping m_bReverseActive makes the next tick treat it as a
        // new reverse.
        if (m_bRearm) {
          m_bReverseActive = FALSE;
          if (!high) KillTimer(GetSafeHwnd(), TIMER_REVERSE);
        }
        // Idle ticks move this time along, so the wait in state 1 counts from the last tick before
        // the reverse. With an idle tick at 10000 and a video program running, backview is
        // launched at 12500; without one, on the first tick in state 1. A failed launch stays in
        // state 1 and is tried again on the next tick.
        m_dwLastCameraTick = now;
      }
      break;
    case 1:
      if (!high || !m_bReverseActive) {
        m_byLaunchState = 0;
      } else if ((!VideoProgramRuns() || now - m_dwLastCameraTick >= 2500) && LaunchBackview()) {
        SetReverseTimer(1000);
        m_byLaunchState = 2;
      }
      break;
    case 2:
      if (!high || !m_bReverseActive || !m_bRearm)
        m_byLaunchState = 0;
      else if (!FindWindow(NULL, BACKVIEW_WND))
        m_byLaunchState = 1;
      break;
  }
  // Tests the state the tick began with, so a launch made in this tick keeps its 1000 ms. Leaving
  // state 2 brings back the short period and restarts the 2500 ms wait for video programs.
  if (state == 2 && m_byLaunchState.load() < 2) {
    SetReverseTimer(250);
    m_dwLastCameraTick = now;
  }
}

// TRUE means only that the program was started; whether its window appears is checked by state 2.
BOOL CMainFrm::LaunchBackview() {
  WIN32_FIND_DATA fd;
  HANDLE find = FindFirstFile(BACKVIEW_EXE, &fd);
  if (find == INVALID_HANDLE_VALUE) {
    RETAILMSG(1, (TEXT("::BACKSTAGE:MainFrm:BACKVIEW exe is not exist!! \r\n")));
    return FALSE;
  }
  FindClose(find);
  SHELLEXECUTEINFO sei = {};
  sei.cbSize = sizeof(sei);
  // A failed start shows no error box and just returns FALSE.
  sei.fMask = SEE_MASK_FLAG_NO_UI;
  sei.hwnd = GetSafeHwnd();
  sei.lpVerb = NULL;
  sei.lpFile = BACKVIEW_EXE;
  sei.lpParameters = m_szLaunchParams;
  sei.lpDirectory = NULL;
  sei.nShow = SW_SHOWNORMAL;
  return ShellExecuteEx(&sei);
}

// Counts ticks while the line is bad. At 200 ms a tick and from a count of 0, ticks 1 to 10 only
// wait, tick 11 (2.2 s) switches the power off, and tick 20 (4 s) switches it on and starts the
// count again.
void CMainFrm::OnIpodPowerTimer() {
  // Both are needed: while the power is switched off, a good reading must not stop the timer, or
  // the power would stay off.
  if (GetGpioInput(LINE_IPOD_POWER_GOOD) && m_bIpodPowerOn) {
    m_dwPowerRetry = 0;
    KillTimer(GetSafeHwnd(), TIMER_IPOD_POWER);
    RETAILMSG(1, (TEXT("::BACKSTAGE:MainFrm:Power Status(OK) \r\n")));
    return;
  }
  m_dwPowerRetry++;
  if (m_dwPowerRetry >= 20) {
    SetGpioOutput(LINE_IPOD_POWER, 1);
    m_bIpodPowerOn = TRUE;
    m_dwPowerRetry = 0;
    RETAILMSG(1, (TEXT("::BACKSTAGE:MainFrm:iPod Power[ON] \r\n")));
  } else if (m_dwPowerRetry > 10) {
    SetGpioOutput(LINE_IPOD_POWER, 0);
    m_bIpodPowerOn = FALSE;
    RETAILMSG(1, (TEXT("::BACKSTAGE:MainFrm:iPod Power[OFF] \r\n")));
  }
}
