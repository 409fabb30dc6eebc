/*
 * Paints the pop-up off screen and copies it over in one step, with the code set by SetCode
 * choosing between an error text and the password pad. PasswordKey collects digits, redraws the
 * pad straight on the window and, on PASSWORD_ENTER, hands 1 or 0 to the callback given to
 * SetOwner. Painting and key input share DrawPad, so both show the same digit count.
 */
#include "PopupError.h"

#include "LoaderDef.h"
#include "common.h"
#include "parentalpw.h"

#define IDB_POPUP_BACK 431
#define IDB_POPUP_ICON 432
#define POPUP_WIDTH 339
#define POPUP_HEIGHT 149
#define POPUP_TOP 135

void CPopupErrorWnd::SetOwner(HFONT font, std::function<void(BYTE)> answer) {
  m_hFont = font;
  m_Answer = std::move(answer);
}

void CPopupErrorWnd::SetCode(BYTE code) {
  // The same code again keeps the digits, so a repeated report does not wipe a half-typed entry.
  if (code != m_Code) {
    m_nEntry = 0;
    m_nDigits = 0;
  }
  m_Code = code;
}

LPCWSTR CPopupErrorWnd::Mask(int digits) {
  static const LPCWSTR kMasks[5] = {TEXT("_ _ _ _"), TEXT("_ _ _ *"), TEXT("_ _ * *"), TEXT("_ * * *"),
                                    TEXT("* * * *")};
  return kMasks[digits < 0 ? 0 : digits > 4 ? 4 : digits];
}

void CPopupErrorWnd::Place() {
  HWND parent = m_hWnd ? ::GetParent(m_hWnd) : NULL;
  RECT rc;
  if (!parent || !GetClientRect(parent, &rc)) return;
  // Adding 1 rounds an odd half up: a parent 800 wide gives 462 / 2 = 231, one of 400 gives 62 / 2
  // = 31. In a parent narrower than the pop-up, x stays at 0.
  int x = (rc.right - POPUP_WIDTH + 1) / 2;
  if (x < 0) x = 0;
  SetWindowPos(m_hWnd, NULL, x, POPUP_TOP, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CPopupErrorWnd::PasswordKey(int key) {
  if (key == PASSWORD_ENTER) {
    // With no digit typed, Enter sends no answer. Otherwise the digits are compared as one number,
    // and the entry is cleared whatever the result.
    if (m_nDigits > 0 && m_Answer) m_Answer(static_cast<DWORD>(m_nEntry) == GetLoaderPassword() ? 1 : 0);
    m_nEntry = 0;
    m_nDigits = 0;
  } else if (key >= 0 && key <= 9) {
    m_nDigits = m_nDigits < 4 ? m_nDigits + 1 : 4;
    // A fifth digit pushes out the first: 1234 then 5 gives 12345 % 10000 = 2345, while the count
    // stays 4.
    m_nEntry = (m_nEntry * 10 + key) % 10000;
  } else {
    return;
  }
  if (m_hWnd) {
    HDC dc = GetDC(m_hWnd);
    DrawPad(dc);
    ReleaseDC(m_hWnd, dc);
  }
}

void CPopupErrorWnd::DrawPad(HDC dc) {
  HGDIOBJ oldFont = m_hFont ? SelectObject(dc, m_hFont) : NULL;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  RECT prompt = {0, 80, POPUP_WIDTH, 104};
  DrawText(dc, TEXT("PLEASE ENTER PASSWORD"), -1, &prompt, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  RECT line = {10, 110, 329, 134};
  // The text is drawn transparently, so the background under the mask is put back first; otherwise
  // the old mask would show through the new one.
  HBITMAP back = LoadBitmap(m_hInst, MAKEINTRESOURCE(IDB_POPUP_BACK));
  if (back) {
    DrawBitmap(dc, line.left, line.top, line.right - line.left, line.bottom - line.top, back, line.left, line.top);
    DeleteObject(back);
  }
  SetTextColor(dc, RGB(255, 255, 0));
  DrawText(dc, Mask(m_nDigits), -1, &line, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (oldFont) SelectObject(dc, oldFont);
}

void CPopupErrorWnd::Paint(HDC screen) {
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, POPUP_WIDTH, POPUP_HEIGHT);
  HGDIOBJ old = SelectObject(dc, bitmap);
  HBITMAP back = LoadBitmap(m_hInst, MAKEINTRESOURCE(IDB_POPUP_BACK));
  HBITMAP icon = LoadBitmap(m_hInst, MAKEINTRESOURCE(IDB_POPUP_ICON));
  if (back) TransBitBlt(dc, 0, 0, POPUP_WIDTH, POPUP_HEIGHT, back, RGB(255, 0, 255), 0, 0);
  if (icon) TransBitBlt(dc, 142, 22, 196 - 142, 75 - 22, icon, RGB(255, 0, 255), 0, 0);
  if (m_Code == POPUP_PASSWORD) {
    DrawPad(dc);
  } else {
    // An unknown code shows the background and icon with no text.
    LPCWSTR text = m_Code == POPUP_SPINDLE    ? TEXT("SPINDLE ERROR")
                   : m_Code == POPUP_BAD_DISC ? TEXT("BAD DISC ERROR")
                   : m_Code == POPUP_TRAY     ? TEXT("TRAY ERROR")
                                              : TEXT("");
    HGDIOBJ oldFont = m_hFont ? SelectObject(dc, m_hFont) : NULL;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    RECT rc = {0, 89, POPUP_WIDTH, 113};
    DrawText(dc, text, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (oldFont) SelectObject(dc, oldFont);
  }
  BitBlt(screen, 0, 0, POPUP_WIDTH, POPUP_HEIGHT, dc, 0, 0, SRCCOPY);
  if (back) DeleteObject(back);
  if (icon) DeleteObject(icon);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

LRESULT CPopupErrorWnd::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    // These two messages end here and do not reach TWnd's handler.
    case WM_CREATE:
    case WM_DESTROY:
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hWnd, &ps);
      Paint(dc);
      EndPaint(hWnd, &ps);
      return 0;
    }
  }
  return TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}
