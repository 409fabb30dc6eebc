// A memory DC on a screen-compatible (32-bit) bitmap, filled with one
// colour and read back by pixel, for the drawing tests.
#pragma once

#include <windows.h>

struct Canvas {
  HDC dc;
  HBITMAP bmp;
  HGDIOBJ old;
  Canvas(int w, int h, COLORREF fill = 0) {
    HDC screen = GetDC(NULL);
    dc = CreateCompatibleDC(screen);
    bmp = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(NULL, screen);
    old = SelectObject(dc, bmp);
    RECT r = {0, 0, w, h};
    HBRUSH b = CreateSolidBrush(fill);
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  ~Canvas() {
    SelectObject(dc, old);
    if (bmp) DeleteObject(bmp);
    DeleteDC(dc);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  // Gives the bitmap away, no longer selected; the canvas draws no more.
  HBITMAP Take() {
    SelectObject(dc, old);
    HBITMAP b = bmp;
    bmp = NULL;
    return b;
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
};
