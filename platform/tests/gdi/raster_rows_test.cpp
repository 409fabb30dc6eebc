// The whole-row loops against the per-pixel path, which defines the
// raster operations: random pictures, positions partly outside either
// picture, random clip rectangles, every operation with a row loop.
#include <gtest/gtest.h>
#include <string.h>
#include <windows.h>

#include <random>
#include <string>
#include <vector>

#include "gdi/raster_rows.h"

namespace {

using hu::gdi::RowBlit;

// A DIB section of `bpp` (32, or 1 with a two-colour table) filled at random.
struct Dib {
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
  // Null for a device-dependent bitmap, which is how Pixels tells the two sorts apart.
  uint8_t* bits = nullptr;
  size_t bytes = 0;
  int w, h;
  // Takes all its random values from rng in a fixed order, so equal seeds and arguments give equal
  // pictures, down to the row order. With mono_bitmap set, bpp is not used.
  Dib(std::mt19937& rng, int width, int height, int bpp, bool mono_bitmap = false) : w(width), h(height) {
    dc = CreateCompatibleDC(NULL);
    if (mono_bitmap) {
      // A device-dependent monochrome bitmap: the colour rules apply.
      int stride = (w + 15) / 16 * 2;
      // CreateBitmap takes rows padded to 16 bits: 17 pixels need (17 + 15) / 16 * 2 = 4 bytes.
      std::vector<uint8_t> init(static_cast<size_t>(stride) * h);
      for (uint8_t& b : init) b = static_cast<uint8_t>(rng());
      bmp = CreateBitmap(w, h, 1, 1, init.data());
    } else {
      struct {
        BITMAPINFOHEADER hdr;
        RGBQUAD colours[2];
      } bi = {};
      bi.hdr.biSize = sizeof(bi.hdr);
      bi.hdr.biWidth = w;
      bi.hdr.biHeight = (rng() & 1) ? h : -h;  // bottom-up or top-down
      bi.hdr.biPlanes = 1;
      bi.hdr.biBitCount = static_cast<WORD>(bpp);
      bi.hdr.biCompression = BI_RGB;
      // The table only matters at 1 bit, but it is drawn at either depth. Braces evaluate their
      // items from left to right, so the values fall in the same places each time.
      bi.colours[0] = RGBQUAD{static_cast<BYTE>(rng()), static_cast<BYTE>(rng()), static_cast<BYTE>(rng()), 0};
      bi.colours[1] = RGBQUAD{static_cast<BYTE>(rng()), static_cast<BYTE>(rng()), static_cast<BYTE>(rng()), 0};
      void* p = nullptr;
      bmp = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &p, NULL, 0);
      bits = static_cast<uint8_t*>(p);
      // DIB rows are padded to 32 bits, unlike the bitmap above: 33 one-bit pixels take 8 bytes.
      bytes = static_cast<size_t>((w * bpp + 31) / 32 * 4) * h;
      // The high byte of 32-bit pixels too: the operations must ignore it.
      for (size_t i = 0; i < bytes; i++) bits[i] = static_cast<uint8_t>(rng());
    }
    old = SelectObject(dc, bmp);
  }
  ~Dib() {
    // A bitmap can't be deleted while it is selected, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  // The stored bytes (high bytes of 32-bit pixels included), or every pixel
  // as a monochrome bitmap reads back.
  std::vector<COLORREF> Pixels() const {
    std::vector<COLORREF> v;
    if (bits) {
      // Padded rows make bytes a multiple of 4, so nothing is cut off.
      v.resize(bytes / 4);
      memcpy(v.data(), bits, v.size() * 4);
      return v;
    }
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) v.push_back(GetPixel(dc, x, y));
    return v;
  }
};

// Which side has one bit per pixel, and in what form. A monochrome bitmap takes its colours from
// the DCs, while a 1-bit DIB has a table of its own, so the two are converted by different rules.
enum class Kind { kColour, kMonoOntoColour, kOneBitDibOntoColour, kColourOntoMono };

struct Case {
  const char* name;
  DWORD rop;  // 0: TransparentBlt
  Kind kind;
};

const Case kCases[] = {
    {"SRCCOPY", SRCCOPY, Kind::kColour},  // mirrored, and onto a clipped picture
    {"SRCINVERT", SRCINVERT, Kind::kColour},
    {"SRCAND", SRCAND, Kind::kColour},
    {"SRCPAINT", SRCPAINT, Kind::kColour},
    {"NOTSRCCOPY", NOTSRCCOPY, Kind::kColour},
    {"PATCOPY", PATCOPY, Kind::kColour},
    {"PATINVERT", PATINVERT, Kind::kColour},
    {"BLACKNESS", BLACKNESS, Kind::kColour},
    {"WHITENESS", WHITENESS, Kind::kColour},
    {"DSTINVERT", DSTINVERT, Kind::kColour},
    {"TransparentBlt", 0, Kind::kColour},
    {"SRCCOPY mono onto colour", SRCCOPY, Kind::kMonoOntoColour},
    {"SRCAND mono onto colour", SRCAND, Kind::kMonoOntoColour},
    {"SRCPAINT 1-bit DIB onto colour", SRCPAINT, Kind::kOneBitDibOntoColour},
    {"SRCCOPY colour onto mono", SRCCOPY, Kind::kColourOntoMono},
};

// Each trial draws one geometry, then performs the same blit twice on equal pictures, first with
// the row loops off and then on, and compares the destinations.
TEST(RasterRows, EveryRowLoopGivesWhatThePerPixelPathGives) {
  // A fixed seed, so a failing trial can be repeated.
  std::mt19937 rng(20261214);
  // Both ends are included: pick(-10, 5) takes rng() % 16 and gives -10 to 5.
  auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
  for (const Case& c : kCases) {
    for (int trial = 0; trial < 60; trial++) {
      int sw = pick(1, 70), sh = pick(1, 20), dw = pick(1, 70), dh = pick(1, 20);
      // Starts run from before the picture to just past its far edge, and sizes may exceed it, so
      // blits get cut on any side or miss altogether.
      int x = pick(-10, dw), y = pick(-5, dh), w = pick(1, 80), h = pick(1, 25), sx = pick(-10, sw), sy = pick(-5, sh);
      RECT clip{pick(-5, dw), pick(-5, dh), 0, 0};
      // A width or height of 0 is possible, which gives an empty clip that lets nothing through.
      clip.right = clip.left + pick(0, dw + 5);
      clip.bottom = clip.top + pick(0, dh + 5);
      COLORREF brush = RGB(pick(0, 255), pick(0, 255), pick(0, 255));
      COLORREF text = RGB(pick(0, 255), pick(0, 255), pick(0, 255)), bk = RGB(pick(0, 255), pick(0, 255), pick(0, 255));
      // Drawn once outside the loop below, so both passes rebuild the same pictures.
      unsigned seed = rng();

      std::vector<COLORREF> result[2];
      for (int rows = 0; rows < 2; rows++) {
        std::mt19937 pictures(seed);
        Dib src(pictures, sw, sh, c.kind == Kind::kOneBitDibOntoColour ? 1 : 32, c.kind == Kind::kMonoOntoColour);
        Dib dst(pictures, dw, dh, 32, c.kind == Kind::kColourOntoMono);
        // Some source pixels take the key and the source's background.
        int kx = static_cast<int>(pictures() % static_cast<unsigned>(sw));
        int ky = static_cast<int>(pictures() % static_cast<unsigned>(sh));
        // The key is read from the source itself, since a random 24-bit colour would hardly ever
        // match a pixel.
        COLORREF key = GetPixel(src.dc, kx, ky);
        // For a copy from colour to monochrome, the source's background decides which pixels
        // become white.
        SetBkColor(src.dc, key);
        // For a monochrome source, the destination's background colours the 1 bits and its text
        // colour the 0 bits.
        SetBkColor(dst.dc, bk);
        SetTextColor(dst.dc, text);
        HRGN rgn = CreateRectRgnIndirect(&clip);
        if (trial % 3) SelectClipRgn(dst.dc, rgn);  // else unclipped
        DeleteObject(rgn);
        HBRUSH b = CreateSolidBrush(brush);
        HGDIOBJ old_brush = SelectObject(dst.dc, b);
        // The first pass goes pixel by pixel and gives the reference; the second uses the row
        // loops.
        RowBlit::Enable(rows == 1);
        // Every fourth plain colour SRCCOPY is mirrored: starting at x + w - 1 with width -w
        // covers the same columns, x to x + w - 1, from right to left.
        if (c.rop == 0)
          TransparentBlt(dst.dc, x, y, w, h, src.dc, sx, sy, w, h, key);
        else if (c.rop == SRCCOPY && c.kind == Kind::kColour && trial % 4 == 0)
          StretchBlt(dst.dc, x + w - 1, y, -w, h, src.dc, sx, sy, w, h, SRCCOPY);
        else
          BitBlt(dst.dc, x, y, w, h, src.dc, sx, sy, c.rop);
        // The switch belongs to no DC, so it is put back on at once rather than left off for
        // whatever runs next.
        RowBlit::Enable(true);
        SelectObject(dst.dc, old_brush);
        DeleteObject(b);
        result[rows] = dst.Pixels();
      }
      ASSERT_EQ(result[0], result[1]) << c.name << " trial " << trial << ": src " << sw << "x" << sh << " dst "
                                      << dw << "x" << dh << " blit " << w << "x" << h << " at " << x << "," << y
                                      << " from " << sx << "," << sy;
    }
  }
}

}  // namespace
