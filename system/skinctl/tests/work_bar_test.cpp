#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "hu/testing_gdi.h"
#include "hu/testing_windows.h"
#include "work_bar.h"

namespace {

using hu::test::FakeWindow;

TEST(SkinctlStrip, LabelsAndClockTexts) {
  struct Labels {
    std::vector<int> running;
    std::vector<UINT> labels;
  } labels[] = {
      {{0, 2, 5, 6, 8}, {245, 240, 239, 238}},  // the fifth is not shown
      {{12}, {0}},                               // a slot of background
      {{1, 10, 11}, {247, 248, 248}},
      {{}, {}},
  };
  for (const auto& c : labels) {
    DWORD execute[13] = {};
    for (int s : c.running) execute[s] = 1;
    UINT out[4] = {};
    int n = CWorkBar::Front_Labels(execute, out);
    EXPECT_EQ(c.labels, std::vector<UINT>(out, out + n));
  }
  struct Clock {
    DWORD hour, minute;
    const char16_t* text;
  } clocks[] = {{0, 5, u"12 : 05 AM"}, {12, 5, u"12 : 05 PM"}, {23, 5, u"11 : 05 PM"}, {9, 30, u"09 : 30 AM"}};
  for (const auto& c : clocks) EXPECT_EQ(std::u16string(c.text), CWorkBar::Clock_Text(c.hour, c.minute).str());
}

// The bitmaps drawn on the strip since the last call.
std::set<UINT> Drawn(HWND strip) {
  std::set<UINT> ids;
  for (const auto& c : hu::test::GdiCalls(strip))
    if (c.op == "BitBlt" && c.bitmap_id != 236) ids.insert(c.bitmap_id);
  hu::test::ClearGdiCalls();
  return ids;
}

TEST(SkinctlStrip, RecordsRedrawOnlyWhatChanged1MsLater) {
  hu::test::Unit unit({.manual_clock = true});
  FakeWindow owner(TEXT("HuFake"), TEXT("DmbMain"), WS_POPUP | WS_VISIBLE);
  ASSERT_EQ(1, StatusBar_Init(owner.hwnd(), 0, 448, 0));
  HWND strip = StatusBar_Get_HWND();
  hu::test::PumpMessages();
  CRect r;
  ::GetWindowRect(strip, &r);
  EXPECT_EQ(800, r.Width());
  EXPECT_EQ(32, r.Height());
  hu::test::StartGdiRecording();
  UBAR_DATA d{};
  d.execute[5] = 1;
  d.btState = 1;
  StatusBar_Set_Data(&d);
  EXPECT_TRUE(Drawn(strip).empty());  // not before the timer
  hu::test::RunFor(unit, 1);
  EXPECT_EQ((std::set<UINT>{239, 251}), Drawn(strip));
  // The same record again: nothing.
  StatusBar_Set_Data(&d);
  hu::test::RunFor(unit, 5);
  EXPECT_TRUE(hu::test::GdiCalls(strip).empty());
  // Two records before the redraw: both changes are drawn.
  d.discState = 1;
  StatusBar_Set_Data(&d);
  d.rearZoneOn = 1;
  d.rearSource = 4;
  StatusBar_Set_Data(&d);
  hu::test::RunFor(unit, 1);
  EXPECT_EQ((std::set<UINT>{252, 256}), Drawn(strip));
  // A rear source without a label leaves the area empty.
  d.rearSource = 9;
  StatusBar_Set_Data(&d);
  hu::test::RunFor(unit, 1);
  EXPECT_TRUE(Drawn(strip).empty());
  hu::test::StopGdiRecording();
  StatusBar_Deinit();
}

TEST(SkinctlStrip, TpegLayoutAndTheSharedRecord) {
  hu::test::Unit unit({.manual_clock = true});
  FakeWindow owner(TEXT("HuFake"), TEXT("DmbMain"), WS_POPUP | WS_VISIBLE);
  CWorkBar normal, tpeg;
  ASSERT_TRUE(normal.Create_WorkBar(0, 0, CWnd::FromHandle(owner.hwnd()), 0));
  ASSERT_TRUE(tpeg.Create_WorkBar(0, 40, CWnd::FromHandle(owner.hwnd()), 1));
  hu::test::PumpMessages();
  EXPECT_EQ(0u, normal.Get_Dirty() & 127);
  normal.Set_Tpeg_Status(2);  // the normal layout has no TPEG icon
  EXPECT_EQ(0u, normal.Get_Dirty() & WORKBAR_TPEG);
  hu::test::StartGdiRecording();
  tpeg.Set_Tpeg_Status(2);
  hu::test::RunFor(unit, 1);
  EXPECT_EQ((std::set<UINT>{266}), Drawn(tpeg.m_hWnd));
  // A record seen by one strip counts as seen by the other.
  UBAR_DATA d{};
  d.hour = 13;
  normal.Set_WorkBar_Data(&d);
  tpeg.Set_WorkBar_Data(&d);
  EXPECT_EQ(0u, tpeg.Get_Dirty() & WORKBAR_CLOCK);
  hu::test::StopGdiRecording();
  normal.Distroy_WorkBar();
  tpeg.Distroy_WorkBar();
}

// The clock stays whole in the narrowest clock area (the TPEG layout's 93
// pixels) at the layout's own height.
TEST(SkinctlStrip, TheClockFitsItsArea) {
  hu::test::Unit unit({.manual_clock = true});
  FakeWindow owner(TEXT("HuFake"), TEXT("DmbMain"), WS_POPUP | WS_VISIBLE);
  CWorkBar tpeg;
  ASSERT_TRUE(tpeg.Create_WorkBar(0, 0, CWnd::FromHandle(owner.hwnd()), 1));
  hu::test::PumpMessages();
  hu::test::StartGdiRecording();
  UBAR_DATA d{};
  d.hour = 9;
  d.minute = 30;
  tpeg.Set_WorkBar_Data(&d);
  hu::test::RunFor(unit, 1);
  bool drawn = false;
  for (const auto& c : hu::test::GdiCalls(tpeg.m_hWnd)) {
    if (c.op != "DrawText" || c.text != u"09 : 30 AM") continue;
    drawn = true;
    CFont font;
    ASSERT_TRUE(Skinctl_CreateFont(&font, c.font_height));
    HDC dc = CreateCompatibleDC(NULL);
    HGDIOBJ old = SelectObject(dc, font.m_hObject);
    SIZE size = {};
    GetTextExtentPoint32(dc, TEXT("09 : 30 AM"), 10, &size);
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_LE(size.cx, c.rect.right - c.rect.left) << "font height " << c.font_height;
  }
  EXPECT_TRUE(drawn);
  hu::test::StopGdiRecording();
  tpeg.Distroy_WorkBar();
}

}  // namespace
