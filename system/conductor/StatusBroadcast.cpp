// The status record every second, the broadcast to the programs that show
// a status bar, and the records other programs send to the conductor.
#include <string.h>

#include "GhostAVCom.h"
#include "MainFrm.h"
#include "NaviStatusWindow.h"
#include "kvo_messages.h"

// Passes status and records between the conductor and the other programs through window messages.
// BroadcastToShells sends to the windows of running sources, leaving out source 0, then to five
// windows found by title; SendStatusRecord uses it for its WM_COPYDATA record. Coming in,
// OnCopyData copies a record to a local before handing it to the micom link or the status popup.
// SendMessage returns only when the receiver is done, so a slow receiver holds up those after it.
void CMainFrm::BroadcastToShells(UINT msg, WPARAM wParam, LPARAM lParam) {
  for (int s = 1; s < SRC_COUNT; s++) {
    if (!m_bRunning[s]) continue;
    HWND w = FindSourceWindow(s, FALSE);
    if (w) SendMessage(w, msg, wParam, lParam);
  }
  for (LPCWSTR title : {BACKVIEW_WND, RADIOSHELL_WND, TELLYHUB_WND, BACKSTAGE_WND, NOTEPADDER_WND}) {
    HWND w = FindWindow(NULL, title);
    if (w) SendMessage(w, msg, wParam, lParam);
  }
}

void CMainFrm::SendStatusRecord() {
  UBAR_DATA rec = {};
  for (int s = 0; s < SRC_COUNT; s++) rec.execute[s] = m_bRunning[s];
  rec.hour = m_nHour.load();
  rec.minute = m_nMinute.load();
  rec.btState = m_nBtState;
  rec.discState = m_bDiscState.load();
  rec.sdarsType = m_nSdarsType;
  rec.rearZoneOn = m_MainSetting.rearZoneOn;
  rec.rearSource = m_MainSetting.rearSource;
  rec.rearSpeaker = m_MainSetting.rearSpeaker;
  rec.naviVoice = m_MainSetting.naviVoice;
  // The record and cds lie on the stack, so the broadcast must send, not post: both have to
  // outlive each receiver's reading.
  COPYDATASTRUCT cds = {CD_UBAR_DATA, sizeof(rec), &rec};
  BroadcastToShells(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

LRESULT CMainFrm::OnCopyData(const COPYDATASTRUCT* cds) {
  // Records from other programs: each is taken only at its full size.
  if (!cds || !cds->lpData) return 1;
  switch (cds->dwData) {
    case CD_LED_COLOUR: {
      if (cds->cbData < sizeof(LED_COLOUR)) break;
      LED_COLOUR c;
      memcpy(&c, cds->lpData, sizeof(c));
      g_GhostAVCom.SendLedColor(c.red, c.green, c.blue);
      SetLedColour(c);
      break;
    }
    case CD_STATUS_TEXT: {
      if (cds->cbData < sizeof(STATUS_TEXT)) break;
      STATUS_TEXT t;
      memcpy(&t, cds->lpData, sizeof(t));
      // The text may arrive unterminated: index 259 is forced to 0 before SetText reads it.
      t.text[259] = 0;
      if (!t.show) {
        g_NaviStatusWindow.HideAndClear();
        break;
      }
      g_NaviStatusWindow.SetText(t.text);
      ShowStatusPopup();
      break;
    }
    case CD_CAN_BLOCK: {
      if (cds->cbData < sizeof(CAN_BLOCK)) break;
      CAN_BLOCK b;
      memcpy(&b, cds->lpData, sizeof(b));
      if (!b.count) break;
      m_CanBlock = b;
      g_GhostAVCom.SendCanBlock(&m_CanBlock);
      break;
    }
  }
  return 1;
}

void CMainFrm::ShowStatusPopup() {
  HWND f = GetForegroundWindow();
  HWND popup = g_NaviStatusWindow.GetSafeHwnd();
  if (!f || !popup || f == FindWindow(NULL, BLUETOOTH_WND) || f == FindWindow(NULL, BACKVIEW_WND)) return;
  HWND navi = FindSourceWindow(SRC_NAVI, FALSE);
  // The first match wins: with region 1 and split screen 1 or 2, Show(2) is called even when navi
  // is in front.
  if (f == popup) g_NaviStatusWindow.Touch();
  else if (m_nRegion == 1 && (m_nSplitScreen == 1 || m_nSplitScreen == 2)) g_NaviStatusWindow.Show(2);
  else if (navi && f == navi) g_NaviStatusWindow.Show(1);
  else if (f == GetSafeHwnd()) g_NaviStatusWindow.Show(0);
}
