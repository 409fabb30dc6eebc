/*
 * Drives the hidden main window: ProcessMessage passes messages to a handler or straight to the
 * iPod and Bluetooth objects. OnCreate sets the starting state and reads the edition, which
 * decides whether the iPod, Bluetooth and reverse-gear work runs at all. Follow-ups that need a
 * delay go through window timers and so run on the window's thread; key beeps use a multimedia
 * timer instead, and share their state with its callback under m_csBeep. OnCopyData compares each
 * status record with the players' states and starts or stops them.
 */
#include "MainFrm.h"

#include <mmsystem.h>
#include <shellapi.h>

#include "BackstageDef.h"
#include "GhostBlueTooth.h"
#include "GhostDvbT.h"
#include "GhostIpod.h"
#include "buyercode.h"
#include "gpio.h"
#include "kvo_messages.h"
#include "kvo_records.h"
#include "sysapi.h"

namespace {

// Models of iPod that must not be paused from the rear zone.
bool ExcludedModel(WORD model) { return model == 21 || model == 24 || model == 25 || model == 27; }

void Beep(DWORD command, int tone) { CmdIssueMM(command, tone, NULL); }

}  // namespace

CMainFrm::CMainFrm() { InitializeCriticalSection(&m_csBeep); }

CMainFrm::~CMainFrm() {
  StopInterruptThreads();
  if (m_uBeepTimer) timeKillEvent(m_uBeepTimer);
  DeleteCriticalSection(&m_csBeep);
}

BYTE CMainFrm::TvKind() const { return BuyerCodeFeatures(m_dwEditionIndex).TV_KIND; }

// Creates the key if it is missing; the result is TRUE only when both the key and the value
// succeeded, and either way it is logged.
BOOL CMainFrm::WriteRegKey(LPCWSTR pszKey, LPCWSTR pszValue, DWORD dwValue) {
  HKEY key = NULL;
  DWORD disposition = 0;
  BOOL ok = RegCreateKeyEx(HKEY_LOCAL_MACHINE, pszKey, 0, NULL, 0, 0, NULL, &key, &disposition) == ERROR_SUCCESS;
  if (ok) {
    ok = RegSetValueEx(key, pszValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), sizeof(dwValue)) ==
         ERROR_SUCCESS;
    RegCloseKey(key);
  }
  if (ok)
    RETAILMSG(1, (TEXT("::BACKSTAGE:WriteRegKey:## SUCCESS ##:%s-%s-0x%x \r\n"), pszKey, pszValue, dwValue));
  else
    RETAILMSG(1, (TEXT("::BACKSTAGE:WriteRegKey:## FAIL ##:%s-%s-0x%x \r\n"), pszKey, pszValue, dwValue));
  return ok;
}

LRESULT CMainFrm::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE:
      return OnCreate();
    case WM_CLOSE:
      if (!IsVoxaEdition()) {
        // SendMessage returns only after the window has handled the message, so both windows have
        // had their WM_DESTROY before this one quits.
        if (g_GhostBlueTooth.GetSafeHwnd()) SendMessage(g_GhostBlueTooth.GetSafeHwnd(), WM_DESTROY, 0, 0);
        if (g_GhostIpod.GetSafeHwnd()) SendMessage(g_GhostIpod.GetSafeHwnd(), WM_DESTROY, 0, 0);
      }
      SendMessage(hWnd, WM_DESTROY, 0, 0);
      return 0;
    case WM_DESTROY:
      if (!IsVoxaEdition()) DeInitIntr();
      KillTimer(hWnd, TIMER_REVERSE);
      KillTimer(hWnd, TIMER_BT_RELEASE);
      KillTimer(hWnd, TIMER_ACC);
      PostQuitMessage(0);
      break;
    case WM_PAINT:
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_TIMER:
      switch (wParam) {
        case TIMER_REVERSE: OnReverseTimer(); break;
        case TIMER_BT_RELEASE:
          // A window timer repeats, so it is killed to fire once. The request OnCopyData made with
          // 0 is now repeated with 1, 200 ms later.
          KillTimer(hWnd, TIMER_BT_RELEASE);
          g_GhostBlueTooth.RequestAvFunc(m_dwLastBtRequest, 1);
          break;
        case TIMER_ACC: OnAccTimer(); break;
        case TIMER_IPOD_POWER: OnIpodPowerTimer(); break;
      }
      return 0;
    case WM_COPYDATA:
      return OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_KEY_BEEP:
      return OnKeyBeep(wParam);
    case WM_BACKSTAGE_FLAGS: {
      DWORD flags = static_cast<DWORD>(wParam);
      m_dwFlags = flags;
      if (!IsVoxaEdition() && (flags & BACKSTAGE_FLAG_BT_CLEAR)) g_GhostBlueTooth.ClearPairings();
      // With flags 0x83 the log shows beep 1, backview 1, mirror 0 and btInit 1.
      RETAILMSG(1, (TEXT("::BACKSTAGE:MainFrm:beep[%d],backview[%d],mirror[%d],btInit[%d] \r\n"), flags & 1,
                    (flags >> 1) & 1, (flags >> 2) & 1, (flags >> 7) & 1));
      return 0;
    }
    case WM_POWER_STATE:
      return OnPowerState(wParam);
    case WM_CAMERA_SETTINGS: {
      HWND backview = FindWindow(NULL, BACKVIEW_WND);
      if (backview) SendMessage(backview, WM_CAMERA_SETTINGS, m_dwFlags.load(), 0);
      return 0;
    }
    case WM_CAMERA_CLOSED:
      if (wParam && !IsVoxaEdition()) m_bRearm = FALSE;
      return 0;
    case WM_CAMERA_INHIBIT:
      if (TvKind() == TV_KIND_ANALOGUE) m_bCameraInhibit = (wParam != 0);
      return 0;
    case WM_BT_AUTOCONNECT:
      if (!IsVoxaEdition()) g_GhostBlueTooth.SetAutoConnectSetting(wParam ? 255 : 1);
      return 0;
    case WM_ACC_STATE:
      if (!IsVoxaEdition()) {
        m_bAccOff = (wParam != 0);
        // Setting the timer again restarts its second, so ACC changes in quick succession lead to
        // one OnAccTimer, which acts on the last state.
        SetTimer(hWnd, TIMER_ACC, 1000, NULL);
      }
      return 0;
  }
  return TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}

LRESULT CMainFrm::OnCreate() {
  m_dwFlags = BACKSTAGE_FLAG_BEEP | BACKSTAGE_FLAG_CAMERA;
  m_bPowerOn = TRUE;
  m_bBeeping = FALSE;
  m_byBtHoldOff = 0;
  m_dwLastBtRequest = 0;
  m_bBtStreamSeen = FALSE;
  m_bRearm = TRUE;
  m_dwPowerRetry = 0;
  m_bIpodPowerOn = TRUE;
  m_dwLastCameraTick = GetTickCount();
  m_bCameraInhibit = FALSE;
  m_bStopThreads = FALSE;
  CmdIssueMM(MM_CMD_NONE, 0, NULL);
  // Read before the first IsVoxaEdition call below, which tests bit 0x20 of this code.
  m_dwEditionCode = GetBuyerCode(0);
  // The edition row decides TV_KIND also in the editions without a
  // Bluetooth window, so the main window reads the index itself.
  m_dwEditionIndex = GetBuyerCode(1);
  if (!IsVoxaEdition()) {
    InitIntrForIpod();
    InitIntrForBackview();
  }
  HWND conductor = FindWindow(NULL, CONDUCTOR_WND);
  if (conductor) SendMessage(conductor, WM_BACKSTAGE_FLAGS, 0, 0);
  // The reverse line is looked at now, as a power-on does, not at the
  // detector's first wait a second on: with reverse engaged as backstage
  // starts (again, after a crash), the camera is not a second late.
  if (!IsVoxaEdition() && (m_dwFlags.load() & BACKSTAGE_FLAG_CAMERA)) SetReverseTimer(250);
  PROCESS_INFORMATION pi = {};
  if (CreateProcess(LAYERCTL_EXE, NULL, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  } else {
    RETAILMSG(1, (TEXT("::BACKSTAGE:MainFrm:Fail CreateProcess(layerctl) \r\n")));
  }
  return 0;
}

// --- Key beep ------------------------------------------------------------------------

LRESULT CMainFrm::OnKeyBeep(WPARAM pattern) {
  EnterCriticalSection(&m_csBeep);
  // Patterns 1 and 2 sound even with the beep flag off; only pattern 0 obeys it. A beep asked for
  // while one sounds is dropped, not queued.
  if (m_bBeeping || pattern > 2 || (pattern == 0 && !(m_dwFlags.load() & BACKSTAGE_FLAG_BEEP))) {
    LeaveCriticalSection(&m_csBeep);
    return 0;
  }
  UINT id = 0;
  if (pattern == 0) {
    Beep(MM_CMD_BEEP_ON, 127);
    id = timeSetEvent(100, 10, BeepTimerProc, reinterpret_cast<DWORD_PTR>(this), TIME_ONESHOT);
  } else {
    Beep(MM_CMD_BEEP_ON, pattern == 1 ? 63 : 75);
    m_dwBeepStep = 0;
    // Periodic, since OnBeepTick switches the tone on and off every 100 ms until the pattern ends.
    id = timeSetEvent(100, 10, BeepTimerProc, reinterpret_cast<DWORD_PTR>(this), TIME_PERIODIC);
  }
  if (!id) {
    // No timer: the buzzer must not stay on.
    Beep(MM_CMD_BEEP_OFF, 63);
    LeaveCriticalSection(&m_csBeep);
    return 0;
  }
  // The first tick may come before these lines run, but it waits for m_csBeep and so finds the
  // pattern, timer id and flag set.
  m_byBeepPattern = static_cast<BYTE>(pattern);
  m_uBeepTimer = id;
  m_dwBeepStart = GetTickCount();
  m_bBeeping = TRUE;
  LeaveCriticalSection(&m_csBeep);
  return 0;
}

void CALLBACK CMainFrm::BeepTimerProc(UINT, UINT, DWORD_PTR dwUser, DWORD_PTR, DWORD_PTR) {
  reinterpret_cast<CMainFrm*>(dwUser)->OnBeepTick();
}

void CMainFrm::OnBeepTick() {
  EnterCriticalSection(&m_csBeep);
  // A periodic tick already under way when the beep ended does nothing.
  if (!m_bBeeping) {
    LeaveCriticalSection(&m_csBeep);
    return;
  }
  bool end = false;
  if (m_byBeepPattern == 0) {
    Beep(MM_CMD_BEEP_OFF, 127);
    end = true;
  } else {
    int tone = m_byBeepPattern == 1 ? 63 : 75;
    DWORD last = m_byBeepPattern == 1 ? 10 : 3;
    // Odd steps switch the tone off and even ones on. Pattern 2 ends at step 3: on at 0 ms, off at
    // 100, on at 200, off at 300, so two beeps.
    m_dwBeepStep++;
    if (m_dwBeepStep % 2 == 0)
      Beep(MM_CMD_BEEP_ON, tone);
    else if (m_dwBeepStep < last)
      Beep(MM_CMD_BEEP_OFF, tone);
    if (m_dwBeepStep >= last) {
      Beep(MM_CMD_BEEP_OFF, 63);
      end = true;
    }
  }
  if (end) {
    m_bBeeping = FALSE;
    timeKillEvent(m_uBeepTimer);
    m_uBeepTimer = 0;
  }
  LeaveCriticalSection(&m_csBeep);
}

// --- Power, ACC, rear zone -------------------------------------------------------------

LRESULT CMainFrm::OnPowerState(WPARAM on) {
  if (IsVoxaEdition()) return 0;
  m_bPowerOn = (on != 0);
  RETAILMSG(1, (TEXT("::BACKSTAGE:MainFrm:OnPowerState(%d) \r\n"), static_cast<int>(on)));
  // The camera closes with the unit, not by the user's hand: the power-off
  // leaves nothing to start meanwhile, and the power-on looks at the line
  // afresh, as the start does, so reverse still engaged shows the camera.
  m_byLaunchState = 0;
  m_bReverseActive = FALSE;
  if (on) {
    m_bRearm = TRUE;
    if (m_dwFlags.load() & BACKSTAGE_FLAG_CAMERA) SetReverseTimer(250);
    g_GhostBlueTooth.StartAutoConnect();
    g_GhostIpod.StartLink();
    if (TvKind() == TV_KIND_DVBT) g_GhostDvbT.StartLink();
  } else {
    g_GhostBlueTooth.StartDisconnect();
    g_GhostIpod.StopLink();
    if (TvKind() == TV_KIND_DVBT) g_GhostDvbT.StopLink();
    SetGpioOutput(LINE_MODULE_87, 0);
    SetGpioIntEnable(LINE_IPOD_POWER_GOOD, 1);
  }
  return 0;
}

void CMainFrm::OnAccTimer() {
  KillTimer(GetSafeHwnd(), TIMER_ACC);
  bool ipodReady = g_GhostIpod.IsConnected() && g_GhostIpod.IsDeviceOpen();
  if (m_bAccOff) {
    // Remembers what this ACC-off does, so that ACC-on undoes only that: 1 for a paused iPod, 2
    // for a dropped Bluetooth link, 3 for both.
    m_dwAccActions = 0;
    // The command is a toggle, so the state is checked first: sent to an iPod that is not playing,
    // it could start it.
    if (ipodReady && g_GhostIpod.PlayState() == 1) {
      g_GhostIpod.SendPlayControlToggle();
      m_dwAccActions |= 1;
    }
    BYTE link = g_GhostBlueTooth.LinkState();
    if (link == 5 || link == 6) {
      g_GhostBlueTooth.StartDisconnect();
      m_dwAccActions |= 2;
    }
    RETAILMSG(1, (TEXT("::BACKSTAGE:MainFrm:### ACC ON --> OFF [0x%x] \r\n"), m_dwAccActions));
  } else {
    // Resumes only from state 2, so an iPod already playing again is left alone.
    if ((m_dwAccActions & 1) && ipodReady && g_GhostIpod.PlayState() == 2) g_GhostIpod.SendPlayControlToggle();
    if (m_dwAccActions & 2) g_GhostBlueTooth.StartAutoConnect();
    RETAILMSG(1, (TEXT("::BACKSTAGE:MainFrm:### ACC OFF --> ON [0x%x] \r\n"), m_dwAccActions));
    m_dwAccActions = 0;
  }
}

LRESULT CMainFrm::OnCopyData(const COPYDATASTRUCT* cds) {
  if (!cds || cds->dwData != CD_UBAR_DATA || IsVoxaEdition()) return 1;
  if (cds->cbData < sizeof(UBAR_DATA) || !cds->lpData) {
    RETAILMSG(1, (TEXT("::BACKSTAGE:MainFrm:OnCopyData: short UBAR_DATA (%u bytes) ignored \r\n"), cds->cbData));
    return 1;
  }
  UBAR_DATA ubar;
  memcpy(&ubar, cds->lpData, sizeof(ubar));
  // Excluded models are spared the pause and the Bluetooth stop below; the two play branches do
  // not look at this.
  bool excluded = ExcludedModel(g_GhostIpod.ModelNumber());
  bool ipodReady = g_GhostIpod.IsConnected() && g_GhostIpod.IsDeviceOpen();

  // iPod.
  if (ubar.rearZoneOn == 1 && ubar.rearSource == 2) {
    // Play needs an open iPod with a title, not already playing, no hold-off left and execute[3]
    // other than 1. On a playing iPod the toggle would pause instead.
    if (ipodReady && g_GhostIpod.PlayState() != 1 && g_GhostIpod.PlayControlHoldOff() == 0 &&
        ubar.execute[3] != 1 && g_GhostIpod.HasTitle()) {
      g_GhostIpod.SendPlayControlToggle();
      RETAILMSG(1, (TEXT("::BACKSTAGE:MainFrm:OnCopyData(g_GhostIpod-Play) \r\n")));
    }
    // Called whether or not a command went out, so the hold-off is counted in records rather than
    // in time.
    g_GhostIpod.DecrementHoldOff();
  } else if (ubar.execute[3] != 1 && !excluded) {
    if (ipodReady && g_GhostIpod.PlayState() == 1 && g_GhostIpod.PlayControlHoldOff() == 0) {
      g_GhostIpod.SendPlayControlToggle();
      RETAILMSG(1, (TEXT("::BACKSTAGE:MainFrm:OnCopyData(g_GhostIpod-Pause) \r\n")));
    }
    g_GhostIpod.DecrementHoldOff();
  }

  // Bluetooth audio.
  BYTE stream = g_GhostBlueTooth.StreamState();
  // If the rear zone is on Bluetooth but the stream state is 0, neither branch runs, and the
  // hold-off and seen flag keep their values.
  if (ubar.rearZoneOn == 1 && ubar.rearSource == 5 && stream != 0) {
    // 0-9: a play request waits nine records before it is asked again.
    if (m_byBtHoldOff) m_byBtHoldOff = static_cast<BYTE>(m_byBtHoldOff + 1 >= 10 ? 0 : m_byBtHoldOff + 1);
    // Once state 2 has been seen, a stream that later leaves it is not restarted until the flag is
    // cleared, as when the rear zone leaves Bluetooth.
    if (!m_bBtStreamSeen && stream != 2 && m_byBtHoldOff == 0) {
      RETAILMSG(1, (TEXT("::BACKSTAGE:MainFrm:OnCopyData(g_GhostBlueTooth-Play) \r\n")));
      g_GhostBlueTooth.RequestAvFunc(REQ_BLUETOOTH_AV_PLAY, 0);
      // From 1, eight further records through this branch count up to 9; the ninth wraps to 0 and,
      // if state 2 has still not come, asks again at once.
      m_byBtHoldOff = 1;
      m_dwLastBtRequest = REQ_BLUETOOTH_AV_PLAY;
      SetTimer(GetSafeHwnd(), TIMER_BT_RELEASE, 200, NULL);
    } else if (stream == 2) {
      m_bBtStreamSeen = TRUE;
    }
  } else if (!(ubar.rearZoneOn == 1 && ubar.rearSource == 5) && ubar.execute[6] != 1 && !excluded) {
    if (stream == 2) {
      RETAILMSG(1, (TEXT("::BACKSTAGE:MainFrm:OnCopyData(g_GhostBlueTooth-Stop) \r\n")));
      g_GhostBlueTooth.RequestAvFunc(REQ_BLUETOOTH_AV_STOP, 0);
      m_dwLastBtRequest = REQ_BLUETOOTH_AV_STOP;
      // The same timer serves both requests; m_dwLastBtRequest tells it which one to repeat.
      SetTimer(GetSafeHwnd(), TIMER_BT_RELEASE, 200, NULL);
    }
    m_bBtStreamSeen = FALSE;
    m_byBtHoldOff = 0;
  }
  return 1;
}
