/*
 * Turns touches on the control screen into messages for the frame and paints the buttons, volume
 * mark and status strip. Pictures and button rows are registered once at creation, and later
 * paints only choose a set. A press is remembered and captured so that its release can be judged
 * against it, and a touch that leaves early clears that memory. Shared state such as the split,
 * the status record and the auto-hide timer belongs to the frame, which must be attached before
 * the window is created.
 */
#include "FourButtonWnd.h"

#include "AuxVideoFrm.h"
#include "LoaderDef.h"
#include "statusdraw.h"

namespace {

struct ButtonRow {
  int id;
  RECT rc;
  DWORD kind;
  UINT normal[2];
  UINT alternate[2];
};

// Both picture sets share one rectangle. Index 0 of each pair is registered in the first pass of
// OnCreate, index 1 in the second.
const ButtonRow kButtons[] = {
    {AUX_BUTTON_CLOSE, {665, 1, 795, 52}, BUTTON_KIND_RELEASE, {102, 103}, {400, 401}},
    {AUX_BUTTON_HOME, {4, 7, 134, 119}, BUTTON_KIND_RELEASE, {104, 105}, {402, 403}},
    {AUX_BUTTON_VOL_UP, {681, 126, 780, 197}, BUTTON_KIND_REPEAT, {106, 107}, {404, 405}},
    {AUX_BUTTON_VOL_DOWN, {681, 306, 780, 377}, BUTTON_KIND_REPEAT, {108, 109}, {406, 407}},
};

}  // namespace

const RECT CFourButtonWnd::kVolumeMark = {735, 235, 769, 275};
const RECT CFourButtonWnd::kStrip = {0, 448, 578, 480};

LRESULT CFourButtonWnd::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Runs before the switch, so a lost touch drops the hold whatever the message's own handling is.
  if (CButtonProc::TouchLeft(hWnd, uMsg, lParam)) EndHold();
  switch (uMsg) {
    case WM_CREATE:
      m_hWnd = hWnd;
      OnCreate();
      return 0;
    case WM_DESTROY:
      if (m_hLockFont) DeleteObject(m_hLockFont);
      m_hLockFont = NULL;
      break;
    // Only the flag is set and default handling is skipped, so the window stays alive but ignores
    // touches from here on.
    case WM_CLOSE: m_bClosing = TRUE; return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hWnd, &ps);
      Paint(dc);
      EndPaint(hWnd, &ps);
      return 0;
    }
    // Claims the background as erased, so Windows does not fill it before Paint draws.
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN:
      // The cast keeps the sign: under capture a touch left of the window gives a negative x,
      // which LOWORD alone would turn into a large positive one.
      OnDown(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      return 0;
    case WM_LBUTTONUP:
      OnUp(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      return 0;
    case WM_BUTTON_EVENT:
      SendMessage(m_pFrm->GetSafeHwnd(), WM_BUTTON_EVENT, wParam, lParam);
      return 0;
  }
  return TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}

void CFourButtonWnd::OnCreate() {
  m_Bitmaps.SetModule(m_hInst);
  m_Buttons.Create(NULL, TEXT("BUTTON"), WS_CHILD, 0, 0, 0, 0, m_hWnd, NULL, m_hInst);
  for (const ButtonRow& b : kButtons)
    m_Buttons.AddButton(b.id, b.kind, 0, BUTTON_STYLE_VISIBLE, b.rc, b.normal[0], b.alternate[0]);
  for (const ButtonRow& b : kButtons)
    m_Buttons.AddButton(b.id, b.kind, 1, BUTTON_STYLE_VISIBLE, b.rc, b.normal[1], b.alternate[1]);
  LOGFONT lf;
  // Without a frame font the lock-out font stays NULL. Otherwise it is the frame's font with only
  // the height changed.
  if (m_pFrm->m_hFont && GetObject(m_pFrm->m_hFont, sizeof(lf), &lf)) {
    lf.lfHeight = 60;
    m_hLockFont = CreateFontIndirect(&lf);
  }
}

// --- Drawing ------------------------------------------------------------------------------------

void CFourButtonWnd::FillKey(HDC dc, const RECT& r) {
  HBRUSH key = CreateSolidBrush(m_pFrm->m_KeyColour);
  FillRect(dc, &r, key);
  DeleteObject(key);
}

void CFourButtonWnd::DrawLockOut(HDC dc, int width) {
  const int left = width == 800 ? 200 : 0, right = width == 800 ? 600 : width;
  const COLORREF colour = RGB(200, 220, 226);
  DrawLine(dc, TEXT("VIDEO SAFETY"), RECT{left, 160, right, 220}, m_hLockFont, colour, LINE_CENTRED);
  DrawLine(dc, TEXT("LOCK OUT"), RECT{left, 250, right, 310}, m_hLockFont, colour, LINE_CENTRED);
}

void CFourButtonWnd::PaintOverlay(HDC dc, BOOL normal) {
  const int shift = m_pFrm->m_nStripNoShift;
  m_Buttons.SetBitmapSet(!normal);
  m_Buttons.DrawButtons(dc);
  m_pFrm->m_bVolumePainted = TRUE;
  DrawVolume(dc, shift);
  if (m_pFrm->m_bHasStatusRecord) {
    DrawUBarExecute(dc, shift);
    DrawUBarStatus(dc, 0, shift);
    DrawTime(dc, 0, shift);
  }
}

void CFourButtonWnd::RedrawVolume() {
  const int shift = m_pFrm->m_nStripNoShift;
  DrawNow([shift](HDC dc) { DrawVolume(dc, shift); });
}

// The source row is drawn only for 0; 1 leaves just the time and 2 just the status icons.
void CFourButtonWnd::RedrawStrip(int what) {
  if (!m_pFrm->m_bHasStatusRecord) return;
  const int shift = m_pFrm->m_nStripNoShift;
  DrawNow([&](HDC dc) {
    if (what == 0) DrawUBarExecute(dc, shift);
    if (what != 1) DrawUBarStatus(dc, 0, shift);
    if (what != 2) DrawTime(dc, 0, shift);
  });
}

// --- Touches ------------------------------------------------------------------------------------

void CFourButtonWnd::OnDown(int x, int y) {
  CAuxVideoFrm& f = *m_pFrm;
  if (m_bClosing) return;
  // The screen must not hide under a finger; OnUp starts the three seconds afresh.
  KillTimer(f.GetSafeHwnd(), TIMER_AUX_AUTO_HIDE);
  const POINT pt = {x, y};
  if (f.Split()) {
    const RECT video = {0, 0, 600, 480};
    // In the split the buttons get no touch: one on the left 600 pixels acts as the split key
    // instead.
    if (PtInRect(&video, pt)) SendMessage(f.GetSafeHwnd(), WM_KEYUP, VK_SPLIT, 0);
    return;
  }
  m_Buttons.OnLButtonDown(m_hWnd, x, y);
  if (PtInRect(&kStrip, pt)) {
    // One slot a running source, in source order.
    int slot = x / 110;
    // Counts down over running sources only. With 0, 1 and 3 running, x = 250 gives slot 2, so
    // source 3 is sent. A slot past the last running source sends nothing.
    for (int source = 0; source < SD_SOURCE_COUNT; source++) {
      if (!f.m_Ubar.execute[source]) continue;
      if (slot-- == 0) {
        if (HWND c = FindWindow(NULL, CONDUCTOR_WND)) SendMessage(c, WM_UBAR_TOUCH, source, 0);
        break;
      }
    }
  }
  m_bPressed = TRUE;
  m_Press = pt;
  // Brings the release here even when the finger has slid off the window.
  SetCapture(m_hWnd);
}

void CFourButtonWnd::OnUp(int x, int y) {
  CAuxVideoFrm& f = *m_pFrm;
  if (m_bClosing || f.Split()) return;
  SetTimer(f.GetSafeHwnd(), TIMER_AUX_AUTO_HIDE, 3000, NULL);
  m_Buttons.OnLButtonUp(m_hWnd);
  const POINT pt = {x, y};
  // The mark is small: a touch a little beside it counts.
  const RECT grown = {kVolumeMark.left - 20, kVolumeMark.top - 20, kVolumeMark.right + 10, kVolumeMark.bottom};
  // Both ends must lie in x 715 to 778 and y 215 to 274, as PtInRect leaves out the right and
  // bottom edges. Pressing at (750, 250) and releasing at (750, 300) does nothing.
  if (m_bPressed && PtInRect(&grown, pt) && PtInRect(&grown, m_Press))
    SendMessage(f.GetSafeHwnd(), WM_BUTTON_EVENT, MAKELONG(AUX_VOLUME_MARK, BUTTON_EVENT_RELEASE), 0);
  m_bPressed = FALSE;
  // Last: letting the capture go ends whatever hold is left.
  if (GetCapture() == m_hWnd) ReleaseCapture();
}

// Clearing the press also keeps a late release from counting as a tap on the volume mark.
void CFourButtonWnd::EndHold() {
  m_Buttons.CancelPress(m_hWnd);
  m_bPressed = FALSE;
}
