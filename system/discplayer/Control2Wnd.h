// CONTROL2: the pad for a disc's own menu, over the video: cursor keys,
// enter and four disc functions, each an image button of its own.
#pragma once

#include <windows.h>

#include "PadButton.h"
#include "ScreenWnd.h"

class CControl2Wnd : public CScreenWnd {
 public:
  CPadButton& Button(int id) { return m_Buttons[id]; }
  void RedrawStrip();

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnCreate();
  void Paint(HDC dc) override;
  void OnButtonEvent(int id, int event);

  CPadButton m_Buttons[10];
};
