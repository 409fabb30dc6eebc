/*
 * Wraps the drawing calls so that a missing bitmap draws nothing and a device context gets its
 * earlier font or bitmap back. CScreenBitmaps owns the handles it returns and deletes them in its
 * destructor, so callers must not delete them.
 */
#include "ScreenDraw.h"

#include <stdlib.h>

#include "common.h"
#include "sysapi.h"

CScreenBitmaps::~CScreenBitmaps() {
  for (auto& [id, b] : m_Loaded)
    if (b) DeleteObject(b);
}

HBITMAP CScreenBitmaps::Get(UINT id) {
  auto it = m_Loaded.find(id);
  if (it != m_Loaded.end()) return it->second;
  HBITMAP b = LoadBitmap(m_hInst, MAKEINTRESOURCE(id));
  // A failed load is kept as NULL too and is not tried again.
  m_Loaded[id] = b;
  return b;
}

SIZE BitmapSize(HBITMAP b) {
  BITMAP bm = {};
  if (!b || !GetObject(b, sizeof(bm), &bm)) return SIZE{0, 0};
  return SIZE{bm.bmWidth, bm.bmHeight};
}

void RestoreFrom(HDC dc, const RECT& r, HBITMAP b) {
  if (b) DrawBitmap(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, b, r.left, r.top);
}

void DrawInto(HDC dc, const RECT& r, HBITMAP b) {
  if (b) DrawBitmap(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, b, 0, 0);
}

void DrawKeyed(HDC dc, int x, int y, HBITMAP b) {
  // A NULL bitmap measures 0 x 0, which DrawKeyedStretched turns away.
  const SIZE s = BitmapSize(b);
  DrawKeyedStretched(dc, x, y, s.cx, s.cy, b);
}

void DrawKeyedStretched(HDC dc, int x, int y, int w, int h, HBITMAP b) {
  if (!b || w <= 0 || h <= 0) return;
  const SIZE s = BitmapSize(b);
  HDC src = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(src, b);
  TransparentBlt(dc, x, y, w, h, src, 0, 0, s.cx, s.cy, SCREEN_KEY);
  SelectObject(src, old);
  DeleteDC(src);
}

void DrawLine(HDC dc, LPCWSTR text, RECT r, HFONT font, COLORREF colour, UINT format) {
  HGDIOBJ old = font ? SelectObject(dc, font) : NULL;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  DrawText(dc, text, -1, &r, format);
  if (old) SelectObject(dc, old);
}

std::u16string Shaped(const std::u16string& text) {
  // The returned buffer is copied and then freed here; on NULL the text stays as it is.
  LPWSTR s = Arabize(text.c_str());
  if (!s) return text;
  std::u16string out(s);
  free(s);
  return out;
}
