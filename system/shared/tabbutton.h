// CTabButton: one bitmap button that is a child window of its own: it paints
// itself, holds the mouse capture while pressed and can stay selected (a
// toggle). It posts WM_BUTTON_EVENT to its parent with its id.
#pragma once

#include <twnd.h>

#include "buttondef.h"

class CTabButton : public TWnd {
 public:
  CTabButton();
  ~CTabButton() override;

  // Loads the bitmap of one state (0-3); FALSE for another slot (nothing
  // changes) or when it cannot be loaded (the slot is then empty).
  int SetBitmap(int nStateSlot, UINT nBitmapID);

  // The owner sets these directly and repaints the button (InvalidateRect).
  DWORD m_dwState;  // BUTTON_STATE_...
  DWORD m_dwID;     // reported to the parent (low 16 bits)
  int m_bToggle;    // stays selected after a press

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  void PostEvent(int nEvent);
  void OnPaint(HWND hWnd);
  void OnLButtonDown(HWND hWnd);
  void OnLButtonUp(HWND hWnd);
  void OnRepeatTimer(HWND hWnd);

  HBITMAP m_hBitmap[BUTTON_STATE_COUNT];
  int m_nRepeat;  // repeats of this hold, -1 once the long press was sent
};
