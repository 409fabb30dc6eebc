// Each pop-up as the unit's screen shows it, saved as skinctl-NAME.png in
// the build folder.
#include <gtest/gtest.h>

#include "gdi/display_control.h"
#include "hu/testing_windows.h"
#include "control_set.h"
#include "list_box.h"
#include "msg_box.h"
#include "skinctl.h"
#include "vkeyboard.h"
#include "vol_ctrl.h"
#include "work_bar.h"

namespace {

using hu::test::FakeWindow;

// A dark full-screen owner under the pop-ups.
struct Backdrop {
  FakeWindow w{TEXT("HuFake"), TEXT("DmbMain"), WS_POPUP | WS_VISIBLE};
  Backdrop() {
    ::SetWindowPos(w.hwnd(), HWND_TOP, 0, 0, 800, 480, 0);
    // The fill goes straight to the window, outside WM_PAINT, so it is drawn before the pop-up
    // opens.
    HDC dc = ::GetDC(w.hwnd());
    RECT all = {0, 0, 800, 480};
    HBRUSH b = ::CreateSolidBrush(RGB(20, 24, 32));
    ::FillRect(dc, &all, b);
    ::DeleteObject(b);
    ::ReleaseDC(w.hwnd(), dc);
  }
};

// An unreadable screen gives the same value for every point, so the EXPECT_NE comparisons below
// fail instead of passing by chance.
uint32_t Pixel(int x, int y) {
  hu::ScreenImage screen;
  if (!hu::ReadScreen(hu::Screen::kFront, &screen)) return 0xFFFFFFFF;
  return screen.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}

void Save(const char* name) {
  // Paint messages still in the queue have to be handled first, or the picture would lack what
  // they draw.
  hu::test::PumpMessages();
  EXPECT_TRUE(hu::SaveScreenPng(hu::Screen::kFront, hu::test::BuildPath(std::string("skinctl-") + name + ".png")));
}

// Each pop-up has its own block and is closed before the block's backdrop goes, so that the
// pictures do not mix.
TEST(SkinctlScreens, EachPopupSavedAsPng) {
  hu::test::Unit unit({.manual_clock = true});
  {
    Backdrop back;
    CMsgBox box;
    CString msg(TEXT("Delete this channel list?"));
    ASSERT_TRUE(box.Create_MessageBox(back.w.hwnd(), &msg, nullptr, MSGBOX_YESNO));
    hu::test::PumpMessages();
    CRect r;
    box.GetWindowRect(&r);
    EXPECT_EQ(410, r.Width());
    EXPECT_NE(Pixel(5, 5), Pixel(r.left + 100, r.top + 20));  // the frame over the backdrop
    Save("msgbox");
    box.Destroy_MessageBox();
  }
  {
    Backdrop back;
    CList<CString, CString&> items;
    for (int i = 1; i <= 13; ++i) {
      CString s;
      s.Format(TEXT("KBS %d Radio"), i);
      items.AddTail(s);
    }
    CListBoxCtrl list;
    list.Set_List_Data(&items, 2);
    RECT place = {150, 100, 490, 281};
    ASSERT_TRUE(list.Create_ListBox(CWnd::FromHandle(back.w.hwnd()), &place, back.w.hwnd()));
    Save("list");
    list.Destroy_ListBox();
  }
  {
    Backdrop back;
    ASSERT_EQ(1, VKeyBD_Init(back.w.hwnd(), TEXT("Input New List Name "), 20));
    // The C functions hand out only a window handle; the object behind it comes from MFC's
    // permanent map, which makes the cast to CVKeyBoard possible.
    auto* k = static_cast<CVKeyBoard*>(CWnd::FromHandlePermanent(VKeyBD_Get_HWND()));
    // After four keys the syllable is 닭, with ㄹㄱ at its foot; the vowel then takes ㄱ away to begin
    // 가, leaving 달.
    for (int key : {3, 4, 7, 0, 4}) k->Apply_Key(key);  // ㄷ ㅏ ㄹ ㄱ ㅏ: 달가
    WCHAR text[32] = {};
    VKeyBD_Get_InKeyData(text, 20);
    EXPECT_EQ(std::u16string(u"\uB2EC\uAC00"), std::u16string(text));
    Save("keyboard");
    VKeyBD_Deinit();
  }
  {
    Backdrop back;
    // As edges this would be inside out, 99 being left of 690; the last two numbers make sense as
    // a width and a height, ending at x 789 on the 800 wide screen.
    RECT place = {690, 100, 99, 251};
    ASSERT_EQ(1, VolCtrl_Init(back.w.hwnd(), &place));
    VolCtrl_Set_Volume(17, 0);
    VolCtrl_Show_Window(1);
    Save("volume");
    VolCtrl_Deinit();
  }
  for (DWORD layout : {0u, 1u}) {
    Backdrop back;
    CWorkBar strip;
    ASSERT_TRUE(strip.Create_WorkBar(0, 448, CWnd::FromHandle(back.w.hwnd()), layout));
    // Zeroed first, so the fields not set below are zero rather than random.
    UBAR_DATA d{};
    d.hour = 21;
    d.minute = 7;
    d.btState = d.discState = d.naviVoice = 1;
    d.rearZoneOn = 1;
    d.rearSource = 6;
    for (int s : {0, 1, 5}) d.execute[s] = 1;
    strip.Set_WorkBar_Data(&d);
    strip.Set_Tpeg_Status(3);
    hu::test::RunFor(unit, 1);
    Save(layout ? "statusbar-tpeg" : "statusbar");
    strip.Distroy_WorkBar();
  }
  {
    // The small controls as skinshow shows them.
    Backdrop back;
    CSkinControlSet set;
    ASSERT_TRUE(set.Open(CWnd::FromHandle(back.w.hwnd())));
    Save("controls");
    EXPECT_NE(Pixel(105, 120), Pixel(95, 120));  // the check box over the backdrop
    EXPECT_NE(Pixel(300, 216), Pixel(450, 216));  // filled to 60 %, not beyond
    set.Close();
  }
}

}  // namespace
