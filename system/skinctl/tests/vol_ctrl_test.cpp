/*
 * Checks the volume pop-up from two sides: the level arithmetic with the painting it leads to,
 * then the messages that come in and go out. Both tests open the library-wide pop-up under a fake
 * owner window and close it with VolCtrl_Deinit, because VolCtrl_Init keeps one that is already
 * open and its level would carry over into the next test. Painting is judged by recorded GDI
 * calls, repainting by the window's update region.
 */
#include <gtest/gtest.h>

#include "hu/testing_gdi.h"
#include "hu/testing_windows.h"
#include "kvo_messages.h"
#include "vol_ctrl.h"

namespace {

using hu::test::FakeWindow;

TEST(SkinctlVolume, LevelRowsAndNumber) {
  struct Case {
    DWORD level;
    int top;  // 110: nothing lit
  } cases[] = {{0, 110}, {1, 110}, {2, 103}, {3, 103}, {4, 96}, {30, 5}, {31, 5}, {32, 103}, {40, 103}};
  for (const auto& c : cases) EXPECT_EQ(c.top, CVolCtrl::LitTop(c.level)) << c.level;

  hu::test::Unit unit({.manual_clock = true});
  FakeWindow owner(TEXT("HuFake"), TEXT("DmbMain"), WS_POPUP | WS_VISIBLE);
  RECT place = {690, 100, 99, 251};
  ASSERT_EQ(1, VolCtrl_Init(owner.hwnd(), &place));
  HWND v = VolCtrl_Get_HWND();
  ASSERT_NE(nullptr, v);
  // Levels 2, 30 and 32 all light some rows. Level 0 would make no lit copy, and lit_top would
  // stay -1 instead of 110.
  for (const auto& c : {cases[2], cases[5], cases[7]}) {
    VolCtrl_Set_Volume(c.level, 0);
    hu::test::StartGdiRecording();
    ::InvalidateRect(v, nullptr, FALSE);
    ::UpdateWindow(v);
    hu::test::StopGdiRecording();
    int lit_top = -1;
    std::u16string number;
    for (const auto& call : hu::test::AllGdiCalls()) {
      // Each of these paints makes two SRCPAINT copies; the unlit image's starts at row 0, so a
      // top above 0 picks out the lit rows.
      if (call.op == "BitBlt" && call.rop == SRCPAINT && call.rect.top > 0) lit_top = call.rect.top;
      if (call.op == "DrawText") number = call.text;
    }
    EXPECT_EQ(c.top, lit_top) << c.level;
    EXPECT_EQ(std::to_string(c.level), std::string(number.begin(), number.end())) << c.level;
  }
  EXPECT_EQ((32u << 16) | 0u, VolCtrl_Get_Volume());
  VolCtrl_Deinit();
  EXPECT_EQ(nullptr, VolCtrl_Get_HWND());
}

TEST(SkinctlVolume, ShellLevelsRepaintOnlyOnChangeAndButtonsAsk) {
  hu::test::Unit unit({.manual_clock = true});
  FakeWindow owner(TEXT("HuFake"), TEXT("DmbMain"), WS_POPUP | WS_VISIBLE);
  UINT skinctl = RegisterWindowMessageW(SKINCTL_MESSAGE_NAME);
  RECT place = {690, 100, 99, 251};
  ASSERT_EQ(1, VolCtrl_Init(owner.hwnd(), &place));
  HWND v = VolCtrl_Get_HWND();
  hu::test::PumpMessages();
  struct Case {
    WPARAM wp;
    bool repaint;
  } cases[] = {{(10u << 16) | 0, true}, {(10u << 16) | 0, false}, {(10u << 16) | 1, true}, {(12u << 16) | 1, true}};
  for (const auto& c : cases) {
    ::ValidateRect(v, nullptr);
    ::SendMessageW(v, WM_VOLUME_CHANGE, c.wp, 0);
    RECT upd;
    EXPECT_EQ(c.repaint, ::GetUpdateRect(v, &upd, FALSE) != FALSE) << c.wp;
  }
  EXPECT_EQ((12u << 16) | 1u, VolCtrl_Get_Volume());
  EXPECT_TRUE(owner.Messages(WM_VOLUME_CHANGE).empty());  // taken, not passed on
  // A hidden pop-up stores the values for its next paint.
  VolCtrl_Show_Window(0);
  VolCtrl_Set_Volume(20, 0);
  EXPECT_EQ(20u << 16, VolCtrl_Get_Volume());
  VolCtrl_Show_Window(1);
  // The buttons ask the parent (sent).
  for (auto [id, code] : {std::pair{1003, SKINCTL_VOL_UP}, {1004, SKINCTL_VOL_DOWN}, {1005, SKINCTL_VOL_MUTE}}) {
    owner.Clear();
    ::SendMessageW(v, WM_COMMAND, static_cast<WPARAM>(id), 0);
    auto got = owner.Messages(skinctl);
    ASSERT_EQ(1u, got.size()) << id;
    EXPECT_EQ(code, got[0].wParam);
  }
  VolCtrl_Deinit();
}

}  // namespace
