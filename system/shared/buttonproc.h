// CButtonProc: up to forty bitmap buttons on a parent window. The parent
// draws them from its paint handler (DrawButtons) and hands on its mouse
// presses (OnLButtonDown, OnLButtonUp); the group posts WM_BUTTON_EVENT to
// the parent. Its own window is hidden: it carries the repeat timer.
#pragma once

#include <twnd.h>

#include "buttondef.h"

typedef struct {
  DWORD dwStyle;
  DWORD dwKind;
  DWORD dwState;
  RECT rc;  // in the parent's client coordinates
  HBITMAP hBitmap[BUTTON_STATE_COUNT];
  HBITMAP hAltBitmap[BUTTON_STATE_COUNT];
} BUTTON_INFO;

class CButtonProc : public TWnd {
 public:
  CButtonProc();
  ~CButtonProc() override;

  // Sets one state slot of a button: style, kind and rectangle, state 0, and
  // the two bitmaps of that state (id 0: none). After Create.
  void AddButton(int nIndex, DWORD dwKind, int nStateSlot, DWORD dwStyle, RECT rc, UINT nBitmapID,
                 UINT nAltBitmapID);
  void SetBitmapSet(int bAlternate) { m_bAltSet = bAlternate; }
  // With it on, every kind of button posts the release notice, so a push
  // button reports both its press and its release; off by default.
  void SetReleaseForAll(BOOL bOn) { m_bReleaseForAll = bOn; }
  void SetButtonState(HWND hParent, int nIndex, DWORD dwState);
  DWORD GetButtonState(int nIndex) const;
  void SetButtonStyle(HWND hParent, int nIndex, DWORD dwStyle);
  DWORD GetButtonStyle(int nIndex) const;
  void DrawButtons(HDC hdc);
  void OnLButtonDown(HWND hParent, int x, int y);
  void OnLButtonUp(HWND hParent);
  // The touch went to another window (the parent lost the capture or was
  // deactivated): the hold ends where it stands. No release notice follows,
  // as no release came; a repeat button stops repeating. TRUE when a button
  // was held.
  BOOL CancelPress(HWND hParent);
  // `uMsg` tells the window `hWnd` that the touch went elsewhere before its
  // release: its capture taken by another window, or its modes cancelled.
  static BOOL TouchLeft(HWND hWnd, UINT uMsg, LPARAM lParam) {
    return (uMsg == WM_CAPTURECHANGED && reinterpret_cast<HWND>(lParam) != hWnd) || uMsg == WM_CANCELMODE;
  }

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  void PostEvent(int nIndex, int nEvent);
  void OnRepeatTimer();
  void ClearButtons();
  void FreeBitmaps();

  BUTTON_INFO m_Buttons[BUTTON_MAX];
  int m_bAltSet;
  BOOL m_bReleaseForAll = FALSE;
  int m_nPressed;  // the button held, -1 for none
  int m_nRepeat;   // repeats of this hold, -1 once the long press was sent
};
