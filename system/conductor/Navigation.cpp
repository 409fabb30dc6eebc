// The navigation program's part of the shell: its dialects of broadcast
// messages, the registered messages, the voice guidance over the media, the
// split screen, the vendor's library, the edition's registry values at
// start and the hidden taskbar key sequence.
#include <string.h>

#include "GhostNaviCom.h"
#include "LoadingWindow.h"
#include "MainFrm.h"
#include "buyercode.h"
#include "keybeep.h"
#include "keyhelper.h"
#include "kvo_messages.h"
#include "statusdraw.h"
#include "sysapi.h"

namespace {

// What a broadcast code asks, whatever the dialect.
enum NaviAction { NA_NONE, NA_GUIDE_START, NA_GUIDE_STOP, NA_EXIT, NA_SPLIT, NA_NAVI_START, NA_SHOWN, NA_TOUCH, NA_GUIDE_END };

// Used for region 1. The dialects reuse numbers with other meanings: 1001 starts guidance here but
// stops it in KorvatheAction, so a code must never be looked up in another dialect's table. Codes
// not listed give NA_NONE and the caller drops them.
NaviAction UxdAction(int code) {
  switch (code) {
    case 1001: return NA_GUIDE_START;
    case 1002: return NA_GUIDE_STOP;
    case 1005: return NA_EXIT;
    case 1010: return NA_SPLIT;
    case 1014: return NA_SHOWN;
    case 1033: return NA_TOUCH;
    case 1034: return NA_GUIDE_END;
  }
  return NA_NONE;
}

// Here 1005 ends guidance, while in the other two tables it means the program exits.
NaviAction KorvatheAction(int code) {
  switch (code) {
    case 1000: return NA_GUIDE_START;
    case 1001: return NA_GUIDE_STOP;
    case 1002: return NA_EXIT;
    case 1003: return NA_SHOWN;
    case 1004: return NA_TOUCH;
    case 1005: return NA_GUIDE_END;
  }
  return NA_NONE;
}

// The only dialect with NA_NAVI_START, which makes the shell send the voice setting to the
// navigation as it comes up.
NaviAction RoamwiseAction(int code) {
  switch (code) {
    case 1001: return NA_GUIDE_START;
    case 1002: return NA_GUIDE_STOP;
    case 1005: return NA_EXIT;
    case 1013: return NA_NAVI_START;
  }
  return NA_NONE;
}

// The exports of nav_export.dll are cast to these types, so the compiler cannot check them: a
// wrong signature here shows up only at run time.
typedef int (*IsVersionCompatibleFn)(const char*);
typedef int (*SetSysNameFn)(LPCWSTR);
typedef UINT (*GetNavStatusMsgFn)();
typedef int (*GetStatusFn)(void*);

// The hidden taskbar sequence: C1 three times, C2, beep, C3.
const BYTE kTaskBarKeys[6] = {0x0B, 0x0B, 0x0B, 0x0D, 0x33, 0x37};

// Writes a registry string through keyhelper when it is missing or differs.
void WriteRegString(LPCWSTR key, LPCWSTR value, LPCWSTR wanted) {
  WCHAR now[260] = {};
  DWORD size = sizeof(now);
  if (ReadRegInfo(key, value, now, &size) && wcscmp(now, wanted) == 0) return;
  if (!WriteRegInfo(key, value, wanted))
    RETAILMSG(1, (TEXT("::CONDUCTOR:WriteRegKey:## FAIL ##:%s-%s-%s \r\n"), key, value, wanted));
}

// Writes a DWORD under HKLM when it differs.
void WriteRegNumber(LPCWSTR key, LPCWSTR value, DWORD wanted) {
  HKEY h = NULL;
  DWORD disposition = 0;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, key, 0, NULL, 0, 0, NULL, &h, &disposition) != ERROR_SUCCESS) {
    RETAILMSG(1, (TEXT("::CONDUCTOR:WriteRegKey:## FAIL ##:%s-%s-0x%x \r\n"), key, value, wanted));
    return;
  }
  DWORD now = 0, type = 0, size = sizeof(now);
  // The type is compared too, so a value with the same bytes but another type is rewritten as a
  // DWORD. A value too large for the buffer makes the query fail and is replaced as well.
  if (RegQueryValueEx(h, value, NULL, &type, reinterpret_cast<BYTE*>(&now), &size) == ERROR_SUCCESS &&
      type == REG_DWORD && now == wanted) {
    RegCloseKey(h);
    return;
  }
  if (RegSetValueEx(h, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&wanted), sizeof(wanted)) != ERROR_SUCCESS)
    RETAILMSG(1, (TEXT("::CONDUCTOR:WriteRegKey:## FAIL ##:%s-%s-0x%x \r\n"), key, value, wanted));
  RegCloseKey(h);
}

}  // namespace

// TRUE also means there was nothing to bind, as for any navigation but Wayfell. It relies on the
// window name and folder that ConfigureEdition reads from the registry. A repeated call reuses the
// loaded library but looks up the entry points again.
BOOL CMainFrm::BindNaviLibrary() {
  if (wcscmp(m_szMapWndName, TEXT("Wayfell")) != 0) return TRUE;
  if (!m_hNaviLib) {
    WCHAR path[MAX_PATH * 2];
    // The folder is joined without a separator, so it must end in a backslash. _snwprintf returns
    // a negative value when the path does not fit; the emptied path then skips the load and counts
    // as a failure.
    if (_snwprintf(path, ARRAYSIZE(path), TEXT("%snav_export.dll"), m_szMapAppFolder) < 0) path[0] = 0;
    m_hNaviLib = path[0] ? LoadLibrary(path) : NULL;
    if (!m_hNaviLib) {
      RETAILMSG(1, (TEXT("::CONDUCTOR:LoadLibrary(%s) Fail! \r\n"), path));
      return FALSE;
    }
  }
  auto compatible = reinterpret_cast<IsVersionCompatibleFn>(GetProcAddress(m_hNaviLib, "IsVersionCompatible"));
  auto sysName = reinterpret_cast<SetSysNameFn>(GetProcAddress(m_hNaviLib, "SetSysName"));
  auto statusMsg = reinterpret_cast<GetNavStatusMsgFn>(GetProcAddress(m_hNaviLib, "GetNavStatusMsg"));
  auto status = reinterpret_cast<GetStatusFn>(GetProcAddress(m_hNaviLib, "GetStatus"));
  FARPROC appName = GetProcAddress(m_hNaviLib, "GetAppName");
  // All five exports are required, though GetAppName is only looked up and not called here.
  if (!compatible || !sysName || !statusMsg || !status || !appName) {
    RETAILMSG(1, (TEXT("::CONDUCTOR:nav_export: an entry point is missing \r\n")));
    return FALSE;
  }
  if (!compatible(NAVI_LIB_VERSION)) return FALSE;
  if (!sysName(CONDUCTOR_WND)) return FALSE;
  // OnNaviMessage compares incoming messages with this id, so 0 counts as a failed bind. The
  // GetStatus call after it fills m_NaviStatus for the first time, and its result is not needed.
  m_uNaviStatusMsg = statusMsg();
  if (!m_uNaviStatusMsg) return FALSE;
  status(m_NaviStatus);
  return TRUE;
}

void CMainFrm::OnNaviMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // RegisterWindowMessage gives ids from 0xC000 up. The check also keeps ids that are still 0 from
  // matching an ordinary message further down.
  if (uMsg < 0xC000) return;  // registered messages only
  const int code = static_cast<int>(wParam);
  if (m_uNaviBroadcast && uMsg == m_uNaviBroadcast) {
    // The dialect is chosen by region alone here, by window title for Roamwise, and by both for
    // Korvathe.
    if (m_nRegion == 1) {
      NaviAction a = UxdAction(code);
      if (a != NA_NONE) OnNaviBroadcast(a, lParam);
    }
    if (IsRoamwiseName(m_szMapWndName)) {
      RETAILMSG(1, (TEXT("::CONDUCTOR:CMainFrm:RoamwiseMsgProc(wp[%d]) \r\n"), code));
      NaviAction a = RoamwiseAction(code);
      if (a != NA_NONE) OnNaviBroadcast(a, lParam);
    }
    if (m_nRegion == 5 && wcscmp(m_szMapWndName, TEXT("KORVATHE NAVI")) == 0) {
      NaviAction a = KorvatheAction(code);
      if (a != NA_NONE) OnNaviBroadcast(a, lParam);
    }
  }
  // The registered messages, in every dialect.
  if (PartnerApp() == PARTNER_APP_FENWATCH && m_uNaviStatusMsg && m_hNaviLib && uMsg == m_uNaviStatusMsg) {
    auto status = reinterpret_cast<GetStatusFn>(GetProcAddress(m_hNaviLib, "GetStatus"));
    // The position is taken over only when the call returns 1 and bit 0 of the first status
    // element is set; otherwise the last one stands.
    if (status && status(m_NaviStatus) == 1 && (m_NaviStatus[0] & 1)) {
      GPS_POSITION p;
      // Copied out instead of read through a cast pointer, so the offset inside the status block
      // need not suit the structure's alignment.
      memcpy(&p, m_NaviStatus + NAVI_STATUS_FIX_OFFSET, sizeof(p));
      GPS_POSITION now = g_GhostNaviCom.Position();
      // An unchanged position is not sent again. SendGpsPosition takes no argument, so the new
      // position has to be stored before the call.
      if (memcmp(&p, &now, sizeof(p)) != 0) {
        g_GhostNaviCom.SetPosition(p);
        g_GhostNaviCom.SendGpsPosition();
      }
    }
  }
  // Two pairs of messages drive the same guidance state: the voice message with its wParam as on
  // or off, and the MP3 pause and play messages. The end waits 300 ms, so prompts in quick
  // succession do not bring the media back in between.
  if ((uMsg == m_uNaviVoiceGuidance && wParam) || uMsg == m_uMp3Pause) GuidanceStart();
  else if ((uMsg == m_uNaviVoiceGuidance && !wParam) || uMsg == m_uMp3Play) GuidanceEnd(300);
  else if (uMsg == m_uNaviRunning) {
    NaviRunning(wParam != 0);
    if (!wParam) GpsPortBack();
  } else if (uMsg == m_uNaviMouseClicked) RequestKeyBeep(0);
  else if (uMsg == m_uNaviCreate) NaviRunning(1);
  else if (uMsg == m_uNaviDestroy) NaviRunning(0);
}

void CMainFrm::GpsPortBack() {
  // Opening an open port closes it: a second "stopped" would end the
  // positions the first one brought back.
  if (PartnerApp() == PARTNER_APP_FENWATCH && !g_GhostNaviCom.IsPortOpen()) g_GhostNaviCom.OpenPort();
}

// running must be exactly 0 or 1, because it is stored and compared as it is; that is why the
// caller passes wParam != 0. The strip is redrawn only on a change, while the loading pop-up and
// the source buttons are handled on every call.
void CMainFrm::NaviRunning(int running) {
  if (running) HideLoading();
  if (m_bRunning[SRC_NAVI] != running) {
    m_bRunning[SRC_NAVI] = running;
    SetStatusdraw_EXECUTE(SRC_NAVI, running);
    InvalidateRect(GetSafeHwnd(), &m_rcBottomBar, FALSE);
  }
  RefreshSourceButtons();
}

void CMainFrm::OnNaviBroadcast(int action, LPARAM lParam) {
  const HWND me = GetSafeHwnd();
  switch (action) {
    case NA_GUIDE_START: GuidanceStart(); break;
    case NA_GUIDE_STOP: GuidanceEnd(300); break;
    case NA_EXIT:
      m_bRunning[SRC_NAVI] = 0;
      SetStatusdraw_EXECUTE(SRC_NAVI, 0);
      InvalidateRect(me, &m_rcBottomBar, FALSE);
      // Region 1 also leaves the split screen when its navigation exits: 3 is the same mode
      // OnSplitScreen sets for layout 2 when the navigation is not in front.
      if (m_nRegion == 1) {
        m_nSplitScreen = 3;
        SetStatusdraw_PIP(3);
      }
      break;
    case NA_SPLIT: OnSplitScreen(static_cast<int>(lParam)); break;
    case NA_NAVI_START: {
      HWND navi = FindWindow(NULL, m_szMapWndName);
      // Posted, so a navigation still busy starting does not hold up the shell. The case then runs
      // on into NA_SHOWN, since a started navigation also counts as running.
      if (navi) PostMessage(navi, WM_NAVI_SOUND_STATE, 0, m_MainSetting.naviVoice);
    }
      [[fallthrough]];
    case NA_SHOWN:
      HideLoading();
      m_bRunning[SRC_NAVI] = 1;
      SetStatusdraw_EXECUTE(SRC_NAVI, 1);
      InvalidateRect(me, &m_rcBottomBar, FALSE);
      break;
    case NA_TOUCH:
      RequestKeyBeep(0);
      if (m_MainSetting.naviVoice) MediaVoiceMute(1, 0);
      break;
    case NA_GUIDE_END:
      // Only without guidance in progress. In state 1 or 2 the guidance has its own end, and a
      // 2000 ms timer under the same id would replace the 300 ms one.
      if (m_bGuidanceState == 0) GuidanceEnd(2000);
      break;
  }
}

// State 0 is no guidance, 1 guidance on, 2 end pending. Only a start from 0 mutes the media; from
// 1 or 2 it just stops the pending timer. A stop at 0 ms followed by a start at 200 ms therefore
// kills the 300 ms timer, and the media stays muted throughout.
void CMainFrm::GuidanceStart() {
  // A navigation killed before the next look of the watch still ends this.
  if (FindSourceWindow(SRC_NAVI, FALSE)) m_bNaviSeen = TRUE;
  if (m_bGuidanceState == 0) {
    MediaVoiceMute(1, 1);
    RETAILMSG(1, (TEXT("====> Navi Voice Guidance ON!! \r\n")));
  } else {
    KillTimer(GetSafeHwnd(), TIMER_NAVI_VOICE);
  }
  m_bGuidanceState = 1;
}

// Only marks the end as pending; the rest is left to TIMER_NAVI_VOICE, which OnTimer hands on to
// OnShellTimer. Calling it again restarts the wait.
void CMainFrm::GuidanceEnd(UINT ms) {
  m_bGuidanceState = 2;
  SetTimer(GetSafeHwnd(), TIMER_NAVI_VOICE, ms, NULL);
}

// Layout -1 swaps the front window between navigation and media and leaves the split mode alone,
// so it returns before the status call. Layouts 0 and 1 set modes 1 and 2; layout 2 gives mode 0
// with the navigation in front and 3 otherwise. Other values, which may arrive straight from a
// broadcast's lParam, are ignored.
void CMainFrm::OnSplitScreen(int layout) {
  HWND navi = FindSourceWindow(SRC_NAVI, FALSE);
  const BOOL naviInFront = navi && GetForegroundWindow() == navi;
  switch (layout) {
    case -1:
      if (naviInFront) {
        static const struct {
          int source;
          LPCWSTR title;
        } kOrder[] = {{SRC_RADIO, RADIO_WND}, {SRC_DISC, LOADER_WND}, {SRC_IPOD, IPOD_WND},
                      {SRC_EXTERN, EXTERN_WND}, {SRC_TV, DMB_WND},    {SRC_MOVIE, VIDEO_WND},
                      {SRC_MUSIC, AUDIO_WND},  {SRC_BLUETOOTH, BLUETOOTH_WND}, {SRC_PHOTO, PHOTO_WND}};
        // The first source in table order that is both marked running and has a window comes to
        // the front. If none does, the navigation stays where it is.
        for (const auto& e : kOrder) {
          HWND w = m_bRunning[e.source] ? FindWindow(NULL, e.title) : NULL;
          if (w) {
            BringToFront(w);
            break;
          }
        }
      } else if (navi) {
        BringToFront(navi);
      }
      return;
    case 0: m_nSplitScreen = 1; break;
    case 1: m_nSplitScreen = 2; break;
    case 2: m_nSplitScreen = naviInFront ? 0 : 3; break;
    default: return;
  }
  SetStatusdraw_PIP(m_nSplitScreen);
}

void CMainFrm::OnVoiceSet(int callVolume, int voice) {
  // Done before the test for an unchanged setting, so switching the voice off lifts the media mute
  // even when it was already off.
  if (!voice) MediaVoiceMute(0, 1);
  m_MainSetting.callVolume = callVolume;
  if (voice == m_MainSetting.naviVoice) return;
  m_MainSetting.naviVoice = voice;
  SetStatusdraw_NAVI(voice);
  // The same two editions that NaviStatusWindow::Show turns away.
  if (!IsRegion0or21() && !IsVoxa()) {
    RedrawStatusIcons(NULL);
    ShowStatusPopup();
  }
  TellNavigation(voice);
}

// The code travels in the first field alone, with no data block. WM_COPYDATA has to be sent, not
// posted: the structure lives on this stack and must last until the receiver has read it.
void CMainFrm::SendNaviCode(HWND navi, ULONG_PTR code) {
  COPYDATASTRUCT cds = {code, 0, NULL};
  if (navi) SendMessage(navi, WM_COPYDATA, reinterpret_cast<WPARAM>(GetSafeHwnd()), reinterpret_cast<LPARAM>(&cds));
}

void CMainFrm::TellNavigation(int voice) {
  HWND navi = FindWindow(NULL, m_szMapWndName);
  if (m_nRegion == 1) {
    SendNaviCode(navi, voice ? CD_NAV_VOICE_ON : CD_NAV_VOICE_OFF);
  } else if (IsRoamwiseName(m_szMapWndName)) {
    if (navi) PostMessage(navi, WM_NAVI_SOUND_STATE, 0, voice);
  } else if (m_nRegion == 5 && wcscmp(m_szMapWndName, TEXT("KORVATHE NAVI")) == 0) {
    SendNaviCode(navi, voice ? CD_NAV5_VOICE_ON : CD_NAV5_VOICE_OFF);
  } else {
    HWND w = FindSourceWindow(SRC_NAVI, FALSE);
    // This message carries mute, not voice, so the value is inverted: voice 1 sends 0. The id is
    // tested because 0 would send an empty message.
    if (w && m_uSystemMute) SendMessage(w, m_uSystemMute, voice ? 0 : 1, 0);
  }
}

// Order matters: the edition's map values are written first and then read back into the members,
// so the window title and folder used by the rest of the shell match the edition from this start
// on.
void CMainFrm::ConfigureEdition() {
  // The third field is the weekday and the fourth the day of the month. SetSystemTime takes UTC,
  // so the time zone set below changes only the local time.
  SYSTEMTIME st = {2008, 1, 2, 1, 12, 0, 0, 0};
  if (!SetSystemTime(&st)) RETAILMSG(1, (TEXT("-> DateAndTime Set : Fail! \r\n")));
  const int b = m_nBuyerIndex;
  // An index outside the tables leaves the time zone and map values in the registry as they were.
  if (b >= 0 && b < BUYERCODE_COUNT) {
    WriteRegString(TEXT("Time Zones"), TEXT("Default"), BUYERCODE_TIMEZONES[b]);
    TIME_ZONE_INFORMATION tz;
    if (GetTimeZoneInformation(&tz) == TIME_ZONE_ID_INVALID || !SetTimeZoneInformation(&tz))
      RETAILMSG(1, (TEXT("::CONDUCTOR:Set TIMEZONES Fail!! \r\n")));
    const BUYERCODE_NAVAPP& nav = BUYERCODE_NAVAPPS[b];
    WriteRegString(TEXT("SOFTWARE\\MAPPATH"), TEXT("MapAppFolder"), nav.pszCardFolder);
    WriteRegString(TEXT("SOFTWARE\\MAPPATH"), TEXT("MapAppName"), nav.pszExeName);
    WriteRegString(TEXT("SOFTWARE\\MAPPATH"), TEXT("MapWndName"), nav.pszWindowTitle);
  }
  // Guards the three tables indexed by region, including the video format one further down.
  const BOOL region = m_nRegion >= 0 && m_nRegion < LCID_COUNT;
  if (region) {
    WriteRegNumber(TEXT("SOFTWARE\\KVO\\SYSTEM\\Radio"), TEXT("Region"), LCID_RADIO[m_nRegion].RADIO_REGION);
    WriteRegNumber(TEXT("SOFTWARE\\KVO\\SYSTEM\\Tv"), TEXT("Region"), LCID_TV_REGION[m_nRegion]);
  }
  DWORD size = sizeof(m_szMapWndName);
  ReadRegInfo(TEXT("SOFTWARE\\MAPPATH"), TEXT("MapWndName"), m_szMapWndName, &size);
  // The size is passed by address and may have been changed by the first read, so it is set again
  // for the second buffer.
  size = sizeof(m_szMapAppFolder);
  ReadRegInfo(TEXT("SOFTWARE\\MAPPATH"), TEXT("MapAppFolder"), m_szMapAppFolder, &size);
  // The mask drops the lowest digit: 0x110 to 0x11F all match, while 0x120 does not.
  if ((m_dwBuyerCode & 0xFFF0) == 0x110) {
    WriteRegNumber(TEXT("SOFTWARE\\UXD\\Lumo"), TEXT("TRAFFIC_MODE"), 0);
    WriteRegNumber(TEXT("SOFTWARE\\UXD\\Lumo"), TEXT("UseOilService"), 1);
  }
  int out = 0;
  if (region) CmdIssueMM(MM_CMD_SET_CVBS_FORMAT, static_cast<int>(LCID_CVBS_FORMAT[m_nRegion]), &out);
  WIN32_FIND_DATA fd;
  HANDLE h = FindFirstFile(TEXT("\\NAND Flash\\*.*"), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      // In a do-while loop, continue jumps to the condition, so FindNextFile still moves on.
      // Entries already hidden are passed over, and folders are hidden but not entered.
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) continue;
      WCHAR path[MAX_PATH];
      // A name that does not fit a path cannot be reached by one either.
      if (_snwprintf(path, ARRAYSIZE(path), TEXT("\\NAND Flash\\%s"), fd.cFileName) < 0) continue;
      SetFileAttributes(path, FILE_ATTRIBUTE_HIDDEN);
      RETAILMSG(1, (TEXT("::CONDUCTOR:SetHiddenSystemFiles[%s] \r\n"), path));
    } while (FindNextFile(h, &fd));
    FindClose(h);
  }
  if (m_nRegion == 1) WriteRegNumber(TEXT("SOFTWARE\\UXD\\Lumo"), TEXT("SplashSound"), 1);
}

// Called with one key code at a time; m_nTaskKeyStep is the number of codes matched so far and
// stays within 0 to 5. Once the mode is on, nothing here turns it off, and the first key of the
// sequence acts as the Windows key.
void CMainFrm::CheckTaskBarMode(int code) {
  if (m_TaskExecMode) {
    if (code == kTaskBarKeys[0]) {
      RequestKeyBeep(0);
      keybd_event(VK_LWIN, 0, 0, 0);
      keybd_event(VK_LWIN, 0, KEYEVENTF_KEYUP, 0);
    }
    return;
  }
  BOOL ours = FALSE;
  for (BYTE k : kTaskBarKeys) ours |= k == code;
  if (!ours) {
    m_nTaskKeyStep = 0;
    return;
  }
  RETAILMSG(1, (TEXT("::CONDUCTOR:CheckTaskBarMode(0x%x) m_TaskExecMode(0x%x) \r\n"), code, m_TaskExecMode));
  if (code != kTaskBarKeys[m_nTaskKeyStep]) {
    // A wrong key that is itself the first key counts as a new start. After three 0x0B a fourth
    // sets the step to 1, so two more are needed before 0x0D; a 0x0D at step 1 drops it to 0.
    m_nTaskKeyStep = code == kTaskBarKeys[0] ? 1 : 0;
    return;
  }
  if (++m_nTaskKeyStep == 6) {
    m_TaskExecMode = 1;
    m_nTaskKeyStep = 0;
  }
}
