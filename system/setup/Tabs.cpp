#include "Tabs.h"

#include "SetupFrm.h"
#include "SetupRes.h"
#include "common.h"

// ---- AUDIO ----------------------------------------------------------------------------------

const CTabContainer::PageEntry* CAudioTab::Pages() const { return m_Pages; }
UINT CAudioTab::MenuBitmap() const { return IDB_MENU6; }

void CAudioTab::OnPageChange(int, int nNew) {
  // The user equaliser keeps its bands only through a memory save.
  if (nNew == 3) m_MyEq.Snapshot();
  else m_MyEq.Revert();
}

// ---- SCREEN ---------------------------------------------------------------------------------

const CTabContainer::PageEntry* CScreenTab::Pages() const { return m_Pages; }
UINT CScreenTab::MenuBitmap() const { return m_nMenuItems == 4 ? IDB_MENU4 : IDB_MENU5; }

void CScreenTab::SetMenuItems(int nItems) {
  m_nMenuItems = nItems;
  m_rcMenu = RECT{5, 0, 133, nItems == 4 ? 221 : 274};
}

void CScreenTab::OnPageChange(int, int nNew) {
  g_SetupFrm.SetVideoBehind(nNew < 2);
  if (nNew == 3) {
    m_Clock.m_nHour = static_cast<int>(g_SetupFrm.m_UbarData.hour);
    m_Clock.m_nMinute = static_cast<int>(g_SetupFrm.m_UbarData.minute);
  }
  if (nNew != 6) m_LedColour.Restore();
}

// ---- SYSTEM and VERSION -------------------------------------------------------------------

// Both paint the background behind them until their pages come.
static LRESULT PaintPlainTab(TWnd* tab, HWND hWnd) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hWnd, &ps);
  HBITMAP back = LoadBitmap(tab->GetInstance(), MAKEINTRESOURCE(IDB_BACKGROUND));
  DrawBitmap(hdc, 0, 0, TAB_AREA_WIDTH, TAB_AREA_HEIGHT, back, 0, TAB_AREA_TOP);
  if (back) DeleteObject(back);
  EndPaint(hWnd, &ps);
  return 0;
}

LRESULT CSystemTab::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_ERASEBKGND) return 1;
  if (uMsg == WM_PAINT) return PaintPlainTab(this, hWnd);
  return TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}

