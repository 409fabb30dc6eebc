/*
 * Checks the shared drawing functions by painting on a recording canvas and comparing the GDI
 * calls with worked-out rectangles, colours and raster codes. Further tests follow a bitmap slot
 * through loading, emptying and failure, the switch of the resource handle, and the bytes sent by
 * the alpha blending escape. Bitmaps come from the library's own resources, so loads run inside a
 * SkinctlResourceScope.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "gdi/display_control.h"
#include "hu/testing.h"
#include "skinctl.h"
#include "skinctl_fixture.h"

namespace {

using skinctl_test::Canvas;
using skinctl_test::SizeOf;

// Loads one library bitmap and frees it at scope end. The resource scope ends with the
// constructor, since the loaded bitmap no longer needs the handle.
struct Bitmap {
  CBitmap* b = nullptr;
  explicit Bitmap(UINT id) {
    SkinctlResourceScope scope;
    Read_Bitmap(&b, id);
  }
  ~Bitmap() { Safe_Free_CBitmap(&b); }
};

TEST(SkinctlDraw, RegionModesPlaceTheBitmapAsTheirRulesSay) {
  hu::test::Unit unit({.manual_clock = true});
  Bitmap counter(200);  // 60 x 92
  Bitmap key(205);      // 64 x 65
  ASSERT_EQ(CSize(60, 92), SizeOf(counter.b));
  // The rectangles have inclusive edges, so {10, 20, 109, 59} is stretched to 100 x 40. Mode 3
  // sets the centre and tile bits together and must give the single centred blit. Modes 0 and 8
  // have none of the three known bits and draw nothing.
  struct Case {
    const char* name;
    CBitmap* bitmap;
    RECT rect;
    DWORD mode;
    std::vector<RECT> blits;  // {x, y, w, h}
    const char* op;
  } cases[] = {
      {"nothing", counter.b, {0, 0, 199, 99}, 0, {}, "BitBlt"},
      {"other bits", counter.b, {0, 0, 199, 99}, 8, {}, "BitBlt"},
      {"centre", counter.b, {0, 0, 199, 99}, 2, {{70, 4, 60, 92}}, "BitBlt"},
      {"centre wins over tile", counter.b, {0, 0, 199, 99}, 3, {{70, 4, 60, 92}}, "BitBlt"},
      {"centre, larger than the area", counter.b, {0, 0, 39, 49}, 2, {{0, 0, 60, 92}}, "BitBlt"},
      {"tile",
       key.b,
       {0, 0, 129, 69},
       1,
       {{0, 0, 64, 65}, {64, 0, 64, 65}, {128, 0, 64, 65}, {0, 65, 64, 65}, {64, 65, 64, 65}, {128, 65, 64, 65}},
       "BitBlt"},
      {"stretch", key.b, {10, 20, 109, 59}, 4, {{10, 20, 100, 40}}, "StretchBlt"},
  };
  for (const Case& c : cases) {
    // A new canvas for each case keeps the calls of earlier cases out of the count.
    Canvas canvas;
    RECT r = c.rect;
    Draw_Bitmap_BitBlt_Region(&canvas.dc, c.bitmap, &r, c.mode);
    auto calls = canvas.Calls({"BitBlt", "StretchBlt"});
    // This must stop the test on a mismatch, because the loop below indexes blits by the number of
    // calls.
    ASSERT_EQ(c.blits.size(), calls.size()) << c.name;
    for (size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(c.op, calls[i].op) << c.name;
      const RECT& want = c.blits[i];
      EXPECT_EQ(want.left, calls[i].rect.left) << c.name << " " << i;
      EXPECT_EQ(want.top, calls[i].rect.top) << c.name << " " << i;
      // The expected right and bottom hold a width and a height, while the recorded rectangle
      // holds edges.
      EXPECT_EQ(want.right, calls[i].rect.right - calls[i].rect.left) << c.name << " " << i;
      EXPECT_EQ(want.bottom, calls[i].rect.bottom - calls[i].rect.top) << c.name << " " << i;
      EXPECT_EQ(static_cast<DWORD>(SRCCOPY), calls[i].rop) << c.name;
    }
  }
}

TEST(SkinctlDraw, FramesRegionsAndShadowedText) {
  hu::test::Unit unit({.manual_clock = true});
  Bitmap middle(214), left(215), right(216);  // 2x180, 14x180, 14x180
  {
    Canvas canvas;
    RECT r = {0, 0, 410, 180};
    Draw_Img_RoundRect(&canvas.dc, &r, left.b, middle.b, right.b, RGB(255, 0, 255));
    auto calls = canvas.Calls({"BitBlt", "StretchBlt", "TransparentBlt", "TransparentImage"});
    // The order is left end, right end, middle, so calls[1] is the right piece and calls[2] the
    // stretched one, from 14 to 410 - 14 = 396.
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ(0, calls[0].rect.left);
    EXPECT_EQ(RGB(255, 0, 255), calls[0].color);
    EXPECT_EQ(410 - 14, calls[1].rect.left);
    EXPECT_EQ("StretchBlt", calls[2].op);
    EXPECT_EQ((RECT{14, 0, 410 - 14, 180}), calls[2].rect);
  }
  {
    // Inclusive edges.
    Canvas canvas;
    CBitmap region;
    RECT r = {8, 3, 405, 43};
    Get_Bitmap_Region(&canvas.dc, &region, &r);
    // 405 - 8 + 1 = 398 and 43 - 3 + 1 = 41.
    EXPECT_EQ(CSize(398, 41), SizeOf(&region));
  }
  {
    Canvas canvas;
    RECT r = {10, 10, 200, 40};
    Draw_Overlay_Message(&canvas.dc, &r, TEXT("Hi"), 2085);
    auto calls = canvas.Calls({"DrawText"});
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ((RECT{11, 11, 201, 41}), calls[0].rect);
    EXPECT_EQ(RGB(0, 0, 0), calls[0].text_color);
    EXPECT_EQ((RECT{10, 10, 200, 40}), calls[1].rect);
    EXPECT_EQ(RGB(255, 255, 255), calls[1].text_color);
    EXPECT_EQ(2085u, calls[1].format);
  }
}

TEST(SkinctlDraw, ReadBitmapFillsFreesAndReportsTheSlot) {
  hu::test::Unit unit({.manual_clock = true});
  // Read_Bitmap is called directly here, so the scope has to last for the whole test.
  SkinctlResourceScope scope;
  CBitmap* slot = nullptr;
  EXPECT_EQ(0, Read_Bitmap(&slot, 236));
  ASSERT_NE(nullptr, slot);
  EXPECT_EQ(CSize(800, 32), SizeOf(slot));
  EXPECT_EQ(0, Read_Bitmap(&slot, 0));  // frees, leaves the slot empty
  EXPECT_EQ(nullptr, slot);
  EXPECT_EQ(1, Read_Bitmap(&slot, 4321));
  ASSERT_NE(nullptr, slot);  // an object without a bitmap
  EXPECT_EQ(nullptr, slot->m_hObject);
  Safe_Free_CBitmap(&slot);
  EXPECT_EQ(nullptr, slot);
  auto lines = unit.LogLines();
  // Only the fixed part of the line is matched; the error number after it is left open.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("Err -> Read_Bitmap - GetLastError : ") != std::string::npos;
  }));
}

TEST(SkinctlDraw, TheResourceSwitchReturnsThePreviousHandle) {
  hu::test::Unit unit({.manual_clock = true});
  HINSTANCE program = AfxGetResourceHandle();
  HINSTANCE before = Set_Skinctl_Resource();
  EXPECT_EQ(program, before);
  EXPECT_NE(program, AfxGetResourceHandle());
  AfxSetResourceHandle(before);
  EXPECT_EQ(program, AfxGetResourceHandle());
}

TEST(SkinctlDraw, AlphaBlendingSendsTheEscapeWithItsRecord) {
  hu::test::Unit unit({.manual_clock = true});
  // The log may already hold entries, so reading starts at its present size.
  size_t first = hu::ReadEscapeLog().size();
  EXPECT_EQ(1, Set_Alpha_Blending(1, 9));
  auto log = hu::ReadEscapeLog(static_cast<uint32_t>(first));
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ(0xE0042928u, log[0].code);
  // Four little-endian DWORDs: 1, the level 9, the switch 1, and 1.
  std::vector<uint8_t> want = {1, 0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(want, log[0].input);
}

}  // namespace
