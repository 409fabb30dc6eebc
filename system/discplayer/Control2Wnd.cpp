/*
 * Shows a ten-button disc menu pad and turns its button events into deck commands. Creation builds
 * the buttons from one table whose row index is the button id, and the same id later picks the
 * action in the event handler, so table and switch must stay in step. Painting fills an off-screen
 * bitmap with the key colour, adds the background strip and status at the bottom, and copies the
 * result out in one go.
 */
#include "Control2Wnd.h"

#include "LoaderFrm.h"
#include "buttondef.h"
#include "keybeep.h"
#include "statusdraw.h"

namespace {

struct PadRow {
  int x, y, w, h;
  UINT normal, pressed;
};

// The row index is the button id: row 4 at x 24 stands left of row 6 at x 90, and OnButtonEvent
// sends cursor left for id 4 and enter for id 6.
const PadRow kPad[10] = {
    {665, 1, 130, 51, 102, 103},  {252, 368, 130, 76, 225, 226}, {90, 245, 64, 65, 227, 228},
    {90, 379, 64, 65, 229, 230},  {24, 312, 64, 65, 231, 232},   {156, 312, 64, 65, 233, 234},
    {90, 312, 64, 65, 235, 236},  {388, 368, 130, 76, 237, 238}, {524, 368, 130, 76, 239, 240},
    {660, 368, 130, 76, 241, 242},
};

}  // namespace

LRESULT CControl2Wnd::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE:
      m_hWnd = hWnd;
      OnCreate();
      return 0;
    case WM_DESTROY: return 0;
    case WM_BUTTON_EVENT: OnButtonEvent(LOWORD(wParam), HIWORD(wParam)); return 0;
  }
  return CScreenWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}

void CControl2Wnd::OnCreate() {
  for (int id = 0; id < 10; id++) {
    const PadRow& r = kPad[id];
    CPadButton& b = m_Buttons[id];
    b.Attach(m_pFrm, m_pScreens);
    b.Make(m_hWnd, id, r.x, r.y, r.w, r.h, m_hInst);
    b.SetBitmaps(0, r.normal, 0);
    b.SetBitmaps(1, r.pressed, 0);
  }
}

void CControl2Wnd::Paint(HDC screen) {
  RECT rc;
  GetClientRect(m_hWnd, &rc);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP work = CreateCompatibleBitmap(screen, rc.right, rc.bottom);
  HGDIOBJ old = SelectObject(dc, work);
  HBRUSH key = CreateSolidBrush(m_pFrm->m_KeyColour);
  FillRect(dc, &rc, key);
  DeleteObject(key);
  RestoreFrom(dc, RECT{0, 448, 800, 480}, Bitmap(101));
  if (m_pScreens->hasStatusRecord) {
    DrawUBarExecute(dc, 0);
    DrawUBarStatus(dc, 0, 0);
    DrawTime(dc, 0, 0);
  }
  BitBlt(screen, 0, 0, rc.right, rc.bottom, dc, 0, 0, SRCCOPY);
  // The old bitmap goes back first, because GDI does not delete a bitmap that is still selected
  // into a DC.
  SelectObject(dc, old);
  DeleteObject(work);
  DeleteDC(dc);
}

void CControl2Wnd::RedrawStrip() {
  // Without the check a null handle would make InvalidateRect repaint the windows of the whole
  // desktop.
  if (m_hWnd) InvalidateRect(m_hWnd, NULL, FALSE);
}

void CControl2Wnd::OnButtonEvent(int id, int event) {
  // Each press acts once: at its release, or at its long press (the release
  // after a long press does nothing).
  if (event != BUTTON_EVENT_LONG_PRESS && event != BUTTON_EVENT_RELEASE) return;
  RequestKeyBeep(KEY_BEEP_BUTTON);
  CLoaderFrm& f = *m_pFrm;
  const BOOL dvd = f.m_nDiscKind == 1;
  BYTE p = 0;
  switch (id) {
    case 0:
      f.ScreenMode(1);
      f.m_bMenuPadShown = FALSE;
      break;
    case 1:
      if (!dvd) break;
      p = event == BUTTON_EVENT_LONG_PRESS ? 3 : 2;
      f.SendDeckCommand(DECK_MENU_73, &p, 1);
      f.m_nModeBlockTicks = 20;
      break;
    case 2: case 3: case 4: case 5: case 6: {
      static const BYTE kCursor[] = {CURSOR_UP, CURSOR_DOWN, CURSOR_LEFT, CURSOR_RIGHT, CURSOR_ENTER};
      // Ids 2 to 6 map to indexes 0 to 4, so id 5 takes kCursor[3], cursor right.
      p = kCursor[id - 2];
      f.SendDeckCommand(DECK_CURSOR, &p, 1);
      break;
    }
    case 7:
      if (dvd) f.SendDeckCommand(DECK_MENU_84, &p, 1);
      break;
    case 8:
      if (dvd) f.SendDeckCommand(DECK_MENU_83, &p, 1);
      break;
    case 9:
      if (dvd) f.SendDeckCommand(DECK_MENU_86, &p, 1);
      break;
  }
}
