#include "PasswordPopup.h"

#include "PaintBuffer.h"

#include "SetupFrm.h"
#include "SetupRes.h"
#include "common.h"
#include "keybeep.h"

int CPasswordPopup::DoModal(HINSTANCE hInst, HWND hParent) {
  m_nResult = 0;
  m_dwTyped = 0;
  m_nTypedCount = 0;
  if (Create(WS_EX_TOPMOST, PASSWORD_POPUP_WND, PASSWORD_POPUP_WND, WS_POPUP | WS_VISIBLE, 430, 200, 339, 149,
             hParent, NULL, hInst)) {
    ShowWindow(m_hWnd, SW_SHOWNORMAL);
    MSG msg;
    while (GetMessage(&msg, NULL, 0, 0)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  UnregisterClass(PASSWORD_POPUP_WND, hInst);
  return 1;
}

LPCWSTR CPasswordPopup::PromptText(int nTyped) {
  static const LPCWSTR kTexts[5] = {TEXT("Password : _ _ _ _"), TEXT("Password : _ _ _ *"),
                                    TEXT("Password : _ _ * *"), TEXT("Password : _ * * *"),
                                    TEXT("Password : * * * *")};
  // Digits typed after the right password (while it closes) show as four.
  return kTexts[nTyped < 0 ? 0 : nTyped > 4 ? 4 : nTyped];
}

void CPasswordPopup::OnKeyDown(HWND hWnd, UINT key) {
  if (key == VK_ESCAPE) {
    m_nResult = 0;
    RequestKeyBeep(0);
    SetTimer(hWnd, POPUP_TIMER_CLOSE, POPUP_TIMER_MS, NULL);
    return;
  }
  if (key < VK_NUMPAD0 || key > VK_NUMPAD9) return;
  m_dwTyped = (m_dwTyped * 10 + (key - VK_NUMPAD0)) % 10000;
  m_nTypedCount++;
  InvalidateRect(hWnd, NULL, FALSE);
  RequestKeyBeep(0);
  if (m_nTypedCount != 4) return;
  if (m_dwTyped == g_SetupFrm.m_LoaderPassword->m_dwLoaderPassword) {
    m_nResult = 1;
    SetTimer(hWnd, POPUP_TIMER_CLOSE, POPUP_TIMER_MS, NULL);
  } else {
    m_dwTyped = 0;
    m_nTypedCount = 0;
  }
}

void CPasswordPopup::OnPaint(HWND hWnd) {
  CPaintBuffer paint(hWnd);
  HDC mem = paint.dc();
  HBITMAP frame = LoadBitmap(GetInstance(), MAKEINTRESOURCE(IDB_POPUP_FRAME));
  TransBitBlt(mem, 0, 0, paint.rect()->right, paint.rect()->bottom, frame, RGB(255, 0, 255), 0, 0);
  if (frame) DeleteObject(frame);
  RECT icon = {142, 22, 196, 75};
  DrawBitmap(mem, &icon, IDB_POPUP_ICON, GetInstance());
  HFONT font = CreateGulimFont(26);
  HGDIOBJ oldFont = SelectObject(mem, font);
  SetBkMode(mem, TRANSPARENT);
  SetTextColor(mem, RGB(255, 255, 255));
  RECT text = {0, 89, 339, 115};
  DrawText(mem, PromptText(m_nTypedCount), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(mem, oldFont);
  DeleteObject(font);
}

LRESULT CPasswordPopup::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE:
      SetTimer(hWnd, POPUP_TIMER_FRONT, POPUP_TIMER_MS, NULL);
      return 1;
    case WM_CLOSE:
      DestroyWindow(hWnd);
      return 0;
    case WM_DESTROY:
      KillTimer(hWnd, POPUP_TIMER_FRONT);
      KillTimer(hWnd, POPUP_TIMER_CLOSE);
      PostQuitMessage(0);
      break;
    case WM_PAINT:
      OnPaint(hWnd);
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_KEYDOWN:
      OnKeyDown(hWnd, static_cast<UINT>(wParam));
      return 0;
    case WM_TIMER:
      if (wParam == POPUP_TIMER_CLOSE) {
        KillTimer(hWnd, POPUP_TIMER_CLOSE);
        DestroyWindow(hWnd);
      } else if (wParam == POPUP_TIMER_FRONT && GetForegroundWindow() != hWnd) {
        KillTimer(hWnd, POPUP_TIMER_FRONT);
        DestroyWindow(hWnd);
      }
      return 0;
  }
  return TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}
