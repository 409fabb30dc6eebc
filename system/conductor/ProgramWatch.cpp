// The programs the shell starts, watched until their processes end. A
// program that dies says nothing: what the shell holds for it (its running
// flag, the loading pop-up over its start, the split screen beside the
// navigation, the micom line it borrowed) would wait for a word that never
// comes. Once a second the status timer looks at them.
#include "GhostAVCom.h"
#include "LoadingWindow.h"
#include "MainFrm.h"
#include "kvo_messages.h"

namespace {

BOOL Ended(HANDLE process) { return process && WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }

// The programs that borrow the micom line: an updater at work (mcuflash;
// every updater shows the ZPW_UPDATE window while it works), else backstage
// before a Bluetooth-module update. Neither says who it is when it asks.
HWND MicomBorrowerWindow() {
  HWND w = FindWindow(NULL, TEXT("ZPW_UPDATE"));
  return w ? w : FindWindow(BACKSTAGE_WND, NULL);
}

}  // namespace

void CMainFrm::StartSourceProgram(LPCWSTR path, int s) {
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

void CMainFrm::ProgramWatch() {
  for (int s = SRC_RADIO; s < SRC_COUNT; s++) {
    if (!Ended(m_hProgram[s])) continue;
    CloseHandle(m_hProgram[s]);
    m_hProgram[s] = NULL;
    ProgramEnded(s);
  }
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
  if (Ended(m_hPortHolder)) {
    CloseHandle(m_hPortHolder);
    m_hPortHolder = NULL;
    if (!g_GhostAVCom.IsPortOpen()) {
      RETAILMSG(1, (TEXT("::CONDUCTOR:ProgramWatch: the micom line's borrower ended: taken back \r\n")));
      g_GhostAVCom.ReleasePort(FALSE);
    }
  }
}

void CMainFrm::ProgramEnded(int s) {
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
