/*
 * Turns mouse messages and a timer on a bitmap button window into notices posted to the parent.
 * ProcessMessage passes paint, touch and timer messages to the private handlers and leaves the
 * rest to TWnd. A press takes the mouse capture and starts the timer; while the capture lasts,
 * ticks post repeats and a single long press, and the release ends both. m_dwState ties these
 * together: it picks the bitmap to paint, and its disabled value blocks presses and repeats.
 */
#include "tabbutton.h"

CTabButton::CTabButton() : m_dwState(BUTTON_STATE_NORMAL), m_dwID(0), m_bToggle(0), m_hBitmap(), m_nRepeat(0) {}

CTabButton::~CTabButton() {
  // Comes before the bitmaps are deleted, since OnPaint draws from them.
  Destroy();
  for (HBITMAP& h : m_hBitmap) {
    if (h) DeleteObject(h);
    h = NULL;
  }
}

int CTabButton::SetBitmap(int nStateSlot, UINT nBitmapID) {
  if (nStateSlot < 0 || nStateSlot >= BUTTON_STATE_COUNT) return FALSE;
  if (m_hBitmap[nStateSlot]) DeleteObject(m_hBitmap[nStateSlot]);
  // The slot is overwritten even when loading fails, so it never keeps the handle deleted above.
  m_hBitmap[nStateSlot] = LoadBitmap(GetInstance(), MAKEINTRESOURCE(LOWORD(nBitmapID)));
  return m_hBitmap[nStateSlot] != NULL;
}

void CTabButton::PostEvent(int nEvent) {
  // Posted, so the touch handler finishes before the parent reacts. The id shares wParam with the
  // event: an m_dwID of 0x10005 arrives as 5.
  PostMessage(GetParent(), WM_BUTTON_EVENT, MAKEWPARAM(LOWORD(m_dwID), nEvent), 0);
}

void CTabButton::OnPaint(HWND hWnd) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hWnd, &ps);
  RECT rc;
  GetClientRect(hWnd, &rc);
  HDC hMem = CreateCompatibleDC(hdc);
  HBITMAP hWork = CreateCompatibleBitmap(hdc, rc.right, rc.bottom);
  HGDIOBJ hOld = SelectObject(hMem, hWork);
  if (m_dwState < BUTTON_STATE_COUNT && m_hBitmap[m_dwState]) DrawBitmap(hMem, 0, 0, m_hBitmap[m_dwState], 0, 0);
  BitBlt(hdc, 0, 0, rc.right, rc.bottom, hMem, 0, 0, SRCCOPY);
  // The work bitmap must be out of the DC before it can be deleted.
  SelectObject(hMem, hOld);
  DeleteObject(hWork);
  DeleteDC(hMem);
  EndPaint(hWnd, &ps);
}

void CTabButton::OnLButtonDown(HWND hWnd) {
  if (m_dwState == BUTTON_STATE_DISABLED) return;
  SetFocus(hWnd);
  m_dwState = m_bToggle ? BUTTON_STATE_SELECTED : BUTTON_STATE_PRESSED;
  InvalidateRect(hWnd, NULL, FALSE);
  SetCapture(hWnd);
  PostEvent(BUTTON_EVENT_PRESS);
  SetTimer(hWnd, TAB_REPEAT_TIMER, TAB_REPEAT_MS, NULL);
  m_nRepeat = 0;
}

void CTabButton::OnLButtonUp(HWND hWnd) {
  // Asked before ReleaseCapture, which would make the answer false.
  bool held = GetCapture() == hWnd;
  if (m_dwState == BUTTON_STATE_DISABLED) {
    // Disabled by its owner while held: no release notice, but the touch
    // must not stay captured nor the repeats go on.
    if (held) {
      ReleaseCapture();
      KillTimer(hWnd, TAB_REPEAT_TIMER);
    }
    return;
  }
  if (held) {
    ReleaseCapture();
    m_dwState = m_bToggle ? BUTTON_STATE_SELECTED : BUTTON_STATE_NORMAL;
    PostEvent(BUTTON_EVENT_RELEASE);
    InvalidateRect(hWnd, NULL, FALSE);
  }
  // Also reached when the capture was lost earlier, so that the timer does not outlive the touch.
  KillTimer(hWnd, TAB_REPEAT_TIMER);
}

void CTabButton::OnRepeatTimer(HWND hWnd) {
  if (GetCapture() != hWnd || m_dwState == BUTTON_STATE_DISABLED) return;
  PostEvent(BUTTON_EVENT_REPEAT);
  // Counts the ticks of this hold from 0; -1 stops the counting, so a longer hold sends no second
  // long press.
  if (m_nRepeat >= 0 && ++m_nRepeat == BUTTON_LONG_PRESS_REPEATS) {
    PostEvent(BUTTON_EVENT_LONG_PRESS);
    m_nRepeat = -1;
  }
}

LRESULT CTabButton::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_PAINT:
      OnPaint(hWnd);
      return 0;
    case WM_ERASEBKGND:
      // Claims the background as erased: OnPaint covers the whole client area, and erasing first
      // would flicker.
      return 1;
    case WM_LBUTTONDOWN:
      OnLButtonDown(hWnd);
      return 0;
    case WM_LBUTTONUP:
      OnLButtonUp(hWnd);
      return 0;
    case WM_TIMER:
      if (wParam == TAB_REPEAT_TIMER) OnRepeatTimer(hWnd);
      return 0;
  }
  return TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}
