// Small pictures for the drawing tests: a memory DC on a bitmap of known
// pixels, read back pixel by pixel.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

namespace gdi_test {

// A memory DC with its own bitmap (32-bit, or monochrome), deleted at the end.
struct MemDc {
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
  MemDc(int w, int h, bool mono = false) {
    dc = CreateCompatibleDC(NULL);
    bmp = mono ? CreateBitmap(w, h, 1, 1, NULL) : CreateCompatibleBitmap(ScreenlikeDc(), w, h);
    old = SelectObject(dc, bmp);
  }
  explicit MemDc(HBITMAP b) {
    dc = CreateCompatibleDC(NULL);
    bmp = b;
    old = SelectObject(dc, bmp);
  }
  ~MemDc() {
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  void Fill(COLORREF c) {
    BITMAP bm;
    GetObject(bmp, sizeof(bm), &bm);
    for (int y = 0; y < bm.bmHeight; y++)
      for (int x = 0; x < bm.bmWidth; x++) SetPixel(dc, x, y, c);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
  // A memory DC whose default bitmap was swapped for a colour one, so that
  // CreateCompatibleBitmap on it gives colour bitmaps.
  static HDC ScreenlikeDc() {
    static HDC screenlike = [] {
      HDC d = CreateCompatibleDC(NULL);
      SelectObject(d, CreateBitmap(1, 1, 1, 32, NULL));
      return d;
    }();
    return screenlike;
  }
};

}  // namespace gdi_test
