/*
 * Paints one page of the disc's item list and turns touches into deck commands. The selection and
 * the page live in m_pScreens; list indexes there start at 0, while the name list and the deck
 * commands count items from 1. A touch on a row moves the selection and starts a timer, and the
 * timer's message plays the item selected by then. A full paint goes through an off-screen bitmap;
 * the Redraw methods draw just their own part through DrawNow.
 */
#include "FileListWnd.h"

#include "LoaderFrm.h"
#include "buttondef.h"
#include "keybeep.h"

namespace {

const RECT kTabArea = {0, 268, 488, 335};
const RECT kTabs[3] = {{36, 269, 166, 329}, {179, 269, 309, 329}, {322, 269, 452, 329}};
const RECT kIndicator = {418, 72, 478, 182};
const RECT kPageNumber = {418, 91, 458, 121};
const RECT kPageCount = {438, 133, 478, 163};
// Where the panel lies on the screen: the tabs' background is the screen's.
constexpr int kPanelX = 154, kPanelY = 115;

}  // namespace

LRESULT CFileListWnd::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE:
      m_hWnd = hWnd;
      OnCreate();
      return 0;
    case WM_DESTROY: return 0;
    case WM_LBUTTONDOWN:
      OnTouch(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      return 0;
    case WM_TIMER:
      if (wParam == LIST_PLAY_TIMER) {
        // A Windows timer repeats until killed; without this the item would be started again every
        // 250 ms.
        KillTimer(hWnd, LIST_PLAY_TIMER);
        m_pFrm->PlayListItem(m_pScreens->listSelected + 1);
      }
      return 0;
    case WM_BUTTON_EVENT: OnPage(LOWORD(wParam), HIWORD(wParam)); return 0;
  }
  return CScreenWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}

void CFileListWnd::OnCreate() {
  const struct {
    RECT rc;
    UINT normal, pressed;
  } kPage[2] = {{{416, 7, 480, 72}, 243, 244}, {{416, 182, 480, 247}, 245, 246}};
  for (int id = 0; id < 2; id++) {
    CPadButton& b = m_Page[id];
    const RECT& r = kPage[id].rc;
    b.Attach(m_pFrm, m_pScreens);
    b.Make(m_hWnd, id, r.left, r.top, r.right - r.left, r.bottom - r.top, m_hInst);
    b.SetBitmaps(0, kPage[id].normal, 0);
    b.SetBitmaps(1, kPage[id].pressed, 0);
  }
}

BOOL CFileListWnd::WithTabs() const { return m_pFrm->m_nDeckVersion < 300 && m_pFrm->m_nDiscKind >= 4; }

// --- Paint ------------------------------------------------------------------------------

void CFileListWnd::Paint(HDC screen) {
  RECT rc;
  GetClientRect(m_hWnd, &rc);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen, not from dc: a new memory DC holds a monochrome bitmap, and one
  // compatible with it would have no colour.
  HBITMAP work = CreateCompatibleBitmap(screen, rc.right, rc.bottom);
  HGDIOBJ old = SelectObject(dc, work);
  DrawInto(dc, rc, Bitmap(m_pFrm->WithoutPicture() ? 428 : 200));
  if (WithTabs()) DrawTabs(dc);
  DrawList(dc);
  BitBlt(screen, 0, 0, rc.right, rc.bottom, dc, 0, 0, SRCCOPY);
  SelectObject(dc, old);
  DeleteObject(work);
  DeleteDC(dc);
}

void CFileListWnd::DrawList(HDC dc) {
  for (int r = 0; r < LIST_ROWS; r++) DrawRow(dc, r);
  const CLoaderScreens& s = *m_pScreens;
  DrawInto(dc, kIndicator, Bitmap(250));
  const COLORREF colour = RGB(174, 195, 197);
  WCHAR text[16];
  _snwprintf(text, ARRAYSIZE(text), TEXT("%d"), s.listPage);
  DrawLine(dc, text, kPageNumber, m_pFrm->m_hFonts[1], colour, LINE_CENTRED);
  _snwprintf(text, ARRAYSIZE(text), TEXT("%d"), s.listPageCount);
  DrawLine(dc, text, kPageCount, m_pFrm->m_hFonts[1], colour, LINE_CENTRED);
}

void CFileListWnd::DrawRow(HDC dc, int r) {
  CLoaderFrm& f = *m_pFrm;
  const RECT row = RowRect(r);
  // Clears the row before the tests below, so a row past the end of the list loses what the
  // previous page drew there.
  RestoreFrom(dc, row, Bitmap(200));
  const int item = m_pScreens->listPageStart + r;
  DISC_ENTRY e;
  // item counts from 0 and Get from 1: row 3 of page 2 is item 6 + 3 = 9, entry 10.
  if (item < 0 || !f.NameList().Get(item + 1, &e) || !e.valid) return;
  const BOOL selected = item == m_pScreens->listSelected;
  if (selected) DrawKeyed(dc, row.left, row.top, Bitmap(249));
  const int k = IconClass(e.type, f.m_nDeckVersion);
  // The selected icons lie four above the plain ones: class 1 is 253, selected 257.
  DrawKeyed(dc, 20, row.top + 10, Bitmap((selected ? 256 : 252) + k));
  DrawLine(dc, Shaped(e.name).c_str(), RECT{38, row.top, 403, row.bottom}, f.m_hFonts[0], SCREEN_WHITE,
           LINE_LEFT_CUT);
}

void CFileListWnd::DrawTabs(HDC dc) {
  const RECT& a = kTabArea;
  if (HBITMAP back = Bitmap(101))
    DrawBitmap(dc, a.left, a.top, a.right - a.left, a.bottom - a.top, back, kPanelX + a.left, kPanelY + a.top);
  for (int t = 0; t < 3; t++) {
    // Two bitmaps a tab: tab 2 is 504, or 505 when it is the current category.
    const UINT id = 500 + 2 * t + (m_pFrm->m_LastDaFlags == t ? 1 : 0);
    DrawInto(dc, RECT{kTabs[t].left, a.top + 1, kTabs[t].right, a.top + 61}, Bitmap(id));
  }
}

// --- Operations for the main window -------------------------------------------------------

void CFileListWnd::RedrawList() {
  DrawNow([&](HDC dc) { DrawList(dc); });
}

void CFileListWnd::RedrawRow(int index) {
  const int r = index - m_pScreens->listPageStart;
  if (r < 0 || r >= LIST_ROWS) return;
  DrawNow([&](HDC dc) { DrawRow(dc, r); });
}

void CFileListWnd::RedrawTabs() {
  if (!WithTabs()) return;
  DrawNow([&](HDC dc) { DrawTabs(dc); });
}

// --- Touch ------------------------------------------------------------------------------

void CFileListWnd::OnTouch(int x, int y) {
  CLoaderFrm& f = *m_pFrm;
  CLoaderScreens& s = *m_pScreens;
  const POINT pt = {x, y};
  if (f.m_nDeckVersion < 300) {
    for (int t = 0; t < 3; t++) {
      if (!PtInRect(&kTabs[t], pt)) continue;
      if (t != f.m_LastDaFlags && f.m_CategoryAvailable[t]) {
        const BYTE p = static_cast<BYTE>(t);
        f.SendDeckCommand(DECK_CATEGORY, &p, 1);
        RequestKeyBeep(KEY_BEEP_BUTTON);
      }
      return;
    }
  }
  int row = -1;
  for (int r = 0; r < LIST_ROWS && row < 0; r++) {
    const RECT rc = RowRect(r);
    if (PtInRect(&rc, pt)) row = r;
  }
  if (row < 0) return;
  const int item = s.listPageStart + row;
  // The last page may be part full: with 8 items, row 2 of page 2 is item 8 and is ignored.
  if (item > f.m_nItemCount - 1) return;
  if (item != s.listSelected) {
    const int old = s.listSelected;
    // Set before the redraws, since DrawRow takes the highlight from it.
    s.listSelected = item;
    RedrawRow(old);
    RedrawRow(item);
  }
  // Setting a running timer again restarts it, so of two quick touches the second alone plays.
  SetTimer(m_hWnd, LIST_PLAY_TIMER, LIST_PLAY_MS, NULL);
  RequestKeyBeep(KEY_BEEP_BUTTON);
}

void CFileListWnd::OnPage(int id, int event) {
  if (event == BUTTON_EVENT_PRESS) m_nHoldCounter = 0;
  if (event != BUTTON_EVENT_PRESS && event != BUTTON_EVENT_REPEAT) return;
  // Runs 1 to 10 and back to 1, so odd and even keep alternating: the press gives 1 and acts, the
  // first repeat gives 2 and is skipped.
  m_nHoldCounter = m_nHoldCounter >= 10 ? 1 : m_nHoldCounter + 1;
  // The press acts, then every second repeat while held.
  if (!(m_nHoldCounter & 1)) return;
  CLoaderFrm& f = *m_pFrm;
  CLoaderScreens& s = *m_pScreens;
  if (id == 0 && s.listPage >= 2) {
    RequestKeyBeep(KEY_BEEP_BUTTON);
    if (f.m_nDeckVersion >= 300) {
      const BYTE p = CURSOR_LEFT;
      f.SendDeckCommand(DECK_CURSOR, &p, 1);
    }
    s.listPage--;
  } else if (id == 1 && s.listPage < s.listPageCount) {
    RequestKeyBeep(KEY_BEEP_BUTTON);
    if (f.m_nDeckVersion >= 300) {
      const BYTE p = CURSOR_RIGHT;
      f.SendDeckCommand(DECK_CURSOR, &p, 1);
    }
    s.listPage++;
  }
  // Page 3 starts at item 12; the selection stays where it was, maybe on another page.
  s.listPageStart = (s.listPage - 1) * LIST_ROWS;
  RedrawList();
}
