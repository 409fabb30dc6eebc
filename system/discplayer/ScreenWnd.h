// The base of discplayer's screens: a child window that reads the player
// model of the main window and draws with the screens' shared bitmaps.
#pragma once

#include <windows.h>

#include "twnd.h"

class CLoaderFrm;
class CLoaderScreens;

class CScreenWnd : public TWnd {
 public:
  void Attach(CLoaderFrm* frame, CLoaderScreens* screens) {
    m_pFrm = frame;
    m_pScreens = screens;
  }
  // Draws the status strip's clock (1) or its icons (2) now, when shown.
  void DrawStripNow(int what);

 protected:
  // The whole screen drawn at once; WM_PAINT comes here and the background
  // is never erased first, so a screen over video does not flicker.
  virtual void Paint(HDC) {}
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  HWND FrameHwnd() const;
  HBITMAP Bitmap(UINT id) const;
  // The screens draw from the dimmer image set while loading, for a disc
  // without picture and while video is not allowed.
  BOOL AlternateSet() const;
  // Draws through `draw` on the window now, when it is shown.
  template <class F>
  void DrawNow(F draw) {
    if (!m_hWnd || !IsWindowVisible(m_hWnd)) return;
    HDC dc = GetDC(m_hWnd);
    draw(dc);
    ReleaseDC(m_hWnd, dc);
  }

  CLoaderFrm* m_pFrm = nullptr;
  CLoaderScreens* m_pScreens = nullptr;
};
