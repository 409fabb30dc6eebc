// A tab of setup: a child window over the tab area with a menu column on
// the left and one page at a time on the right. The pages are members;
// hidden pages (index 6 and 7) have no menu row.
#pragma once

#include <windows.h>

#include "SetupPage.h"
#include "twnd.h"

class CTabContainer : public TWnd {
 public:
  // Shows page `nIndex` (hiding the others) and redraws the menu.
  virtual void ShowPage(int nIndex);
  int GetCurrentPage() const { return m_nCurrentPage; }
  CSetupPage* Page(int nIndex) const;
  // The visible page of this tab, when the tab itself is visible.
  BOOL IsPageShown(int nIndex) const;
  int MenuRow(POINT pt) const;

  RECT m_rcMenu = {5, 0, 133, 327};
  int m_nCurrentPage = -1;
  int m_nMenuItems = 6;

 protected:
  struct PageEntry {
    int nIndex;
    CSetupPage* pPage;
    LPCWSTR pszName;  // window name
    LPCWSTR pszMenu;  // menu text; NULL for a hidden page
  };
  virtual int PageCount() const = 0;
  virtual const PageEntry* Pages() const = 0;
  virtual UINT MenuBitmap() const = 0;
  // Steps of the tab's own, after the pages are hidden and before the new
  // one is shown.
  virtual void OnPageChange(int, int) {}

  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void Paint(HWND hWnd);
};
