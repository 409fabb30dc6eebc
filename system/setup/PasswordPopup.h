// PASSWORDPOPUP: the modal pop-up that asks for the four-digit parental
// password from the keypad before a protected disc setting changes.
#pragma once

#include "twnd.h"

#define POPUP_TIMER_CLOSE 1001  // 200 ms after the right password or a cancel
#define POPUP_TIMER_FRONT 1002  // every 200 ms: closes when not in front
#define POPUP_TIMER_MS 200

class CPasswordPopup : public TWnd {
 public:
  // Runs the pop-up until it closes; always 1. m_nResult tells whether the
  // right password was typed.
  int DoModal(HINSTANCE hInst, HWND hParent);
  // The text shown for `nTyped` digits typed.
  static LPCWSTR PromptText(int nTyped);

  int m_nResult = 0;
  DWORD m_dwTyped = 0;
  int m_nTypedCount = 0;

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnKeyDown(HWND hWnd, UINT key);
  void OnPaint(HWND hWnd);
};
