// The unit's power states as the micom reports them: at power-off the
// record of what ran (LAST_SOURCE) is taken and the programs are closed;
// at the shell's start and at every power-on the recorded audio/video
// source, the navigation and the front window come back, one restore step
// a second, once the volumes they need are there. Also the temporary
// switch to the radio and back (WM_RETURN_LAST_SOURCE).
#include <string.h>

#include "GhostAVCom.h"
#include "GhostLoader.h"
#include "MainFrm.h"
#include "audiomgr.h"
#include "buyercode.h"
#include "common.h"
#include "gpio.h"
#include "keybeep.h"
#include "kvo_messages.h"
#include "statusdraw.h"
#include "sysapi.h"

namespace {

HWND Find(LPCWSTR title) { return FindWindow(NULL, title); }

void SendIfExists(LPCWSTR title, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND w = Find(title);
  if (w) SendMessage(w, msg, wParam, lParam);
}

void StartProgram(LPCWSTR path) {
  PROCESS_INFORMATION pi = {};
  if (CreateProcess(path, NULL, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
}

BOOL VolumeThere(LPCWSTR folder) { return IsExistDir(folder); }

}  // namespace

void CMainFrm::SendPowerState(int state, int acc) {
  RETAILMSG(1, (TEXT("SendPowerState start ==> %d (ACC = %d) \r\n"), state, acc));
  const DWORD start = GetTickCount();
  const HWND me = GetSafeHwnd();
  switch (state) {
    case 104:
      AccRelay(1);
      KillTimer(me, TIMER_POWER_ON);
      KillTimer(g_GhostAVCom.GetSafeHwnd(), TIMER_DISPLAY_LINE);
      return;
    case 103:
      AccRelay(0);
      ResumeDisplay();
      return;
    case 107:
      if (m_nPowerState.load() != 3 || m_nLastSrcExec != 0) return;
      state = 6;
      break;
    case 3:
    case 6:
    case 7: break;
    default: return;
  }
  BYTE answer = 40;
  if (state == 3 && m_nPowerState.load() != 3) PowerOn();
  else if (state == 3) ResumeDisplay();
  else if (state == 6 && m_nPowerState.load() != 6) PowerOff(acc);
  else if (state == 7) {
    answer = 0;
    g_GhostLoader.SendCommand(DECK_CMD_POWER_OFF, 0);
    if (TvKind() == TV_KIND_SATRADIO) {
      HWND w = Find(SDARSSHELL_WND);
      if (w) {
        SendMessage(w, WM_SOURCE_PLAY_CTRL, 0, 4);
        if (m_nSdarsType == 0) answer = 40;
      }
      m_nSdarsType = 3;
      SetStatusdraw_SDARS(3);
    }
    StartNandWatch();
  }
  g_GhostAVCom.SendPowerStatus(static_cast<BYTE>(state), answer);
  RETAILMSG(1, (TEXT("SendPowerState End ==> %d, %d ms \r\n"), state, GetTickCount() - start));
}

void CMainFrm::AccRelay(int off) {
  auto send = [off](LPCWSTR title) { SendIfExists(title, WM_ACC_STATE, off, 0); };
  const int rearOn = m_MainSetting.rearZoneOn, rear = m_MainSetting.rearSource;
  if (m_bRunning[SRC_DISC] || (rearOn && rear == 1)) send(GHOST_LOADER_WND);
  send(BACKSTAGE_WND);
  if (m_bRunning[SRC_MOVIE]) send(VIDEO_WND);
  if (m_bRunning[SRC_MUSIC]) send(AUDIO_WND);
  if (rearOn && (rear == 6 || rear == 7)) send(MEDIAPLAY_WND);
  if (IsVoxa()) send(CWM_FRAME_WND);
}

void CMainFrm::ResumeDisplay() {
  if (m_nPowerState.load() != 3) return;
  if (m_bDisplayDue.load()) SetTimer(GetSafeHwnd(), TIMER_POWER_ON, 1000, NULL);
  g_GhostAVCom.ResumeDisplayLine();
}

void CMainFrm::PowerOn() {
  const HWND me = GetSafeHwnd();
  StopNandWatch();
  m_nPowerState.store(3);
  SendIfExists(BACKSTAGE_WND, WM_POWER_STATE, 1, 0);
  g_GhostLoader.SendCommand(DECK_CMD_POWER_ON, 0);
  ReadSettings();
  if (!Find(RADIOSHELL_WND)) StartSourceProgram(RADIO_EXE, SRC_RADIO);
  if (TvKind() == TV_KIND_ANALOG) StartProgram(TELLYHUB_EXE);
  StartLostResidents();
  RequestKeyBeep(0);
  g_GhostLoader.ResetZoneBytes();
  m_bDisplayDue.store(TRUE);
  SetTimer(me, TIMER_POWER_ON, 1000, NULL);
  RestoreStart();
  if (m_bScreenOff.load()) {
    SetGpioOutput(82, 1);
    m_bScreenOff.store(0);
  }
  if (IsVoxa()) {
    // The phone system's reports while the unit was off were only kept: the
    // gear still in reverse shows the camera now, as the line's does, and
    // a call still going on takes its source again once the restore has
    // brought back what played before it.
    if (m_VoxaReport[1] == 1 && (m_MainSetting.backstageFlags & 2)) VoxaCamera();
    if (m_VoxaReport[5] == 1 || m_VoxaReport[5] == 2) SetTimer(me, TIMER_VOXA_SOURCE, 1000, NULL);
  }
}

void CMainFrm::PowerOff(int acc) {
  const HWND me = GetSafeHwnd();
  m_nPowerState.store(6);
  if (acc == 0) RequestKeyBeep(0);
  else g_GhostLoader.SendCommand(DECK_CMD_POWER_OFF, 0);
  // An announcement on at the power-off ends with it: the user's volume and
  // mute come back before the audio manager closes with them (it keeps the
  // volume it closes with), and what played before it is recorded below in
  // place of the announcement's radio, as a VOXA call's is.
  RETURN_RADIO& r = m_ReturnRadio;
  const BOOL announcement = r.nForeSrc != -1 || r.nAudioSrc != -1;
  const int announcedFore = r.nForeSrc, announcedAudio = r.nAudioSrc;
  GiveBackVolume(r.nVolume, r.nMute);
  r.nVolume = r.nMute = r.nForeSrc = r.nAudioSrc = -1;
  EndInterruptions();
  AudiomgrSet(CTL_DeInit, NULL, 0);
  AudiomgrClose();
  SendMessage(me, WM_MICOM_SWITCH, MICOM_SWITCH_AUDIO, 0);
  int out = 0;
  CmdIssueMM(MM_CMD_SET_BOARD_LINE69, 0, &out);
  m_bDisplayDue.store(FALSE);
  g_GhostAVCom.ForgetDisplayLine();
  m_bBusy.store(1);
  TellReady(FALSE);
  StopRearPlayer(SRC_MOVIE);
  StopRearPlayer(SRC_MUSIC);
  CancelPendingStarts();
  // HOME on the home screen gives back the program the last HOME left, and
  // the power-off closes it: with nothing recorded to restore, the radio the
  // power-on starts played and the first HOME brought back that program
  // from before the power-off (the phone's, switching the sound from the
  // radio to the phone's music). HOME goes back to what the power-on gave.
  g_nHomePendingSrc = -1;

  // A restore cut short keeps its record: what it had not brought back yet
  // is still what ran before.
  BOOL keep = FALSE;
  LAST_SOURCE kept = m_LastSource;
  if (m_nLastSrcExec != 0) {
    KillTimer(me, TIMER_RESTORE);
    m_nLastSrcExec = 5;
    keep = TRUE;
  }
  // The restore ends once it has launched the source, but that source's
  // program reports up only later (the VOXA media after its own timer): a
  // power-off between the two found nothing running and recorded nothing,
  // and the user's source was lost for good.
  const int launched = m_nRestoreLaunched;
  if (launched >= 0 && launched < SRC_COUNT && !m_bRunning[launched]) keep = TRUE;
  m_nRestoreLaunched = -1;
  const int starting = m_nSourceStarting;
  m_nSourceStarting = -1;
  const HWND front = GetForegroundWindow();
  memset(&m_LastSource, 0, sizeof(m_LastSource));
  m_LastSource.nForeWnd = -1;

  if (TvKind() == TV_KIND_SATRADIO) {
    if (m_bRunning[SRC_TV]) {
      if (front && (front == Find(SATRADIO_WND) || front == Find(XMRADIO_WND))) m_LastSource.nForeWnd = SRC_TV;
      m_LastSource.nAVSrc = SRC_TV;
    }
    HWND w = Find(SDARSSHELL_WND);
    if (w) {
      SendMessage(w, WM_SOURCE_PLAY_CTRL, 0, acc ? 4 : 0);
      if (acc) {
        m_nSdarsType = 3;
        SetStatusdraw_SDARS(3);
      }
    }
  }
  if (IsVoxa()) {
    if (m_bRunning[SRC_VOXA_MEDIA]) {
      if (front && front == Find(MSVOXA_WND)) m_LastSource.nForeWnd = SRC_VOXA_MEDIA;
      m_LastSource.nAVSrc = SRC_VOXA_MEDIA;
      // The source of a call holds the place of what played before the
      // call: that comes back at power-on, and the call's source after it
      // while the call goes on.
      if (nLastSrc != -1) {
        m_LastSource.nAVSrc = nLastSrc > 0 ? nLastSrc : 0;
        m_LastSource.nForeWnd = nForeSrc;
      }
    }
    if (m_bRunning[SRC_EXTERN]) {
      if (front && front == Find(REAR_MEDIA_WND)) m_LastSource.nForeWnd = SRC_EXTERN;
      m_LastSource.nAVSrc = SRC_EXTERN;
    }
    // A call that ended under the camera had not given back yet.
    if (m_bVoxaGiveBack && nLastSrc != -1) {
      m_LastSource.nAVSrc = nLastSrc > 0 ? nLastSrc : 0;
      m_LastSource.nForeWnd = nForeSrc;
    }
    m_bVoxaGiveBack = FALSE;
    HWND w = Find(CWM_FRAME_WND);
    if (w) {
      SendMessage(w, WM_SOURCE_PLAY_CTRL, 0, 0);
      SendMessage(w, WM_REAR_AUX_SELECT, 0, 0);
    }
    nLastSrc = nForeSrc = -1;
  }
  for (std::atomic<int>& running : m_bRunning) running.store(0);
  if (m_bPopupOpen) SendIfExists(NOTEPADDER_WND, WM_CLOSE, 0, 0);
  SendIfExists(BACKVIEW_WND, WM_CLOSE, 0, 0);
  // The camera ends with the unit, whether or not a camera ended to say so
  // (backstage may have announced one it had not started yet).
  m_bRearCamera = 0;
  SendIfExists(BACKSTAGE_WND, WM_POWER_STATE, 0, 0);

  HWND navi = FindNAVIWindow(m_szMapWndName);
  if (navi) {
    if (navi == front) m_LastSource.nForeWnd = SRC_NAVI;
    m_LastSource.bNavi = 1;
    if (acc) {
      if (m_nRegion == 1) {
        SendNaviCode(navi, CD_NAV_EXIT);
      } else if (IsRoamwiseName(m_szMapWndName)) {
        SendMessage(navi, WM_NAVI_POWER_OFF, 0, 0);
      } else {
        SendMessage(navi, WM_CLOSE, 0, 0);
      }
    } else {
      m_bRunning[SRC_NAVI] = 1;
    }
  }

  struct RECORDED {
    LPCWSTR title;
    int source;
    BOOL post;
    BOOL regional;  // only when the region number is not 0
  };
  static const RECORDED kRecorded[] = {
      {RADIO_WND, 1, FALSE, FALSE}, {LOADER_WND, 2, FALSE, FALSE}, {IPOD_WND, 3, FALSE, FALSE},
      {EXTERN_WND, 4, FALSE, FALSE}, {DMB_WND, 5, FALSE, TRUE},    {TV_WND, 5, FALSE, TRUE},
      {DVBT_WND, 5, FALSE, TRUE},    {VIDEO_WND, 7, TRUE, FALSE},  {AUDIO_WND, 8, TRUE, FALSE},
  };
  for (const RECORDED& r : kRecorded) {
    if (r.regional && m_nRegion == 0) continue;
    HWND w = Find(r.title);
    if (!w) continue;
    if (w == front) m_LastSource.nForeWnd = r.source;
    m_LastSource.nAVSrc = r.source;
    if (r.post) PostMessage(w, WM_CLOSE, 0, 0);
    else SendMessage(w, WM_CLOSE, 0, 0);
  }
  // A source the user chose whose program had not reported up yet is what
  // plays: its start closed the others, and its window, not made yet or
  // closed as up while off, is not there to be found. Nothing was recorded,
  // and the power-on gave the radio for the source the user had chosen.
  for (const RECORDED& r : kRecorded) {
    if (r.source != starting || (r.regional && m_nRegion == 0)) continue;
    m_LastSource.nAVSrc = starting;
    break;
  }
  for (LPCWSTR title : {INTERNET_WND, FENWATCH_WND, BLUETOOTH_WND, PHOTO_WND, SETUP_WND, RADIOSHELL_WND, TELLYHUB_WND})
    SendIfExists(title, WM_CLOSE, 0, 0);
  if (announcement) {
    m_LastSource.nAVSrc = announcedAudio > 0 ? announcedAudio : 0;
    m_LastSource.nForeWnd = announcedFore;
  }
  if (m_nRegion == 1 && m_LastSource.bNavi && (m_nSplitScreen == 1 || m_nSplitScreen == 2))
    m_LastSource.nForeWnd = SRC_NAVI;
  if (keep) m_LastSource = kept;

  WriteSettings();
  BringToFront(me);
  RETAILMSG(1, (TEXT("LAST SOURCE : nForeWnd = %d, bNavi = %d, nAVSrc = %d \r\n"), m_LastSource.nForeWnd,
                m_LastSource.bNavi, m_LastSource.nAVSrc));
  if (acc) StartNandWatch();
}

// Switches and plays still due from before the power-off would otherwise
// start their programs in a unit that is off: the next-source choice, a
// sibling shell's play, the rear zone's player, a window to bring forward,
// a loaded disc's start held back for the bar (kept over the off time it
// would replace the restored source once the restore is done).
// A VOXA report that waits for the restore (timers 501 and 502) keeps
// waiting: it is the phone system's state after the power-on.
void CMainFrm::CancelPendingStarts() {
  const HWND me = GetSafeHwnd();
  for (UINT id : {TIMER_HIDE_LOADING, TIMER_SATRADIO, TIMER_REAR_ZONE, TIMER_LATER_FRONT, TIMER_VOXA_MEDIA,
                  TIMER_VOXA_REAR_MEDIA, TIMER_DISC_START})
    KillTimer(me, id);
  CancelNextSource();
  m_ReturnRadio.nLaterFront = -1;
  m_bVoxaMediaPending = 0;
}

void CMainFrm::CancelNextSource() {
  KillTimer(GetSafeHwnd(), TIMER_NEXT_SOURCE);
  if (m_bNextSrcPending) HideLoading();
  m_bNextSrcPending = 0;
  m_nMoveNextSrc = -1;
}

// --- Restore --------------------------------------------------------------------------------

int CMainFrm::PlaylistCheck(int audio) {
  LPCWSTR path = audio ? AUDIO_PLAYLIST_FILE : VIDEO_PLAYLIST_FILE;
  HANDLE h = CreateFile(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (h == INVALID_HANDLE_VALUE) return 0;
  // UTF-16LE lines; only each line's head is looked at.
  static const WCHAR kUsb[] = TEXT("\\MUL_USB");
  WCHAR buffer[2048];
  WCHAR head[8];
  int inHead = 0;
  BOOL lineStart = TRUE, found = FALSE;
  DWORD got = 0;
  while (!found && ReadFile(h, buffer, sizeof(buffer), &got, NULL) && got >= sizeof(WCHAR)) {
    for (DWORD i = 0; i < got / sizeof(WCHAR) && !found; i++) {
      WCHAR c = buffer[i];
      if (c == 0xFEFF && lineStart && inHead == 0) continue;
      if (c == '\n' || c == '\r') {
        lineStart = TRUE;
        inHead = 0;
        continue;
      }
      if (!lineStart) continue;
      head[inHead++] = c;
      if (inHead == 8) {
        found = _wcsnicmp(head, kUsb, 8) == 0;
        lineStart = FALSE;
      }
    }
  }
  CloseHandle(h);
  return found ? 1 : 0;
}

void CMainFrm::TellReady(BOOL ready) {
  if (!m_hReadyEvent) m_hReadyEvent = CreateEvent(NULL, TRUE, FALSE, CONDUCTOR_READY_EVENT);
  if (!m_hReadyEvent) return;
  if (ready) SetEvent(m_hReadyEvent);
  else ResetEvent(m_hReadyEvent);
}

void CMainFrm::RestoreStart() {
  const HWND me = GetSafeHwnd();
  m_bBusy.store(1);
  TellReady(FALSE);
  if (!m_bRearCamera && (m_LastSource.nAVSrc || m_LastSource.bNavi)) SetCursor(LoadCursor(NULL, IDC_WAIT));
  m_nLastSrcExec = 1;
  m_nRestoreLaunched = -1;
  SetTimer(me, TIMER_RESTORE, 1000, NULL);
  AudioStart();
  // The audio start unmutes: a phone-mute input still active mutes again.
  if (m_bPhoneMute) PhoneMuteInput(1);
  m_nCntNavi = 0;
  m_bMulUSBFileExist = 0;
  const int rearOn = m_MainSetting.rearZoneOn, rear = m_MainSetting.rearSource;
  if (m_LastSource.nAVSrc == SRC_MOVIE || (rearOn && rear == 6)) m_bMulUSBFileExist = PlaylistCheck(0);
  else if (m_LastSource.nAVSrc == SRC_MUSIC || (rearOn && rear == 7)) m_bMulUSBFileExist = PlaylistCheck(1);
  if (!IsVoxa()) {
    HWND w = Find(MEDIAPLAY_WND);
    const int* o = m_MainSetting.srcVolOffset;
    if (w) SendMessage(w, WM_SOURCE_OFFSET, (o[5] + 7) | (o[6] + 7) << 16, o[0] + 7);
  }
  if (TvKind() == TV_KIND_ANALOG) SetTimer(me, TIMER_TV_DIVERSITY, 500, NULL);
}

int CMainFrm::RestoreLaunch(int s) {
  if (m_nCntNavi < 3 && (TvKind() == TV_KIND_SATRADIO || (s >= 2 && s <= 5))) return 0;
  if ((s == SRC_MOVIE || s == SRC_MUSIC) && ((!m_bUsbSeen && m_bMulUSBFileExist) || !m_bMediaSdSeen)) return 0;
  if (s == SRC_NAVI && !m_bSdCardSeen) return 0;
  if (s == SRC_RADIO && !m_bRadioReady) return 0;
  if (ExecuteApp(GetSafeHwnd(), TEXT(""), s, 1)) {
    SetCursor(LoadCursor(NULL, IDC_ARROW));
    return 1;
  }
  // A program that is not there (a navigation on a map card taken out while
  // the unit was off) does not come however long the restore waits, with
  // every key dead meanwhile: it is given up.
  WCHAR path[MAX_PATH];
  GetProgramPath(path, s);
  return FindSourceWindow(s, FALSE) || IsExistFile(path) ? 0 : -1;
}

void CMainFrm::RestoreEnd() {
  KillTimer(GetSafeHwnd(), TIMER_RESTORE);
  m_bBusy.store(0);
  m_bBarReady = 1;
  m_bSdCardSeen = m_bUsbSeen = m_bMediaSdSeen = 1;
  m_nLastSrcExec = 0;
  SetCursor(LoadCursor(NULL, IDC_ARROW));
  TellReady(TRUE);
}

void CMainFrm::RestoreStep() {
  if (m_bRearCamera) return;
  m_nCntNavi++;
  HWND navi = FindNAVIWindow(m_szMapWndName);
  if (VolumeThere(TEXT("\\SDMMC Card\\"))) m_bSdCardSeen = 1;
  if (m_nCntNavi >= 3) {
    if (VolumeThere(TEXT("\\MUL_USB\\"))) m_bUsbSeen = 1;
    if (VolumeThere(TEXT("\\MUL_SD\\"))) m_bMediaSdSeen = 1;
  }
  if (m_nCntNavi > 5) m_bSdCardSeen = m_bMediaSdSeen = 1;
  if (m_nCntNavi > 10) m_bUsbSeen = 1;
  if (m_nCntNavi > 29) m_nLastSrcExec = 5;
  RETAILMSG(1, (TEXT(" = m_nLastSrcExec(%d), m_nCntNavi(%d), nForeWnd(%d), nAVSrc(%d), bNavi(%d), "
                     "m_bMulUSBFileExist(%d), (%d, %d, %d) \r\n"),
                m_nLastSrcExec, m_nCntNavi, m_LastSource.nForeWnd, m_LastSource.nAVSrc, m_LastSource.bNavi,
                m_bMulUSBFileExist, m_bSdCardSeen, m_bUsbSeen, m_bMediaSdSeen));
  const int next = m_LastSource.bNavi ? 2 : 5;
  switch (m_nLastSrcExec) {
    case 1: {
      const int av = m_LastSource.nAVSrc;
      if (av == 0) {
        m_nLastSrcExec = next;
      } else if (m_nCntNavi > 19) {
        m_LastSource.nAVSrc = 0;
        m_nLastSrcExec = next;
        return;
      } else if (TvKind() == TV_KIND_SATRADIO && av == SRC_TV && m_nSdarsType == 3) {
        // the satellite tuner has not reported yet
      } else if (const int launched = RestoreLaunch(av)) {
        if (launched < 0) m_LastSource.nAVSrc = 0;
        else m_nRestoreLaunched = av;
        m_nLastSrcExec = next;
      }
      break;
    }
    case 2:
      SetCursor(LoadCursor(NULL, IDC_WAIT));
      if (navi) {
        m_bRunning[SRC_NAVI] = 1;
        SetStatusdraw_EXECUTE(SRC_NAVI, 1);
        m_nLastSrcExec = 4;
      } else if (const int launched = RestoreLaunch(SRC_NAVI)) {
        m_nLastSrcExec = launched > 0 ? 3 : 4;
      }
      break;
    case 3:
      if (navi && (m_nRegion != 1 || m_bRunning[SRC_NAVI])) {
        m_nLastSrcExec = 4;
        TellNaviVoice(navi);
      }
      break;
    case 4: {
      const int av = m_LastSource.nAVSrc, fore = m_LastSource.nForeWnd;
      HWND w = av == 0 || fore == 0 ? navi : FindSourceWindow(av, TRUE);
      if (w) BringToFront(w);
      m_nLastSrcExec = 5;
      break;
    }
  }
  if (m_nLastSrcExec == 5 || m_nLastSrcExec == 0) {
    const int rear = m_MainSetting.rearSource;
    const BOOL waitRear = m_MainSetting.rearZoneOn && (rear == 6 || rear == 7) &&
                          ((!m_bUsbSeen && m_bMulUSBFileExist && m_nCntNavi <= 9) ||
                           (!m_bMediaSdSeen && m_nCntNavi <= 4));
    if (!waitRear) RestoreEnd();
  }
}

void CMainFrm::TellNaviVoice(HWND navi) {
  const BOOL on = m_MainSetting.naviVoice != 0;
  if (m_nRegion == 1) SendNaviCode(navi, on ? CD_NAV_VOICE_ON : CD_NAV_VOICE_OFF);
  else if (m_nRegion == 2) return;
  else if (m_nRegion == 5) {
    if (wcscmp(m_szMapWndName, TEXT("KORVATHE NAVI")) == 0) SendNaviCode(navi, on ? CD_NAV5_VOICE_ON : CD_NAV5_VOICE_OFF);
  } else if (m_uSystemMute) {
    SendMessage(navi, m_uSystemMute, on ? 0 : 1, 0);
  }
}

// --- The temporary switch to the radio ----------------------------------------------------------

void CMainFrm::GiveBackVolume(int volume, int mute) {
  if (volume != -1 && volume != m_nVolume.load()) {
    m_nVolume.store(volume);
    ApplyVolume(1, 0);
  }
  if (mute != -1 && mute != m_bMute.load()) {
    m_bMute.store(mute);
    ApplyVolume(0, 0);
  }
}

LRESULT CMainFrm::OnReturnLastSource(WPARAM start, LPARAM minVolume) {
  if (m_nRegion < 0 || m_nRegion >= LCID_COUNT || LCID_RADIO[m_nRegion].RADIO_FLAGS != 0x10) return 0;
  RETURN_RADIO& r = m_ReturnRadio;
  const HWND me = GetSafeHwnd();
  if (start) {
    // A second start while one is on keeps the first one's record: taken
    // again, it would name the radio, the announcement's volume and its
    // unmute as what to come back to, and the user's own would be lost.
    const BOOL held = r.nForeSrc != -1 || r.nAudioSrc != -1;
    if (!held) r.nVolume = r.nMute = r.nForeSrc = r.nAudioSrc = -1;
    if (m_bRearCamera || m_bPhoneMute || m_bBtCall) return 0;
    // A next-source choice still due would end it as the user's own switch.
    CancelNextSource();
    if (m_bPopupOpen) SendIfExists(NOTEPADDER_WND, WM_CLOSE, 0, 0);
    if (m_bRunning[SRC_SETUP]) SendIfExists(SETUP_WND, WM_CLOSE, 0, 0);
    if (!held) {
      r.nForeSrc = GetForegroundSource();
      for (int s = 1; s <= 8; s++)
        if (s != SRC_BLUETOOTH && m_bRunning[s]) {
          r.nAudioSrc = s;
          break;
        }
      if (r.nForeSrc == -1 && r.nAudioSrc == -1) r.nAudioSrc = -2;
    }
    ExecuteApp(me, TEXT(""), SRC_RADIO, 0);
    // Another program's wish: a volume the unit can have.
    const int wanted = minVolume < 0 ? 0 : minVolume > VOLUME_MAX ? VOLUME_MAX : static_cast<int>(minVolume);
    if (m_nVolume.load() < wanted) {
      if (r.nVolume == -1) r.nVolume = m_nVolume.load();
      m_nVolume.store(wanted);
      ApplyVolume(1, 0);
    }
    if (!held) r.nMute = m_bMute.load() ? 1 : 0;
    if (m_bMute.load()) {
      m_bMute.store(0);
      ApplyVolume(0, 0);
    }
    return 0;
  }
  KillTimer(me, TIMER_LATER_FRONT);
  if (r.nAudioSrc == -2) {
    r.nAudioSrc = -1;
    SendIfExists(RADIO_WND, WM_CLOSE, 0, 0);
  }
  if (!(r.nForeSrc == -1 && r.nAudioSrc == -1)) {
    if (r.nForeSrc != r.nAudioSrc) {
      r.nLaterFront = r.nForeSrc;
      SetTimer(me, TIMER_LATER_FRONT, 1500, NULL);
    }
    if (r.nAudioSrc != 1) SendIfExists(RADIO_WND, WM_CLOSE, 0, 0);
    if (r.nAudioSrc != -1 && r.nAudioSrc != 1) ExecuteApp(me, TEXT(""), r.nAudioSrc, 0);
  }
  GiveBackVolume(r.nVolume, r.nMute);
  r.nVolume = r.nMute = r.nForeSrc = r.nAudioSrc = -1;
  return 0;
}
