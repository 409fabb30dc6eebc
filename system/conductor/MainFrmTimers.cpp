// The main window's timers that source switching and the micom link need:
// the status broadcast, the launch guard, the link check, the next-source
// switch and the loading pop-up's hide.
#include <mmsystem.h>

#include "GhostAVCom.h"
#include "GhostLoader.h"
#include "MainFrm.h"
#include "audiomgr.h"
#include "gpio.h"
#include "sysapi.h"
#include "kvo_messages.h"
#include "statusdraw.h"

namespace {

void SendIfExists(LPCWSTR title, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND w = FindWindow(NULL, title);
  if (w) SendMessage(w, msg, wParam, lParam);
}

}  // namespace

LRESULT CMainFrm::OnTimer(HWND hWnd, UINT id) {
  switch (id) {
    case TIMER_STATUS:
      if (m_bClockValid.load() && (m_nHour.load() != m_nDrawnHour || m_nMinute.load() != m_nDrawnMinute)) {
        // The strip is painted only once the clock is known: the first
        // clock brings the whole strip, not the time alone.
        if (m_nDrawnHour < 0) InvalidateRect(hWnd, &m_rcBottomBar, FALSE);
        m_nDrawnHour = m_nHour.load();
        m_nDrawnMinute = m_nMinute.load();
        SetStatusdraw_TIME(m_nDrawnHour, m_nDrawnMinute);
        HDC dc = GetDC(hWnd);
        DrawTime(dc, 0, 0);
        ReleaseDC(hWnd, dc);
      }
      SendStatusRecord();
      if (m_bRearPlayBusy) RearPlayWatch();
      NaviWatch();
      BtCallWatch();
      ProgramWatch();
      break;
    case TIMER_DISC_START:
      KillTimer(hWnd, id);
      // Only while the disc is still in and its player did not come up.
      if (m_bDiscState.load() && !FindWindow(NULL, LOADER_WND))
        SendMessage(hWnd, WM_BUTTON_EVENT, MAKEWPARAM(SRC_DISC, 3), BUTTON_FROM_DECK);
      break;
    case TIMER_LAUNCH_GUARD:
      KillTimer(hWnd, id);
      m_bLaunchGuard = 0;
      break;
    case TIMER_LINK_CHECK:
      LinkCheck();
      break;
    case TIMER_SATRADIO:
      KillTimer(hWnd, id);
      SendIfExists(SDARSSHELL_WND, WM_SOURCE_PLAY_CTRL, 0, 1);
      break;
    case TIMER_NEXT_SOURCE:
      KillTimer(hWnd, id);
      ExecuteApp(hWnd, TEXT(""), m_nMoveNextSrc, 1);
      m_bNextSrcPending = 0;
      break;
    case TIMER_HIDE_LOADING:
      KillTimer(hWnd, id);
      HideLoading();
      break;
    case TIMER_LOADING_BOUND:
      RETAILMSG(1, (TEXT("::CONDUCTOR:no source reported up in %d ms: the loading pop-up goes \r\n"), LOADING_BOUND_MS));
      HideLoading();
      break;
    case TIMER_REAR_PLAY_WAIT:
      LookForMediaplay(hWnd);
      break;
    case TIMER_VOXA_MEDIA:
      // vidframe started for the media (it had died) makes its window some
      // moments after its start: asked before that, it never played, and
      // the media a call's end gave back stayed silent. The power-off, the
      // call's end and vidframe's own end stop the wait.
      if (!FindWindow(NULL, CWM_FRAME_WND) && SourceProgramStarted(SRC_VOXA_MEDIA)) break;
      KillTimer(hWnd, id);
      SendIfExists(CWM_FRAME_WND, WM_SOURCE_PLAY_CTRL, 0, m_bVoxaMediaPending ? 2 : 1);
      m_bVoxaMediaPending = 0;
      break;
    case TIMER_VOXA_REAR_MEDIA:
      KillTimer(hWnd, id);
      SendIfExists(CWM_FRAME_WND, WM_REAR_AUX_SELECT, 0, m_nRearAuxSelect);
      m_ReturnRadio.nLaterFront = -1;
      break;
    case TIMER_POWER_ON:
      KillTimer(hWnd, id);
      m_bDisplayDue.store(FALSE);
      if (m_nPowerState.load() == 3) {
        int out = 0;
        CmdIssueMM(MM_CMD_SET_BOARD_LINE69, 1, &out);
        SetGpioOutput(82, 1);
        // Busy only while the restore runs: a display that comes on after
        // it (the accessory back late) would leave nothing to clear it.
        if (m_nLastSrcExec != 0) m_bBusy.store(1);
      }
      break;
    case TIMER_DECK_POLL:
      DeckPoll();
      break;
    case TIMER_RESTORE:
      RestoreStep();
      break;
    case TIMER_LATER_FRONT:
      if (m_ReturnRadio.nLaterFront != -1) {
        HWND w = FindSourceWindow(m_ReturnRadio.nLaterFront, TRUE);
        if (w) {
          BringToFront(w);
          KillTimer(hWnd, id);
        }
      }
      break;
    case TIMER_TV_DIVERSITY:
      KillTimer(hWnd, id);
      SendIfExists(TELLYHUB_WND, WM_TV_DIVERSITY, m_nTvDiversity, 0);
      break;
    case TIMER_NAND_WP: {
      int level = GetGpioInput(NAND_WP_LINE);
      RETAILMSG(1, (TEXT("::CONDUCTOR:MONITORING:### Nand WP Port[%d] ### \r\n"), level));
      if (level == 0) {
        if (++m_nWpLowCount > 10) {
          m_nWpLowCount = 0;
          m_nNandLowCount.store(0);
          UINT timer = timeSetEvent(1, 1, NandWatch, 0, TIME_PERIODIC);
          m_uNandTimer.store(timer);
          if (timer) KillTimer(hWnd, id);
        }
      } else {
        m_nWpLowCount = 0;
      }
      break;
    }
    case TIMER_MODEM:
      ModemCheck();
      break;
    case TIMER_REAR_ZONE:
      RearZoneStart();
      break;
    default:
      OnShellTimer(id);
      break;
  }
  return 0;
}

BYTE CMainFrm::LinkCheckEditionByte() const {
  BYTE b = 0;
  if (IsVoxa()) b |= 0x01;
  if (IsRegion0or21() || IsVoxa()) b |= 0x10;
  else if (m_dwBuyerCode == 0x200) b |= 0x20;
  return b;
}

void CMainFrm::LinkCheck() {
  if (m_nLinkCheckState == 1 && m_bLinkCheckBits.load() == LINK_BITS_ALL) {
    m_nLinkCheckState = 2;
    KillTimer(GetSafeHwnd(), TIMER_LINK_CHECK);
    RedrawStatusIcons(NULL);
  } else if (m_nLinkCheckState == 0) {
    g_GhostAVCom.SendLinkCheck(LinkCheckEditionByte());
    m_nLinkCheckState = 1;
  } else if (m_nLinkCheckState == 1) {
    RETAILMSG(1, (TEXT(" CONDUCTOR : AV COM Emergency !!! \r\n")));
    m_nLinkCheckState = 0;
    g_GhostAVCom.ClosePort();
    Sleep(20);
    g_GhostAVCom.OpenPort();
    AudiomgrSet(CTL_AudioReset, NULL, 0);
  }
}

// --- The write-protect watch -----------------------------------------------------------------
// Line 134 low means the supply is failing and the NAND is protected: the
// 500 ms watch (timer 116) hands over to a 1 ms watch after 5.5 s low, and
// that one tells the micom to cut the power after a further second low.

void CMainFrm::StartNandWatch() {
  m_nWpLowCount = 0;
  SetTimer(GetSafeHwnd(), TIMER_NAND_WP, 500, NULL);
}

void CMainFrm::StopNandWatch() {
  UINT timer = m_uNandTimer.exchange(0);
  if (timer) timeKillEvent(timer);
  KillTimer(GetSafeHwnd(), TIMER_NAND_WP);
}

void CALLBACK CMainFrm::NandWatch(UINT id, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  CMainFrm& main = g_MainFrm;
  if (main.m_nNandLowCount.load() == 0)
    RETAILMSG(1, (TEXT("::CONDUCTOR:MONITORING:### Nand WP Port[Start Detail Check!] ### \r\n")));
  if (GetGpioInput(NAND_WP_LINE) == 0) {
    if (main.m_nNandLowCount.fetch_add(1) + 1 > 1000) {
      UINT expected = id;
      if (!main.m_uNandTimer.compare_exchange_strong(expected, 0)) return;
      timeKillEvent(id);
      g_GhostAVCom.SendPowerStatus(0xFF, 0);
      RETAILMSG(1, (TEXT("::CONDUCTOR:MONITORING:### Nand WP Port[LOW!-LOW!] ### \r\n")));
    }
    return;
  }
  UINT expected = id;
  if (!main.m_uNandTimer.compare_exchange_strong(expected, 0)) return;
  timeKillEvent(id);
  main.m_nNandLowCount.store(0);
  SetTimer(main.GetSafeHwnd(), TIMER_NAND_WP, 500, NULL);
}

// --- Modem check -------------------------------------------------------------------------------
// The internet program's USB modem shows as an active driver whose "Key"
// names the FTDI client driver; its source button is enabled once it does.

BOOL CMainFrm::ModemAttached() {
  static const WCHAR kModemKey[] = TEXT("Drivers\\USB\\ClientDrivers\\FTDI_DEVICE");
  HKEY active = NULL;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, TEXT("\\Drivers\\Active\\"), 0, 0, &active) != ERROR_SUCCESS) return FALSE;
  BOOL attached = FALSE;
  WCHAR sub[MAX_PATH];
  for (DWORD i = 0; !attached; i++) {
    DWORD subLen = MAX_PATH;
    if (RegEnumKeyEx(active, i, sub, &subLen, NULL, NULL, NULL, NULL) != ERROR_SUCCESS) break;
    HKEY driver = NULL;
    if (RegOpenKeyEx(active, sub, 0, 0, &driver) != ERROR_SUCCESS) continue;
    WCHAR name[MAX_PATH];
    WCHAR text[MAX_PATH];
    for (DWORD v = 0; !attached; v++) {
      DWORD nameLen = MAX_PATH, type = 0, size = sizeof(text) - sizeof(WCHAR);
      memset(text, 0, sizeof(text));
      LONG r = RegEnumValue(driver, v, name, &nameLen, NULL, &type, reinterpret_cast<BYTE*>(text), &size);
      if (r == ERROR_MORE_DATA) continue;  // longer than any driver key: not the modem's
      if (r != ERROR_SUCCESS) break;
      if (type != REG_SZ || _wcsicmp(name, TEXT("Key")) != 0 || _wcsicmp(text, kModemKey) != 0) continue;
      RETAILMSG(1, (TEXT("    ++ Device is attached1 [%s]!! \r\n"), text));
      attached = TRUE;
    }
    RegCloseKey(driver);
  }
  RegCloseKey(active);
  return attached;
}

void CMainFrm::ModemCheck() {
  const HWND me = GetSafeHwnd();
  if (++m_nModemCheck >= 11) {
    KillTimer(me, TIMER_MODEM);
    return;
  }
  if (!ModemAttached()) return;
  m_SourceButtons.SetButtonState(me, SRC_INTERNET, 0);
  KillTimer(me, TIMER_MODEM);
}

// --- Rear-zone player start ----------------------------------------------------------------------
// The rear zone's movie or music player plays from the volumes of its
// playlist: it starts once they are there and no restore runs.

void CMainFrm::RearZoneStart() {
  const MAIN_SETTING& m = m_MainSetting;
  if (m.rearZoneOn && ((m_bMulUSBFileExist && !m_bUsbSeen) || !m_bMediaSdSeen || m_nLastSrcExec != 0)) return;
  KillTimer(GetSafeHwnd(), TIMER_REAR_ZONE);
  if (m.rearSource == 6 && !FindWindow(NULL, VIDEO_WND)) StartRearPlayer(SRC_MOVIE);
  else if (m.rearSource == 7 && !FindWindow(NULL, AUDIO_WND)) StartRearPlayer(SRC_MUSIC);
}

// --- Rear-play watch --------------------------------------------------------------------------
// mediaplay clears its busy report itself; when it ends while busy (a crash,
// a kill) nothing else would, and the next-source key, the rear keys and
// the movie and music sources would stay blocked.

void CMainFrm::RearPlayWatch() {
  BOOL changed = FALSE;
  const struct {
    int source;
    LPCWSTR window;
  } players[] = {{SRC_MOVIE, VIDEO_WND}, {SRC_MUSIC, AUDIO_WND}};
  for (const auto& p : players) {
    if (!m_bRunning[p.source] || FindWindow(NULL, p.window)) continue;
    m_bRunning[p.source] = 0;
    SetStatusdraw_EXECUTE(p.source, 0);
    InvalidateRect(GetSafeHwnd(), &m_rcBottomBar, FALSE);
    changed = TRUE;
  }
  const MAIN_SETTING& m = m_MainSetting;
  if (m.rearZoneOn && (m.rearSource == 6 || m.rearSource == 7) && !FindWindow(NULL, MEDIAPLAY_WND)) changed = TRUE;
  if (!changed) return;
  m_bRearPlayBusy = 0;
  SendIfExists(SETUP_WND, WM_REAR_PLAY, 0, 0);
}

// --- Deck poll ---------------------------------------------------------------------------------

void CMainFrm::DeckPoll() {
  const int power = m_nPowerState.load();
  if (g_GhostLoader.StateByte(DECK_SLOT_CB) != 5 || (power != 3 && power != 6)) return;
  if (m_bRunning[SRC_DISC]) {
    m_nDeckWatchCount = 0;
    return;
  }
  const int play = m_nDeckPlayState.load();
  if (power == 3 && m_MainSetting.rearZoneOn && m_MainSetting.rearSource == 1) {
    if (m_bDeckWatch && play != 3)
      g_GhostLoader.SendCommand(g_GhostLoader.DiscKind() == 6 ? DECK_CMD_PLAY_69 : DECK_CMD_PLAY, 0);
  } else {
    if (play == 3) {
      g_GhostLoader.SendCommand(DECK_CMD_PAUSE, 0);
      m_nLastDeckCommand = DECK_CMD_PAUSE;
    }
    if (++m_nDeckWatchCount > 10) {
      m_nDeckWatchCount = 0;
      if (play != 1 && m_nLastDeckCommand != DECK_CMD_STOP) {
        g_GhostLoader.SendCommand(DECK_CMD_STOP, 0);
        m_nLastDeckCommand = DECK_CMD_STOP;
      }
    }
  }
  m_bDeckWatch = 0;
}
