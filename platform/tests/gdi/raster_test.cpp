// Raster operations on known pixels: the ternary codes, the colour and
// monochrome conversions, the mask-and-XOR transparent copy, TransparentBlt,
// StretchBlt sampling and the DIB blits.
#include <gtest/gtest.h>
#include <windows.h>

#include "gdi_fixture.h"

using gdi_test::MemDc;

namespace {

// The bits of these three colours are mixed so that each of the fifteen codes in the table below
// gives a different result. A code mistaken for another therefore fails.
constexpr COLORREF kDst = RGB(0x0F, 0x33, 0xC5);
constexpr COLORREF kSrc = RGB(0x55, 0xF0, 0x3C);
constexpr COLORREF kPat = RGB(0xA6, 0x3A, 0x99);
constexpr COLORREF kMagenta = RGB(255, 0, 255);

TEST(RasterOps, EachCodeOnKnownPixels) {
  // COLORREF has 32 bits but a colour only the low 24, so ~ must be masked with w. In red, s is
  // 0x55 and d is 0x0F: SRCAND gives 0x05, SRCPAINT 0x5F, SRCINVERT 0x5A and SRCERASE 0x55 & 0xF0
  // = 0x50.
  const COLORREF d = kDst, s = kSrc, p = kPat, w = 0xFFFFFF;
  struct Case {
    const char* name;
    DWORD rop;
    COLORREF want;
  } cases[] = {
      {"SRCCOPY", SRCCOPY, s},
      {"SRCAND", SRCAND, s & d},
      {"SRCPAINT", SRCPAINT, s | d},
      {"SRCINVERT", SRCINVERT, s ^ d},
      {"SRCERASE", SRCERASE, s & (~d & w)},
      {"NOTSRCCOPY", NOTSRCCOPY, ~s & w},
      {"NOTSRCERASE", NOTSRCERASE, ~(s | d) & w},
      {"MERGECOPY", MERGECOPY, p & s},
      {"MERGEPAINT", MERGEPAINT, (~s & w) | d},
      {"PATCOPY", PATCOPY, p},
      {"PATPAINT", PATPAINT, p | (~s & w) | d},
      {"PATINVERT", PATINVERT, p ^ d},
      {"DSTINVERT", DSTINVERT, ~d & w},
      {"BLACKNESS", BLACKNESS, 0},
      {"WHITENESS", WHITENESS, w},
  };
  MemDc src(2, 1);
  src.Fill(kSrc);
  HBRUSH brush = CreateSolidBrush(kPat);
  for (const Case& c : cases) {
    // Each operation overwrites its destination, so each case starts with a new one.
    MemDc dst(2, 1);
    dst.Fill(kDst);
    HGDIOBJ old = SelectObject(dst.dc, brush);
    // Only the first of the two pixels is drawn; the second shows whether the blit kept to its
    // rectangle.
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, c.rop)) << c.name;
    EXPECT_EQ(c.want, dst.At(0, 0)) << c.name;
    EXPECT_EQ(kDst, dst.At(1, 0)) << c.name << ": outside the rectangle";
    // The brush is used again for the next case and deleted at the end, so it has to leave this DC
    // before the DC goes.
    SelectObject(dst.dc, old);
  }
  DeleteObject(brush);
}

TEST(RasterOps, PatBltTakesNoSource) {
  MemDc dst(3, 1);
  dst.Fill(kDst);
  HBRUSH brush = CreateSolidBrush(kPat);
  HGDIOBJ old = SelectObject(dst.dc, brush);
  EXPECT_TRUE(PatBlt(dst.dc, 0, 0, 1, 1, PATINVERT));
  EXPECT_TRUE(PatBlt(dst.dc, 1, 0, 1, 1, DSTINVERT));
  // SRCCOPY needs a source, which PatBlt doesn't have. The call must fail, and pixel 2 below must
  // keep its colour.
  EXPECT_FALSE(PatBlt(dst.dc, 2, 0, 1, 1, SRCCOPY));
  // In red this is 0xA6 ^ 0x0F = 0xA9.
  EXPECT_EQ(kPat ^ kDst, dst.At(0, 0));
  EXPECT_EQ(~kDst & 0xFFFFFF, dst.At(1, 0));
  EXPECT_EQ(kDst, dst.At(2, 0));
  SelectObject(dst.dc, old);
  DeleteObject(brush);
}

TEST(MonoConversion, ColourToMonoIsOneWhereTheSourceBackgroundIs) {
  MemDc src(3, 1);
  SetPixel(src.dc, 0, 0, kMagenta);
  SetPixel(src.dc, 1, 0, RGB(254, 0, 255));
  SetPixel(src.dc, 2, 0, RGB(255, 255, 255));
  // This colour on the source DC is the key: pixels equal to it become 1, which reads back white,
  // and the others become 0.
  SetBkColor(src.dc, kMagenta);
  MemDc mask(3, 1, true);
  // The destination's own colours play no part.
  SetBkColor(mask.dc, RGB(1, 2, 3));
  SetTextColor(mask.dc, RGB(4, 5, 6));
  ASSERT_TRUE(BitBlt(mask.dc, 0, 0, 3, 1, src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(RGB(255, 255, 255), mask.At(0, 0));
  EXPECT_EQ(RGB(0, 0, 0), mask.At(1, 0)) << "one step from the key is not the key";
  EXPECT_EQ(RGB(0, 0, 0), mask.At(2, 0)) << "white is not the background here";
}

TEST(MonoConversion, MonoToColourTakesTheDestinationColours) {
  MemDc mask(2, 1, true);
  // White stores a 1 bit and black a 0 bit; the copy below turns them into the destination's
  // background and text colours.
  SetPixel(mask.dc, 0, 0, RGB(255, 255, 255));
  SetPixel(mask.dc, 1, 0, RGB(0, 0, 0));
  SetBkColor(mask.dc, RGB(9, 9, 9));  // the source's colours play no part
  SetTextColor(mask.dc, RGB(8, 8, 8));
  MemDc dst(2, 1);
  SetBkColor(dst.dc, RGB(200, 100, 50));
  SetTextColor(dst.dc, RGB(10, 20, 30));
  ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 2, 1, mask.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(RGB(200, 100, 50), dst.At(0, 0));
  EXPECT_EQ(RGB(10, 20, 30), dst.At(1, 0));
}

// The transparent copy built from a mask: XOR the image in, AND the mask
// (white where transparent) to clear the opaque part, XOR again.
TEST(TransparentCopy, MaskAndXorLeavesKeyPixelsUntouched) {
  MemDc image(4, 1);
  SetPixel(image.dc, 0, 0, kMagenta);
  SetPixel(image.dc, 1, 0, RGB(254, 0, 255));
  SetPixel(image.dc, 2, 0, RGB(10, 200, 30));
  SetPixel(image.dc, 3, 0, kMagenta);
  MemDc mask(4, 1, true);
  // Must be set before the copy into the mask, which compares each pixel with it. The mask comes
  // out as 1, 0, 0, 1.
  SetBkColor(image.dc, kMagenta);
  BitBlt(mask.dc, 0, 0, 4, 1, image.dc, 0, 0, SRCCOPY);

  MemDc dst(4, 1);
  dst.Fill(kDst);
  // With these two colours the mask widens to all ones for 1 and all zeros for 0, so SRCAND either
  // keeps a pixel or clears it. Other colours would leave a tint.
  SetBkColor(dst.dc, RGB(255, 255, 255));
  SetTextColor(dst.dc, RGB(0, 0, 0));
  // For a key pixel the steps give d ^ s, then the same again, then d ^ s ^ s = d. For an opaque
  // one they give d ^ s, then 0, then 0 ^ s = s.
  BitBlt(dst.dc, 0, 0, 4, 1, image.dc, 0, 0, SRCINVERT);
  BitBlt(dst.dc, 0, 0, 4, 1, mask.dc, 0, 0, SRCAND);
  BitBlt(dst.dc, 0, 0, 4, 1, image.dc, 0, 0, SRCINVERT);
  EXPECT_EQ(kDst, dst.At(0, 0));
  EXPECT_EQ(RGB(254, 0, 255), dst.At(1, 0));
  EXPECT_EQ(RGB(10, 200, 30), dst.At(2, 0));
  EXPECT_EQ(kDst, dst.At(3, 0));
}

TEST(TransparentCopy, TransparentBltSkipsTheKeyAlsoStretched) {
  MemDc image(2, 1);
  SetPixel(image.dc, 0, 0, kMagenta);
  SetPixel(image.dc, 1, 0, RGB(254, 0, 255));
  MemDc dst(4, 2);
  dst.Fill(kDst);
  // Each source pixel covers a 2x2 block. The colour one step from magenta must be drawn, so
  // neither the scaling nor the comparison may blur the key.
  ASSERT_TRUE(TransparentBlt(dst.dc, 0, 0, 4, 2, image.dc, 0, 0, 2, 1, kMagenta));
  for (int y = 0; y < 2; y++) {
    EXPECT_EQ(kDst, dst.At(0, y));
    EXPECT_EQ(kDst, dst.At(1, y));
    EXPECT_EQ(RGB(254, 0, 255), dst.At(2, y));
    EXPECT_EQ(RGB(254, 0, 255), dst.At(3, y));
  }
  HBITMAP copy = CreateCompatibleBitmap(MemDc::ScreenlikeDc(), 2, 1);
  // MemDc now owns copy and deletes it at the end.
  MemDc from(copy);
  BitBlt(from.dc, 0, 0, 2, 1, image.dc, 0, 0, SRCCOPY);
  MemDc dst2(2, 1);
  dst2.Fill(kDst);
  // TransparentImage takes the bitmap itself too.
  SelectObject(from.dc, from.old);
  ASSERT_TRUE(TransparentImage(dst2.dc, 0, 0, 2, 1, copy, 0, 0, 2, 1, kMagenta));
  // Selected again, as MemDc's constructor had left it.
  SelectObject(from.dc, copy);
  EXPECT_EQ(kDst, dst2.At(0, 0));
  EXPECT_EQ(RGB(254, 0, 255), dst2.At(1, 0));
}

TEST(Stretch, NearestWithCentreSamplingAndMirroring) {
  MemDc src(3, 1);
  // Each column has a colour of its own, so a result shows which column it was taken from.
  const COLORREF c[3] = {RGB(1, 0, 0), RGB(2, 0, 0), RGB(3, 0, 0)};
  for (int i = 0; i < 3; i++) SetPixel(src.dc, i, 0, c[i]);
  MemDc dst(6, 1);
  ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 6, 1, src.dc, 0, 0, 3, 1, SRCCOPY));
  // Sampling at pixel centres takes column (2i + 1) * 3 / 12, which gives 0, 0, 1, 1, 2, 2.
  for (int i = 0; i < 6; i++) EXPECT_EQ(c[i / 2], dst.At(i, 0)) << i;
  // 3 -> 2: columns (2i + 1) * 3 / 4 = 0 and 2.
  MemDc shrink(2, 1);
  StretchBlt(shrink.dc, 0, 0, 2, 1, src.dc, 0, 0, 3, 1, SRCCOPY);
  EXPECT_EQ(c[0], shrink.At(0, 0));
  EXPECT_EQ(c[2], shrink.At(1, 0));
  MemDc mirror(3, 1);
  // A negative width runs left from the starting column, so source column 0 lands in column 2 and
  // source column 2 in column 0.
  StretchBlt(mirror.dc, 2, 0, -3, 1, src.dc, 0, 0, 3, 1, SRCCOPY);  // columns 2, 1, 0
  EXPECT_EQ(c[2], mirror.At(0, 0));
  EXPECT_EQ(c[0], mirror.At(2, 0));
}

TEST(Stretch, SourceOutsideTheBitmapLeavesTheDestination) {
  MemDc src(2, 2);
  src.Fill(kSrc);
  MemDc dst(3, 3);
  dst.Fill(kDst);
  // Starting at (1, 1), only one source pixel lies inside the 2x2 bitmap. It lands at (0, 0), and
  // the rest of the 3x3 rectangle has nothing to copy.
  BitBlt(dst.dc, 0, 0, 3, 3, src.dc, 1, 1, SRCCOPY);
  EXPECT_EQ(kSrc, dst.At(0, 0));
  EXPECT_EQ(kDst, dst.At(1, 0));
  EXPECT_EQ(kDst, dst.At(0, 1));
}

// No pixels are compared here: the test is that each call returns, with the expected result,
// whatever size it is given.
TEST(Stretch, WildExtentsCostNothing) {
  MemDc src(2, 2), dst(2, 2);
  dst.Fill(kDst);
  // An extent of two billion is refused outright, while the large ones below are accepted.
  EXPECT_FALSE(BitBlt(dst.dc, 0, 0, 2000000000, 1, src.dc, 0, 0, SRCCOPY));
  // Wholly to the right of the bitmap: there is nothing to draw, but that counts as success.
  EXPECT_TRUE(BitBlt(dst.dc, 1000000, 0, 100000, 100000, src.dc, 0, 0, SRCCOPY));
  // Covers -1000000 to 1000000 both ways, so the small bitmap lies inside a hugely enlarged
  // picture.
  EXPECT_TRUE(StretchBlt(dst.dc, -1000000, -1000000, 2000000, 2000000, src.dc, 0, 0, 2, 2, SRCCOPY));
  // The differences between these end points exceed an int: 2000000000 - (-2000000000) is
  // 4000000000.
  MoveToEx(dst.dc, -2000000000, 0, nullptr);
  EXPECT_TRUE(LineTo(dst.dc, 2000000000, 1));
  POINT huge[3] = {{-2000000000, -2000000000}, {2000000000, 0}, {0, 2000000000}};
  EXPECT_TRUE(Polygon(dst.dc, huge, 3));
}

TEST(Stretch, CopyWithinOneBitmapReadsBeforeWriting) {
  MemDc dc(4, 1);
  for (int i = 0; i < 4; i++) SetPixel(dc.dc, i, 0, RGB(i + 1, 0, 0));
  // Source and destination overlap by two pixels. Copying in place from left to right would read
  // pixels already overwritten and spread the first colour over the row.
  BitBlt(dc.dc, 1, 0, 3, 1, dc.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(RGB(1, 0, 0), dc.At(1, 0));
  EXPECT_EQ(RGB(2, 0, 0), dc.At(2, 0));
  EXPECT_EQ(RGB(3, 0, 0), dc.At(3, 0));
}

// A 4x2 8-bit DIB stored bottom-up with its own palette.
struct Dib8 {
  // Header and table lie together as in a BITMAPINFO, which the cast in bmi relies on.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colors[256];
  } info = {};
  uint8_t bits[2][4] = {{0, 1, 2, 3},    // stored first: the picture's bottom row
                        {4, 5, 6, 7}};   // the picture's top row
  Dib8() {
    info.h.biSize = sizeof(BITMAPINFOHEADER);
    info.h.biWidth = 4;
    info.h.biHeight = 2;
    info.h.biPlanes = 1;
    info.h.biBitCount = 8;
    // Only the first 8 of the 256 entries count as the table, enough for the indices 0 to 7 in
    // bits.
    info.h.biClrUsed = 8;
    // RGBQUAD puts blue first, so entry i has blue i * 30, green i and red 100 + i. Colour gives
    // the same in RGB order and must change along with it: entry 5 is RGB(105, 5, 150).
    for (int i = 0; i < 8; i++) info.colors[i] = RGBQUAD{BYTE(i * 30), BYTE(i), BYTE(100 + i), 0};
  }
  static COLORREF Colour(int i) { return RGB(100 + i, i, i * 30); }
  const BITMAPINFO* bmi() const { return reinterpret_cast<const BITMAPINFO*>(&info); }
};

TEST(DibBlits, StretchDIBitsFromBottomUpEightBitThroughItsPalette) {
  Dib8 dib;
  MemDc dst(8, 4);
  // The result counts the source's rows, 2, not the 4 rows drawn.
  ASSERT_EQ(2, StretchDIBits(dst.dc, 0, 0, 8, 4, 0, 0, 4, 2, dib.bits, dib.bmi(), DIB_RGB_COLORS, SRCCOPY));
  for (int x = 0; x < 8; x++) {
    // The picture's top row holds indices 4 to 7, stored second. Doubled both ways, it fills
    // destination rows 0 and 1, each index two columns wide.
    EXPECT_EQ(Dib8::Colour(4 + x / 2), dst.At(x, 0)) << x;
    EXPECT_EQ(Dib8::Colour(4 + x / 2), dst.At(x, 1)) << x;
    EXPECT_EQ(Dib8::Colour(x / 2), dst.At(x, 3)) << x;
  }
  // A source rectangle counted from the bottom: (1, 1, 2x1) is the top row's
  // middle; the caller that counts from the top passes height - h - y.
  MemDc part(2, 1);
  // Written as height - h - y with height 2, h 1 and y 0 from the top, which gives a source y of
  // 1.
  StretchDIBits(part.dc, 0, 0, 2, 1, 1, 2 - 1 - 0, 2, 1, dib.bits, dib.bmi(), DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(Dib8::Colour(5), part.At(0, 0));
  EXPECT_EQ(Dib8::Colour(6), part.At(1, 0));
}

TEST(DibBlits, StretchDIBitsAppliesTheRasterOperation) {
  Dib8 dib;
  MemDc dst(4, 2);
  dst.Fill(RGB(0xF0, 0xF0, 0xF0));
  StretchDIBits(dst.dc, 0, 0, 4, 2, 0, 0, 4, 2, dib.bits, dib.bmi(), DIB_RGB_COLORS, SRCAND);
  // Colour(4) is RGB(104, 4, 120), or 0x68, 0x04, 0x78, so the AND leaves 0x60, 0x00, 0x70.
  EXPECT_EQ(Dib8::Colour(4) & RGB(0xF0, 0xF0, 0xF0), dst.At(0, 0));
}

TEST(DibBlits, SetDIBitsToDeviceAndRejectsBadHeaders) {
  Dib8 dib;
  MemDc dst(4, 2);
  EXPECT_EQ(2, SetDIBitsToDevice(dst.dc, 0, 0, 4, 2, 0, 0, 0, 2, dib.bits, dib.bmi(), DIB_RGB_COLORS));
  // Index 7 ends the picture's top row, stored second, and index 0 begins its bottom row.
  EXPECT_EQ(Dib8::Colour(7), dst.At(3, 0));
  EXPECT_EQ(Dib8::Colour(0), dst.At(0, 1));
  Dib8 bad;
  // A DIB can't have 7 bits per pixel. A refused header gives 0 rows.
  bad.info.h.biBitCount = 7;
  EXPECT_EQ(0, StretchDIBits(dst.dc, 0, 0, 4, 2, 0, 0, 4, 2, bad.bits, bad.bmi(), DIB_RGB_COLORS, SRCCOPY));
  // A valid depth again, so that the negative width is the only fault. A negative height would
  // mean top-down, but a width has no such meaning.
  bad.info.h.biBitCount = 8;
  bad.info.h.biWidth = -4;
  EXPECT_EQ(0, StretchDIBits(dst.dc, 0, 0, 4, 2, 0, 0, 4, 2, bad.bits, bad.bmi(), DIB_RGB_COLORS, SRCCOPY));
}

TEST(MaskBlit, ForegroundAndBackgroundOperations) {
  MemDc src(2, 1);
  src.Fill(kSrc);
  MemDc mask(2, 1, true);
  SetPixel(mask.dc, 0, 0, RGB(255, 255, 255));
  MemDc dst(2, 1);
  dst.Fill(kDst);
  // MaskBlt is given the mask as a bitmap, so it is taken out of its DC first.
  SelectObject(mask.dc, mask.old);
  // The top byte holds the operation for mask bits of 0, here 0xAA, which keeps the destination.
  // The byte below it comes from SRCCOPY and applies where the mask is 1.
  ASSERT_TRUE(MaskBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, mask.bmp, 0, 0, MAKELONG(0, HIWORD(SRCCOPY)) |
                                                                           (DWORD(0xAA) << 24)));
  SelectObject(mask.dc, mask.bmp);
  EXPECT_EQ(kSrc, dst.At(0, 0));
  EXPECT_EQ(kDst, dst.At(1, 0));
}

}  // namespace

namespace {

// A packed DIB whose header has an odd size puts the bits at an odd
// address: they are read whole all the same.
TEST(DibBlits, StretchDIBitsReadsBitsAtAnOddAddress) {
  // One byte of lead, the 40-byte header and 16 bytes of pixels, so the pixels start at offset 41;
  // 4 bytes are left over at the end.
  std::vector<uint8_t> packed(1 + sizeof(BITMAPINFOHEADER) + 4 * 4 + 4);
  BITMAPINFOHEADER h = {};
  h.biSize = sizeof(h);
  h.biWidth = 2;
  // Top-down, so px[0] and px[1] are the top row.
  h.biHeight = -2;
  h.biPlanes = 1;
  h.biBitCount = 32;
  h.biCompression = BI_RGB;
  // The header is passed from a buffer of its own, so only the pixels are out of line.
  std::vector<uint8_t> header(sizeof(BITMAPINFO) + 16);
  memcpy(header.data(), &h, sizeof(h));
  // Each value is 0x00RRGGBB, the reverse of COLORREF, which keeps red in the low byte.
  const uint32_t px[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00102030};
  uint8_t* bits = packed.data() + 1 + sizeof(BITMAPINFOHEADER);
  // The test means nothing if the pixels happen to be aligned, so that is checked first.
  ASSERT_NE(0u, reinterpret_cast<uintptr_t>(bits) % 4);
  // Copied as bytes, since the address isn't aligned for writing through a uint32_t pointer.
  memcpy(bits, px, sizeof(px));
  MemDc dst(2, 2);
  ASSERT_EQ(2, StretchDIBits(dst.dc, 0, 0, 2, 2, 0, 0, 2, 2, bits, reinterpret_cast<BITMAPINFO*>(header.data()),
                             DIB_RGB_COLORS, SRCCOPY));
  EXPECT_EQ(RGB(0xFF, 0, 0), dst.At(0, 0));
  EXPECT_EQ(RGB(0, 0xFF, 0), dst.At(1, 0));
  EXPECT_EQ(RGB(0, 0, 0xFF), dst.At(0, 1));
  EXPECT_EQ(RGB(0x10, 0x20, 0x30), dst.At(1, 1));
}

}  // namespace
