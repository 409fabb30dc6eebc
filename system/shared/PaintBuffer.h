// A paint into a memory bitmap of the client size, copied to the window
// (SRCCOPY) when it ends: the home screen and the pop-ups paint this way,
// with their device context and work bitmap made for each paint.
#pragma once

#include <windows.h>

class CPaintBuffer {
 public:
  explicit CPaintBuffer(HWND hWnd) : m_hWnd(hWnd) {
    m_hdc = BeginPaint(hWnd, &m_ps);
    GetClientRect(hWnd, &m_rc);
    m_hMem = CreateCompatibleDC(m_hdc);
    m_hBmp = CreateCompatibleBitmap(m_hdc, m_rc.right, m_rc.bottom);
    m_hOld = SelectObject(m_hMem, m_hBmp);
  }
  ~CPaintBuffer() {
    BitBlt(m_hdc, 0, 0, m_rc.right, m_rc.bottom, m_hMem, 0, 0, SRCCOPY);
    SelectObject(m_hMem, m_hOld);
    DeleteObject(m_hBmp);
    DeleteDC(m_hMem);
    EndPaint(m_hWnd, &m_ps);
  }
  CPaintBuffer(const CPaintBuffer&) = delete;
  CPaintBuffer& operator=(const CPaintBuffer&) = delete;

  HDC dc() const { return m_hMem; }
  RECT* rect() { return &m_rc; }

 private:
  HWND m_hWnd;
  PAINTSTRUCT m_ps;
  HDC m_hdc;
  HDC m_hMem;
  HBITMAP m_hBmp;
  HGDIOBJ m_hOld;
  RECT m_rc;
};
