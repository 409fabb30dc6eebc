// The GDI sequences every screen repeats: a bitmap (handle or resource) to a
// device context, a part cut out of a bitmap, and a copy with a key colour.
// Each call makes and frees its own contexts: nothing is cached.
#include "common.h"

namespace {

HBITMAP LoadResBitmap(DWORD dwResID, HINSTANCE hInst) {
  return LoadBitmap(hInst, MAKEINTRESOURCE(LOWORD(dwResID)));
}

}  // namespace

void DrawBitmap(HDC hdc, int x, int y, int width, int height, HBITMAP hBitmap, int srcX, int srcY) {
  HDC hMem = CreateCompatibleDC(hdc);
  HGDIOBJ hOld = SelectObject(hMem, hBitmap);
  BitBlt(hdc, x, y, width, height, hMem, srcX, srcY, SRCCOPY);
  SelectObject(hMem, hOld);
  DeleteDC(hMem);
}

void DrawBitmap(HDC hdc, int x, int y, HBITMAP hBitmap, int srcX, int srcY) {
  BITMAP bm = {};
  GetObject(hBitmap, sizeof(bm), &bm);
  DrawBitmap(hdc, x, y, bm.bmWidth, bm.bmHeight, hBitmap, srcX, srcY);
}

void DrawBitmap(HDC hdc, RECT* pRect, HBITMAP hBitmap) {
  DrawBitmap(hdc, pRect->left, pRect->top, pRect->right - pRect->left, pRect->bottom - pRect->top, hBitmap, 0, 0);
}

void DrawBitmap(HDC hdc, int x, int y, DWORD dwResID, HINSTANCE hInst) {
  HBITMAP hBitmap = LoadResBitmap(dwResID, hInst);
  if (!hBitmap) return;
  DrawBitmap(hdc, x, y, hBitmap, 0, 0);
  DeleteObject(hBitmap);
}

void DrawBitmap(HDC hdc, int x, int y, int width, int height, DWORD dwResID, HINSTANCE hInst) {
  HBITMAP hBitmap = LoadResBitmap(dwResID, hInst);
  if (!hBitmap) return;
  DrawBitmap(hdc, x, y, width, height, hBitmap, 0, 0);
  DeleteObject(hBitmap);
}

void DrawBitmap(HDC hdc, RECT* pRect, DWORD dwResID, HINSTANCE hInst) {
  HBITMAP hBitmap = LoadResBitmap(dwResID, hInst);
  if (!hBitmap) return;
  DrawBitmap(hdc, pRect, hBitmap);
  DeleteObject(hBitmap);
}

HBITMAP ClipBitmap(HBITMAP hSource, const RECT& rect) {
  BITMAP bm = {};
  if (!GetObject(hSource, sizeof(bm), &bm)) return NULL;
  int width = rect.right - rect.left;
  int height = rect.bottom - rect.top;
  HDC hScreen = GetDC(NULL);
  HDC hSrcDC = CreateCompatibleDC(hScreen);
  HDC hDstDC = CreateCompatibleDC(hScreen);
  HBITMAP hClip = CreateCompatibleBitmap(hScreen, width, height);
  HGDIOBJ hOldSrc = SelectObject(hSrcDC, hSource);
  HGDIOBJ hOldDst = SelectObject(hDstDC, hClip);
  BitBlt(hDstDC, 0, 0, width, height, hSrcDC, rect.left, rect.top, SRCCOPY);
  SelectObject(hSrcDC, hOldSrc);
  SelectObject(hDstDC, hOldDst);
  DeleteDC(hSrcDC);
  DeleteDC(hDstDC);
  ReleaseDC(NULL, hScreen);
  return hClip;
}

// Mask, XOR, AND, XOR in a work bitmap, then one copy to the target: where
// the mask is white the work area returns to the target's own pixels.
void TransBitBlt(HDC hdc, int x, int y, int width, int height, HBITMAP hBitmap, COLORREF crKey, int srcX, int srcY) {
  HDC hWorkDC = CreateCompatibleDC(hdc);
  HDC hSrcDC = CreateCompatibleDC(hdc);
  HDC hMaskDC = CreateCompatibleDC(hdc);
  HBITMAP hWork = CreateCompatibleBitmap(hdc, width, height);
  HBITMAP hMask = CreateBitmap(width, height, 1, 1, NULL);
  HGDIOBJ hOldWork = SelectObject(hWorkDC, hWork);
  HGDIOBJ hOldSrc = SelectObject(hSrcDC, hBitmap);
  HGDIOBJ hOldMask = SelectObject(hMaskDC, hMask);

  COLORREF crOldBk = SetBkColor(hSrcDC, crKey);
  BitBlt(hMaskDC, 0, 0, width, height, hSrcDC, srcX, srcY, SRCCOPY);
  SetBkColor(hSrcDC, crOldBk);

  BitBlt(hWorkDC, 0, 0, width, height, hdc, x, y, SRCCOPY);
  BitBlt(hWorkDC, 0, 0, width, height, hSrcDC, srcX, srcY, SRCINVERT);
  BitBlt(hWorkDC, 0, 0, width, height, hMaskDC, 0, 0, SRCAND);
  BitBlt(hWorkDC, 0, 0, width, height, hSrcDC, srcX, srcY, SRCINVERT);
  BitBlt(hdc, x, y, width, height, hWorkDC, 0, 0, SRCCOPY);

  SelectObject(hWorkDC, hOldWork);
  SelectObject(hSrcDC, hOldSrc);
  SelectObject(hMaskDC, hOldMask);
  DeleteObject(hMask);
  DeleteObject(hWork);
  DeleteDC(hWorkDC);
  DeleteDC(hSrcDC);
  DeleteDC(hMaskDC);
}
