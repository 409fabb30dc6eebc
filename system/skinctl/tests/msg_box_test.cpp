/*
 * Exercises the message box in both its forms. The modal form blocks inside ImgMessageBox, so a
 * second thread finds the window and answers it by button, close message or clock, and the return
 * value is the answer. The modeless form is driven through CMsgBox, and its answers reach the top
 * window as the registered skinctl message. The last test opens boxes with texts of known pixel
 * width and compares box size and button places.
 */
#include <gtest/gtest.h>

#include <thread>

#include "hu/testing_gdi.h"
#include "hu/testing_windows.h"
#include "msg_box.h"
#include "skinctl.h"

namespace {

using hu::test::FakeWindow;

// The modal box runs its own loop on this thread; a helper thread acts once
// the box is up (its timer armed, or its window found).
struct Helper {
  std::thread t;
  template <class F>
  explicit Helper(F f) : t(f) {}
  // The join holds the scope open until the helper is done, since its lambda uses the test's
  // locals by reference.
  ~Helper() { t.join(); }
};

// Searching before the window exists would give null, so the wait comes first. It needs a box with
// a timer, which is why the modal test adds MSGBOX_AUTO_CLOSE to each case, also those answered by
// a button.
HWND WaitForBox(hu::test::Unit& unit) {
  unit.WaitForDeadline();  // the box arms its timer at the end of its opening
  return FindWindowW(nullptr, TEXT("CMsgBox Window"));
}

TEST(SkinctlMsgBox, ModalAnswersByTypeButtonAndTimer) {
  hu::test::Unit unit({.manual_clock = true});
  FakeWindow owner(TEXT("HuFake"), TEXT("Owner"), WS_POPUP | WS_VISIBLE);
  // Left alone, a two-button box gives the negative answer and MSGBOX_AUTO_POSITIVE turns it
  // round: MSGBOX_YESNO gives NO, with the flag YES. A pressed button wins over the flag, so 1007
  // still gives NO.
  struct Case {
    const char* name;
    DWORD type;
    int button;  // 0: the timer answers; -1: WM_CLOSE
    int want;
  } cases[] = {
      {"yes/no by itself", MSGBOX_YESNO, 0, SKINCTL_MB_NO},
      {"yes/no by itself, positive", MSGBOX_YESNO | MSGBOX_AUTO_POSITIVE, 0, SKINCTL_MB_YES},
      {"ok/cancel by itself", MSGBOX_OKCANCEL, 0, SKINCTL_MB_CANCEL},
      {"ok/cancel by itself, positive", MSGBOX_OKCANCEL | MSGBOX_AUTO_POSITIVE, 0, SKINCTL_MB_OK},
      {"ok by itself", MSGBOX_OK, 0, SKINCTL_MB_OK},
      {"no button by itself", 0, 0, SKINCTL_MB_YES},
      {"no button closed", 0, -1, SKINCTL_MB_YES},
      {"yes", MSGBOX_YESNO, 1006, SKINCTL_MB_YES},
      {"no", MSGBOX_YESNO | MSGBOX_AUTO_POSITIVE, 1007, SKINCTL_MB_NO},
      {"ok", MSGBOX_OKCANCEL, 1006, SKINCTL_MB_OK},
      {"cancel", MSGBOX_OKCANCEL | MSGBOX_AUTO_POSITIVE, 1007, SKINCTL_MB_CANCEL},
      {"third", MSGBOX_YESNO, 1008, SKINCTL_MB_OK},
  };
  for (const Case& c : cases) {
    owner.Clear();
    int got = 0;
    {
      Helper h([&] {
        HWND box = WaitForBox(unit);
        if (c.button > 0) {
          PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(c.button), 0);
        } else if (c.button < 0) {
          PostMessageW(box, WM_CLOSE, 0, 0);
        } else {
          unit.Advance(CMsgBox::kAutoCloseMs);
        }
      });
      CString msg(TEXT("Question"));
      got = ImgMessageBox(owner.hwnd(), &msg, nullptr, c.type | MSGBOX_AUTO_CLOSE);
    }
    EXPECT_EQ(c.want, got) << c.name;
    UINT skinctl = RegisterWindowMessageW(SKINCTL_MESSAGE_NAME);
    // A press is reported to the owner first; the timer and WM_CLOSE are not.
    EXPECT_EQ(c.button > 0 ? 1u : 0u, owner.Messages(skinctl).size()) << c.name;
    EXPECT_TRUE(IsWindowEnabled(owner.hwnd()));
    hu::test::RunFor(unit, 0);
  }
}

TEST(SkinctlMsgBox, ModelessSendsActivityThenPostsEachAnswer) {
  hu::test::Unit unit({.manual_clock = true});
  FakeWindow top(TEXT("HuFake"), TEXT("Top"), WS_POPUP | WS_VISIBLE);
  UINT skinctl = RegisterWindowMessageW(SKINCTL_MESSAGE_NAME);
  CMsgBox box;
  CString msg(TEXT("Saved"));
  ASSERT_TRUE(box.Create_MessageBox(top.hwnd(), &msg, nullptr, MSGBOX_OKCANCEL | MSGBOX_AUTO_CLOSE));
  // For a pop-up window GetParent would also give an owner, so null shows the box has neither.
  EXPECT_EQ(nullptr, ::GetParent(box.m_hWnd));
  hu::test::RunFor(unit, CMsgBox::kAutoCloseMs);  // answers by itself: CANCEL, posted
  // The handler has run when SendMessage returns, but the posted answer still needs the pump
  // below. The timer's CANCEL came without activity; this press adds activity and then OK, which
  // makes three messages.
  box.SendMessage(WM_COMMAND, 1006, 0);          // a later press answers again
  hu::test::PumpMessages();
  auto got = top.Messages(skinctl);
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ(static_cast<WPARAM>(SKINCTL_MB_CANCEL), got[0].wParam);
  EXPECT_EQ(static_cast<WPARAM>(SKINCTL_ACTIVITY), got[1].wParam);
  EXPECT_EQ(static_cast<WPARAM>(SKINCTL_MB_OK), got[2].wParam);
  EXPECT_TRUE(::IsWindow(box.m_hWnd));  // open until its owner closes it
  box.Destroy_MessageBox();
  EXPECT_EQ(nullptr, box.m_hWnd);
}

TEST(SkinctlMsgBox, WidthFollowsTheMeasuredTextAndButtonsTheType) {
  hu::test::Unit unit({.manual_clock = true});
  hu::test::UseTestFont(true);
  FakeWindow top(TEXT("HuFake"), TEXT("Top"), WS_POPUP | WS_VISIBLE);
  // Fifty characters are 500 pixels, and 76 more make 576; without the icon it is 60 more, so 560.
  // Five characters would need only 126, and the width stays at 410. A lone button starts 76 left
  // of the middle, half its 153; two leave 19 on either side of it, as 288 - 172 + 153 = 269 ends
  // 19 before 288.
  struct Case {
    const char* name;
    int chars;         // of a text 10 pixels a character (height 19)
    int second_chars;  // -1: none
    DWORD type;
    DWORD width;
    std::vector<int> shown;  // buttons and their x
    std::vector<int> xs;
  } cases[] = {
      {"short", 5, -1, MSGBOX_OK, 410, {1006}, {205 - 76}},
      {"500 pixels and the icon", 50, -1, MSGBOX_YESNO, 576, {1006, 1007}, {288 - 172, 288 + 19}},
      {"no icon", 50, -1, MSGBOX_NO_ICON, 560, {}, {}},
      {"second line longer", 5, 50, MSGBOX_TWO_LINES | MSGBOX_OKCANCEL, 576, {1006, 1007}, {288 - 172, 288 + 19}},
      {"second line without the flag", 5, 50, MSGBOX_OK, 410, {1006}, {205 - 76}},
  };
  for (const Case& c : cases) {
    CMsgBox box;
    box.Set_Font_Height(19);
    CString msg(TEXT('m'), c.chars), second(TEXT('s'), c.second_chars > 0 ? c.second_chars : 0);
    ASSERT_TRUE(box.Create_MessageBox(top.hwnd(), &msg, c.second_chars >= 0 ? &second : nullptr, c.type));
    EXPECT_EQ(c.width, box.Get_Box_Width()) << c.name;
    EXPECT_EQ(180u, box.Get_Box_Height()) << c.name;
    CRect r;
    box.GetWindowRect(&r);
    EXPECT_EQ(static_cast<int>(c.width), r.Width()) << c.name;
    for (int id : {1006, 1007, 1008}) {
      HWND b = ::GetDlgItem(box.m_hWnd, id);
      auto it = std::find(c.shown.begin(), c.shown.end(), id);
      // IsWindowVisible is also false for a null handle, so a button that does not exist passes as
      // hidden.
      EXPECT_EQ(it != c.shown.end(), ::IsWindowVisible(b) != FALSE) << c.name << " " << id;
      if (it != c.shown.end()) {
        CRect br;
        ::GetWindowRect(b, &br);
        EXPECT_EQ(c.xs[static_cast<size_t>(it - c.shown.begin())], br.left - r.left) << c.name << " " << id;
        EXPECT_EQ(110, br.top - r.top) << c.name;
        EXPECT_EQ(153, br.Width()) << c.name;
      }
    }
    box.Destroy_MessageBox();
  }
  hu::test::UseTestFont(false);
}

}  // namespace
