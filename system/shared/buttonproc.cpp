/*
 * Keeps a fixed table of bitmap buttons, finds the one under a press and posts its events to the
 * parent window. AddButton fills the table once the window exists, because WM_CREATE empties it.
 * OnLButtonDown records the held button in m_nPressed, the timer reaches OnRepeatTimer through
 * ProcessMessage, and OnLButtonUp or CancelPress ends the hold. A button's state is also the index
 * of its bitmap, so a state change only invalidates the rectangle and the parent's next paint
 * shows it through DrawButtons.
 */
#include "buttonproc.h"

#include <string.h>

// The table must be zeroed before anything else, as FreeBitmaps deletes every handle that is not
// NULL.
CButtonProc::CButtonProc() : m_bAltSet(0), m_nPressed(-1), m_nRepeat(0) { ClearButtons(); }

CButtonProc::~CButtonProc() {
  // Destroyed here, while the object is still a CButtonProc, so that its own
  // WM_DESTROY handling frees the bitmaps.
  Destroy();
  // Covers a group whose window was never created and so got no WM_DESTROY. After a normal destroy
  // it finds only NULL handles.
  FreeBitmaps();
}

// Overwrites the handles without deleting them, so a table in use goes through FreeBitmaps first.
void CButtonProc::ClearButtons() { memset(m_Buttons, 0, sizeof(m_Buttons)); }

void CButtonProc::FreeBitmaps() {
  for (BUTTON_INFO& b : m_Buttons) {
    for (int s = 0; s < BUTTON_STATE_COUNT; s++) {
      if (b.hBitmap[s]) DeleteObject(b.hBitmap[s]);
      if (b.hAltBitmap[s]) DeleteObject(b.hAltBitmap[s]);
      b.hBitmap[s] = NULL;
      b.hAltBitmap[s] = NULL;
    }
  }
}

// Called once per state slot. Style, kind and rectangle belong to the whole button, so the last
// call for an index decides them.
void CButtonProc::AddButton(int nIndex, DWORD dwKind, int nStateSlot, DWORD dwStyle, RECT rc, UINT nBitmapID,
                            UINT nAltBitmapID) {
  if (nIndex < 0 || nIndex >= BUTTON_MAX || nStateSlot < 0 || nStateSlot >= BUTTON_STATE_COUNT) {
    OutputDebugString(TEXT("::CButtonProc:Error - Over Total Button No. \r\n"));
    return;
  }
  BUTTON_INFO& b = m_Buttons[nIndex];
  // Filling a slot again frees its earlier bitmaps, which would otherwise leak.
  if (b.hBitmap[nStateSlot]) DeleteObject(b.hBitmap[nStateSlot]);
  if (b.hAltBitmap[nStateSlot]) DeleteObject(b.hAltBitmap[nStateSlot]);
  b.dwStyle = dwStyle;
  b.dwKind = dwKind;
  b.rc = rc;
  b.dwState = BUTTON_STATE_NORMAL;
  b.hBitmap[nStateSlot] = nBitmapID ? LoadBitmap(GetInstance(), MAKEINTRESOURCE(LOWORD(nBitmapID))) : NULL;
  b.hAltBitmap[nStateSlot] = nAltBitmapID ? LoadBitmap(GetInstance(), MAKEINTRESOURCE(LOWORD(nAltBitmapID))) : NULL;
}

// The state is stored unchecked; DrawButtons skips a button whose state is 4 or more.
void CButtonProc::SetButtonState(HWND hParent, int nIndex, DWORD dwState) {
  if (nIndex < 0 || nIndex >= BUTTON_MAX) return;
  BUTTON_INFO& b = m_Buttons[nIndex];
  b.dwState = dwState;
  if (b.dwStyle & BUTTON_STYLE_VISIBLE) InvalidateRect(hParent, &b.rc, FALSE);
}

DWORD CButtonProc::GetButtonState(int nIndex) const {
  if (nIndex < 0 || nIndex >= BUTTON_MAX) return BUTTON_STATE_NORMAL;
  return m_Buttons[nIndex].dwState;
}

void CButtonProc::SetButtonStyle(HWND hParent, int nIndex, DWORD dwStyle) {
  if (nIndex < 0 || nIndex >= BUTTON_MAX) return;
  m_Buttons[nIndex].dwStyle = dwStyle;
  // Invalidated even when the new style is not visible, so that a button just hidden is painted
  // over.
  InvalidateRect(hParent, &m_Buttons[nIndex].rc, FALSE);
}

DWORD CButtonProc::GetButtonStyle(int nIndex) const {
  if (nIndex < 0 || nIndex >= BUTTON_MAX) return 0;
  return m_Buttons[nIndex].dwStyle;
}

void CButtonProc::DrawButtons(HDC hdc) {
  for (const BUTTON_INFO& b : m_Buttons) {
    if (!(b.dwStyle & BUTTON_STYLE_VISIBLE) || b.dwState >= BUTTON_STATE_COUNT) continue;
    // There is no fallback between the sets: a state without a bitmap in the chosen set draws
    // nothing, yet the button can still be hit.
    HBITMAP hBitmap = m_bAltSet ? b.hAltBitmap[b.dwState] : b.hBitmap[b.dwState];
    if (hBitmap) DrawBitmap(hdc, b.rc.left, b.rc.top, hBitmap, 0, 0);
  }
}

void CButtonProc::PostEvent(int nIndex, int nEvent) {
  // Posted, not sent, so the parent handles it after the current mouse or timer message. Index 2
  // with a release gives 0x00030002.
  PostMessage(GetParent(), WM_BUTTON_EVENT, MAKEWPARAM(nIndex, nEvent), 0);
}

void CButtonProc::OnLButtonDown(HWND hParent, int x, int y) {
  // A repeat timer still running from an earlier hold must not tick for
  // this one.
  if (m_hWnd) KillTimer(m_hWnd, BUTTON_REPEAT_TIMER);
  m_nPressed = -1;
  POINT pt = {x, y};
  int hit = -1;
  // Where rectangles overlap, the lowest index wins.
  for (int i = 0; i < BUTTON_MAX && hit < 0; i++) {
    const BUTTON_INFO& b = m_Buttons[i];
    if ((b.dwStyle & BUTTON_STYLE_VISIBLE) && b.dwState != BUTTON_STATE_DISABLED && PtInRect(&b.rc, pt)) hit = i;
  }
  if (hit < 0) return;
  SetButtonState(hParent, hit, BUTTON_STATE_PRESSED);
  // BUTTON_KIND_RELEASE has no case here: it is held like the others but posts nothing yet.
  switch (m_Buttons[hit].dwKind) {
    case BUTTON_KIND_REPEAT:
    case BUTTON_KIND_REPEAT2:
      PostEvent(hit, BUTTON_EVENT_PRESS);
      m_nRepeat = 0;
      if (m_hWnd) SetTimer(m_hWnd, BUTTON_REPEAT_TIMER, BUTTON_REPEAT_MS, NULL);
      break;
    case BUTTON_KIND_PUSH:
      PostEvent(hit, BUTTON_EVENT_PRESS);
      break;
  }
  m_nPressed = hit;
}

void CButtonProc::OnLButtonUp(HWND hParent) {
  if (m_nPressed < 0) return;
  // Killed at once: no repeat or long press may follow the release.
  if (m_hWnd) KillTimer(m_hWnd, BUTTON_REPEAT_TIMER);
  // The state before the press is not kept, so a button that was selected comes back as normal.
  SetButtonState(hParent, m_nPressed, BUTTON_STATE_NORMAL);
  if (m_Buttons[m_nPressed].dwKind == BUTTON_KIND_RELEASE || m_bReleaseForAll) PostEvent(m_nPressed, BUTTON_EVENT_RELEASE);
  m_nPressed = -1;
}

BOOL CButtonProc::CancelPress(HWND hParent) {
  if (m_nPressed < 0) return FALSE;
  if (m_hWnd) KillTimer(m_hWnd, BUTTON_REPEAT_TIMER);
  SetButtonState(hParent, m_nPressed, BUTTON_STATE_NORMAL);
  // With no button held, a later OnLButtonUp returns at once and posts no release.
  m_nPressed = -1;
  return TRUE;
}

void CButtonProc::OnRepeatTimer() {
  // KillTimer does not remove a WM_TIMER already in the queue, so a tick can still arrive after
  // the hold has ended.
  if (m_nPressed < 0) {
    KillTimer(m_hWnd, BUTTON_REPEAT_TIMER);
    return;
  }
  PostEvent(m_nPressed, BUTTON_EVENT_REPEAT);
  // The fifth tick, about 750 ms into the hold, posts a repeat and then the long press. The -1
  // stops the counting while the repeats go on.
  if (m_nRepeat >= 0 && ++m_nRepeat == BUTTON_LONG_PRESS_REPEATS) {
    PostEvent(m_nPressed, BUTTON_EVENT_LONG_PRESS);
    m_nRepeat = -1;
  }
}

LRESULT CButtonProc::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE:
      // Frees before clearing, as the handles would be lost otherwise.
      FreeBitmaps();
      ClearButtons();
      m_bAltSet = 0;
      return 0;
    case WM_DESTROY:
      FreeBitmaps();
      break;
    case WM_PAINT:
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_TIMER:
      if (wParam == BUTTON_REPEAT_TIMER) OnRepeatTimer();
      return 0;
  }
  return TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}
