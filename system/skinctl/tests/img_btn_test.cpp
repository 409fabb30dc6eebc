/*
 * Checks the skinned button in a dialog: how many commands a press of a given length sends, which
 * bitmap an owner-draw request paints, and how title and placement are kept. Time moves only
 * through RunFor on a manual clock, so the repeat counts are exact. The drawing tests call
 * DrawItem directly with a recording canvas, which keeps them apart from the window's own
 * painting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "hu/testing_windows.h"
#include "img_btn.h"
#include "skinctl.h"
#include "skinctl_fixture.h"

namespace {

// Opens the protected title rectangle to the tests.
class TestBtn : public CImgBtn {
 public:
  RECT title_rect() const { return m_rcTitle; }
};

// Hosts the button as control 1001 and counts the WM_COMMAND messages that reach the parent.
class BtnDialog : public CDialog {
 public:
  BtnDialog() : CDialog(301) {}
  TestBtn btn;
  int commands = 0;
  void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, 1001, btn); }
  afx_msg void OnOne() { ++commands; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BtnDialog, CDialog)
ON_COMMAND(1001, OnOne)
END_MESSAGE_MAP()

TEST(SkinctlButton, HoldTimeGivesTheRepeatedCommands) {
  hu::test::Unit unit({.manual_clock = true});
  hu::test::FakeWindow other(TEXT("HuFake"), TEXT("Other"), WS_POPUP | WS_VISIBLE);
  // A press of 100 ms gives one command; holding on adds one by 600 ms and another by 700 ms. When
  // another window takes the capture at 100 ms, neither the rest of the hold nor the release gives
  // a command.
  struct Case {
    const char* name;
    uint64_t hold;
    bool capture_taken_at_100;
    int commands;
  } cases[] = {
      {"short", 100, false, 1},
      {"past the first repeat", 600, false, 2},
      {"two repeats", 700, false, 3},
      {"capture taken away", 700, true, 0},
  };
  for (const Case& c : cases) {
    // Each case has its own dialog, so the command count starts at 0.
    BtnDialog d;
    ASSERT_TRUE(d.Create(301));
    {
      SkinctlResourceScope scope;
      d.btn.SetButtonSkin(218, 217, 0);
    }
    HWND b = d.btn.m_hWnd;
    ::SendMessageW(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    if (c.capture_taken_at_100) {
      hu::test::RunFor(unit, 100);
      ::SetCapture(other.hwnd());
      // Both branches hold for the same total: 100 + 600 = 700 ms.
      hu::test::RunFor(unit, c.hold - 100);
    } else {
      hu::test::RunFor(unit, c.hold);
    }
    ::SendMessageW(b, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    ::ReleaseCapture();
    // A repeat timer still running after the release would raise the count here.
    hu::test::RunFor(unit, 1000);  // nothing more comes
    EXPECT_EQ(c.commands, d.commands) << c.name;
    d.DestroyWindow();
  }
}

TEST(SkinctlButton, DrawItemPicksTheBitmapByActionAndState) {
  hu::test::Unit unit({.manual_clock = true});
  BtnDialog d;
  ASSERT_TRUE(d.Create(301));
  {
    SkinctlResourceScope scope;
    d.btn.SetButtonSkin(218, 217, 0);
  }
  // Bitmap 218 is the normal look and 217 the pressed one. A select action with neither flag and a
  // request without an action draw nothing but leave a trace line, while focus alone draws nothing
  // and leaves none.
  struct Case {
    const char* name;
    UINT action, state;
    UINT bitmap;  // 0: nothing drawn
    bool trace;
  } cases[] = {
      {"entire", ODA_DRAWENTIRE, 0, 218, false},
      {"select, selected", ODA_SELECT, ODS_SELECTED, 217, false},
      {"select, focus", ODA_SELECT, ODS_FOCUS, 218, false},
      {"select, neither", ODA_SELECT, 0, 0, true},
      {"focus alone", ODA_FOCUS, ODS_FOCUS, 0, false},
      {"no action", 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    skinctl_test::Canvas canvas;
    // The log keeps growing over the cases, so only lines added after this point are searched.
    size_t lines_before = unit.LogLines().size();
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.itemAction = c.action;
    dis.itemState = c.state;
    dis.hDC = canvas.dc.m_hDC;
    d.btn.DrawItem(&dis);
    auto blits = canvas.Calls({"BitBlt", "StretchBlt"});
    if (c.bitmap) {
      ASSERT_EQ(1u, blits.size()) << c.name;
      EXPECT_EQ(c.bitmap, blits[0].bitmap_id) << c.name;
    } else {
      EXPECT_TRUE(blits.empty()) << c.name;
    }
    auto lines = unit.LogLines();
    bool traced = std::any_of(lines.begin() + static_cast<long>(lines_before), lines.end(), [](const std::string& l) {
      return l.find("+ImgCButton::dbg_drawitemstruct_disp begin") != std::string::npos;
    });
    EXPECT_EQ(c.trace, traced) << c.name;
  }
  d.DestroyWindow();
}

TEST(SkinctlButton, TitlesAndPlacement) {
  hu::test::Unit unit({.manual_clock = true});
  BtnDialog d;
  ASSERT_TRUE(d.Create(301));
  CString got;
  d.btn.Get_Title_Text(&got);
  EXPECT_EQ(CString(TEXT(" ")), got);

  RECT place = {10, 20, 64, 65};
  d.btn.Set_Window_Pos(&place);
  // The right and bottom of the placement are a width and a height: the title covers 64 x 65 from
  // the button's own corner, whatever the position (10, 20).
  EXPECT_EQ((RECT{0, 0, 64, 65}), d.btn.title_rect());

  {
    SkinctlResourceScope scope;
    d.btn.SetButtonSkin(218, 217, 0);
  }
  d.btn.Set_Title_Height(30);
  CString title(TEXT("OK"));
  d.btn.Set_Title_Text(&title, 2);
  // The font keeps the height that was set before Set_Title_Text, so the drawing below must still
  // show 30.
  d.btn.Set_Title_Height(40);  // too late for the font
  d.btn.Get_Title_Text(&got);
  EXPECT_EQ(title, got);
  skinctl_test::Canvas canvas;
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_BUTTON;
  dis.itemAction = ODA_DRAWENTIRE;
  dis.hDC = canvas.dc.m_hDC;
  d.btn.DrawItem(&dis);
  auto texts = canvas.Calls({"DrawText"});
  ASSERT_EQ(1u, texts.size());
  EXPECT_EQ(2085u, texts[0].format);
  // A font height may be stored as a negative number, so the sign is dropped.
  EXPECT_EQ(30, std::abs(texts[0].font_height));
  EXPECT_EQ(RGB(255, 255, 255), texts[0].text_color);
  EXPECT_EQ((RECT{0, 0, 64, 65}), texts[0].rect);
  d.DestroyWindow();
}

}  // namespace
