// The loading pop-up: covers the screen with an animation and the name of
// the source while its program starts. It animates while it is the active
// window and hides when it loses activation.
#pragma once

#include <windows.h>

#include "twnd.h"

class LoadingWindow : public TWnd {
 public:
  LoadingWindow();
  // Full screen on top, in front, for source s.
  void Show(int s);
  // The caption bitmap for source s in this edition; 0 none.
  UINT CaptionOf(int s) const;

  int m_nFrame;
  int m_nSource;

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnPaint(HWND hWnd);
};

extern LoadingWindow g_LoadingWindow;
