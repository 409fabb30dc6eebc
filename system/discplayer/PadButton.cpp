/*
 * Shows one of four pictures for the button's state and turns mouse input into WM_BUTTON_EVENT
 * messages posted to the parent, with the button's id and the event packed in wParam. A press
 * takes the mouse capture and starts the repeat timer; OnTimer counts the ticks, and the release
 * reads that count to choose its event. SetState stores the state and invalidates the window, so
 * the drawing waits for WM_PAINT.
 */
#include "PadButton.h"

#include "LoaderFrm.h"
#include "buttondef.h"

CPadButton::~CPadButton() {
  Destroy();
  for (int i = 0; i < 4; i++) Free(i);
}

BOOL CPadButton::Make(HWND parent, int id, int x, int y, int w, int h, HINSTANCE hInst) {
  m_nId = id;
  return Create(NULL, TEXT("BTN"), WS_CHILD | WS_VISIBLE, x, y, w, h, parent, NULL, hInst);
}

void CPadButton::Free(int index) {
  // One handle may stand in both arrays, so a shared one is deleted once, through m_Normal.
  if (m_Alternate[index] && m_Alternate[index] != m_Normal[index]) DeleteObject(m_Alternate[index]);
  if (m_Normal[index]) DeleteObject(m_Normal[index]);
  m_Normal[index] = m_Alternate[index] = NULL;
}

BOOL CPadButton::SetBitmaps(int index, UINT normalId, UINT alternateId) {
  if (index < 0 || index > 3) return FALSE;
  Free(index);
  m_Normal[index] = LoadBitmap(m_hInst, MAKEINTRESOURCE(normalId));
  m_Alternate[index] = alternateId < 11 ? m_Normal[index] : LoadBitmap(m_hInst, MAKEINTRESOURCE(alternateId));
  return TRUE;
}

void CPadButton::SetState(int state) {
  m_nState = state;
  if (m_hWnd) InvalidateRect(m_hWnd, NULL, FALSE);
}

void CPadButton::Post(int event) { PostMessage(GetParent(), WM_BUTTON_EVENT, MAKEWPARAM(m_nId, event), 0); }

void CPadButton::OnTimer() {
  // The capture can pass to another window without a button-up here, so the repeats stop
  // themselves.
  if (GetCapture() != m_hWnd) {
    KillTimer(m_hWnd, PAD_REPEAT_TIMER);
    return;
  }
  Post(BUTTON_EVENT_REPEAT);
  if (m_nRepeatCount == -1) return;
  // The fifth tick makes the count 5 and sends the long press, about a second into the hold. At -1
  // the repeats go on but are no longer counted.
  if (++m_nRepeatCount > 4) {
    Post(BUTTON_EVENT_LONG_PRESS);
    m_nRepeatCount = -1;
  }
}

LRESULT CPadButton::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC screen = BeginPaint(hWnd, &ps);
      RECT rc;
      GetClientRect(hWnd, &rc);
      HDC dc = CreateCompatibleDC(screen);
      HBITMAP work = CreateCompatibleBitmap(screen, rc.right, rc.bottom);
      HGDIOBJ old = SelectObject(dc, work);
      const int s = m_nState & 3;
      const BOOL alternate = m_pFrm && (m_pFrm->m_bLoadingShown || m_pFrm->WithoutPicture());
      if (HBITMAP b = alternate ? m_Alternate[s] : m_Normal[s]) DrawInto(dc, rc, b);
      BitBlt(screen, 0, 0, rc.right, rc.bottom, dc, 0, 0, SRCCOPY);
      // The bitmap must leave the device context before it can be deleted.
      SelectObject(dc, old);
      DeleteObject(work);
      DeleteDC(dc);
      EndPaint(hWnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN:
      if (m_nState == 2) return 0;
      SetState(1);
      SetCapture(hWnd);
      Post(BUTTON_EVENT_PRESS);
      SetTimer(hWnd, PAD_REPEAT_TIMER, PAD_REPEAT_MS, NULL);
      m_nRepeatCount = 0;
      if (m_pFrm) KillTimer(FrameHwnd(), TIMER_AUTO_HIDE);
      return 0;
    case WM_LBUTTONUP:
      if (m_nState == 2) return 0;
      // A release counts if this button still holds the capture its press took.
      if (GetCapture() == hWnd) {
        ReleaseCapture();
        Post(m_nRepeatCount == -1 ? PAD_EVENT_RELEASE_AFTER_LONG : BUTTON_EVENT_RELEASE);
        SetState(0);
      }
      KillTimer(hWnd, PAD_REPEAT_TIMER);
      return 0;
    case WM_TIMER:
      if (wParam == PAD_REPEAT_TIMER) OnTimer();
      return 0;
  }
  return CScreenWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}
