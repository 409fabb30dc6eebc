// Regions and clipping: combining, region data in and out, and drawing
// clipped to a region and to clip rectangles.
#include <gtest/gtest.h>
#include <string.h>
#include <windows.h>

#include <vector>

#include "gdi_fixture.h"

using gdi_test::MemDc;

namespace {

// Lays out an RGNDATA block: the header, then the rectangles. The bounding box in the header stays
// zero, so the tests that use this also show that a region is built from the rectangles alone.
std::vector<uint8_t> RegionData(const std::vector<RECT>& rects) {
  std::vector<uint8_t> buf(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
  RGNDATAHEADER h = {};
  h.dwSize = sizeof(RGNDATAHEADER);
  h.iType = RDH_RECTANGLES;
  h.nCount = static_cast<DWORD>(rects.size());
  h.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
  memcpy(buf.data(), &h, sizeof(h));
  // An empty vector may give a null pointer, which memcpy must not be handed even for 0 bytes.
  if (!rects.empty()) memcpy(buf.data() + sizeof(h), rects.data(), rects.size() * sizeof(RECT));
  return buf;
}

TEST(Regions, CombineModes) {
  // The two squares share the area from 5 to 10 both ways. d starts empty and is replaced by each
  // CombineRgn.
  HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), d = CreateRectRgn(0, 0, 0, 0);
  struct Case {
    int mode;
    int result;
    // One point that must be in the result and one that must not. (7, 7) is in both squares, (2,
    // 2) only in a, (12, 12) only in b and (12, 2) in neither.
    POINT in, out;
  } cases[] = {
      {RGN_AND, SIMPLEREGION, {7, 7}, {2, 2}},   {RGN_OR, COMPLEXREGION, {12, 12}, {12, 2}},
      {RGN_XOR, COMPLEXREGION, {2, 2}, {7, 7}},  {RGN_DIFF, COMPLEXREGION, {2, 2}, {7, 7}},
      {RGN_COPY, SIMPLEREGION, {2, 2}, {12, 12}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, CombineRgn(d, a, b, c.mode)) << c.mode;
    EXPECT_TRUE(PtInRegion(d, c.in.x, c.in.y)) << c.mode;
    EXPECT_FALSE(PtInRegion(d, c.out.x, c.out.y)) << c.mode;
  }
  // A region less itself leaves nothing, which has a result code of its own.
  EXPECT_EQ(NULLREGION, CombineRgn(d, a, a, RGN_DIFF));
  // Right and bottom edges are outside.
  EXPECT_FALSE(PtInRegion(a, 10, 5));
  EXPECT_FALSE(PtInRegion(a, 5, 10));
  RECT box;
  CombineRgn(d, a, b, RGN_OR);
  EXPECT_EQ(COMPLEXREGION, GetRgnBox(d, &box));
  // The box spans both squares, 0 to 15, though it also takes in corners that the region lacks.
  EXPECT_EQ(15, box.right);
  for (HRGN r : {a, b, d}) DeleteObject(r);
}

TEST(Regions, ExtCreateRegionTakesDataAndRefusesBadData) {
  // Overlapping rectangles become one set of pixels.
  auto data = RegionData({{0, 0, 4, 2}, {2, 0, 6, 2}, {0, 2, 2, 4}});
  HRGN r = ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), reinterpret_cast<RGNDATA*>(data.data()));
  ASSERT_TRUE(r);
  EXPECT_TRUE(PtInRegion(r, 5, 1));
  EXPECT_TRUE(PtInRegion(r, 1, 3));
  // Below the top strip, which ends at y = 2, and to the right of the lower block, which ends at x
  // = 2.
  EXPECT_FALSE(PtInRegion(r, 3, 3));
  // The same shape built without overlap: 6 wide and 2 high, with a 2x2 block under its left end.
  // EqualRgn compares the area, so how it was put together mustn't matter.
  HRGN same = CreateRectRgn(0, 0, 6, 2), low = CreateRectRgn(0, 2, 2, 4);
  CombineRgn(same, same, low, RGN_OR);
  EXPECT_TRUE(EqualRgn(r, same));
  // Round trip through GetRegionData.
  DWORD need = GetRegionData(r, 0, nullptr);
  std::vector<uint8_t> out(need);
  // The first call, without a buffer, gave the size; this one must fill exactly that much.
  ASSERT_EQ(need, GetRegionData(r, need, reinterpret_cast<RGNDATA*>(out.data())));
  HRGN again = ExtCreateRegion(nullptr, need, reinterpret_cast<RGNDATA*>(out.data()));
  EXPECT_TRUE(EqualRgn(r, again));

  auto bad = RegionData({{0, 0, 4, 2}});
  // The header promises one rectangle, but the data ends a byte short of it.
  EXPECT_EQ(NULL, ExtCreateRegion(nullptr, static_cast<DWORD>(bad.size() - 1), reinterpret_cast<RGNDATA*>(bad.data())))
      << "count beyond the data";
  // 1000 rectangles would take 16000 bytes, and the buffer has 16 after the header.
  reinterpret_cast<RGNDATAHEADER*>(bad.data())->nCount = 1000;
  EXPECT_EQ(NULL, ExtCreateRegion(nullptr, static_cast<DWORD>(bad.size()), reinterpret_cast<RGNDATA*>(bad.data())));
  // The right count again, so that the type is the only thing wrong.
  reinterpret_cast<RGNDATAHEADER*>(bad.data())->nCount = 1;
  reinterpret_cast<RGNDATAHEADER*>(bad.data())->iType = 2;
  EXPECT_EQ(NULL, ExtCreateRegion(nullptr, static_cast<DWORD>(bad.size()), reinterpret_cast<RGNDATA*>(bad.data())));
  for (HRGN h : {r, same, low, again}) DeleteObject(h);
}

TEST(Clipping, DrawingStaysInsideTheSelectedRegion) {
  MemDc m(6, 6);
  m.Fill(RGB(0, 0, 0));
  HRGN a = CreateRectRgn(0, 0, 2, 2), b = CreateRectRgn(4, 4, 6, 6);
  CombineRgn(a, a, b, RGN_OR);
  // Two squares that touch nowhere can't be a single rectangle, so the clip is complex.
  EXPECT_EQ(COMPLEXREGION, SelectClipRgn(m.dc, a));
  DeleteObject(a);  // the DC keeps its own copy
  RECT all = {0, 0, 6, 6};
  HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  FillRect(m.dc, &all, white);
  EXPECT_EQ(RGB(255, 255, 255), m.At(1, 1));
  EXPECT_EQ(RGB(255, 255, 255), m.At(5, 5));
  // GetPixel outside the clip reads nothing.
  EXPECT_EQ(CLR_INVALID, GetPixel(m.dc, 3, 3));
  // Clipping has to go before the unpainted pixels can be read; with it, GetPixel gives
  // CLR_INVALID there.
  SelectClipRgn(m.dc, NULL);
  EXPECT_EQ(RGB(0, 0, 0), m.At(3, 3));
  EXPECT_EQ(RGB(0, 0, 0), m.At(1, 5));
  DeleteObject(b);
}

TEST(Clipping, IntersectAndExcludeClipRectsFollowTheOrigin) {
  MemDc m(6, 1);
  m.Fill(RGB(0, 0, 0));
  SetViewportOrgEx(m.dc, 1, 0, nullptr);
  IntersectClipRect(m.dc, 0, 0, 4, 1);  // device 1..5
  ExcludeClipRect(m.dc, 1, 0, 2, 1);    // device 2
  // With the origin at 1 this is device 0 to 6, the whole bitmap, so any pixel left black was held
  // back by the clip.
  RECT all = {-1, 0, 5, 1};
  FillRect(m.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // Origin and clip are both reset so that At reads device pixels, the clipped-out ones included.
  SetViewportOrgEx(m.dc, 0, 0, nullptr);
  SelectClipRgn(m.dc, NULL);
  const COLORREF w = RGB(255, 255, 255), k = RGB(0, 0, 0);
  // Device columns 1 to 4 were let through, less the excluded column 2.
  const COLORREF want[6] = {k, w, k, w, w, k};
  for (int x = 0; x < 6; x++) EXPECT_EQ(want[x], m.At(x, 0)) << x;
}

}  // namespace

namespace {

// Region coordinates are expected to stay within 16777216 either side of zero, which leaves ample
// room before int arithmetic on them could overflow.
constexpr LONG kLimit = 1 << 24;

TEST(Regions, CoordinatesNearTheIntLimitsAreClampedNotWrapped) {
  struct Case {
    const char* name;
    std::vector<RECT> rects;
    // The first four values are the identity, so only the last two, the shifts in x and y, have an
    // effect.
    XFORM move;
  } cases[] = {
      {"rectangle at the limit", {{INT_MAX - 10, INT_MIN, INT_MAX, INT_MIN + 10}}, {1, 0, 0, 1, 0, 0}},
      {"translation of 3e9", {{0, 0, 10, 10}}, {1, 0, 0, 1, 3e9f, -3e9f}},
      {"translation past the limit", {{INT_MAX - 10, 0, INT_MAX, 10}}, {1, 0, 0, 1, 2e9f, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto data = RegionData(c.rects);
    HRGN r = ExtCreateRegion(&c.move, static_cast<DWORD>(data.size()), reinterpret_cast<RGNDATA*>(data.data()));
    ASSERT_TRUE(r);
    RECT box = {};
    GetRgnBox(r, &box);
    // Clamping may squeeze a rectangle to nothing, but its edges must not change places, as they
    // would if one of them wrapped.
    EXPECT_LE(box.left, box.right);
    EXPECT_LE(box.top, box.bottom);
    EXPECT_GE(box.left, -kLimit);
    EXPECT_LE(box.right, kLimit);
    EXPECT_GE(box.top, -kLimit);
    EXPECT_LE(box.bottom, kLimit);
    DeleteObject(r);
  }

  // The largest rectangle an int can describe is cut down to the limits and still contains the
  // origin.
  HRGN all = CreateRectRgn(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  RECT box = {};
  EXPECT_EQ(SIMPLEREGION, GetRgnBox(all, &box));
  EXPECT_EQ(-kLimit, box.left);
  EXPECT_EQ(kLimit, box.bottom);
  EXPECT_TRUE(PtInRegion(all, 0, 0));
  // Moved far off both ends: clamped at the range, never wrapped round.
  HRGN r = CreateRectRgn(0, 0, 10, 10);
  OffsetRgn(r, INT_MAX, INT_MIN);
  GetRgnBox(r, &box);
  EXPECT_LE(box.right, kLimit);
  EXPECT_GE(box.top, -kLimit);
  EXPECT_FALSE(PtInRegion(r, 5, 5));
  // Moves the region, already at the edge of the range, by the largest step again; now y goes the
  // other way.
  OffsetRgn(r, INT_MAX, INT_MAX);
  GetRgnBox(r, &box);
  EXPECT_LE(box.left, box.right);
  for (HRGN h : {all, r}) DeleteObject(h);
}

TEST(Regions, AnEmptyRegionGivesAHeaderAndNoRectangles) {
  HRGN e = CreateRectRgn(0, 0, 0, 0);
  DWORD need = GetRegionData(e, 0, nullptr);
  // No rectangles means no bytes after the header.
  ASSERT_EQ(sizeof(RGNDATAHEADER), need);
  // Filled with 0xAA so that a count of 0 has to be written by the call and can't be left over
  // from the buffer.
  std::vector<uint8_t> out(need, 0xAA);
  ASSERT_EQ(need, GetRegionData(e, need, reinterpret_cast<RGNDATA*>(out.data())));
  EXPECT_EQ(0u, reinterpret_cast<RGNDATAHEADER*>(out.data())->nCount);
  HRGN back = ExtCreateRegion(nullptr, need, reinterpret_cast<RGNDATA*>(out.data()));
  // A header with no rectangles is valid data: it gives an empty region, not a failure.
  ASSERT_TRUE(back);
  EXPECT_TRUE(EqualRgn(e, back));
  for (HRGN h : {e, back}) DeleteObject(h);
}

// Many overlapping rectangles, built and combined, against a pixel-by-pixel
// reference.
TEST(Regions, ManyRectanglesBuildAndCombineAsPixelByPixel) {
  constexpr int kSize = 48;
  uint32_t seed = 12345;
  auto next = [&](int n) {
    // Unsigned arithmetic wraps by definition, so the sequence is the same everywhere. The low
    // bits of such a generator repeat quickly, which is why the shift drops 8 of them.
    seed = seed * 1103515245u + 12345u;
    return static_cast<LONG>((seed >> 8) % static_cast<uint32_t>(n));
  };
  auto random_rects = [&](int count) {
    std::vector<RECT> rs;
    for (int i = 0; i < count; i++) {
      LONG x = next(kSize), y = next(kSize);
      // Sizes are 1 to 12 by 1 to 6, never empty. The furthest edges are 47 + 12 = 59 to the right
      // and 47 + 6 = 53 at the bottom.
      rs.push_back(RECT{x, y, x + 1 + next(12), y + 1 + next(6)});
    }
    return rs;
  };
  // The reference: a plain search through the list, with right and bottom edges outside, as in
  // PtInRegion.
  auto inside = [](const std::vector<RECT>& rs, int x, int y) {
    for (const RECT& r : rs)
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
  };
  std::vector<RECT> ra = random_rects(200), rb = random_rects(200);
  auto da = RegionData(ra), db = RegionData(rb);
  HRGN a = ExtCreateRegion(nullptr, static_cast<DWORD>(da.size()), reinterpret_cast<RGNDATA*>(da.data()));
  HRGN b = ExtCreateRegion(nullptr, static_cast<DWORD>(db.size()), reinterpret_cast<RGNDATA*>(db.data()));
  HRGN d = CreateRectRgn(0, 0, 0, 0);
  ASSERT_TRUE(a && b);
  for (int mode : {RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF}) {
    ASSERT_NE(ERROR, CombineRgn(d, a, b, mode));
    // Mismatches are counted and reported once for each mode, since 57 rows of 63 points could
    // otherwise give thousands of messages.
    int wrong = 0;
    // Goes one pixel before the origin and past the furthest edges, so a region that is too large
    // is caught too.
    for (int y = -1; y < kSize + 8; y++)
      for (int x = -1; x < kSize + 14; x++) {
        bool ia = inside(ra, x, y), ib = inside(rb, x, y);
        bool want = mode == RGN_AND ? ia && ib : mode == RGN_OR ? ia || ib : mode == RGN_XOR ? ia != ib : ia && !ib;
        // The source region is checked as well, so a fault in building it shows apart from one in
        // combining.
        if (ia != (PtInRegion(a, x, y) != 0)) wrong++;
        if (want != (PtInRegion(d, x, y) != 0)) wrong++;
      }
    EXPECT_EQ(0, wrong) << "mode " << mode;
  }
  for (HRGN h : {a, b, d}) DeleteObject(h);
}

}  // namespace
