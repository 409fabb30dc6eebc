// Bitmaps and DCs: DIB sections of every depth, their stored layout,
// GetObject/GetDIBits, compatible and monochrome bitmaps, saved DC states.
#include <gtest/gtest.h>
#include <string.h>
#include <windows.h>

#include <string>

#include "gdi_fixture.h"

using gdi_test::MemDc;

namespace {

// Passed to GDI as a BITMAPINFO by cast, which works because the header comes first and the table
// follows it directly. A plain BITMAPINFO has room for one colour; this has the 256 that 8-bit
// pixels can index.
struct Info {
  BITMAPINFOHEADER h;
  // With BI_BITFIELDS three DWORD masks lie where the colour table would start, so both views
  // share the same bytes.
  union {
    RGBQUAD colors[256];
    DWORD masks[3];
  };
};

// A positive h describes a bottom-up picture and a negative one a top-down picture. For
// BI_BITFIELDS the masks come back zero, and the caller has to fill them in.
Info MakeInfo(int w, int h, int bpp, DWORD compression = BI_RGB) {
  Info i;
  memset(&i, 0, sizeof(i));
  i.h.biSize = sizeof(BITMAPINFOHEADER);
  i.h.biWidth = w;
  i.h.biHeight = h;
  i.h.biPlanes = 1;
  i.h.biBitCount = static_cast<WORD>(bpp);
  i.h.biCompression = compression;
  // RGBQUAD lists blue first, so the ramp runs from pure red at entry 0 to pure blue at the last
  // entry, without green. At 4 bits there are 16 entries, and entry 5 gets blue 5 * 255 / 15 = 85
  // and red 170.
  if (bpp <= 8) {
    for (int k = 0; k < (1 << bpp); k++)
      i.colors[k] = RGBQUAD{BYTE(k * 255 / ((1 << bpp) - 1)), 0, BYTE(255 - k * 255 / ((1 << bpp) - 1)), 0};
  }
  return i;
}

TEST(DibSections, EveryDepthStoresAndReadsBack) {
  struct Case {
    int bpp;
    DWORD compression;
    DWORD masks[3];
    // The colour drawn, which the format may not be able to hold. In 5-6-5 a 9 becomes 1 of 31 in
    // red and blue and 2 of 63 in green, and all three widen back to 8.
    COLORREF put;
    COLORREF want;  // as the format stores it
  } cases[] = {
      {32, BI_RGB, {}, RGB(254, 0, 255), RGB(254, 0, 255)},
      {24, BI_RGB, {}, RGB(9, 9, 9), RGB(9, 9, 9)},
      {16, BI_RGB, {}, RGB(255, 8, 16), RGB(255, 8, 16)},  // 5-5-5
      {16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, RGB(9, 9, 9), RGB(8, 8, 8)},
      {32, BI_BITFIELDS, {0xFF0000, 0xFF00, 0xFF}, RGB(1, 2, 3), RGB(1, 2, 3)},
      {8, BI_RGB, {}, RGB(0, 0, 255), RGB(0, 0, 255)},  // table entry 0
      {4, BI_RGB, {}, RGB(255, 0, 0), RGB(255, 0, 0)},  // table entry 15
      {1, BI_RGB, {}, RGB(250, 0, 5), RGB(255, 0, 0)},  // nearest entry
  };
  for (const Case& c : cases) {
    // Five pixels leave a row unfilled at every depth but 32, so the padding is tested as well.
    Info info = MakeInfo(5, 3, c.bpp, c.compression);
    // Has to follow MakeInfo, which zeroes the masks.
    if (c.compression == BI_BITFIELDS) memcpy(info.masks, c.masks, sizeof(c.masks));
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(NULL, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, NULL, 0);
    ASSERT_TRUE(bmp) << c.bpp;
    ASSERT_TRUE(bits);
    // MemDc deletes the bitmap at the end of each pass, so bits and bmp are good only inside the
    // loop body.
    MemDc m(bmp);
    // SetPixel returns the colour as stored, not as asked for. (4, 2) is the last pixel of the
    // last row, where a wrong row length would show.
    EXPECT_EQ(c.want, SetPixel(m.dc, 4, 2, c.put)) << c.bpp;
    EXPECT_EQ(c.want, m.At(4, 2)) << c.bpp;
    DIBSECTION ds;
    // Asking for a whole DIBSECTION succeeds only for a bitmap made by CreateDIBSection; the
    // return value is the number of bytes filled in.
    ASSERT_EQ(static_cast<int>(sizeof(ds)), GetObject(bmp, sizeof(ds), &ds));
    EXPECT_EQ(c.bpp, ds.dsBm.bmBitsPixel);
    // DIB rows are padded to 32 bits: at 24 bits, 5 * 24 = 120 bits round up to 4 DWORDs, or 16
    // bytes, and at 1 bit the 5 bits still take 4 bytes.
    EXPECT_EQ(((5 * c.bpp + 31) / 32) * 4, ds.dsBm.bmWidthBytes);
    EXPECT_EQ(bits, ds.dsBm.bmBits);
    EXPECT_EQ(3, ds.dsBm.bmHeight);
  }
}

TEST(DibSections, BottomUpTwentyFourBitKeepsTheTopRowLast) {
  Info info = MakeInfo(3, 2, 24);
  uint8_t* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(NULL, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                 reinterpret_cast<void**>(&bits), NULL, 0);
  ASSERT_TRUE(bmp);
  MemDc m(bmp);
  SetPixel(m.dc, 0, 0, RGB(1, 2, 3));  // top row
  SetPixel(m.dc, 2, 1, RGB(4, 5, 6));  // bottom row
  BITMAP bm;
  GetObject(bmp, sizeof(bm), &bm);
  // Three pixels take 9 bytes, padded to 12.
  ASSERT_EQ(12, bm.bmWidthBytes);
  const uint8_t* top = bits + 1 * bm.bmWidthBytes;
  EXPECT_EQ(3, top[0]);  // blue, green, red
  EXPECT_EQ(2, top[1]);
  EXPECT_EQ(1, top[2]);
  // The bottom row is at the start of the memory, and its pixel 2 begins at byte 2 * 3 = 6 with
  // blue; red is two bytes further on.
  EXPECT_EQ(6, bits[6]);
  EXPECT_EQ(4, bits[8]);
  // A top-down one stores the top row first.
  Info down = MakeInfo(3, -2, 24);
  uint8_t* dbits = nullptr;
  HBITMAP dbmp = CreateDIBSection(NULL, reinterpret_cast<BITMAPINFO*>(&down), DIB_RGB_COLORS,
                                  reinterpret_cast<void**>(&dbits), NULL, 0);
  MemDc d(dbmp);
  SetPixel(d.dc, 0, 0, RGB(1, 2, 3));
  // With a negative height row 0 is at offset 0, so red of the first pixel is byte 2 without any
  // row offset.
  EXPECT_EQ(1, dbits[2]);
}

TEST(DibSections, GetDIBitsDescribesAndConverts) {
  MemDc src(2, 2);
  SetPixel(src.dc, 0, 0, RGB(10, 20, 30));
  SetPixel(src.dc, 1, 1, RGB(40, 50, 60));
  // GetDIBits requires that the bitmap is not selected into a DC, so it is taken out for both
  // calls.
  SelectObject(src.dc, src.old);
  Info info = {};
  info.h.biSize = sizeof(BITMAPINFOHEADER);
  // With a zero biBitCount and no buffer the call only fills in the header, which the next call
  // then reuses.
  ASSERT_TRUE(GetDIBits(src.dc, src.bmp, 0, 0, nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS));
  EXPECT_EQ(32, info.h.biBitCount);
  EXPECT_EQ(2, info.h.biWidth);
  // Changing only the depth asks for a conversion from 32 bits; the size and the positive,
  // bottom-up height stay as reported.
  info.h.biBitCount = 24;
  // Two 24-bit pixels are 6 bytes, padded to 8 for each row.
  uint8_t out[2][8] = {};
  ASSERT_EQ(2, GetDIBits(src.dc, src.bmp, 0, 2, out, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS));
  SelectObject(src.dc, src.bmp);
  // Bottom-up: the first stored row is the bottom one.
  EXPECT_EQ(60, out[0][3]);
  // Pixel 1 of the bottom row starts at byte 3, so its blue is byte 3 and its red byte 5.
  EXPECT_EQ(40, out[0][5]);
  EXPECT_EQ(30, out[1][0]);
  EXPECT_EQ(10, out[1][2]);
}

TEST(Bitmaps, CompatibleFollowsTheDcAndFailsCleanly) {
  HDC mem = CreateCompatibleDC(NULL);
  // A fresh memory DC holds the 1x1 monochrome bitmap: compatible is mono.
  HBITMAP mono = CreateCompatibleBitmap(mem, 4, 4);
  BITMAP bm;
  GetObject(mono, sizeof(bm), &bm);
  EXPECT_EQ(1, bm.bmBitsPixel);
  EXPECT_EQ(2, bm.bmWidthBytes);  // WORD-aligned rows
  HBITMAP colour = CreateCompatibleBitmap(MemDc::ScreenlikeDc(), 4, 4);
  GetObject(colour, sizeof(bm), &bm);
  EXPECT_EQ(32, bm.bmBitsPixel);
  // 4 pixels of 4 bytes each, with no padding needed.
  EXPECT_EQ(16, bm.bmWidthBytes);
  // A compatible bitmap is device-dependent, so no pointer to its pixels is given out, unlike a
  // DIB section.
  EXPECT_EQ(nullptr, bm.bmBits);
  // 100000 * 100000 * 4 is 40 billion bytes, far more than 32 bits can count.
  EXPECT_EQ(NULL, CreateCompatibleBitmap(MemDc::ScreenlikeDc(), 100000, 100000));
  EXPECT_EQ(NULL, CreateCompatibleBitmap(MemDc::ScreenlikeDc(), -1, 4));
  EXPECT_EQ(NULL, CreateCompatibleBitmap(NULL, 4, 4));
  EXPECT_EQ(32, GetDeviceCaps(MemDc::ScreenlikeDc(), BITSPIXEL));
  // The size reported is that of the screen, not of the 1x1 bitmap the DC holds.
  EXPECT_EQ(800, GetDeviceCaps(mem, HORZRES));
  EXPECT_TRUE(DeleteObject(mono));
  EXPECT_TRUE(DeleteObject(colour));
  EXPECT_FALSE(DeleteObject(colour)) << "a stale handle finds nothing";
  DeleteDC(mem);
}

// A bitmap is refused for the memory it would take, not for a long side:
// a strip one pixel wide and 100000 high (400 KB) is made and drawn in,
// one whose bytes pass 256 MiB, or overflow an int, is refused with
// ERROR_NOT_ENOUGH_MEMORY.
TEST(Bitmaps, TheMemoryTakenBoundsABitmapNotItsSides) {
  // 8193 * 8192 * 4 is 268468224 bytes, 32768 more than 256 MiB, so it falls just past the bound.
  // 65536 * 65536 is 2 to the power 32, which would wrap to 0 in 32-bit arithmetic and look tiny.
  const struct Case {
    int cx, cy;
    bool made;
  } cases[] = {
      {1, 100000, true},      {100000, 1, true},      {8193, 8192, false},
      {0x7FFFFFFF, 1, false}, {1, 0x7FFFFFFF, false}, {65536, 65536, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cx) + "x" + std::to_string(c.cy));
    // Cleared so that an error left by an earlier case can't satisfy the check below.
    SetLastError(0);
    HBITMAP b = CreateCompatibleBitmap(MemDc::ScreenlikeDc(), c.cx, c.cy);
    EXPECT_EQ(c.made, b != NULL);
    if (!b) {
      EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY), GetLastError());
      continue;
    }
    MemDc m(b);
    // The far corner is the last pixel in memory, so it shows that the full size was really
    // allocated.
    SetPixel(m.dc, c.cx - 1, c.cy - 1, RGB(1, 2, 3));
    EXPECT_EQ(RGB(1, 2, 3), GetPixel(m.dc, c.cx - 1, c.cy - 1));
  }
  // A DIB section the same: by the bytes of its rows, however it is laid.
  Info tall = MakeInfo(1, -100000, 32);
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(NULL, reinterpret_cast<BITMAPINFO*>(&tall), DIB_RGB_COLORS, &bits, NULL, 0);
  EXPECT_TRUE(dib && bits);
  DeleteObject(dib);
  // The lowest int has no positive counterpart, so this height can't be negated into a row count
  // and must be refused.
  Info endless = MakeInfo(1, static_cast<int>(0x80000000u), 32);
  EXPECT_EQ(NULL, CreateDIBSection(NULL, reinterpret_cast<BITMAPINFO*>(&endless), DIB_RGB_COLORS, &bits, NULL, 0));
}

TEST(Bitmaps, ASelectedBitmapIsNotDeleted) {
  MemDc m(2, 2);
  EXPECT_FALSE(DeleteObject(m.bmp));
  // The handle still names a bitmap, so the refused deletion left it whole. MemDc puts the old
  // bitmap back before deleting for this same reason.
  EXPECT_EQ(OBJ_BITMAP, GetObjectType(m.bmp));
  EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH))) << "stock objects stay";
  EXPECT_EQ(OBJ_BRUSH, GetObjectType(GetStockObject(WHITE_BRUSH)));
}

TEST(Dcs, SaveAndRestoreState) {
  MemDc m(2, 2);
  SetTextColor(m.dc, RGB(1, 1, 1));
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  int level = SaveDC(m.dc);
  EXPECT_EQ(1, level);
  SelectObject(m.dc, red);
  SetTextColor(m.dc, RGB(2, 2, 2));
  IntersectClipRect(m.dc, 0, 0, 1, 1);
  // The second save records the changed state on top of the first, so the level returned is 2.
  EXPECT_EQ(2, SaveDC(m.dc));
  // A negative level counts back from the newest save, so this drops level 2 only. The state saved
  // there equals the current one, and the text colour stays.
  EXPECT_TRUE(RestoreDC(m.dc, -1));
  EXPECT_EQ(RGB(2, 2, 2), GetTextColor(m.dc));
  // A positive level names the save itself and brings back what was set before the brush, colour
  // and clip changed.
  EXPECT_TRUE(RestoreDC(m.dc, level));
  EXPECT_EQ(RGB(1, 1, 1), GetTextColor(m.dc));
  EXPECT_EQ(GetStockObject(WHITE_BRUSH), GetCurrentObject(m.dc, OBJ_BRUSH));
  RECT box;
  EXPECT_EQ(SIMPLEREGION, GetClipBox(m.dc, &box));
  // The clip is the whole 2x2 bitmap again, not the single pixel left by IntersectClipRect.
  EXPECT_EQ(2, box.right);
  // Restoring a level also removes it, so level 1 can't be restored twice.
  EXPECT_FALSE(RestoreDC(m.dc, 1));
  // RestoreDC has already put the white brush back, so red is no longer selected and can be
  // deleted.
  DeleteObject(red);
}

TEST(Dcs, ObjectsDescribeThemselves) {
  LOGFONTW lf;
  ASSERT_EQ(static_cast<int>(sizeof(lf)), GetObject(GetStockObject(SYSTEM_FONT), sizeof(lf), &lf));
  // A negative height gives the character height, a positive one the cell height.
  EXPECT_LT(lf.lfHeight, 0);
  LOGBRUSH lb;
  GetObject(GetStockObject(GRAY_BRUSH), sizeof(lb), &lb);
  EXPECT_EQ(RGB(128, 128, 128), lb.lbColor);
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(1, 2, 3));
  LOGPEN lp;
  GetObject(pen, sizeof(lp), &lp);
  EXPECT_EQ(3, lp.lopnWidth.x);
  EXPECT_EQ(RGB(1, 2, 3), lp.lopnColor);
  DeleteObject(pen);
  PALETTEENTRY sys[256];
  EXPECT_EQ(256u, GetSystemPaletteEntries(MemDc::ScreenlikeDc(), 0, 256, sys));
  EXPECT_EQ(255, sys[255].peRed);
}

TEST(Dcs, ViewportOriginMovesDrawing) {
  MemDc m(4, 4);
  m.Fill(RGB(0, 0, 0));
  SetViewportOrgEx(m.dc, 2, 1, nullptr);
  SetPixel(m.dc, 0, 0, RGB(9, 9, 9));
  // At reads through the DC's mapping too, so the origin is reset to make its coordinates device
  // ones.
  SetViewportOrgEx(m.dc, 0, 0, nullptr);
  EXPECT_EQ(RGB(9, 9, 9), m.At(2, 1));
  // The window origin is subtracted, so logical (3, 2) is device (2, 1), the pixel drawn above.
  SetWindowOrgEx(m.dc, 1, 1, nullptr);
  EXPECT_EQ(RGB(9, 9, 9), m.At(3, 2));
}

}  // namespace
