// FILELIST: the items of a file disc, six a page, with a page indicator,
// two page buttons and, with an older deck, three file-category tabs. A
// touched row plays 250 ms later unless another row is touched first.
#pragma once

#include <windows.h>

#include "PadButton.h"
#include "ScreenWnd.h"

#define LIST_PLAY_TIMER 101
#define LIST_PLAY_MS 250
#define LIST_ROWS 6

class CFileListWnd : public CScreenWnd {
 public:
  void RedrawList();
  void RedrawRow(int index);  // index into the list, from 0
  void RedrawTabs();
  CPadButton& PageButton(int id) { return m_Page[id]; }

  static RECT RowRect(int r) { return RECT{10, 3 + 44 * r, 407, 47 + 44 * r}; }

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnCreate();
  void Paint(HDC dc) override;
  void DrawList(HDC dc);
  void DrawRow(HDC dc, int r);
  void DrawTabs(HDC dc);
  BOOL WithTabs() const;
  void OnTouch(int x, int y);
  void OnPage(int id, int event);

  CPadButton m_Page[2];
  int m_nHoldCounter = 0;
};
