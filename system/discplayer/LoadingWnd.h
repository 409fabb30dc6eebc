// LOADING: the page shown while no disc is playable, with a picture of the
// tray's state and only the close and home buttons.
#pragma once

#include <windows.h>

#include "ScreenWnd.h"
#include "buttonproc.h"

class CLoadingWnd : public CScreenWnd {
 public:
  void SetTray(int trayByte);
  void RedrawStrip();
  // The picture of a tray byte.
  static UINT TrayBitmap(int trayByte);
  CButtonProc& Buttons() { return m_Buttons; }

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  void Paint(HDC dc) override;
  void DrawTray(HDC dc);

  BYTE m_TrayByte = 0;
  CButtonProc m_Buttons;
};
