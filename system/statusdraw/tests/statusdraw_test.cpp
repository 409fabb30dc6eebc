// statusdraw: values shared between processes, and the bar, clock and volume
// pop-up checked through the drawing record (bitmap ids, places, texts).
#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "hu/testing_gdi.h"
#include "hu/testing_windows.h"
#include "statusdraw.h"

// Rectangles compare and print in the expectations below.
bool operator==(const RECT& a, const RECT& b) { return EqualRect(&a, &b); }
// RECT is a global type, so this function and the comparison above have to be in the global
// namespace, where argument-dependent lookup from inside gtest finds them.
void PrintTo(const RECT& r, std::ostream* os) {
  *os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

namespace {

using hu::test::GdiCall;

// An icon drawn into a picture: its bitmap id and where it went.
typedef std::tuple<UINT, int, int> Icon;

// Each test gets a new fixture and so starts with its own unit and an 800 x 480 screen window. A
// test sets shared values, runs a drawing call through Draw, then reads the record back: calls
// into memory DCs are listed under NULL, copies to the screen under the window.
class StatusDraw : public ::testing::Test {
 protected:
  StatusDraw() : screen_(TEXT("SdScreen"), TEXT("Screen"), WS_POPUP | WS_VISIBLE) {
    MoveWindow(screen_.hwnd(), 0, 0, 800, 480, FALSE);
    hdc_ = GetDC(screen_.hwnd());
    // The test font is switched on for every test and off again in the destructor, so it does not
    // leak into other tests.
    hu::test::UseTestFont(true);
  }
  ~StatusDraw() override {
    ReleaseDC(screen_.hwnd(), hdc_);
    hu::test::StopGdiRecording();
    hu::test::UseTestFont(false);
  }

  // Runs one drawing call with the record on.
  template <class F>
  void Draw(F f) {
    // Expectations count the calls of a single Draw, so they rely on each start beginning with an
    // empty record. The record stays readable after the stop.
    hu::test::StartGdiRecording();
    f(hdc_);
    hu::test::StopGdiRecording();
  }
  // The icons drawn in memory (the bar background left out), in order.
  static std::vector<Icon> Icons() {
    std::vector<Icon> out;
    // Id 300 is the bar background, which Backgrounds reports instead; calls without a bitmap id
    // are skipped.
    for (const GdiCall& c : hu::test::GdiCalls(NULL))
      if (c.op == "BitBlt" && c.bitmap_id && c.bitmap_id != 300) out.push_back({c.bitmap_id, c.rect.left, c.rect.top});
    return out;
  }
  // The pieces of bar background: the x each was taken from.
  static std::vector<int> Backgrounds() {
    std::vector<int> out;
    for (const GdiCall& c : hu::test::GdiCalls(NULL))
      if (c.op == "BitBlt" && c.bitmap_id == 300) out.push_back(c.src.left);
    return out;
  }
  // The copies that reached the screen.
  std::vector<RECT> Copies() const {
    std::vector<RECT> out;
    // Each picture reaches the window in one copy, so the number of entries is the number of
    // pictures drawn.
    for (const GdiCall& c : hu::test::GdiCalls(screen_.hwnd()))
      if (c.op == "BitBlt") out.push_back(c.rect);
    return out;
  }
  static std::vector<GdiCall> Texts() {
    std::vector<GdiCall> out;
    for (const GdiCall& c : hu::test::GdiCalls(NULL))
      if (c.op == "DrawText") out.push_back(c);
    return out;
  }
  // Layout depends on both values: the same edition can be narrow in region 0 and normal in region
  // 1.
  static void Edition(DWORD index, DWORD region) {
    SetStatusdraw_BUYERINDEX(index);
    SetStatusdraw_LCID(region);
  }
  // Running flags stay in the shared block between the cases of a loop, so a case that expects one
  // icon has to clear the earlier ones.
  static void ClearSources() {
    for (int j = 0; j < 13; j++) SetStatusdraw_EXECUTE(j, 0);
  }

  // Declared before the window, so the unit is set up first and torn down last.
  hu::test::Unit unit_;
  hu::test::FakeWindow screen_;
  HDC hdc_;
};

TEST_F(StatusDraw, ValuesWrittenByOneProcessAreReadByAnother) {
  std::string child = hu::test::BuildPath("system/statusdraw/tests/statusdraw_child");
  // The block starts with its initial values: split-screen 3, navigation on.
  EXPECT_EQ(0u, GetStatusdraw_BUYERINDEX());
  // The child hands the index back as its exit code. It uses 200 and 201 for bad arguments, so a
  // stored index has to stay below those to be told apart.
  SetStatusdraw_BUYERINDEX(19);
  int pid = hu::test::SpawnChild(child, {"read"});
  ASSERT_GT(pid, 0) << child;
  EXPECT_EQ(19, hu::test::WaitChild(pid));
  pid = hu::test::SpawnChild(child, {"write"});
  ASSERT_GT(pid, 0);
  // The child must have finished before its values are read here.
  ASSERT_EQ(0, hu::test::WaitChild(pid));
  EXPECT_EQ(7u, GetStatusdraw_BUYERINDEX());
  Draw([](HDC dc) { DrawTime(dc, 0, 0); });
  ASSERT_EQ(1u, Texts().size());
  EXPECT_EQ(u"11 : 59 PM", Texts()[0].text);
  Draw([](HDC dc) { DrawUBarExecute(dc, 0); });
  // The child set source 2 running, which gives icon 101 + 2 in the first slot.
  EXPECT_EQ((std::vector<Icon>{{103, 0, 0}}), Icons());
}

TEST_F(StatusDraw, SplitScreenHidesTheRowAndThePopUpUnlessForced) {
  SetStatusdraw_EXECUTE(1, 1);
  for (int pip : {1, 2}) {
    SetStatusdraw_PIP(pip);
    Draw([](HDC dc) {
      DrawUBarExecute(dc, 0);
      DrawVolume(dc, 0);
    });
    // Unforced calls return before a picture is built, so even the memory DCs see no drawing.
    EXPECT_TRUE(hu::test::GdiCalls(NULL).empty());
    EXPECT_TRUE(Copies().empty());
    Draw([](HDC dc) {
      DrawUBarExecute(dc, 1);
      DrawVolume(dc, 1);
    });
    // Right and bottom follow from the sizes: 692 + 77 = 769 and 197 + 109 = 306.
    EXPECT_EQ((std::vector<RECT>{{0, 448, 578, 480}, {692, 197, 769, 306}}), Copies());
  }
  // Modes other than 1 and 2 count as unsplit, so the row appears without force.
  for (int pip : {0, 3}) {
    SetStatusdraw_PIP(pip);
    Draw([](HDC dc) { DrawUBarExecute(dc, 0); });
    EXPECT_EQ(1u, Copies().size());
  }
}

TEST_F(StatusDraw, SourceRowTakesTheFirstFourRunningSourcesInOrder) {
  Edition(0, 0);
  // Five sources run but there are four slots, so source 6 is left out.
  for (int j : {0, 1, 2, 3, 6}) SetStatusdraw_EXECUTE(j, 1);
  SetStatusdraw_EXECUTE(13, 1);  // no such source: nothing changes
  SetStatusdraw_EXECUTE(-1, 1);
  Draw([](HDC dc) { DrawUBarExecute(dc, 0); });
  EXPECT_EQ((std::vector<Icon>{{101, 0, 0}, {102, 110, 0}, {103, 220, 0}, {104, 330, 0}}), Icons());
  EXPECT_EQ(std::vector<int>{0}, Backgrounds());
  EXPECT_EQ((std::vector<RECT>{{0, 448, 578, 480}}), Copies());

  // Without a TV kind source 5 has no icon but keeps its slot.
  ClearSources();
  Edition(13, 2);
  for (int j : {5, 6}) SetStatusdraw_EXECUTE(j, 1);
  Draw([](HDC dc) { DrawUBarExecute(dc, 0); });
  // Source 5 draws nothing at 0, so source 6, icon 107, appears in the second slot at 110.
  EXPECT_EQ((std::vector<Icon>{{107, 110, 0}}), Icons());
}

TEST_F(StatusDraw, SourceIconsFollowTheEdition) {
  struct Case {
    DWORD index;
    int source;
    int sdars;
    UINT want;
  } cases[] = {
      {2, 4, 3, 125},   // VOXA edition: its media source
      {0, 4, 3, 105},
      {0, 5, 1, 121},   // satellite radio, tuner type 1
      {0, 5, 0, 106},
      {1, 11, 3, 123},  // tracking service
      {4, 11, 3, 112},
      {4, 5, 3, 120},   // DMB
      {14, 5, 3, 122},  // TV
      {19, 5, 3, 124},  // DVB-T
      {19, 12, 3, 113},
  };
  // Edition, tuner type and flags are set again for each case, because the shared block keeps the
  // values of the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "edition " << c.index << " source " << c.source);
    ClearSources();
    Edition(c.index, 0);
    SetStatusdraw_SDARS(c.sdars);
    SetStatusdraw_EXECUTE(c.source, 1);
    Draw([](HDC dc) { DrawUBarExecute(dc, 1); });
    // With a single source running its icon is always at 0, so the id is what varies.
    EXPECT_EQ((std::vector<Icon>{{c.want, 0, 0}}), Icons());
  }
}

TEST_F(StatusDraw, RearZoneIcon) {
  struct Case {
    DWORD index;
    int source;
    int sdars;
    UINT want;  // 0: none
  } cases[] = {
      {0, 4, 0, 209}, {0, 4, 1, 210}, {0, 4, 3, 204}, {4, 4, 3, 208}, {14, 4, 3, 211},
      {19, 4, 3, 212}, {13, 4, 3, 0}, {13, 1, 3, 201}, {4, 7, 3, 207},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "edition " << c.index << " rear source " << c.source);
    // No front source runs, so whatever is drawn comes from the rear zone.
    ClearSources();
    Edition(c.index, 0);
    SetStatusdraw_SDARS(c.sdars);
    SetStatusdraw_MULTIZONE(1, c.source);
    Draw([](HDC dc) { DrawUBarExecute(dc, 0); });
    std::vector<Icon> want;
    // The rear icon has a fixed place after the four front slots, 4 x 110 = 440.
    if (c.want) want.push_back({c.want, 440, 0});
    EXPECT_EQ(want, Icons());
  }
  // Source 1 would have icon 201, so an empty result shows that the zone flag decides.
  SetStatusdraw_MULTIZONE(0, 1);
  Draw([](HDC dc) { DrawUBarExecute(dc, 0); });
  EXPECT_TRUE(Icons().empty());
}

TEST_F(StatusDraw, StatusStripLayouts) {
  struct Case {
    const char* what;
    DWORD index, region;
    int gp, tpeg;
    std::vector<Icon> want;
    RECT copy;
  } cases[] = {
      {"region 0: narrow", 0, 0, 0, 0, {{302, 0, 0}, {304, 34, 0}}, {584, 448, 650, 480}},
      {"region 21: narrow", 32, 21, 0, 0, {{302, 0, 0}, {304, 34, 0}}, {584, 448, 650, 480}},
      {"VOXA bit: narrow", 10, 1, 0, 0, {{302, 0, 0}, {304, 34, 0}}, {584, 448, 650, 480}},
      {"tracking service: normal, icon off", 1, 0, 0, 0, {{302, 0, 0}, {304, 32, 0}}, {578, 448, 674, 480}},
      {"tracking service: normal, icon on", 1, 0, 1, 0, {{302, 0, 0}, {304, 32, 0}, {307, 64, 0}},
       {578, 448, 674, 480}},
      {"normal: navigation on", 4, 1, 0, 0, {{302, 0, 0}, {304, 32, 0}, {305, 64, 0}}, {578, 448, 674, 480}},
      {"TPEG group", 7, 1, 0, 2, {{302, 0, 0}, {304, 32, 0}, {305, 64, 0}, {310, 96, 0}}, {578, 448, 706, 480}},
      {"TPEG state out of range", 8, 1, 0, 9, {{302, 0, 0}, {304, 32, 0}, {305, 64, 0}}, {578, 448, 706, 480}},
  };
  // Bluetooth, disc and navigation keep their initial values through this loop, hence 302 and 304
  // in each case and 305 wherever navigation is shown. With TPEG state 9 the strip is still 128
  // pixels wide, since the edition sets the width and the state just picks the icon.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Edition(c.index, c.region);
    SetStatusdraw_GP(c.gp);
    SetStatusdraw_TPEG(c.tpeg);
    Draw([](HDC dc) { DrawUBarStatus(dc, 0, 0); });
    EXPECT_EQ(c.want, Icons());
    // The split-screen mode is still 3, so nothing is shifted and the background comes from the
    // column where the copy lands.
    EXPECT_EQ(std::vector<int>{c.copy.left}, Backgrounds());
    EXPECT_EQ(std::vector<RECT>{c.copy}, Copies());
  }
  Edition(4, 1);
  SetStatusdraw_BT(1);
  SetStatusdraw_DISC(1);
  SetStatusdraw_NAVI(0);
  Draw([](HDC dc) { DrawUBarStatus(dc, 0, 0); });
  // The same three icons the other way round; 304 serves for navigation off as well as for disc
  // off.
  EXPECT_EQ((std::vector<Icon>{{301, 0, 0}, {303, 32, 0}, {304, 64, 0}}), Icons());
}

TEST_F(StatusDraw, SplitScreenShiftsTheNormalLayoutOnly) {
  struct Case {
    DWORD index, region;
    int pip, local, noShift;
    int x, y;
  } cases[] = {
      {4, 1, 1, 0, 0, 178, 448}, {4, 1, 2, 0, 0, 378, 448}, {4, 1, 3, 0, 0, 578, 448},
      {4, 1, 1, 1, 0, 578, 0},   {4, 1, 1, 0, 1, 578, 448}, {0, 0, 1, 0, 0, 584, 448},
  };
  // The expected x is the strip's: 578 - 400 = 178 in mode 1 and 578 - 200 = 378 in mode 2. A
  // local DC or the no-shift flag keeps 578, and the narrow layout keeps 584 even in mode 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pip " << c.pip << " local " << c.local << " noShift " << c.noShift);
    Edition(c.index, c.region);
    SetStatusdraw_PIP(c.pip);
    Draw([&](HDC dc) { DrawUBarStatus(dc, c.local, c.noShift); });
    ASSERT_EQ(1u, Copies().size());
    EXPECT_EQ(c.x, Copies()[0].left);
    EXPECT_EQ(c.y, Copies()[0].top);
    EXPECT_EQ(std::vector<int>{c.index == 0 ? 584 : 578}, Backgrounds());  // taken before the shift
    Draw([&](HDC dc) { DrawTime(dc, c.local, c.noShift); });
    ASSERT_EQ(1u, Copies().size());
    // The clock has to move as far as the strip. Taking the strip's own column away from x leaves
    // the shift, which is added to the clock's column: 178 - 578 + 674 = 274.
    EXPECT_EQ(c.x - (c.index == 0 ? 584 : 578) + (c.index == 0 ? 650 : 674), Copies()[0].left);
    EXPECT_EQ(c.y, Copies()[0].top);
  }
}

TEST_F(StatusDraw, ClockOnATwelveHourDial) {
  struct Case {
    int hour, minute;
    const char16_t* want;
  } cases[] = {
      {0, 5, u"12 : 05 AM"}, {9, 7, u"09 : 07 AM"}, {11, 59, u"11 : 59 AM"},
      {12, 30, u"12 : 30 PM"}, {13, 0, u"01 : 00 PM"}, {23, 59, u"11 : 59 PM"},
  };
  // Region 1 with this edition gives the normal layout, whose clock font is 26 high.
  Edition(4, 1);
  for (const Case& c : cases) {
    SetStatusdraw_TIME(c.hour, c.minute);
    Draw([](HDC dc) { DrawTime(dc, 0, 0); });
    auto texts = Texts();
    // Asserted, not just expected, because the next line would read past an empty list.
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ(std::u16string(c.want), texts[0].text);
  }
  // This is the text of the last case, still in the record, so it has to be read before the next
  // Draw. It is copied because the list returned by Texts is temporary.
  const GdiCall t = Texts()[0];
  EXPECT_EQ(u"\uAD74\uB9BC", t.font_face);
  EXPECT_EQ(26, t.font_height);
  EXPECT_EQ(400, t.font_weight);
  EXPECT_EQ(RGB(200, 220, 226), t.text_color);
  EXPECT_EQ(TRANSPARENT, t.bk_mode);
  EXPECT_EQ(static_cast<UINT>(DT_RIGHT | DT_VCENTER | DT_SINGLELINE), t.format);
  // The text rectangle is relative to the picture, whose width is 790 - 674 = 116.
  EXPECT_EQ((RECT{0, 0, 116, 32}), t.rect);
  EXPECT_EQ((std::vector<RECT>{{674, 448, 790, 480}}), Copies());
  EXPECT_EQ(std::vector<int>{674}, Backgrounds());

  Edition(7, 1);  // TPEG group: a smaller font (23) in a narrower area (94)
  Draw([](HDC dc) { DrawTime(dc, 0, 0); });
  EXPECT_EQ(23, Texts()[0].font_height);
  EXPECT_EQ((std::vector<RECT>{{706, 448, 800, 480}}), Copies());
  Edition(0, 0);  // the narrow layout's 130 pixels hold the clock at 26
  Draw([](HDC dc) { DrawTime(dc, 0, 0); });
  EXPECT_EQ(26, Texts()[0].font_height);
  EXPECT_EQ((std::vector<RECT>{{650, 448, 780, 480}}), Copies());
}

TEST_F(StatusDraw, VolumePopUp) {
  struct Case {
    int mute, volume;
    UINT level, muteIcon;
    const char16_t* text;
  } cases[] = {
      {0, -3, 400, 416, u"-3"}, {0, 0, 400, 416, u"0"},    {0, 1, 400, 416, u"1"},   {1, 2, 401, 417, u"2"},
      {0, 29, 414, 416, u"29"}, {0, 30, 415, 416, u"30"}, {1, 45, 415, 417, u"45"},
  };
  // Halving puts volumes 0 and 1 on picture 400, 2 on 401 and 29 on 414. Values below 0 or above
  // 30 are held to the first and last picture, while the text still shows the number as stored.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    SetStatusdraw_VOLUME(c.mute, c.volume);
    Draw([](HDC dc) { DrawVolume(dc, 0); });
    // The mute icon follows its own flag, whatever the volume is.
    EXPECT_EQ((std::vector<Icon>{{c.level, 0, 0}, {c.muteIcon, 43, 38}}), Icons());
    auto texts = Texts();
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ(std::u16string(c.text), texts[0].text);
    // Relative to the pop-up picture, not to the screen.
    EXPECT_EQ((RECT{40, 77, 70, 107}), texts[0].rect);
    EXPECT_EQ(RGB(255, 255, 255), texts[0].text_color);
    EXPECT_EQ(26, texts[0].font_height);
    EXPECT_EQ(static_cast<UINT>(DT_CENTER | DT_VCENTER | DT_SINGLELINE), texts[0].format);
    EXPECT_EQ((std::vector<RECT>{{692, 197, 769, 306}}), Copies());
  }
}

}  // namespace
