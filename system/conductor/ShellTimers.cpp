// The main window's timers of the navigation voice, the navigation's end
// and the VOXA reports.
#include <shellapi.h>

#include "MainFrm.h"
#include "common.h"
#include "kvo_messages.h"

void CMainFrm::OnShellTimer(UINT id) {
  const HWND me = GetSafeHwnd();
  switch (id) {
    case TIMER_NAVI_VOICE:
      KillTimer(me, id);
      if (m_bGuidanceState != 2) break;
      MediaVoiceMute(0, 1);
      m_bGuidanceState = 0;
      RETAILMSG(1, (TEXT("====> Navi Voice Guidance OFF!! \r\n")));
      break;
    case TIMER_NAVI_ENDED: NaviEnded(); break;
    case TIMER_VOXA_CAMERA:
      // While a restore runs with the gear in reverse the camera waits.
      if (m_bBusy.load() && m_VoxaReport[1] == 1) break;
      KillTimer(me, id);
      VoxaCamera();
      break;
    case TIMER_VOXA_SOURCE: {
      if (m_bBusy.load()) break;
      KillTimer(me, id);
      const BYTE audio = m_VoxaReport[2];
      const BOOL call = audio == 2 && (m_VoxaReport[5] == 1 || m_VoxaReport[5] == 2);
      if ((audio == 1 && m_VoxaReport[3] == 1) || call) VoxaSourceStart(1, call);
      break;
    }
  }
}

void CMainFrm::VoxaCamera() {
  HWND backview = FindWindow(NULL, BACKVIEW_WND);
  if (m_VoxaReport[1] != 1) {
    if (backview) SendMessage(backview, WM_CLOSE, 0, 0);
    // A camera that ended without its word (killed) is not shown either.
    else if (m_bRearCamera) OnRearCamInfo(0);
  } else if (!backview && IsExistFile(TEXT("\\NAND Flash\\APP\\backview.exe"))) {
    SHELLEXECUTEINFO sei = {};
    sei.cbSize = 60;
    sei.fMask = 0x400;
    sei.hwnd = GetSafeHwnd();
    sei.lpFile = TEXT("\\NAND Flash\\APP\\backview.exe");
    sei.nShow = 1;
    ShellExecuteEx(&sei);
  }
}
