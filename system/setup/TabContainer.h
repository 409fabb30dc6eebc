// A tab of setup, or a menu inside a tab: a window with a menu column on
// the left and one page at a time on the right. The pages are members;
// hidden pages (index 6 and 7) have no menu row. A menu is itself a page of
// the tab or menu that holds it.
#pragma once

#include <windows.h>

#include "SetupPage.h"
#include "twnd.h"

class CTabContainer : public CSetupPage {
 public:
  // Shows page `nIndex` (hiding the others) and redraws the menu.
  virtual void ShowPage(int nIndex);
  int GetCurrentPage() const { return m_nCurrentPage; }
  CSetupPage* Page(int nIndex) const;
  // The visible page of this tab, when the tab itself is visible.
  BOOL IsPageShown(int nIndex) const;
  int MenuRow(POINT pt) const;
  // The menu row of a page and the page of a row (-1 for none): the rows
  // are the pages with a menu text, in table order.
  int RowOfPage(int nIndex) const;
  int PageOfRow(int nRow) const;
  // Its pages' holds too, menus within menus.
  void EndHold() override;

  RECT m_rcMenu = {5, 0, 133, 327};
  int m_nCurrentPage = -1;
  int m_nMenuItems = 6;
  // Where the pages lie in this window.
  RECT m_rcPages = {PAGE_LEFT, 0, PAGE_LEFT + PAGE_WIDTH, PAGE_HEIGHT};

 protected:
  struct PageEntry {
    int nIndex;
    CSetupPage* pPage;
    LPCWSTR pszName;  // window name
    LPCWSTR pszMenu;  // menu text; NULL for a hidden page
  };
  virtual int PageCount() const = 0;
  virtual const PageEntry* Pages() const = 0;
  // The menu column's frame: by the number of items unless a tab says.
  virtual UINT MenuBitmap() const;
  // Steps of the tab's own, after the pages are hidden and before the new
  // one is shown.
  virtual void OnPageChange(int, int) {}

  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void Paint(HWND hWnd);
};
