// Raster operations: BitBlt, StretchBlt, PatBlt, the transparent copies and
// the DIB blits, with the ternary raster-operation table.
//
// Colour and monochrome meet by the platform's rules: a colour source
// becomes monochrome as 1 where it equals the source DC's background colour
// and 0 elsewhere; a monochrome source becomes colour as the destination
// DC's background colour for 1 and its text colour for 0. A DIB's colour
// table (a 1-bit DIB section included) gives colours, not these rules.
//
// Scaling is nearest-pixel with centre sampling: destination column i of w
// takes source column (2i + 1) * sw / (2w), rounded down.
#include <stdlib.h>
#include <string.h>

#include "gdi/gdi.h"
#include "gdi/raster_rows.h"
#include "gdi/recording.h"

namespace hu::gdi {
namespace {

uint8_t RopCode(DWORD rop) { return static_cast<uint8_t>((rop >> 16) & 0xFF); }
bool UsesSource(uint8_t c) { return ((c >> 2) & 0x33) != (c & 0x33); }
bool UsesPattern(uint8_t c) { return ((c >> 4) & 0x0F) != (c & 0x0F); }
bool UsesDest(uint8_t c) { return ((c >> 1) & 0x55) != (c & 0x55); }

// The colour to write for source pixel `v` on `dst` by the conversion rules.
struct Converter {
  bool to_colour = false;  // monochrome source onto colour
  bool to_mono = false;    // colour source onto monochrome
  uint32_t one = 0xFFFFFF, zero = 0;  // to_colour: destination bk and text
  uint32_t src_bk = 0;                // to_mono: the source's background
  uint32_t operator()(uint32_t v) const {
    if (to_colour) return v ? one : zero;
    if (to_mono) return v == src_bk ? 0xFFFFFF : 0;
    return v;
  }
};

Converter MakeConverter(DcObj& dst, const Source& src) {
  Converter c;
  Pixels* t = dst.Target();
  bool dst_mono = t->mono, src_mono = src.px->mono;
  if (src_mono && !dst_mono) {
    c.to_colour = true;
    c.one = t->Stored(RgbOf(dst.st.bk));
    c.zero = t->Stored(RgbOf(dst.st.text));
  } else if (!src_mono && dst_mono) {
    c.to_mono = true;
    c.src_bk = src.px->Stored(RgbOf(src.bk));
  }
  return c;
}

int Map(int i, int dst_extent, int src_extent) {
  if (dst_extent == src_extent) return i;
  return static_cast<int>((static_cast<int64_t>(2 * i + 1) * src_extent) / (2 * static_cast<int64_t>(dst_extent)));
}

}  // namespace

uint32_t Rop3(uint8_t c, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t r = 0;
  if (c & 0x01) r |= ~p & ~s & ~d;
  if (c & 0x02) r |= ~p & ~s & d;
  if (c & 0x04) r |= ~p & s & ~d;
  if (c & 0x08) r |= ~p & s & d;
  if (c & 0x10) r |= p & ~s & ~d;
  if (c & 0x20) r |= p & ~s & d;
  if (c & 0x40) r |= p & s & ~d;
  if (c & 0x80) r |= p & s & d;
  return r & 0xFFFFFF;
}

uint32_t Rop2(int code, uint32_t p, uint32_t d) {
  int c = code - 1;
  uint32_t r = 0;
  if (c & 1) r |= ~p & ~d;
  if (c & 2) r |= ~p & d;
  if (c & 4) r |= p & ~d;
  if (c & 8) r |= p & d;
  return r & 0xFFFFFF;
}

uint32_t Paint::At(int x, int y) const {
  if (solid) return rgb;
  int w = pattern->width, h = pattern->height;
  int px = ((x - org.x) % w + w) % w, py = ((y - org.y) % h + h) % h;
  uint32_t v = pattern->Get(px, py);
  if (pattern->mono) return v ? mono_bg : mono_fg;
  return v;
}

Paint BrushPaint(DcObj& dc, const BrushObj& brush) {
  Paint p;
  Pixels* t = dc.Target();
  if (brush.style == BS_PATTERN && brush.pattern) {
    p.solid = false;
    p.pattern = &brush.pattern->px;
    POINT o = dc.ToDevice(0, 0);
    p.org = POINT{dc.st.brush_org.x + o.x - (dc.st.vp_org.x - dc.st.win_org.x), dc.st.brush_org.y + o.y -
                                                                                    (dc.st.vp_org.y - dc.st.win_org.y)};
    p.mono_fg = t ? t->Stored(RgbOf(dc.st.text)) : RgbOf(dc.st.text);
    p.mono_bg = t ? t->Stored(RgbOf(dc.st.bk)) : RgbOf(dc.st.bk);
    return p;
  }
  p.rgb = t ? t->Stored(RgbOf(brush.color)) : RgbOf(brush.color);
  return p;
}

uint32_t PenRgb(DcObj& dc, COLORREF c) {
  Pixels* t = dc.Target();
  return t ? t->Stored(RgbOf(c)) : RgbOf(c);
}

void FillArea(DcObj& dc, const RECT& r, const Paint& paint, uint8_t rop) {
  Pixels* t = dc.Target();
  if (!t) return;
  Region clip = dc.Clip().Intersect(r);
  bool need_d = UsesDest(rop);
  for (const RECT& c : clip.rects) {
    for (int y = c.top; y < c.bottom; y++) {
      if (t->Is32() && paint.solid && rop == 0xF0) {
        uint32_t* row = t->Row32(y);
        for (int x = c.left; x < c.right; x++) row[x] = paint.rgb;
        continue;
      }
      for (int x = c.left; x < c.right; x++) {
        uint32_t d = need_d ? t->Get(x, y) : 0;
        t->Set(x, y, Rop3(rop, paint.At(x, y), 0, d));
      }
    }
  }
}

void PlotPixel(DcObj& dc, Region& clip, int x, int y, uint32_t rgb, int rop2) {
  Pixels* t = dc.Target();
  if (!t || !clip.Contains(x, y)) return;
  t->Set(x, y, rop2 == R2_COPYPEN ? rgb : Rop2(rop2, rgb, t->Get(x, y)));
}

bool Blit(DcObj& dst, int x, int y, int w, int h, const Source& src, int sx, int sy, int sw, int sh, DWORD rop,
          const uint32_t* key) {
  Pixels* t = dst.Target();
  if (!t) return false;
  uint8_t code = RopCode(rop);
  bool need_s = UsesSource(code) || key;
  if (need_s && !src.px) return false;
  bool mirror_x = (w < 0) != (sw < 0), mirror_y = (h < 0) != (sh < 0);
  // A negative extent runs from the given point back: x + w + 1 .. x.
  if (w < 0) x += w + 1, w = -w;
  if (h < 0) y += h + 1, h = -h;
  if (sw < 0) sx += sw + 1, sw = -sw;
  if (sh < 0) sy += sh + 1, sh = -sh;
  if (w == 0 || h == 0 || (need_s && (sw == 0 || sh == 0))) return true;
  constexpr int kMaxExtent = 1 << 24;  // far past any surface; keeps the arithmetic in range
  if (w > kMaxExtent || h > kMaxExtent || sw > kMaxExtent || sh > kMaxExtent || abs(x) > kMaxExtent ||
      abs(y) > kMaxExtent || abs(sx) > kMaxExtent || abs(sy) > kMaxExtent)
    return false;
  POINT o = dst.ToDevice(x, y);
  RECT area{o.x, o.y, o.x + w, o.y + h};
  Region clip = dst.Clip().Intersect(area);
  if (clip.Empty()) return true;
  RECT box = clip.Box();
  Paint pat = BrushPaint(dst, *dst.st.brush);
  bool need_p = UsesPattern(code), need_d = UsesDest(code);
  Converter conv = need_s ? MakeConverter(dst, src) : Converter();
  // A copy within one picture reads from a snapshot, so no row or column is
  // overwritten before it is read.
  Source own = src;
  Pixels snapshot;
  std::vector<uint8_t> snapshot_bits;
  if (need_s && src.px->bits == t->bits) {
    snapshot = *src.px;
    snapshot_bits.assign(src.px->bits, src.px->bits + static_cast<size_t>(src.px->stride) * src.px->height);
    snapshot.bits = snapshot_bits.data();
    own.px = &snapshot;
  }
  const Source& source = own;

  // Source column and row of each destination column and row that can be
  // drawn (indexed from the clip's box), or -1 where the source rectangle
  // leaves the source (those pixels stay as they are).
  std::vector<int> cols(static_cast<size_t>(box.right - box.left), -1), rows(static_cast<size_t>(box.bottom - box.top), -1);
  if (need_s) {
    for (int dx = box.left; dx < box.right; dx++) {
      int si = Map(dx - o.x, w, sw);
      int c = sx + (mirror_x ? sw - 1 - si : si);
      if (c >= 0 && c < source.px->width) cols[static_cast<size_t>(dx - box.left)] = c;
    }
    for (int dy = box.top; dy < box.bottom; dy++) {
      int sj = Map(dy - o.y, h, sh);
      int r = sy + (mirror_y ? sh - 1 - sj : sj);
      if (r >= 0 && r < source.px->height && r >= source.y_first && r < source.y_end)
        rows[static_cast<size_t>(dy - box.top)] = r;
    }
  }
  auto col = [&](int dx) { return cols[static_cast<size_t>(dx - box.left)]; };

  bool plain_copy = code == 0xCC && !key && t->Is32() && source.px && source.px->Is32() && !conv.to_colour &&
                    !conv.to_mono;
  bool fast32 = t->Is32() && (!need_s || (source.px->Is32() && !conv.to_colour && !conv.to_mono));
  RowBlit by_rows;
  bool rows_ok = false;
  if (!plain_copy && (!need_s || (sw == w && !mirror_x))) {
    RowBlit::Setup rs;
    rs.dst = t;
    rs.src = need_s ? source.px : nullptr;
    rs.code = code;
    rs.key = key;
    rs.pattern = need_p ? &pat : nullptr;
    rs.to_colour = conv.to_colour;
    rs.to_mono = conv.to_mono;
    rs.one = conv.one;
    rs.zero = conv.zero;
    rs.src_bk = conv.src_bk;
    rows_ok = by_rows.Plan(rs);
  }
  for (const RECT& c : clip.rects) {
    for (int dy = c.top; dy < c.bottom; dy++) {
      int sr = need_s ? rows[static_cast<size_t>(dy - box.top)] : 0;
      if (sr < 0) continue;
      if (plain_copy && sw == w && !mirror_x) {
        // Same format, same scale: a row is a run of bytes.
        int x0 = c.left, x1 = c.right;
        while (x0 < x1 && col(x0) < 0) x0++;
        while (x1 > x0 && col(x1 - 1) < 0) x1--;
        if (x1 > x0) memmove(t->Row32(dy) + x0, source.px->Row32(sr) + col(x0), static_cast<size_t>(x1 - x0) * 4);
        continue;
      }
      if (plain_copy) {
        uint32_t* drow = t->Row32(dy);
        const uint32_t* srow = source.px->Row32(sr);
        for (int dx = c.left; dx < c.right; dx++) {
          int sc = col(dx);
          if (sc >= 0) drow[dx] = srow[sc] & 0xFFFFFF;
        }
        continue;
      }
      if (rows_ok) {
        // Same scale: the source columns of a row are one run.
        int x0 = c.left, x1 = c.right;
        while (need_s && x0 < x1 && col(x0) < 0) x0++;
        while (need_s && x1 > x0 && col(x1 - 1) < 0) x1--;
        if (x1 > x0) by_rows.Run(dy, x0, x1, sr, need_s ? col(x0) : 0);
        continue;
      }
      if (fast32) {
        // Both sides 32-bit with no conversion: whole words.
        uint32_t* drow = t->Row32(dy);
        const uint32_t* srow = need_s ? source.px->Row32(sr) : nullptr;
        for (int dx = c.left; dx < c.right; dx++) {
          uint32_t s = 0;
          if (need_s) {
            int sc = col(dx);
            if (sc < 0) continue;
            s = srow[sc] & 0xFFFFFF;
            if (key && s == *key) continue;
          }
          drow[dx] = Rop3(code, need_p ? pat.At(dx, dy) : 0, s, drow[dx] & 0xFFFFFF);
        }
        continue;
      }
      for (int dx = c.left; dx < c.right; dx++) {
        uint32_t s = 0;
        if (need_s) {
          int sc = col(dx);
          if (sc < 0) continue;
          uint32_t raw = source.px->Get(sc, sr);
          if (key && raw == *key) continue;
          s = conv(raw);
        }
        uint32_t p = need_p ? pat.At(dx, dy) : 0;
        uint32_t d = need_d ? t->Get(dx, dy) : 0;
        t->Set(dx, dy, code == 0xCC ? s : Rop3(code, p, s, d));
      }
    }
  }
  return true;
}

}  // namespace hu::gdi

using namespace hu::gdi;

namespace {

BOOL DoBlit(const char* op, HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
            int wSrc, int hSrc, DWORD rop, const COLORREF* key) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dst = FindDc(hdcDest);
  if (!dst) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::shared_ptr<DcObj> src;
  Source s;
  int rec_x = xSrc, rec_y = ySrc;
  if (UsesSource(RopCode(rop)) || key) {
    src = FindDc(hdcSrc);
    if (!src || !src->Target()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    s.px = src->Target();
    s.bk = src->st.bk;
    POINT so = src->ToDevice(xSrc, ySrc);
    xSrc = so.x;
    ySrc = so.y;
  }
  if (Recording())
    RecordBlit(*dst, op, xDest, yDest, wDest, hDest, src.get(), rec_x, rec_y, wSrc, hSrc, rop, key ? *key : 0);
  uint32_t k = 0;
  if (key) k = s.px->Stored(RgbOf(*key));
  return Blit(*dst, xDest, yDest, wDest, hDest, s, xSrc, ySrc, wSrc, hSrc, rop, key ? &k : nullptr);
}

// A DIB given by its header and bits, as a blit source. For a bottom-up DIB
// the source y counts stored rows from the bottom, as the platform's DIB
// calls do; the result is the picture's top row of the source rectangle.
// Bits at an address unfit for the pixel loads (a packed DIB whose header
// has an odd size) are read through an aligned copy in `aligned`.
bool DibSource(DcObj& dc, const BITMAPINFO* bmi, UINT usage, const void* bits, Pixels* px,
               std::vector<uint32_t>* aligned) {
  size_t bytes = 0;
  if (!bits || !DibFormat(bmi, usage, dc.st.palette.get(), px, &bytes)) return false;
  if (reinterpret_cast<uintptr_t>(bits) % alignof(uint32_t) != 0) {
    aligned->assign((bytes + sizeof(uint32_t) - 1) / sizeof(uint32_t), 0);
    memcpy(aligned->data(), bits, bytes);
    bits = aligned->data();
  }
  px->bits = const_cast<uint8_t*>(static_cast<const uint8_t*>(bits));
  return true;
}

}  // namespace

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
  return DoBlit("BitBlt", hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop, nullptr);
}

BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                int hSrc, DWORD rop) {
  return DoBlit("StretchBlt", hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, rop, nullptr);
}

BOOL TransparentBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                    int hSrc, UINT crTransparent) {
  if (wDest < 0 || hDest < 0 || wSrc < 0 || hSrc < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  COLORREF key = crTransparent & 0xFFFFFF;
  return DoBlit("TransparentBlt", hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, SRCCOPY, &key);
}

// The source may be a DC or a bitmap.
BOOL TransparentImage(HDC hdcDest, LONG DstX, LONG DstY, LONG DstCx, LONG DstCy, HANDLE hSrc, LONG SrcX, LONG SrcY,
                      LONG SrcCx, LONG SrcCy, COLORREF TransparentColor) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  if (FindDc(static_cast<HDC>(hSrc)))
    return TransparentBlt(hdcDest, DstX, DstY, DstCx, DstCy, static_cast<HDC>(hSrc), SrcX, SrcY, SrcCx, SrcCy,
                          TransparentColor);
  if (!FindBitmap(hSrc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  HDC mem = CreateCompatibleDC(hdcDest);
  HGDIOBJ old = SelectObject(mem, hSrc);
  BOOL ok = TransparentBlt(hdcDest, DstX, DstY, DstCx, DstCy, mem, SrcX, SrcY, SrcCx, SrcCy, TransparentColor);
  SelectObject(mem, old);
  DeleteDC(mem);
  return ok;
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  if (UsesSource(RopCode(rop))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return DoBlit("PatBlt", hdc, x, y, w, h, NULL, 0, 0, w, h, rop, nullptr);
}

// Source pixels where the mask bit is 1 take the foreground operation,
// where it is 0 the background one (the high byte of rop).
BOOL MaskBlt(HDC hdcDest, int xDest, int yDest, int width, int height, HDC hdcSrc, int xSrc, int ySrc, HBITMAP hbmMask,
             int xMask, int yMask, DWORD rop) {
  if (!hbmMask) return BitBlt(hdcDest, xDest, yDest, width, height, hdcSrc, xSrc, ySrc, rop & 0xFFFFFF);
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto mask = FindBitmap(hbmMask);
  auto dst = FindDc(hdcDest);
  auto src = FindDc(hdcSrc);
  if (!mask || !mask->px.mono || !dst || !dst->Target()) return FALSE;
  uint8_t fore = RopCode(rop), back = static_cast<uint8_t>((rop >> 24) & 0xFF);
  // Each pixel runs through a 1x1 blit, so that conversions and clipping
  // are the same as BitBlt's.
  for (int j = 0; j < height; j++)
    for (int i = 0; i < width; i++) {
      int mx = xMask + i, my = yMask + j;
      bool m = mx >= 0 && my >= 0 && mx < mask->px.width && my < mask->px.height && mask->px.Get(mx, my);
      uint8_t c = m ? fore : back;
      Source s;
      if (src) {
        s.px = src->Target();
        s.bk = src->st.bk;
      }
      POINT so = src ? src->ToDevice(xSrc + i, ySrc + j) : POINT{0, 0};
      Blit(*dst, xDest + i, yDest + j, 1, 1, s, so.x, so.y, 1, 1, static_cast<DWORD>(c) << 16, nullptr);
    }
  return TRUE;
}

int StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc, int SrcWidth,
                  int SrcHeight, CONST VOID* lpBits, CONST BITMAPINFO* lpbmi, UINT iUsage, DWORD rop) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = FindDc(hdc);
  Pixels px;
  std::vector<uint32_t> aligned;
  if (!dc || !DibSource(*dc, lpbmi, iUsage, lpBits, &px, &aligned)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int top = px.bottom_up ? px.height - ySrc - SrcHeight : ySrc;
  if (Recording()) {
    hu::test::GdiCall c;
    c.op = "StretchDIBits";
    c.rect = RECT{xDest, yDest, xDest + DestWidth, yDest + DestHeight};
    c.src = RECT{xSrc, top, xSrc + SrcWidth, top + SrcHeight};
    c.rop = rop;
    Record(*dc, c);
  }
  Source s;
  s.px = &px;
  if (!Blit(*dc, xDest, yDest, DestWidth, DestHeight, s, xSrc, top, SrcWidth, SrcHeight, rop, nullptr)) return 0;
  return SrcHeight < 0 ? -SrcHeight : SrcHeight;
}

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT StartScan,
                      UINT cLines, CONST VOID* lpvBits, CONST BITMAPINFO* lpbmi, UINT ColorUse) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto dc = FindDc(hdc);
  Pixels px;
  if (!dc || !lpvBits || !DibFormat(lpbmi, ColorUse, dc->st.palette.get(), &px, nullptr) ||
      StartScan >= static_cast<UINT>(px.height) || w > 1u << 16 || h > 1u << 16) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The bits hold stored rows StartScan .. StartScan + cLines - 1 only.
  UINT lines = std::min<UINT>(cLines, static_cast<UINT>(px.height) - StartScan);
  std::vector<uint8_t> full(static_cast<size_t>(px.stride) * px.height);
  memcpy(full.data() + static_cast<size_t>(StartScan) * px.stride, lpvBits, static_cast<size_t>(lines) * px.stride);
  px.bits = full.data();
  Source s;
  s.px = &px;
  int first = static_cast<int>(StartScan), end = static_cast<int>(StartScan + lines);
  s.y_first = px.bottom_up ? px.height - end : first;
  s.y_end = px.bottom_up ? px.height - first : end;
  int top = px.bottom_up ? px.height - ySrc - static_cast<int>(h) : ySrc;
  if (Recording()) {
    hu::test::GdiCall c;
    c.op = "SetDIBitsToDevice";
    c.rect = RECT{xDest, yDest, xDest + static_cast<int>(w), yDest + static_cast<int>(h)};
    c.src = RECT{xSrc, top, xSrc + static_cast<int>(w), top + static_cast<int>(h)};
    c.rop = SRCCOPY;
    Record(*dc, c);
  }
  Blit(*dc, xDest, yDest, static_cast<int>(w), static_cast<int>(h), s, xSrc, top, static_cast<int>(w),
       static_cast<int>(h), SRCCOPY, nullptr);
  return static_cast<int>(lines);
}
