#include "LoaderScreens.h"

LRESULT CScreenWnd::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hWnd, &ps);
      RECT rc;
      GetClientRect(hWnd, &rc);
      HBRUSH brush = CreateSolidBrush(RGB(24, 32, 48));
      FillRect(dc, &rc, brush);
      DeleteObject(brush);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(224, 232, 240));
      DrawText(dc, m_pszName, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      EndPaint(hWnd, &ps);
      return 0;
    }
    // The main window alone acts on the shell's messages.
    case WM_LBUTTONDOWN:
      return 0;
  }
  return TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}

CLoaderScreens::CLoaderScreens()
    : m_Loading(TEXT("LOADING")),
      m_Control(TEXT("CONTROL")),
      m_Control2(TEXT("CONTROL2")),
      m_NumberPad(TEXT("NUMBERPAD")),
      m_FileList(TEXT("FILELIST")),
      m_pWnd{&m_Loading, &m_Control, &m_Control2, &m_NumberPad, &m_FileList} {}

void CLoaderScreens::Op(LOADER_OP op, int, int) {
  LOADER_SCREEN s = SCREEN_CONTROL;
  switch (op) {
    case OP_LOADING_TRAY: s = SCREEN_LOADING; break;
    case OP_PAD_ENTER: case OP_PAD_CLOSE: case OP_PAD_BACKSPACE: case OP_PAD_DIGIT: case OP_PAD_REDRAW:
      s = SCREEN_NUMBERPAD;
      break;
    case OP_LIST_REDRAW: case OP_LIST_ROWS: case OP_LIST_ROW: case OP_LIST_CATEGORIES: s = SCREEN_FILELIST; break;
    default: break;
  }
  if (op == OP_PAD_CLOSE) Show(SCREEN_NUMBERPAD, SW_HIDE);
  if (Hwnd(s)) InvalidateRect(Hwnd(s), NULL, FALSE);
}
