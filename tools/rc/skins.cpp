// Bitmaps drawn at build time from their description, with the platform's
// own drawing calls: a body with a frame (rounded, on the key colour, when
// transparent) or a level meter of bars, the caption centred in a face that
// covers it, and a pressed look. Stored as 8-bit DIBs with a colour table of the colours used.
#include <string.h>
#include <windows.h>

#include <algorithm>
#include <map>

#include "script.h"

namespace rc {
namespace {

COLORREF Ref(uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

uint32_t Scale(uint32_t rgb, int num, int den) {
  uint32_t out = 0;
  for (int sh = 0; sh <= 16; sh += 8) {
    int c = static_cast<int>((rgb >> sh) & 0xFF) * num / den;
    out |= static_cast<uint32_t>(c > 255 ? 255 : c) << sh;
  }
  return out;
}

HFONT CaptionFont(int height) {
  LOGFONTW lf = {};
  lf.lfHeight = -height;
  lf.lfWeight = FW_BOLD;
  lf.lfQuality = NONANTIALIASED_QUALITY;  // exact colours only: the table stays small
  // The unit's own face, as the programs' texts use it.
  memcpy(lf.lfFaceName, u"\uAD74\uB9BC", sizeof(u"\uAD74\uB9BC"));
  return CreateFontIndirect(&lf);
}

}  // namespace

std::vector<uint8_t> DrawSkin(const Skin& s) {
  const int w = s.width, h = s.height;
  struct {
    BITMAPINFOHEADER h;
  } info = {};
  info.h.biSize = sizeof(BITMAPINFOHEADER);
  info.h.biWidth = w;
  info.h.biHeight = -h;
  info.h.biPlanes = 1;
  info.h.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(NULL, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, NULL, 0);
  HDC dc = CreateCompatibleDC(NULL);
  HGDIOBJ old_bmp = SelectObject(dc, bmp);

  uint32_t body = s.has_color ? s.color : s.icon ? 0x2E6DA4 : 0x34465E;
  if (s.pressed) body = s.has_color ? Scale(body, 6, 10) : 0x1C7ED6;
  uint32_t frame = s.pressed ? Scale(body, 5, 10) : Scale(body, 17, 10);
  uint32_t text = s.has_text ? s.text : 0xFFFFFF;

  RECT all = {0, 0, w, h};
  HBRUSH key = CreateSolidBrush(Ref(s.bars || s.rising ? 0 : s.key));
  FillRect(dc, &all, key);
  DeleteObject(key);
  HBRUSH body_brush = CreateSolidBrush(Ref(body));
  if (s.bars) {
    // Bar k (1 at the bottom) covers rows h + 1 - 7k to h + 5 - 7k; the
    // bars widen from half to all of the left half of the image.
    int left = w / 16, span = w / 2 - left;
    for (int k = 1; k <= s.bars; k++) {
      int top = h + 1 - 7 * k;
      RECT bar = {left, top, left + span * (s.bars + k) / (2 * s.bars), top + 5};
      FillRect(dc, &bar, body_brush);
    }
  } else if (s.rising) {
    for (int k = 1; k <= s.rising; k++) {
      RECT column = {7 * (k - 1), h - h * k / s.rising, 7 * (k - 1) + 4, h};
      FillRect(dc, &column, body_brush);
    }
  } else if (s.plain) {
    FillRect(dc, &all, body_brush);
  } else {
    int pen_w = std::min(w, h) >= 24 ? 2 : 1;
    HPEN pen = CreatePen(PS_SOLID, pen_w, Ref(frame));
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, body_brush);
    if (s.transparent) {
      int r = std::max(4, std::min(w, h) / 3);
      RoundRect(dc, 0, 0, w, h, r, r);
    } else {
      Rectangle(dc, 0, 0, w, h);
    }
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(pen);
  }
  DeleteObject(body_brush);

  if (!s.caption.empty()) {
    // The largest size, up to half the height for one line, at which every
    // line fits with an eighth of the width left free, so that neighbouring
    // captions do not run into each other.
    int lines = 1;
    for (char16_t c : s.caption) lines += c == u'\n';
    int size = std::max(6, std::min(28, lines == 1 ? h / 2 : h / (lines + 1)));
    HFONT font = nullptr;
    RECT box;
    for (;; size--) {
      if (font) DeleteObject(font);
      font = CaptionFont(size);
      SelectObject(dc, font);
      box = RECT{0, 0, w, h};
      DrawText(dc, s.caption.c_str(), -1, &box, DT_CALCRECT | DT_NOPREFIX);
      if ((box.right <= w - std::max(4, w / 8) && box.bottom <= h) || size <= 6) break;
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Ref(text));
    int shift = s.pressed ? 1 : 0;
    int top = (h - (box.bottom - box.top)) / 2 + shift;
    RECT r = {shift, top, w + shift, top + (box.bottom - box.top)};
    DrawText(dc, s.caption.c_str(), -1, &r, DT_CENTER | DT_NOPREFIX | DT_NOCLIP);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
  }

  // The colour table: the colours used, in order of first use.
  const uint32_t* px = static_cast<const uint32_t*>(bits);
  std::map<uint32_t, uint8_t> index;
  std::vector<uint32_t> table;
  for (int i = 0; i < w * h; i++) {
    uint32_t c = px[i] & 0xFFFFFF;
    if (index.count(c)) continue;
    if (table.size() == 256) break;
    index[c] = static_cast<uint8_t>(table.size());
    table.push_back(c);
  }
  auto nearest = [&](uint32_t c) -> uint8_t {
    auto it = index.find(c);
    if (it != index.end()) return it->second;
    int best = 0;
    long best_d = -1;
    for (size_t i = 0; i < table.size(); i++) {
      long d = 0;
      for (int sh = 0; sh <= 16; sh += 8) {
        long e = static_cast<long>((table[i] >> sh) & 0xFF) - static_cast<long>((c >> sh) & 0xFF);
        d += e * e;
      }
      if (best_d < 0 || d < best_d) best_d = d, best = static_cast<int>(i);
    }
    return static_cast<uint8_t>(best);
  };

  int stride = (w + 3) & ~3;
  BITMAPINFOHEADER out = {};
  out.biSize = sizeof(out);
  out.biWidth = w;
  out.biHeight = h;  // bottom-up, as bitmap resources are stored
  out.biPlanes = 1;
  out.biBitCount = 8;
  out.biSizeImage = static_cast<DWORD>(stride * h);
  out.biClrUsed = static_cast<DWORD>(table.size());
  std::vector<uint8_t> dib(sizeof(out) + table.size() * 4 + static_cast<size_t>(stride) * h);
  memcpy(dib.data(), &out, sizeof(out));
  uint8_t* p = dib.data() + sizeof(out);
  for (uint32_t c : table) {
    *p++ = static_cast<uint8_t>(c);
    *p++ = static_cast<uint8_t>(c >> 8);
    *p++ = static_cast<uint8_t>(c >> 16);
    *p++ = 0;
  }
  for (int y = 0; y < h; y++) {
    uint8_t* row = p + static_cast<size_t>(h - 1 - y) * stride;
    for (int x = 0; x < w; x++) row[x] = nearest(px[y * w + x] & 0xFFFFFF);
  }
  SelectObject(dc, old_bmp);
  DeleteObject(bmp);
  DeleteDC(dc);
  return dib;
}

}  // namespace rc
