/*
 * Keeps a menu column and a set of child pages, one shown at a time. A derived class supplies the
 * page table through Pages() and PageCount(). WM_CREATE makes the pages from it and shows page 0;
 * later a touch goes from point to row to page number and ends in ShowPage. Page numbers, table
 * positions and menu rows differ, so the lookups here translate between them.
 */
#include "TabContainer.h"

#include "PaintBuffer.h"

#include "SetupFrm.h"
#include "SetupRes.h"
#include "common.h"
#include "keybeep.h"

CSetupPage* CTabContainer::Page(int nIndex) const {
  const PageEntry* p = Pages();
  for (int i = 0; i < PageCount(); i++)
    if (p[i].nIndex == nIndex) return p[i].pPage;
  return NULL;
}

BOOL CTabContainer::IsPageShown(int nIndex) const {
  CSetupPage* p = Page(nIndex);
  return m_hWnd && IsWindowVisible(m_hWnd) && p && p->IsShown();
}

int CTabContainer::MenuRow(POINT pt) const {
  if (!PtInRect(&m_rcMenu, pt)) return -1;
  // The division drops a remainder: 327 / 6 gives 54, so y 324 to 326 yield row 6, one past the
  // last. Callers must check the upper bound, and m_nMenuItems must not be 0.
  int pitch = (m_rcMenu.bottom - m_rcMenu.top) / m_nMenuItems;
  return (pt.y - m_rcMenu.top) / pitch;
}

int CTabContainer::RowOfPage(int nIndex) const {
  const PageEntry* p = Pages();
  // Hidden pages take no row, and the count limit also cuts off pages that have a text: with four
  // items on the SCREEN tab, Zone would be row 4 and gets -1.
  for (int i = 0, row = 0; i < PageCount() && row < m_nMenuItems; i++) {
    if (!p[i].pszMenu) continue;
    if (p[i].nIndex == nIndex) return row;
    row++;
  }
  return -1;
}

int CTabContainer::PageOfRow(int nRow) const {
  const PageEntry* p = Pages();
  for (int i = 0, row = 0; i < PageCount() && row < m_nMenuItems; i++) {
    if (!p[i].pszMenu) continue;
    if (row == nRow) return p[i].nIndex;
    row++;
  }
  return -1;
}

void CTabContainer::EndHold() {
  CSetupPage::EndHold();
  const PageEntry* p = Pages();
  for (int i = 0; i < PageCount(); i++)
    if (p[i].pPage) p[i].pPage->EndHold();
}

UINT CTabContainer::MenuBitmap() const {
  static const UINT kFrames[] = {IDB_MENU2, IDB_MENU3, IDB_MENU4, IDB_MENU5, IDB_MENU6};
  return m_nMenuItems >= 2 && m_nMenuItems <= 6 ? kFrames[m_nMenuItems - 2] : IDB_MENU6;
}

void CTabContainer::ShowPage(int nIndex) {
  if (nIndex == m_nCurrentPage || !Page(nIndex)) return;
  int nOld = m_nCurrentPage;
  const PageEntry* p = Pages();
  for (int i = 0; i < PageCount(); i++)
    if (p[i].pPage->GetSafeHwnd()) ShowWindow(p[i].pPage->GetSafeHwnd(), SW_HIDE);
  // Set before OnPageChange, so the hook already sees the new page as current. On the first call
  // nOld is -1.
  m_nCurrentPage = nIndex;
  OnPageChange(nOld, nIndex);
  ShowWindow(Page(nIndex)->GetSafeHwnd(), SW_SHOW);
  if (m_hWnd) InvalidateRect(m_hWnd, &m_rcMenu, FALSE);
}

void CTabContainer::Paint(HWND hWnd) {
  CPaintBuffer paint(hWnd);
  HDC mem = paint.dc();
  DrawBackgroundBehind(hWnd, mem);
  DrawBitmap(mem, &m_rcMenu, MenuBitmap(), GetInstance());
  const int h = m_rcMenu.bottom - m_rcMenu.top;
  const int cur = RowOfPage(m_nCurrentPage);
  if (cur < 0) {
  } else if (cur == 0) {
    RECT rc = {5, 0, 133, 64};
    DrawBitmap(mem, &rc, IDB_MENU_FIRST, GetInstance());
  } else if (cur == m_nMenuItems - 1) {
    RECT rc = {5, h - 64, 133, h};
    DrawBitmap(mem, &rc, IDB_MENU_LAST, GetInstance());
  } else if (cur > 0 && cur < m_nMenuItems - 1) {
    // Highlights are 64 high on a pitch of 53 and so overlap their neighbours: row 2 spans 105 to
    // 169, around its text at 112 to 162.
    RECT rc = {5, 53 * cur - 1, 133, 53 * cur + 63};
    DrawBitmap(mem, &rc, IDB_MENU_MIDDLE, GetInstance());
  }
  HGDIOBJ oldFont = SelectObject(mem, g_SetupFrm.m_hLabelFont);
  SetBkMode(mem, TRANSPARENT);
  SetTextColor(mem, PAGE_TEXT_COLOUR);
  const PageEntry* p = Pages();
  int row = 0;
  for (int i = 0; i < PageCount() && row < m_nMenuItems; i++) {
    if (!p[i].pszMenu) continue;
    RECT rc = {15, 6 + 53 * row, 123, 56 + 53 * row};
    DrawText(mem, p[i].pszMenu, -1, &rc, DT_LABEL_CENTRE);
    row++;
  }
  SelectObject(mem, oldFont);
}

LRESULT CTabContainer::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE: {
      const PageEntry* p = Pages();
      // The page windows must exist before ShowPage(0) can show one, and each table entry must
      // have a page by now.
      for (int i = 0; i < PageCount(); i++) p[i].pPage->CreatePage(p[i].pszName, hWnd, GetInstance(), &m_rcPages);
      ShowPage(0);
      return 0;
    }
    case WM_DESTROY:
      break;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      Paint(hWnd);
      return 0;
    case WM_LBUTTONDOWN: {
      POINT pt = {static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      const int row = MenuRow(pt);
      if (row < 0 || row >= m_nMenuItems) return 0;
      const int page = PageOfRow(row);
      if (page < 0 || page == m_nCurrentPage) return 0;
      ShowPage(page);
      RequestKeyBeep(0);
      return 0;
    }
    case WM_LBUTTONUP:
      return 0;
  }
  return TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}
