// CPadButton: an image button in a window of its own ("BTN"). A press
// reports at once, a hold repeats every 200 ms and turns into a long press
// after the fifth repeat; the release reports which of the two it ends.
#pragma once

#include <windows.h>

#include "ScreenWnd.h"

#define PAD_REPEAT_TIMER 1
#define PAD_REPEAT_MS 200
#define PAD_EVENT_RELEASE_AFTER_LONG 4

class CPadButton : public CScreenWnd {
 public:
  ~CPadButton() override;
  BOOL Make(HWND parent, int id, int x, int y, int w, int h, HINSTANCE hInst);
  // Bitmaps of state `index` (0-3); an alternate id below 11 means the
  // normal one. FALSE for an index outside 0-3.
  BOOL SetBitmaps(int index, UINT normalId, UINT alternateId);
  void SetState(int state);
  int State() const { return m_nState; }
  int Id() const { return m_nId; }

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  void Post(int event);
  void Free(int index);
  void OnTimer();

  int m_nState = 0;  // 0 normal, 1 pressed, 2 disabled
  int m_nId = 0;
  HBITMAP m_Normal[4] = {};
  HBITMAP m_Alternate[4] = {};
  int m_nRepeatCount = 0;  // -1 once the long press went out
};
