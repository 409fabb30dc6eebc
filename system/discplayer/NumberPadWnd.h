// NUMBERPAD: the keypad for a title, chapter, track or time. The typed
// value and its digit count live with the screens; enter sends them as a
// number selection or a time search and closes the pad.
#pragma once

#include <windows.h>

#include <string>

#include "ScreenWnd.h"
#include "buttonproc.h"

#define PAD_KEY_DELETE 12
#define PAD_KEY_ENTER 13
#define PAD_KEY_CLOSE 14

class CNumberPadWnd : public CScreenWnd {
 public:
  // A key of the pad (0-9 digits, 12-14), as a released button.
  void Key(int id);
  void RedrawDisplay();
  // The display's text for the open panel, the value and the digit count.
  std::u16string DisplayText() const;
  CButtonProc& Buttons() { return m_Buttons; }

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnCreate();
  void Paint(HDC dc) override;
  void DrawDisplay(HDC dc);
  int MaxDigits() const;  // 0: digits do nothing on this panel

  CButtonProc m_Buttons;
};
