// Bitmap drawing: handle and resource forms, cutting a part out, and the
// transparent copy with a key colour.
#include <gtest/gtest.h>
#include <windows.h>

#include "canvas.h"
#include "common.h"
#include "hu/testing.h"
#include "hu/testing_gdi.h"

namespace {

constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr COLORREF kBack = RGB(10, 20, 30);
constexpr COLORREF kRes300 = RGB(0x20, 0x40, 0xC0);  // tests.rc: 40x20

// A 4x3 source: column x has colour x * 60, with key pixels at (1,1) and (2,0).
HBITMAP Source() {
  // Columns 0 to 3 carry red 0, 60, 120 and 180, so a copied pixel tells which source column it
  // came from.
  Canvas c(4, 3, 0);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 4; x++) SetPixel(c.dc, x, y, RGB(x * 60, 100, 0));
  SetPixel(c.dc, 1, 1, kKey);
  SetPixel(c.dc, 2, 0, kKey);
  // Take hands the bitmap to the caller, and each test deletes it.
  return c.Take();
}

class DrawBitmapTest : public ::testing::Test {
 protected:
  hu::test::Unit unit_;
};

TEST_F(DrawBitmapTest, HandleFormsCopyWholePartOrRectangle) {
  HBITMAP src = Source();
  Canvas t(10, 10, kBack);
  // Target (x, y) shows source (x - 1, y - 3): (2,3) gets source (1,0), red 60, and (4,5) gets
  // source (3,2), red 180. Column 5 would need source column 4, which does not exist, so it is not
  // checked.
  DrawBitmap(t.dc, 2, 3, src, 1, 0);  // whole size from (1,0): reaches past the source
  EXPECT_EQ(RGB(60, 100, 0), t.At(2, 3));
  EXPECT_EQ(RGB(180, 100, 0), t.At(4, 5));
  DrawBitmap(t.dc, 0, 0, 1, 1, src, 3, 2);
  EXPECT_EQ(RGB(180, 100, 0), t.At(0, 0));
  EXPECT_EQ(kBack, t.At(1, 0));
  // Right and bottom are exclusive: only (6,6) and (7,6) are drawn, from source (0,0) on, while
  // (8,6) and (6,7) keep the background.
  RECT r = {6, 6, 8, 7};
  DrawBitmap(t.dc, &r, src);
  EXPECT_EQ(RGB(0, 100, 0), t.At(6, 6));
  EXPECT_EQ(RGB(60, 100, 0), t.At(7, 6));
  EXPECT_EQ(kBack, t.At(8, 6));
  EXPECT_EQ(kBack, t.At(6, 7));
  DeleteObject(src);
}

TEST_F(DrawBitmapTest, ResourceFormsLoadDrawAndDoNothingForUnknownIds) {
  Canvas t(50, 30, kBack);
  hu::test::StartGdiRecording();
  DrawBitmap(t.dc, 5, 5, 300, NULL);
  // 40x20 pixels from (5,5) cover x 5 to 44 and y 5 to 24, so (45,25) is the first corner outside.
  EXPECT_EQ(kRes300, t.At(5, 5));
  EXPECT_EQ(kRes300, t.At(44, 24));
  EXPECT_EQ(kBack, t.At(45, 25));
  DrawBitmap(t.dc, 0, 0, 2, 2, 301, NULL);
  EXPECT_EQ(RGB(0xC0, 0x80, 0x20), t.At(1, 1));
  EXPECT_EQ(kRes300, t.At(5, 5));
  RECT r = {46, 0, 50, 4};
  DrawBitmap(t.dc, &r, 301, NULL);
  EXPECT_EQ(RGB(0xC0, 0x80, 0x20), t.At(49, 3));
  auto calls = hu::test::GdiCalls(NULL);
  int blits = 0;
  // One BitBlt from an identified bitmap is expected for each of the three resource draws above.
  for (auto& c : calls)
    if (c.op == "BitBlt" && c.bitmap_id) blits++;
  EXPECT_EQ(3, blits);

  // Clearing drops the calls of the draws above, so the list stays empty only if the unknown id
  // causes no recorded call at all.
  hu::test::ClearGdiCalls();
  DrawBitmap(t.dc, 0, 0, 999, NULL);
  DrawBitmap(t.dc, 0, 0, 5, 5, 999, NULL);
  DrawBitmap(t.dc, &r, 999, NULL);
  EXPECT_TRUE(hu::test::GdiCalls(NULL).empty());
  hu::test::StopGdiRecording();
}

TEST_F(DrawBitmapTest, ClipBitmapKeepsTheFullRectangleSize) {
  HBITMAP src = Source();
  // The rectangle is 4 wide but the source ends at column 3, so only the part's columns 0 and 1
  // have source pixels. Its (0,0) is source (2,1), red 120, and its (1,1) is source (3,2), red
  // 180.
  HBITMAP part = ClipBitmap(src, RECT{2, 1, 6, 3});
  ASSERT_NE(nullptr, part);
  BITMAP bm;
  ASSERT_TRUE(GetObject(part, sizeof(bm), &bm));
  EXPECT_EQ(4, bm.bmWidth);
  EXPECT_EQ(2, bm.bmHeight);
  Canvas t(4, 2, kBack);
  DrawBitmap(t.dc, 0, 0, part, 0, 0);
  EXPECT_EQ(RGB(120, 100, 0), t.At(0, 0));
  EXPECT_EQ(RGB(180, 100, 0), t.At(1, 1));
  DeleteObject(part);
  DeleteObject(src);
  EXPECT_EQ(nullptr, ClipBitmap(NULL, RECT{0, 0, 1, 1}));
}

TEST_F(DrawBitmapTest, TransBitBltKeepsTheTargetUnderKeyPixels) {
  HBITMAP src = Source();
  Canvas t(6, 5, kBack);
  TransBitBlt(t.dc, 1, 1, 4, 3, src, kKey, 0, 0);
  EXPECT_EQ(kBack, t.At(2, 2));  // (1,1) of the source
  EXPECT_EQ(kBack, t.At(3, 1));  // (2,0)
  EXPECT_EQ(RGB(0, 100, 0), t.At(1, 1));
  EXPECT_EQ(RGB(180, 100, 0), t.At(4, 3));
  EXPECT_EQ(kBack, t.At(0, 0));
  EXPECT_EQ(kBack, t.At(5, 4));

  // From another origin: the same as a plain copy wherever the source is not key.
  Canvas plain(6, 5, kBack);
  Canvas trans(6, 5, kBack);
  // The 3x2 area starting at source (1,1) holds one key pixel, which lands on target (0,0); the
  // other key pixel, (2,0), lies above it.
  DrawBitmap(plain.dc, 0, 0, 3, 2, src, 1, 1);
  TransBitBlt(trans.dc, 0, 0, 3, 2, src, kKey, 1, 1);
  EXPECT_EQ(kBack, trans.At(0, 0));  // source (1,1) is key
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 3; x++) {
      // Here the plain copy shows the key colour and the transparent one the background, so they
      // must differ.
      if (x == 0 && y == 0) continue;
      EXPECT_EQ(plain.At(x, y), trans.At(x, y)) << x << "," << y;
    }
  DeleteObject(src);
}

TEST_F(DrawBitmapTest, TransBitBltOfAllKeyOrNoKey) {
  Canvas key(3, 3, kKey);
  // One step of red away from the key: the match has to be exact, so this bitmap is drawn in full.
  Canvas nearKey(3, 3, RGB(254, 0, 255));
  HBITMAP allKey = key.Take();
  HBITMAP noKey = nearKey.Take();
  Canvas t(3, 3, kBack);
  TransBitBlt(t.dc, 0, 0, 3, 3, allKey, kKey, 0, 0);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 3; x++) EXPECT_EQ(kBack, t.At(x, y));
  TransBitBlt(t.dc, 0, 0, 3, 3, noKey, kKey, 0, 0);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 3; x++) EXPECT_EQ(RGB(254, 0, 255), t.At(x, y));
  DeleteObject(allKey);
  DeleteObject(noKey);
}

}  // namespace
