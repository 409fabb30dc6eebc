// Sources and program launching: the source table, starting a source's
// program or bringing its window to the front, closing the other
// audio/video programs, the rear-seat player, the programs' up/down reports
// and which source buttons are available.
#include <shellapi.h>
#include <string.h>
#include <tlhelp32.h>

#include "GhostAVCom.h"
#include "GhostLoader.h"
#include "GhostNaviCom.h"
#include "LoadingWindow.h"
#include "MainFrm.h"
#include "NaviStatusWindow.h"
#include "audiomgr.h"
#include "buyercode.h"
#include "common.h"
#include "kvo_messages.h"
#include "statusdraw.h"
#include "sysapi.h"

namespace {

HWND Find(LPCWSTR title) { return FindWindow(NULL, title); }

void CloseIfExists(LPCWSTR title) {
  HWND w = Find(title);
  if (w) SendMessage(w, WM_CLOSE, 0, 0);
}

void SendIfExists(LPCWSTR title, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND w = Find(title);
  if (w) SendMessage(w, msg, wParam, lParam);
}

void SendRecord(HWND w, DWORD code, const void* data, DWORD size) {
  COPYDATASTRUCT cds = {code, size, const_cast<void*>(data)};
  SendMessage(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

}  // namespace

HWND CMainFrm::FindSourceWindow(int s, BOOL front) {
  switch (s) {
    case SRC_NAVI: return FindNAVIWindow(m_szMapWndName);
    case SRC_RADIO: return Find(RADIO_WND);
    case SRC_DISC: return Find(LOADER_WND);
    case SRC_IPOD: return Find(IPOD_WND);
    case SRC_EXTERN:
      if (!IsVoxa()) return Find(EXTERN_WND);
      return Find(front ? REAR_MEDIA_WND : CWM_FRAME_WND);
    case SRC_TV:
      switch (TvKind()) {
        case TV_KIND_SATRADIO:
          if (!front) return Find(SDARSSHELL_WND);
          return Find(m_nSdarsType == 0 ? SATRADIO_WND : XMRADIO_WND);
        case TV_KIND_DMB: return Find(DMB_WND);
        case TV_KIND_ANALOG: return Find(TV_WND);
        case TV_KIND_DVBT: return Find(DVBT_WND);
      }
      return NULL;
    case SRC_BLUETOOTH: return Find(BLUETOOTH_WND);
    case SRC_MOVIE: return Find(VIDEO_WND);
    case SRC_MUSIC: return Find(AUDIO_WND);
    case SRC_PHOTO: return Find(PHOTO_WND);
    case SRC_SETUP: return Find(SETUP_WND);
    case SRC_INTERNET:
      if (PartnerApp() == PARTNER_APP_INTERNET) return Find(INTERNET_WND);
      if (PartnerApp() == PARTNER_APP_FENWATCH) return Find(FENWATCH_WND);
      return NULL;
    case SRC_VOXA_MEDIA: return Find(front ? MSVOXA_WND : CWM_FRAME_WND);
    case SRC_REAR_CAMERA: return Find(BACKVIEW_WND);
  }
  return NULL;
}

void CMainFrm::GetProgramPath(LPWSTR path, int s) {
  LPCWSTR file = NULL;
  switch (s) {
    case SRC_NAVI:
      if (_snwprintf(path, MAX_PATH, TEXT("%s"), m_szNaviPath) < 0) path[0] = 0;
      return;
    case SRC_RADIO: file = TEXT("Radio.exe"); break;
    case SRC_DISC: file = TEXT("discplayer.exe"); break;
    case SRC_IPOD: file = TEXT("Ipod.exe"); break;
    case SRC_EXTERN: file = TEXT("Extern.exe"); break;
    case SRC_TV: {
      static const LPCWSTR kTv[5] = {NULL, TEXT("sathub.exe"), TEXT("DMB.exe"), TEXT("TV.exe"), TEXT("DVBT.exe")};
      int tv = TvKind();
      file = tv >= 0 && tv <= 4 ? kTv[tv] : NULL;
      break;
    }
    case SRC_BLUETOOTH: file = TEXT("Bluetooth.exe"); break;
    case SRC_MOVIE: file = TEXT("movieplay.exe"); break;
    case SRC_MUSIC: file = TEXT("tuneplay.exe"); break;
    case SRC_PHOTO: file = TEXT("photoview.exe"); break;
    case SRC_SETUP: file = TEXT("Setup.exe"); break;
    case SRC_INTERNET:
      if (PartnerApp() == PARTNER_APP_INTERNET) file = TEXT("Internet.exe");
      else if (PartnerApp() == PARTNER_APP_FENWATCH) file = TEXT("Fenwatch.exe");
      break;
    case SRC_VOXA_MEDIA: file = TEXT("vidframe.exe"); break;
  }
  path[0] = 0;
  if (!file) return;
  if (_snwprintf(path, MAX_PATH, TEXT("%s%s"), APP_FOLDER, file) < 0) path[0] = 0;
}

void CMainFrm::BringToFront(HWND w) {
  if (PartnerApp() == PARTNER_APP_INTERNET || PartnerApp() == PARTNER_APP_FENWATCH) {
    HWND fen = Find(FENWATCH_WND);
    if (fen) SendMessage(fen, WM_FENWATCH_ACTIVATE, w == fen ? 1 : 0, 0);
    // The input panel goes away with the program that used it.
  }
  if (w) {
    SetForegroundWindow(w);
    ShowWindow(w, SW_SHOWNORMAL);
  }
}

void CMainFrm::ShowLoading(int s) {
  g_LoadingWindow.Show(s);
  // The pop-up covers the screen and takes every touch: it does not wait
  // for ever on a program that never reports up.
  SetTimer(GetSafeHwnd(), TIMER_LOADING_BOUND, LOADING_BOUND_MS, NULL);
}

void CMainFrm::HideLoading() {
  KillTimer(GetSafeHwnd(), TIMER_LOADING_BOUND);
  HWND w = g_LoadingWindow.GetSafeHwnd();
  if (w) ShowWindow(w, SW_HIDE);
}

BOOL CMainFrm::EditionHasSource(int s) const {
  switch (s) {
    case SRC_IPOD:
    case SRC_BLUETOOTH: return !IsVoxa();
    case SRC_TV: return TvKind() != TV_KIND_NONE && (!IsVoxa() || TvKind() <= TV_KIND_DMB);
    case SRC_INTERNET: return PartnerApp() != 0;
    case SRC_VOXA_MEDIA: return IsVoxa();
  }
  return s >= 0 && s < SRC_COUNT;
}

void CMainFrm::UserChose() {
  // The newest choice stands: a disc the deck loaded while the bar was held
  // back (the camera, say) keeps its start for the bar's free moment, and
  // started then it came over the program the user chose after it (the
  // phone's by PHONE under the camera, the one HOME from home started again)
  // at reverse out. Not in ExecuteApp: the restore and a ring start programs
  // too, and neither is the user's choice.
  KillTimer(GetSafeHwnd(), TIMER_DISC_START);
}

int CMainFrm::ExecuteUserChoice(int s) {
  UserChose();
  return ExecuteApp(GetSafeHwnd(), TEXT(""), s, 1);
}

int CMainFrm::ExecuteApp(HWND hwnd, LPCWSTR params, int s, int user) {
  WCHAR path[MAX_PATH];
  GetProgramPath(path, s);
  if (PartnerApp() == PARTNER_APP_INTERNET || PartnerApp() == PARTNER_APP_FENWATCH) {
    HWND fen = Find(FENWATCH_WND);
    if (fen) SendMessage(fen, WM_FENWATCH_ACTIVATE, s == SRC_INTERNET ? 1 : 0, 0);
  }
  if (user == 1) {
    m_ReturnRadio.nForeSrc = -1;
    SendMessage(GetSafeHwnd(), WM_RETURN_LAST_SOURCE, 0, 0);
    nLastSrc = -1;
    nForeSrc = -1;
  }
  g_nHomePendingSrc = -1;
  // The phone's program asked for again (a new ring, the phone key) stays.
  if (s == SRC_BLUETOOTH) m_bBtCloseWhenUp = 0;
  // Another choice stands in place of what the restore launched.
  m_nRestoreLaunched = -1;
  if (s != SRC_PHOTO && !m_bBtCall && user == 1 && m_bRunning[SRC_PHOTO]) CloseIfExists(PHOTO_WND);

  HWND w = FindSourceWindow(s, FALSE);
  if (w) {
    if (m_nRegion == 1 && s != SRC_BLUETOOTH && (m_nSplitScreen == 1 || m_nSplitScreen == 2)) RequestSplitScreen(3);
    SendMessage(w, WM_VOLUME_CHANGE, m_bMute.load() | m_nVolume.load() << 16, 0);
    if (TvKind() == TV_KIND_SATRADIO && s == SRC_TV) return ActivateSatRadio();
    if (IsVoxa() && s == SRC_VOXA_MEDIA) return ActivateVoxaMedia();
    if (IsVoxa() && s == SRC_EXTERN) return ActivateVoxaRearMedia();
    if (s == SRC_INTERNET && m_nModemState) {
      if (m_hInterNet) BringToFront(m_hInterNet);
    } else {
      // The user's source is the one that plays: another audio/video
      // program left running beside its window (the radio every power-on
      // starts, beside a player the power-on found already there) would
      // keep its running flag, and a VOXA call would give that back.
      if (user == 1 && IsAVSource(s)) CloseAVPrograms(s);
      BringToFront(w);
      SetAudioSource(s, 1);
    }
    HideLoading();
    m_nMoveNextSrc = -1;
    return 1;
  }

  m_bBarReady = 0;
  if (!IsExistFile(path)) {
    RETAILMSG(1, (TEXT("CONDUCTOR :: %s Application is Not exist! (%d) \r\n"), GetFileNameOnly(path), s));
    HideLoading();
    m_bBarReady = 1;
    return 0;
  }
  // A program killed within the watch's second is still counted running:
  // its new start's "up" would be taken for the old one's and dropped, and
  // it would get nothing of what a start is told (setup its settings, whose
  // first touch then sent the page's blanks over the user's).
  TakeProgramEnd(s);
  switch (s) {
    case SRC_NAVI:
      if (IsRegion0or21() || IsVoxa()) {
        CloseIfExists(VIDEO_WND);
        if (m_MainSetting.rearZoneOn && m_MainSetting.rearSource == 6) {
          m_MainSetting.rearZoneOn = 0;
          m_MainSetting.rearSource = 0;
          SetStatusdraw_MULTIZONE(0, 0);
          StopRearPlayer(SRC_MOVIE);
        }
        if (!m_bRunning[SRC_NAVI]) {
          if (!BindNaviLibrary()) {
            HideLoading();
            m_bBarReady = 1;
            return 0;
          }
          m_bRunning[SRC_NAVI] = 1;
          SetStatusdraw_EXECUTE(SRC_NAVI, 1);
          InvalidateRect(GetSafeHwnd(), &m_rcBottomBar, FALSE);
          m_SourceButtons.SetButtonState(GetSafeHwnd(), SRC_MOVIE, BUTTON_STATE_DISABLED);
        }
      }
      // The navigation program reads the GPS receiver itself.
      g_GhostNaviCom.ClosePort();
      break;
    case SRC_RADIO:
    case SRC_DISC:
    case SRC_IPOD:
    case SRC_EXTERN:
    case SRC_TV:
      CloseAVPrograms();
      break;
    case SRC_BLUETOOTH:
    case SRC_PHOTO:
    case SRC_SETUP:
    case SRC_INTERNET:
      break;
    case SRC_MOVIE:
    case SRC_MUSIC:
      if ((IsRegion0or21() || IsVoxa()) && s == SRC_MOVIE && m_bRunning[SRC_NAVI]) {
        m_bBarReady = 1;
        return 0;
      }
      if (m_bRearPlayBusy) {
        if (m_nMoveNextSrc == s) m_nMoveNextSrc = m_nPrevMoveNextSrc;
        HideLoading();
        m_bBarReady = 1;
        return 0;
      }
      CloseAVPrograms();
      StopRearPlayer(s);
      break;
    case SRC_VOXA_MEDIA:
      CloseAVPrograms();
      SetTimer(GetSafeHwnd(), TIMER_VOXA_MEDIA, 300, NULL);
      break;
    default:
      m_bBarReady = 1;
      return 0;
  }

  const BOOL closedOthers = s != SRC_NAVI && s != SRC_BLUETOOTH && s != SRC_PHOTO && s != SRC_SETUP &&
                            s != SRC_INTERNET;
  SHELLEXECUTEINFO sei = {};
  sei.cbSize = 60;
  // The process is kept: a program that dies says nothing itself.
  sei.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
  sei.hwnd = GetSafeHwnd();
  sei.lpVerb = NULL;
  sei.lpFile = path;
  sei.lpParameters = params;
  sei.lpDirectory = NULL;
  sei.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteEx(&sei)) {
    // A navigation that did not start neither runs nor reads the receiver.
    if (s == SRC_NAVI) NaviEnded();
    if (closedOthers) SourceStartLost(s);
    HideLoading();
    m_bBarReady = 1;
    return 0;
  }
  WatchProgram(s, sei.hProcess);
  m_nSourceStarting = closedOthers ? s : -1;
  ShowLoading(s);
  m_bBarReady = 1;
  m_bLaunchGuard = 1;
  SetTimer(GetSafeHwnd(), TIMER_LAUNCH_GUARD, LAUNCH_GUARD_MS, NULL);
  (void)hwnd;
  return 1;
}

BOOL CMainFrm::IsAVSource(int s) {
  return s == SRC_RADIO || s == SRC_DISC || s == SRC_IPOD || s == SRC_EXTERN || s == SRC_TV || s == SRC_MOVIE ||
         s == SRC_MUSIC;
}

void CMainFrm::CloseAVPrograms(int keep) {
  const struct {
    LPCWSTR title;
    int source;
  } programs[] = {{RADIO_WND, SRC_RADIO}, {LOADER_WND, SRC_DISC}, {IPOD_WND, SRC_IPOD}, {EXTERN_WND, SRC_EXTERN}};
  for (const auto& p : programs)
    if (p.source != keep) CloseIfExists(p.title);
  if (keep != SRC_TV) {
    switch (TvKind()) {
      case TV_KIND_SATRADIO:
        if (m_bRunning[SRC_TV]) SendIfExists(SDARSSHELL_WND, WM_SOURCE_PLAY_CTRL, 0, 0);
        break;
      case TV_KIND_DMB: CloseIfExists(DMB_WND); break;
      case TV_KIND_ANALOG: CloseIfExists(TV_WND); break;
      case TV_KIND_DVBT: CloseIfExists(DVBT_WND); break;
    }
  }
  if (keep != SRC_MOVIE) CloseIfExists(VIDEO_WND);
  if (keep != SRC_MUSIC) CloseIfExists(AUDIO_WND);
  if (IsVoxa()) {
    if (m_bRunning[SRC_VOXA_MEDIA]) SendIfExists(CWM_FRAME_WND, WM_SOURCE_PLAY_CTRL, 0, 0);
    m_bRunning[SRC_VOXA_MEDIA] = 0;
    SetStatusdraw_EXECUTE(SRC_VOXA_MEDIA, 0);
    if (m_bRunning[SRC_EXTERN]) SendIfExists(CWM_FRAME_WND, WM_REAR_AUX_SELECT, 0, 0);
    m_bRunning[SRC_EXTERN] = 0;
    SetStatusdraw_EXECUTE(SRC_EXTERN, 0);
  }
  for (int s : {1, 2, 3, 4, 5, 7, 8}) {
    if (s == keep) continue;
    m_bRunning[s] = 0;
    SetStatusdraw_EXECUTE(s, 0);
  }
  // Their own "down" finds the marks cleared and paints nothing: the strip
  // would go on showing a program that was closed.
  InvalidateRect(GetSafeHwnd(), &m_rcBottomBar, FALSE);
  // The activation that keeps one has ended the split already.
  if (keep >= 0) return;
  // The players beside the navigation are gone: in region 1 it takes the
  // whole screen again.
  if (m_nRegion == 1 && (m_nSplitScreen == 1 || m_nSplitScreen == 2))
    SendNaviCode(FindWindow(NULL, m_szMapWndName), CD_NAV_PIP_OFF);
}

// How often, 100 ms apart, a rear-player start looks for the window of a
// mediaplay still starting before the start is given up.
static const int kRearPlayLooks = 50;

void CMainFrm::StartRearPlayer(int kind) {
  if (kind != SRC_MOVIE && kind != SRC_MUSIC) return;
  if (m_bRunning[kind]) return;
  HWND w = Find(MEDIAPLAY_WND);
  if (w) {
    PostMessage(w, WM_REAR_PLAY, kind, 1);
    return;
  }
  PROCESS_INFORMATION pi = {};
  if (CreateProcess(MEDIAPLAY_EXE, NULL, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  Sleep(100);
  if ((w = Find(MEDIAPLAY_WND))) {
    PostMessage(w, WM_REAR_PLAY, kind, 1);
    RETAILMSG(1, (TEXT("  ###### CONDUCTOR : mediaplay.exe Re-Executed!! \r\n")));
    return;
  }
  // A loaded board can take longer than 100 ms to bring mediaplay's window
  // up: the start waits for it rather than being lost.
  m_nRearPlayPending = kind;
  m_nRearPlayLooks = kRearPlayLooks;
  SetTimer(GetSafeHwnd(), TIMER_REAR_PLAY_WAIT, 100, NULL);
}

void CMainFrm::LookForMediaplay(HWND hWnd) {
  HWND w = m_nRearPlayPending ? Find(MEDIAPLAY_WND) : NULL;
  if (!w && m_nRearPlayPending && --m_nRearPlayLooks > 0) return;
  KillTimer(hWnd, TIMER_REAR_PLAY_WAIT);
  if (w) {
    PostMessage(w, WM_REAR_PLAY, m_nRearPlayPending, 1);
    RETAILMSG(1, (TEXT("  ###### CONDUCTOR : mediaplay.exe Re-Executed!! \r\n")));
  } else if (m_nRearPlayPending) {
    RETAILMSG(1, (TEXT("  ###### CONDUCTOR : mediaplay.exe Not Ready!! \r\n")));
  }
  m_nRearPlayPending = 0;
}

void CMainFrm::StopRearPlayer(int kind) {
  if (IsVoxa()) return;
  // A start still waiting for mediaplay ends here: its stop would find no
  // window, and the player would then start in a zone already left.
  if (m_nRearPlayPending == kind) {
    m_nRearPlayPending = 0;
    KillTimer(GetSafeHwnd(), TIMER_REAR_PLAY_WAIT);
  }
  HWND w = Find(MEDIAPLAY_WND);
  if (w) PostMessage(w, WM_REAR_PLAY, kind, 0);
}

void CMainFrm::RefreshSourceButtons() {
  HWND me = GetSafeHwnd();
  auto set = [&](int i, UINT state) { m_SourceButtons.SetButtonState(me, i, state); };
  for (int i : {2, 3, 6, 7, 8}) set(i, BUTTON_STATE_NORMAL);
  if (!IsVoxa()) set(SRC_EXTERN, BUTTON_STATE_NORMAL);
  if (TvKind() != TV_KIND_NONE) set(SRC_TV, BUTTON_STATE_NORMAL);
  if (m_nIpodState == 0) set(SRC_IPOD, BUTTON_STATE_DISABLED);
  else set(SRC_EXTERN, BUTTON_STATE_DISABLED);
  if (m_nBtState == 0) set(SRC_BLUETOOTH, BUTTON_STATE_DISABLED);
  if (TvKind() == TV_KIND_DVBT && m_nDvbtModule == 0) set(SRC_TV, BUTTON_STATE_DISABLED);
  if (TvKind() == TV_KIND_SATRADIO && m_nSdarsType == 3) set(SRC_TV, BUTTON_STATE_DISABLED);
  if (m_MainSetting.rearZoneOn) {
    if (m_MainSetting.rearSource == 6) {
      for (int i : {2, 3, 4, 8}) set(i, BUTTON_STATE_DISABLED);
      if (m_nRegion != 0) set(SRC_TV, BUTTON_STATE_DISABLED);
    } else if (m_MainSetting.rearSource == 7) {
      set(SRC_MOVIE, BUTTON_STATE_DISABLED);
    }
  }
  if ((IsRegion0or21() || IsVoxa()) && m_bRunning[SRC_NAVI]) set(SRC_MOVIE, BUTTON_STATE_DISABLED);
}

LRESULT CMainFrm::OnSourceState(WPARAM wParam, LPARAM lParam) {
  // The index and value come from another program: only sources 0-12 have
  // a running flag, and backview reports 14 for the status bar alone.
  if (wParam > SRC_REAR_CAMERA) return 0;
  int s = static_cast<int>(wParam);
  int v = lParam != 0;
  if (IsVoxa() && s == SRC_EXTERN && lParam >= 0 && lParam <= 3) m_nRearAuxSelect = static_cast<int>(lParam);
  SetStatusdraw_EXECUTE(s, v);
  if (v && s < SRC_COUNT && m_nPowerState.load() != 3) CloseOutlivedPlayer(s);
  if (s >= SRC_COUNT || m_nPowerState.load() != 3 || v == m_bRunning[s]) return 0;
  if (TvKind() == TV_KIND_SATRADIO && m_nSdarsType == 3 && s == SRC_TV) return 0;

  HWND me = GetSafeHwnd();
  m_bRunning[s] = v;
  InvalidateRect(me, &m_rcBottomBar, FALSE);
  const int volume = m_bMute.load() | m_nVolume.load() << 16;
  if (!v) {
    BroadcastToShells(WM_VOLUME_CHANGE, volume, 0);
    if (m_MainSetting.rearZoneOn &&
        ((s == SRC_MOVIE && m_MainSetting.rearSource == 6) || (s == SRC_MUSIC && m_MainSetting.rearSource == 7)))
      SetTimer(me, TIMER_REAR_ZONE, 600, NULL);
    if (IsAVSource(s)) g_NaviStatusWindow.HideAndClear();
  } else {
    if (!m_bNextSrcPending) m_nMoveNextSrc = -1;
    if (s == m_nRestoreLaunched) m_nRestoreLaunched = -1;
    if (s == m_nSourceStarting) m_nSourceStarting = -1;
    HWND w = FindSourceWindow(s, FALSE);
    if (w) SendMessage(w, WM_VOLUME_CHANGE, volume, 0);
    SetTimer(me, TIMER_HIDE_LOADING, HIDE_LOADING_MS, NULL);
    if (w && (s == 2 || s == 3 || s == 4 || s == 5 || s == 7 || s == 9 || s == 10))
      SendMessage(w, WM_AV_PORT_INFO, g_GhostAVCom.GetAvPort(), 0);
    if (s == SRC_MOVIE)
      SendIfExists(VIDEO_WND, WM_SOURCE_OFFSET, m_MainSetting.srcVolOffset[0], m_MainSetting.srcVolOffset[5]);
    if (s == SRC_MUSIC)
      SendIfExists(AUDIO_WND, WM_SOURCE_OFFSET, m_MainSetting.srcVolOffset[0], m_MainSetting.srcVolOffset[6]);
  }
  if (v && s == SRC_BLUETOOTH && m_bBtCloseWhenUp) {
    m_bBtCloseWhenUp = 0;
    if (HWND bt = FindSourceWindow(s, FALSE)) PostMessage(bt, WM_CLOSE, 0, 0);
    return 0;
  }
  SetAudioSource(s, v);
  if (!v) return 0;
  HWND w;
  if (s == SRC_SETUP && (w = Find(SETUP_WND))) {
    // What setup shows from its start, in the order it expects.
    SendMessage(w, WM_SETUP_VIDEO_STATE, g_GhostLoader.DiscKind(), 0);
    SendMessage(w, WM_SETUP_VIDEO_STATE, m_nIpodVideo, 1);
    SendMessage(w, WM_SETUP_VIDEO_STATE, m_bDmbTuned, 2);
    if (TvKind() == TV_KIND_ANALOG) SendMessage(w, WM_TV_DIVERSITY, m_nTvDiversity, 0);
    for (int band = 0; band < 3; band++) SendMessage(w, WM_EQ_BAND, band, m_EqBands[band]);
    const LED_COLOUR led = LedColour();
    SendRecord(w, CD_LED_COLOUR, &led, sizeof(led));
    const MAIN_SETTING settings = SettingsRecord();
    SendRecord(w, CD_MAIN_SETTING, &settings, sizeof(settings));
    SendRecord(w, CD_SWC_KEYS, &g_GhostAVCom.GetSwcKeys(), sizeof(SWC_KEY_TABLE));
  } else if (s == SRC_PHOTO && (w = Find(PHOTO_WND))) {
    SendMessage(w, WM_SOURCE_PARAM, m_MainSetting.slideShowSeconds, 0);
  } else if (s == SRC_DISC && (w = Find(LOADER_WND))) {
    SendMessage(w, WM_SOURCE_PARAM, m_nDeckVersion.load(), 0);
  } else if (PartnerApp() == PARTNER_APP_FENWATCH && s == SRC_INTERNET && (w = Find(FENWATCH_WND))) {
    SendMessage(w, WM_FENWATCH_NAVI_STATE, m_nNaviStatus, 0);
  }
  return 0;
}

// The power-off closes the audio/video programs by their windows, but one
// just launched (the restore's, racing a quick power-off) makes its window
// only after the power-off looked: it runs on in a unit that is off, and its
// report up, ignored then, leaves the shell not knowing it runs. The
// power-on's restore then found its window and brought it forward beside the
// radio every power-on starts, whose running flag alone said what played (a
// VOXA call gave the radio back after it). Closed as it comes up, it is
// started again by the restore like any source the power-off closed.
void CMainFrm::CloseOutlivedPlayer(int s) {
  switch (s) {
    case SRC_DISC:
    case SRC_IPOD:
    case SRC_MOVIE:
    case SRC_MUSIC: break;
    // The radio is left: every power-on starts it when its shell is not
    // there, and one closed now could still be there for that look and be
    // gone after it. vidframe's rear media and the satellite radio's shell
    // are stopped, not closed, and their own reports say so.
    case SRC_EXTERN:
      if (IsVoxa()) return;
      break;
    case SRC_TV:
      if (TvKind() == TV_KIND_SATRADIO) return;
      break;
    default: return;
  }
  HWND w = FindSourceWindow(s, FALSE);
  if (!w) return;
  RETAILMSG(1, (TEXT("::CONDUCTOR: source %d up while the unit is off: closed \r\n"), s));
  PostMessage(w, WM_CLOSE, 0, 0);
}

void CMainFrm::EmergencyKillApp(LPCWSTR name) {
  m_bLastKill = 0;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return;
  PROCESSENTRY32 pe = {};
  pe.dwSize = sizeof(pe);
  for (BOOL ok = Process32First(snap, &pe); ok; ok = Process32Next(snap, &pe)) {
    if (wcscmp(pe.szExeFile, name) != 0) continue;
    HANDLE h = OpenProcess(0, FALSE, pe.th32ProcessID);
    if (h) {
      TerminateProcess(h, 0);
      CloseHandle(h);
    }
    m_bLastKill = 1;
    RETAILMSG(1, (TEXT("CONDUCTOR::### EmergencyKillApp[## %s ##] ErrCode[%d] ### \r\n"), name, GetLastError()));
    break;
  }
  CloseToolhelp32Snapshot(snap);
}

int CMainFrm::GetForegroundSource() {
  HWND f = GetForegroundWindow();
  if (!f) return -1;
  HWND navi = FindNAVIWindow(m_szMapWndName);
  if (navi && f == navi) return SRC_NAVI;
  struct {
    LPCWSTR title;
    int source;
  } const order1[] = {{RADIO_WND, 1}, {LOADER_WND, 2}, {IPOD_WND, 3}, {BLUETOOTH_WND, 6}, {EXTERN_WND, 4}};
  for (const auto& e : order1)
    if (f == Find(e.title)) return e.source;
  switch (TvKind()) {
    case TV_KIND_SATRADIO:
      if (f == Find(SATRADIO_WND) || f == Find(XMRADIO_WND)) return SRC_TV;
      break;
    case TV_KIND_DMB: {
      HWND list = Find(TEXT("DMB ListBox Window"));
      if (f == (list ? list : Find(DMB_WND))) return SRC_TV;
      break;
    }
    case TV_KIND_ANALOG:
      if (f == Find(TV_WND)) return SRC_TV;
      break;
    case TV_KIND_DVBT:
      if (f == Find(DVBT_WND)) return SRC_TV;
      break;
  }
  struct {
    LPCWSTR title;
    int source;
  } const order2[] = {{VIDEO_WND, 7}, {AUDIO_WND, 8},   {PHOTO_WND, 9},       {SETUP_WND, 10},
                      {PASSWORD_POPUP_WND, 10}, {INTERNET_WND, 11}};
  for (const auto& e : order2)
    if (f == Find(e.title)) return e.source;
  if (m_hInterNet && f == m_hInterNet) return SRC_INTERNET;
  if (f == Find(FENWATCH_WND)) return SRC_INTERNET;
  if (f == Find(MSVOXA_WND)) return SRC_VOXA_MEDIA;
  if (f == Find(REAR_MEDIA_WND)) return SRC_EXTERN;
  if (m_bPopupOpen) return m_nPopupOwner;
  return -1;
}

int CMainFrm::ActivateSatRadio() {
  if (m_bRunning[SRC_TV]) {
    if (m_nSdarsType == 0 || m_nSdarsType == 1) {
      BringToFront(Find(m_nSdarsType == 0 ? SATRADIO_WND : XMRADIO_WND));
      SetAudioSource(SRC_TV, 1);
    }
  } else {
    CloseAVPrograms();
    ShowLoading(SRC_TV);
    SetTimer(GetSafeHwnd(), TIMER_SATRADIO, 600, NULL);
  }
  return 1;
}

int CMainFrm::ActivateVoxaMedia() {
  if (m_bRunning[SRC_VOXA_MEDIA]) {
    BringToFront(Find(MSVOXA_WND));
    SetAudioSource(SRC_VOXA_MEDIA, 1);
    m_bVoxaMediaPending = 0;
  } else {
    if (m_bVoxaMediaPending) SendIfExists(CWM_FRAME_WND, WM_SOURCE_PLAY_CTRL, 0, 3);
    CloseAVPrograms();
    ShowLoading(SRC_VOXA_MEDIA);
    SetTimer(GetSafeHwnd(), TIMER_VOXA_MEDIA, 300, NULL);
  }
  return 1;
}

int CMainFrm::ActivateVoxaRearMedia() {
  if (m_nRearAuxSelect == 0) {
    if (m_dwVoxaFeatures & (1u << 25)) m_nRearAuxSelect = 2;
    else if (m_dwVoxaFeatures & (1u << 26)) m_nRearAuxSelect = 1;
    else if (m_dwVoxaFeatures & (1u << 24)) m_nRearAuxSelect = 3;
    else return 1;
  }
  if (m_bRunning[SRC_EXTERN]) {
    BringToFront(Find(REAR_MEDIA_WND));
    SetAudioSource(SRC_EXTERN, 1);
    SendIfExists(CWM_FRAME_WND, WM_REAR_AUX_SELECT, 0, m_nRearAuxSelect);
    m_ReturnRadio.nLaterFront = -1;
  } else {
    CloseAVPrograms();
    ShowLoading(SRC_EXTERN);
    SetTimer(GetSafeHwnd(), TIMER_VOXA_REAR_MEDIA, 300, NULL);
  }
  return 1;
}
