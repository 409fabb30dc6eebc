// The drawing functions every class of the library paints with.
#include <afxwin.h>

#include "skinctl.h"

namespace {

// Inclusive edges: a rectangle (8, 3)-(405, 43) is 398 x 41.
int SpanW(const RECT* r) { return r->right - r->left + 1; }
int SpanH(const RECT* r) { return r->bottom - r->top + 1; }

// A memory DC compatible with `dc` holding `bitmap`, released at scope end.
class MemDC {
 public:
  MemDC(CDC* dc, CBitmap* bitmap) {
    mem_.CreateCompatibleDC(dc);
    old_ = mem_.SelectObject(bitmap);
  }
  // The old bitmap goes back before the DC is deleted. A bitmap can be selected into only one
  // memory DC at a time, so one still held here could not be taken by the next MemDC.
  ~MemDC() {
    if (old_) mem_.SelectObject(old_);
    mem_.DeleteDC();
  }
  CDC* get() { return &mem_; }

 private:
  CDC mem_;
  CBitmap* old_ = nullptr;
};

CSize SizeOf(CBitmap* bitmap) {
  BITMAP bm{};
  if (!bitmap->GetBitmap(&bm)) return CSize();
  return CSize(bm.bmWidth, bm.bmHeight);
}

// The handles are checked as well as the pointers, because after a failed load Read_Bitmap leaves
// a CBitmap object without a bitmap in the slot.
bool Usable(CDC* dc, CBitmap* bitmap) { return dc && dc->m_hDC && bitmap && bitmap->m_hObject; }

}  // namespace

void Get_Bitmap_Region(CDC* src, CBitmap* target, RECT* rect) {
  if (!src || !target || !rect) return;
  int w = SpanW(rect), h = SpanH(rect);
  if (w <= 0 || h <= 0) return;
  // Creation attaches a new handle, so the old one must go first. The checks above return with the
  // target untouched; a failed creation leaves it without a bitmap.
  target->DeleteObject();
  if (!target->CreateCompatibleBitmap(src, w, h)) return;
  MemDC mem(src, target);
  mem.get()->BitBlt(0, 0, w, h, src, rect->left, rect->top, SRCCOPY);
}

void Draw_Bitmap_BitBlt(CDC* dc, CBitmap* bitmap, int x, int y) {
  if (!Usable(dc, bitmap)) return;
  CSize s = SizeOf(bitmap);
  MemDC mem(dc, bitmap);
  dc->BitBlt(x, y, s.cx, s.cy, mem.get(), 0, 0, SRCCOPY);
}

// The rectangle serves as source and destination alike, so this paints one part of a bitmap that
// is thought of as lying over the DC from (0, 0).
void Draw_Bitmap_BitBlt_Rect(CDC* dc, CBitmap* bitmap, RECT* rect) {
  if (!Usable(dc, bitmap) || !rect) return;
  MemDC mem(dc, bitmap);
  dc->BitBlt(rect->left, rect->top, SpanW(rect), SpanH(rect), mem.get(), rect->left, rect->top, SRCCOPY);
}

void Draw_Bitmap_BitBlt_Region(CDC* dc, CBitmap* bitmap, RECT* rect, DWORD mode) {
  if (!Usable(dc, bitmap) || !rect) return;
  if (!(mode & 7)) return;
  int W = SpanW(rect), H = SpanH(rect);
  CSize s = SizeOf(bitmap);
  // The tile loops step by the bitmap's size and would never end with a step of zero.
  if (s.cx <= 0 || s.cy <= 0) return;
  MemDC mem(dc, bitmap);
  if (mode & 2) {
    // For a 60 x 92 bitmap in a 200 x 100 area, x is 140 >> 1 = 70 and y is 8 >> 1 = 4. A side
    // longer than the area starts at 0.
    int x = s.cx < W ? (W - s.cx) >> 1 : 0;
    int y = s.cy < H ? (H - s.cy) >> 1 : 0;
    dc->BitBlt(x, y, s.cx, s.cy, mem.get(), 0, 0, SRCCOPY);
  } else if (mode & 1) {
    // Tiles are drawn whole even at the far edges: 64 x 65 tiles on a 130 x 70 area start at x 0,
    // 64 and 128 and at y 0 and 65.
    for (int y = 0; y < H; y += s.cy)
      for (int x = 0; x < W; x += s.cx) dc->BitBlt(x, y, s.cx, s.cy, mem.get(), 0, 0, SRCCOPY);
  } else {
    dc->StretchBlt(rect->left, rect->top, W, H, mem.get(), 0, 0, s.cx, s.cy, SRCCOPY);
  }
}

void Draw_Bitmap_TransparentBlt(CDC* dc, CBitmap* bitmap, POINT* point, COLORREF key) {
  if (!Usable(dc, bitmap) || !point) return;
  CSize s = SizeOf(bitmap);
  MemDC mem(dc, bitmap);
  dc->TransparentBlt(point->x, point->y, s.cx, s.cy, mem.get(), 0, 0, s.cx, s.cy, key);
}

void Draw_Img_RoundRect(CDC* dc, RECT* rect, CBitmap* left, CBitmap* middle, CBitmap* right, COLORREF key) {
  if (!dc || !rect) return;
  // A missing end piece counts as zero wide, so the middle then reaches to that edge.
  CSize l = Usable(dc, left) ? SizeOf(left) : CSize();
  CSize r = Usable(dc, right) ? SizeOf(right) : CSize();
  if (Usable(dc, left)) {
    POINT at = {0, 0};
    Draw_Bitmap_TransparentBlt(dc, left, &at, key);
  }
  if (Usable(dc, right)) {
    POINT at = {rect->right - r.cx, 0};
    Draw_Bitmap_TransparentBlt(dc, right, &at, key);
  }
  if (Usable(dc, middle)) {
    CSize m = SizeOf(middle);
    MemDC mem(dc, middle);
    dc->StretchBlt(l.cx, 0, rect->right - r.cx - l.cx, m.cy, mem.get(), 0, 0, m.cx, m.cy, SRCCOPY);
  }
}

int Read_Bitmap(CBitmap** slot, UINT id) {
  if (!slot) return 1;
  Safe_Free_CBitmap(slot);
  if (id == 0) return 0;
  *slot = new CBitmap;
  // LoadBitmap looks the id up through the current resource handle, so ids of this library need a
  // SkinctlResourceScope around the call.
  if (!(*slot)->LoadBitmap(id)) {
    CString line;
    line.Format(TEXT("Err -> Read_Bitmap - GetLastError : %d\r\n"), static_cast<int>(GetLastError()));
    OutputDebugStringW(line);
    return 1;
  }
  return 0;
}

void Safe_Free_CBitmap(CBitmap** slot) {
  if (!slot || !*slot) return;
  (*slot)->DeleteObject();
  delete *slot;
  *slot = nullptr;
}

int Set_Alpha_Blending(int on, int level) {
  HDC dc = ::GetDC(nullptr);
  if (!dc) return 0;
  DWORD in[4] = {1, static_cast<DWORD>(level), static_cast<DWORD>(on), 1};
  ::ExtEscape(dc, static_cast<int>(IOCTL_DISP_ALPHA_BLEND), sizeof(in), reinterpret_cast<LPCSTR>(in), 0, nullptr);
  // The caller gets the result of the release, not that of the escape.
  return ::ReleaseDC(nullptr, dc);
}

void Draw_Overlay_Message(CDC* dc, RECT* rect, LPCWSTR text, UINT format) {
  if (!dc || !rect || !text) return;
  // The shadow is drawn first, one pixel right and down, so that the white text lies over it.
  RECT shadow = {rect->left + 1, rect->top + 1, rect->right + 1, rect->bottom + 1};
  COLORREF old = dc->SetTextColor(RGB(0, 0, 0));
  dc->DrawText(text, -1, &shadow, format);
  dc->SetTextColor(RGB(255, 255, 255));
  dc->DrawText(text, -1, rect, format);
  dc->SetTextColor(old);
}

BOOL Skinctl_CreateFont(CFont* font, int height) {
  return font->CreateFont(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, 0, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                          DEFAULT_QUALITY, 32, SKINCTL_FONT_FACE);
}
