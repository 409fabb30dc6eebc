// Shapes and lines: where the pen and the brush land.
#include <gtest/gtest.h>
#include <windows.h>

#include "gdi_fixture.h"

using gdi_test::MemDc;

namespace {

// Draws each shape on a bitmap a few pixels wide and reads single pixels back, so that an edge off
// by one shows. A test fills the bitmap with a known colour, selects the pen or brush it needs,
// draws, then checks points on the outline, inside it and just beyond it. Brushes and pens a test
// creates are deselected before they are deleted.
const COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0), kKey = RGB(9, 9, 9);

TEST(Shapes, RectangleFramesWithThePenAndFillsWithTheBrush) {
  MemDc m(6, 5);
  m.Fill(kWhite);
  HBRUSH key = CreateSolidBrush(kKey);
  HGDIOBJ old = SelectObject(m.dc, key);
  // Right and bottom are exclusive: the shape covers columns 0 to 4 and rows 0 to 3.
  ASSERT_TRUE(Rectangle(m.dc, 0, 0, 5, 4));  // the default pen: black, 1 pixel
  EXPECT_EQ(kBlack, m.At(0, 0));
  EXPECT_EQ(kBlack, m.At(4, 3));
  EXPECT_EQ(kKey, m.At(1, 1));
  EXPECT_EQ(kKey, m.At(3, 2));
  EXPECT_EQ(kWhite, m.At(5, 0)) << "right edge is outside";
  EXPECT_EQ(kWhite, m.At(0, 4)) << "bottom edge is outside";
  SelectObject(m.dc, GetStockObject(NULL_PEN));
  SelectObject(m.dc, GetStockObject(WHITE_BRUSH));
  Rectangle(m.dc, 0, 0, 5, 4);
  // This corner was black from the pen; with NULL_PEN the brush paints it.
  EXPECT_EQ(kWhite, m.At(0, 0));
  SelectObject(m.dc, old);
  DeleteObject(key);
}

TEST(Shapes, LinesLeaveOutTheLastPoint) {
  MemDc m(5, 5);
  m.Fill(kWhite);
  MoveToEx(m.dc, 0, 2, nullptr);
  LineTo(m.dc, 4, 2);
  for (int x = 0; x < 4; x++) EXPECT_EQ(kBlack, m.At(x, 2)) << x;
  EXPECT_EQ(kWhite, m.At(4, 2));
  POINT pts[3] = {{0, 0}, {0, 4}, {4, 4}};
  HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  SelectObject(m.dc, red);
  // Inner corners are drawn because the next segment starts there; only the end of the whole line,
  // (4, 4), is left out.
  Polyline(m.dc, pts, 3);
  EXPECT_EQ(RGB(255, 0, 0), m.At(0, 3));
  EXPECT_EQ(RGB(255, 0, 0), m.At(3, 4));
  EXPECT_EQ(kWhite, m.At(4, 4));
  SelectObject(m.dc, GetStockObject(BLACK_PEN));
  DeleteObject(red);
}

TEST(Shapes, EllipseAndRoundRectAreSymmetric) {
  MemDc m(9, 9);
  m.Fill(kWhite);
  SelectObject(m.dc, GetStockObject(BLACK_BRUSH));
  Ellipse(m.dc, 0, 0, 9, 9);
  for (int i = 0; i < 9; i++) {
    // Row 4 must mirror column 4 across the diagonal, and the top row must match the bottom row
    // turned by half a circle.
    EXPECT_EQ(m.At(i, 4), m.At(4, i)) << i;
    EXPECT_EQ(m.At(i, 0), m.At(8 - i, 8)) << i;
  }
  EXPECT_EQ(kWhite, m.At(0, 0));
  EXPECT_EQ(kBlack, m.At(4, 4));
  MemDc r(8, 8);
  r.Fill(kWhite);
  // Corner ellipses 4 wide and 4 high have a radius of 2, so (0, 0) is cut off while (0, 4) and
  // (4, 0) lie on straight sides.
  RoundRect(r.dc, 0, 0, 8, 8, 4, 4);
  EXPECT_EQ(kWhite, r.At(0, 0));
  EXPECT_EQ(kBlack, r.At(0, 4));
  EXPECT_EQ(kBlack, r.At(4, 0));
}

TEST(Shapes, PolygonFillsEvenOdd) {
  MemDc m(6, 6);
  m.Fill(kWhite);
  SelectObject(m.dc, GetStockObject(NULL_PEN));
  SelectObject(m.dc, GetStockObject(BLACK_BRUSH));
  // The slanted side runs along x + y = 6, so (2, 2) is inside and (5, 5) outside.
  POINT tri[3] = {{0, 0}, {6, 0}, {0, 6}};
  Polygon(m.dc, tri, 3);
  EXPECT_EQ(kBlack, m.At(0, 0));
  EXPECT_EQ(kBlack, m.At(2, 2));
  EXPECT_EQ(kWhite, m.At(5, 5));
}

TEST(Shapes, FillAndFrameRectTakeSystemColourBrushes) {
  MemDc m(4, 4);
  m.Fill(kBlack);
  RECT r = {0, 0, 4, 4};
  // A system colour index plus one may be passed as a brush; the one keeps index 0 from looking
  // like a null handle.
  FillRect(m.dc, &r, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), m.At(2, 2));
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FrameRect(m.dc, &r, red);
  EXPECT_EQ(RGB(255, 0, 0), m.At(0, 0));
  EXPECT_EQ(RGB(255, 0, 0), m.At(3, 3));
  // The frame is one pixel wide, so the earlier fill survives at (1, 1).
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), m.At(1, 1));
  DeleteObject(red);
  InvertRect(m.dc, &r);
  EXPECT_EQ(RGB(0, 255, 255), m.At(0, 0));
}

TEST(Shapes, PatternBrushesTileFromTheBrushOrigin) {
  HBITMAP pat = CreateBitmap(2, 1, 1, 1, NULL);
  {
    MemDc p(pat);
    SetPixel(p.dc, 0, 0, kWhite);
    // Takes the pattern out of the DC, so that it can be used for a brush and deleted.
    SelectObject(p.dc, p.old);
    p.bmp = CreateBitmap(1, 1, 1, 1, NULL);  // keep `pat` alive past the fixture
    SelectObject(p.dc, p.bmp);
  }
  HBRUSH brush = CreatePatternBrush(pat);
  DeleteObject(pat);  // the brush holds its own copy
  MemDc m(4, 1);
  SetTextColor(m.dc, RGB(1, 1, 1));
  SetBkColor(m.dc, RGB(2, 2, 2));
  RECT r = {0, 0, 4, 1};
  FillRect(m.dc, &r, brush);
  EXPECT_EQ(RGB(2, 2, 2), m.At(0, 0));  // 1 bits take the background colour
  EXPECT_EQ(RGB(1, 1, 1), m.At(1, 0));
  // The pattern is two pixels wide, so column 2 repeats column 0.
  EXPECT_EQ(RGB(2, 2, 2), m.At(2, 0));
  DeleteObject(brush);
}

}  // namespace
