// The main window's timers that source switching and the micom link need:
// the status broadcast, the launch guard, the link check, the next-source
// switch and the loading pop-up's hide.
#include "GhostAVCom.h"
#include "MainFrm.h"
#include "audiomgr.h"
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
    case TIMER_VOXA_MEDIA:
      KillTimer(hWnd, id);
      SendIfExists(CWM_FRAME_WND, WM_SOURCE_PLAY_CTRL, 0, m_bVoxaMediaPending ? 2 : 1);
      m_bVoxaMediaPending = 0;
      break;
    case TIMER_VOXA_REAR_MEDIA:
      KillTimer(hWnd, id);
      SendIfExists(CWM_FRAME_WND, WM_REAR_AUX_SELECT, 0, m_nRearAuxSelect);
      m_ReturnRadio.nLaterFront = -1;
      break;
    default:
      // The deck poll, the restore, the rear zone, the navigation voice,
      // the write-protect watch and the modem check run with their own
      // parts of the shell.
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
