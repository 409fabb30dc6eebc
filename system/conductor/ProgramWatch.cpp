// The programs the shell starts, watched until their processes end. A
// program that dies says nothing: what the shell holds for it (its running
// flag, the loading pop-up over its start, the split screen beside the
// navigation, the micom line it borrowed) would wait for a word that never
// comes. Once a second the status timer looks at them.
#include "GhostAVCom.h"
#include "LoadingWindow.h"
#include "MainFrm.h"
#include "buyercode.h"
#include "kvo_messages.h"

namespace {

BOOL Ended(HANDLE process) { return process && WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }

// The programs the shell keeps running for the unit's life. Each is found
// by its window (layerctl is backstage's to start, the others the shell's
// own); the source a program reports, when it is one (its own watch ends
// the source first). The radio is not among them: it reports itself up as
// it starts and would take the sound from what plays; its button or the
// next power-on brings it back.
enum ResidentKind { kBackstage, kMediaplay, kLayerctl, kVidframe, kSathub, kDmbwatch, kTellyhub };

struct RESIDENT {
  ResidentKind kind;
  LPCWSTR path;
  LPCWSTR cls;    // its window's class, or
  LPCWSTR title;  // its window's title
  int source;     // -1 none
  BOOL onOnly;    // closed at power-off, started at power-on: again only while on
};

const RESIDENT kResident[CMainFrm::kResidents] = {
    {kBackstage, BACKSTAGE_EXE, BACKSTAGE_WND, NULL, -1, FALSE},
    {kMediaplay, MEDIAPLAY_EXE, NULL, MEDIAPLAY_WND, -1, FALSE},
    {kLayerctl, LAYERCTL_EXE, NULL, LAYERCTL_WND, -1, FALSE},
    {kVidframe, VIDFRAME_EXE, NULL, CWM_FRAME_WND, SRC_VOXA_MEDIA, FALSE},
    {kSathub, SATHUB_EXE, NULL, SDARSSHELL_WND, SRC_TV, FALSE},
    {kDmbwatch, DMBWATCH_EXE, NULL, GHOST_DMB_WND, -1, FALSE},
    {kTellyhub, TELLYHUB_EXE, NULL, TELLYHUB_WND, -1, TRUE},
};

// New starts of one program within a minute: one that dies at every start
// is started again at that pace at most.
const int kResidentStartsMax = 5;
const DWORD kResidentWindowMs = 60000;

// An update closes every program, the shell too.
BOOL Updating() { return FindWindow(NULL, TEXT("ZPW_Upgrade_All")) || FindWindow(NULL, TEXT("ZPW_UPDATE")); }

HWND ResidentWindow(const RESIDENT& r) { return r.cls ? FindWindow(r.cls, NULL) : FindWindow(NULL, r.title); }

// Ended on purpose: its message loop's end (0), or a second instance that
// found the first (-1). A kill, a crash or a signal gives any other code.
BOOL EndedOnPurpose(DWORD code) { return code == 0 || code == static_cast<DWORD>(-1); }

// The programs that borrow the micom line: an updater at work (mcuflash;
// every updater shows the ZPW_UPDATE window while it works), else backstage
// before a Bluetooth-module update. Neither says who it is when it asks.
HWND MicomBorrowerWindow() {
  HWND w = FindWindow(NULL, TEXT("ZPW_UPDATE"));
  return w ? w : FindWindow(BACKSTAGE_WND, NULL);
}

}  // namespace

void CMainFrm::StartSourceProgram(LPCWSTR path, int s) {
  // One killed just before (the radio before a power-on's start) is taken
  // down first, or the new one's "up" would be dropped as the old one's.
  TakeProgramEnd(s);
  PROCESS_INFORMATION pi = {};
  if (!CreateProcess(path, NULL, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi)) return;
  CloseHandle(pi.hThread);
  WatchProgram(s, pi.hProcess);
}

void CMainFrm::WatchProgram(int s, HANDLE process) {
  if (!process) return;
  if (s <= SRC_NAVI || s >= SRC_COUNT) {
    CloseHandle(process);
    return;
  }
  // A program started again for its source replaces the one before: only
  // the newest start reports for it.
  if (m_hProgram[s]) CloseHandle(m_hProgram[s]);
  m_hProgram[s] = process;
}

void CMainFrm::TakeProgramEnd(int s) {
  if (s < SRC_RADIO || s >= SRC_COUNT || !Ended(m_hProgram[s])) return;
  CloseHandle(m_hProgram[s]);
  m_hProgram[s] = NULL;
  ProgramEnded(s);
}

void CMainFrm::ProgramWatch() {
  for (int s = SRC_RADIO; s < SRC_COUNT; s++) TakeProgramEnd(s);
  // The VOXA editions' camera is the shell's to start, and it says when it
  // shows and when it ends. One that ended without its word (killed) would
  // hold the source bar and the power-on's restore, which waits for it,
  // while the camera's own start waits for the restore: with the gear
  // still in reverse it is started again, as a report would start it.
  if (IsVoxa() && m_bRearCamera && !FindWindow(NULL, BACKVIEW_WND)) {
    RETAILMSG(1, (TEXT("::CONDUCTOR:ProgramWatch: the camera ended without a word \r\n")));
    OnRearCamInfo(0);
    if (m_VoxaReport[1] == 1 && (m_MainSetting.backstageFlags & 2))
      SetTimer(GetSafeHwnd(), TIMER_VOXA_CAMERA, 1000, NULL);
  }
  ResidentWatch();
  if (Ended(m_hPortHolder)) {
    CloseHandle(m_hPortHolder);
    m_hPortHolder = NULL;
    if (!g_GhostAVCom.IsPortOpen()) {
      RETAILMSG(1, (TEXT("::CONDUCTOR:ProgramWatch: the micom line's borrower ended: taken back \r\n")));
      g_GhostAVCom.ReleasePort(FALSE);
    }
  }
}

void CMainFrm::ResidentWatch() {
  const int tv = TvKind();
  for (int i = 0; i < kResidents; i++) {
    const RESIDENT& r = kResident[i];
    BOOL edition = TRUE;
    switch (r.kind) {
      case kMediaplay: edition = !IsVoxa(); break;
      case kVidframe: edition = IsVoxa(); break;
      case kSathub: edition = tv == TV_KIND_SATRADIO; break;
      case kDmbwatch: edition = tv == TV_KIND_DMB; break;
      case kTellyhub: edition = tv == TV_KIND_ANALOG; break;
      default: break;
    }
    if (!edition) continue;
    HANDLE& h = m_hResident[i];
    // The power-off closes those it starts again at the power-on.
    const BOOL allowed = !Updating() && !(r.onOnly && m_nPowerState.load() != 3);
    const BOOL tooOften =
        m_nResidentStarts[i] >= kResidentStartsMax && GetTickCount() - m_dwResidentSince[i] < kResidentWindowMs;
    if (m_bResidentLost[i] && allowed && !tooOften && !ResidentThere(i)) {
      StartResident(i);
      continue;
    }
    if (m_bResidentDue[i]) {
      // A program that reports a source had its end taken by its own watch
      // in the tick before: its new start does not stand for the old one.
      // A start for that source since (the end of the VOXA call vidframe
      // told gives back the VOXA media, which starts vidframe) is the
      // program again: a second start ran beside it, and the next call
      // outlived the death of the one that told it, the other's window
      // standing for it, the front left on the call's input at the call's
      // volume and the rear muted.
      m_bResidentDue[i] = FALSE;
      if (SourceProgramStarted(r.source)) m_bResidentNew[i] = TRUE;
      else StartResident(i);
      continue;
    }
    if (h && Ended(h)) {
      DWORD code = 0;
      GetExitCodeProcess(h, &code);
      CloseHandle(h);
      h = NULL;
      if (EndedOnPurpose(code)) continue;
      RETAILMSG(1, (TEXT("::CONDUCTOR:ProgramWatch: %s ended without being asked (0x%X) \r\n"), r.path, code));
      if (r.kind == kBackstage) {
        // What it told is void: a camera it announced and did not show,
        // the phone's link (its call ends by BtCallWatch).
        if (m_bRearCamera && !FindWindow(NULL, BACKVIEW_WND)) OnRearCamInfo(0);
        OnBtState(0);
      }
      if (!allowed || tooOften) {
        m_bResidentLost[i] = TRUE;
        continue;
      }
      if (r.source >= 0) m_bResidentDue[i] = TRUE;
      else StartResident(i);
      continue;
    }
    if (h) continue;
    HWND w = ResidentWindow(r);
    if (!w) continue;
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid) h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (h && m_bResidentNew[i]) {
      m_bResidentNew[i] = FALSE;
      TellResident(i, w);
    }
  }
}

BOOL CMainFrm::SourceProgramStarted(int s) const {
  return s > SRC_NAVI && s < SRC_COUNT && m_hProgram[s] && !Ended(m_hProgram[s]);
}

// A start for its source may not have made its window yet.
BOOL CMainFrm::ResidentThere(int i) const {
  return ResidentWindow(kResident[i]) || SourceProgramStarted(kResident[i].source);
}

void CMainFrm::StartResident(int i) {
  const RESIDENT& r = kResident[i];
  PROCESS_INFORMATION pi = {};
  m_bResidentLost[i] = FALSE;
  if (GetTickCount() - m_dwResidentSince[i] >= kResidentWindowMs) {
    m_dwResidentSince[i] = GetTickCount();
    m_nResidentStarts[i] = 0;
  }
  m_nResidentStarts[i]++;
  if (!CreateProcess(r.path, NULL, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi)) {
    RETAILMSG(1, (TEXT("::CONDUCTOR:ProgramWatch: %s not started again \r\n"), r.path));
    return;
  }
  CloseHandle(pi.hThread);
  RETAILMSG(1, (TEXT("::CONDUCTOR:ProgramWatch: %s started again \r\n"), r.path));
  if (r.source >= 0) WatchProgram(r.source, pi.hProcess);
  else CloseHandle(pi.hProcess);
  m_bResidentNew[i] = TRUE;
}

void CMainFrm::TellResident(int i, HWND w) {
  const RESIDENT& r = kResident[i];
  // backstage asks for its flags itself as it starts; it takes the unit for
  // on, and a unit that is off says so.
  if (r.kind == kBackstage && m_nPowerState.load() != 3) SendMessage(w, WM_POWER_STATE, 0, 0);
  if (r.kind == kMediaplay) {
    const int* o = m_MainSetting.srcVolOffset;
    SendMessage(w, WM_SOURCE_OFFSET, (o[5] + 7) | (o[6] + 7) << 16, o[0] + 7);
    const int rear = m_MainSetting.rearSource;
    if (m_MainSetting.rearZoneOn && (rear == 6 || rear == 7)) SetTimer(GetSafeHwnd(), TIMER_REAR_ZONE, 300, NULL);
  }
  if (r.kind == kTellyhub) SendMessage(w, WM_TV_DIVERSITY, m_nTvDiversity, 0);
}

void CMainFrm::StartLostResidents() {
  for (int i = 0; i < kResidents; i++) {
    m_nResidentStarts[i] = 0;
    m_dwResidentSince[i] = GetTickCount();
    // The power-on's own starts bring tellyhub back.
    if (m_bResidentLost[i] && !kResident[i].onOnly && !ResidentThere(i)) StartResident(i);
    m_bResidentLost[i] = FALSE;
  }
}

void CMainFrm::ProgramEnded(int s) {
  // Another start of the same program may hold its window and report up.
  if (s == m_nSourceStarting && !m_bRunning[s] && !FindSourceWindow(s, FALSE)) SourceStartLost(s);
  // vidframe plays the VOXA rear media too.
  const int sources[2] = {s, IsVoxa() && s == SRC_VOXA_MEDIA ? SRC_EXTERN : -1};
  HWND loading = g_LoadingWindow.GetSafeHwnd();
  for (int src : sources) {
    if (src < 0) continue;
    // It ended starting: the pop-up over its start waits for nothing.
    if (!m_bNextSrcPending && loading && IsWindowVisible(loading) && g_LoadingWindow.m_nSource == src) {
      RETAILMSG(1, (TEXT("::CONDUCTOR:ProgramWatch: source %d ended starting \r\n"), src));
      HideLoading();
    }
    // Another start of the same program may hold its window and report for
    // itself; only a source whose window went with the process is down.
    if (!m_bRunning[src] || FindSourceWindow(src, FALSE)) continue;
    RETAILMSG(1, (TEXT("::CONDUCTOR:ProgramWatch: source %d ended without a word \r\n"), src));
    OnSourceState(src, 0);
    // A pop-up it had open went with it: HOME would go on sending its home
    // to the pop-up's owner, which is not there.
    if (m_bPopupOpen && m_nPopupOwner == src) m_bPopupOpen = 0;
  }
  // The phone system's calls are told by vidframe: one it told ends with it.
  if (IsVoxa() && s == SRC_VOXA_MEDIA) EndVoxaCall();
  // Region 1: the player beside the navigation's split screen is gone, and
  // the navigation takes the whole screen.
  if (m_nRegion == 1 && (m_nSplitScreen == 1 || m_nSplitScreen == 2) && !SplitPlayerWindow()) RequestSplitScreen(3);
}

// A start closes the audio/video programs and leaves their input on until
// its own program reports up with its own, so that the sound does not
// break between the two. A start that never comes (its program died first,
// or did not start at all) left the source the user had left sounding for
// good, with no program, no mark and nothing a power-off records; a call's
// end, which gives the sound to what runs, then silenced it. The sound goes
// where the marks say: the phone's music, or nothing.
void CMainFrm::SourceStartLost(int s) {
  m_nSourceStarting = -1;
  if (m_nPowerState.load() != 3) return;
  for (int k : {SRC_RADIO, SRC_DISC, SRC_IPOD, SRC_EXTERN, SRC_TV, SRC_MOVIE, SRC_MUSIC, SRC_VOXA_MEDIA})
    if (m_bRunning[k]) return;
  SetAudioSource(s, 0);
}

void CMainFrm::OnMicomPortRelease(BOOL release) {
  if (m_hPortHolder) CloseHandle(m_hPortHolder);
  m_hPortHolder = NULL;
  if (release) {
    DWORD pid = 0;
    HWND borrower = MicomBorrowerWindow();
    if (borrower) GetWindowThreadProcessId(borrower, &pid);
    // One that ends without giving the line back (killed, crashed) would
    // leave the keys, the power states and the saving at power-off dead.
    if (pid) m_hPortHolder = OpenProcess(SYNCHRONIZE, FALSE, pid);
  }
  g_GhostAVCom.ReleasePort(release);
}
