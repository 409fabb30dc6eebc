// POPUPERROR: a deck error text, or the four-digit pad with which the user
// answers the deck's parental-password question.
#pragma once

#include <windows.h>

#include <functional>

#include "twnd.h"

class CPopupErrorWnd : public TWnd {
 public:
  // `answer` sends command 106 with 1 (accepted) or 0.
  void SetOwner(HFONT font, std::function<void(BYTE)> answer);
  // A new code is a new question: the digits typed for the last one go.
  void SetCode(BYTE code);
  BYTE Code() const { return m_Code; }
  // A digit 0-9 or PASSWORD_ENTER; other values change nothing.
  void PasswordKey(int key);
  int DigitCount() const { return m_nDigits; }
  int Entry() const { return m_nEntry; }
  // The stars shown for the digits typed.
  static LPCWSTR Mask(int digits);
  // Centres the pop-up across its parent (at 231 on the whole screen), so
  // that it stays inside the 400- or 600-pixel window of a split screen.
  void Place();

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  void Paint(HDC dc);
  void DrawPad(HDC dc);

  BYTE m_Code = 255;
  int m_nDigits = 0;
  int m_nEntry = 0;
  HFONT m_hFont = NULL;
  std::function<void(BYTE)> m_Answer;
};
