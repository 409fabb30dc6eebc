/*
 * Checks the list pop-up from outside: page arithmetic, keys, taps, page buttons, and the messages
 * it exchanges with its owner and the conductor window. Both are fake windows that record what
 * they receive, and Open builds them around one pop-up. Input is sent or posted to the pop-up, the
 * manual clock is moved on, and then the recorded codes and the pop-up's index and page are
 * compared.
 */
#include <gtest/gtest.h>

#include "hu/testing_windows.h"
#include "kvo_messages.h"
#include "list_box.h"
#include "skinctl.h"

namespace {

using hu::test::FakeWindow;

struct Items {
  CList<CString, CString&> list;
  explicit Items(int n) {
    for (int i = 0; i < n; ++i) {
      CString s;
      s.Format(TEXT("Item %d"), i);
      list.AddTail(s);
    }
  }
};

// The members are built in this order and destroyed in reverse, so the windows and the items exist
// for as long as the box does.
struct Open {
  FakeWindow owner{TEXT("HuFake"), TEXT("DmbMain"), WS_POPUP | WS_VISIBLE};
  FakeWindow conductor{TEXT("HuFake"), TEXT("KVO_Conductor"), WS_POPUP};
  Items items;
  CListBoxCtrl box;
  // Registering the same name gives the same message number everywhere, so this matches what the
  // library sends.
  UINT skinctl = RegisterWindowMessageW(SKINCTL_MESSAGE_NAME);
  Open(int n, DWORD selected) : items(n) {
    box.Set_List_Data(&items.list, selected);
    // The conductor is set before the pop-up is created, because it is told of the pop-up as soon
    // as that is shown.
    box.Set_Conductor_Hwnd(conductor.hwnd());
    RECT place = {100, 80, 490, 270};
    EXPECT_TRUE(box.Create_ListBox(CWnd::FromHandle(owner.hwnd()), &place, owner.hwnd()));
  }
  ~Open() { box.Destroy_ListBox(); }
  std::vector<WPARAM> Codes() {
    std::vector<WPARAM> out;
    for (auto& m : owner.Messages(skinctl)) out.push_back(m.wParam);
    return out;
  }
  // Sends a whole key press, as a key-up alone has no effect. WM_QUIT comes after both messages
  // and ends the loop.
  void Key(UINT vk) {
    box.PostMessage(WM_KEYDOWN, vk, 0);
    box.PostMessage(WM_KEYUP, vk, 0);
    PostQuitMessage(0);
    while (AfxPumpMessage()) {
    }
  }
};

TEST(SkinctlList, PagesCountersAndKeys) {
  hu::test::Unit unit({.manual_clock = true});
  struct Case {
    // A page has 6 rows, so 13 items fill pages 0 to 2 and item 12 is on page 12 / 6 = 2. Six
    // items still fit on page 0, the seventh opens page 1, and an empty list stays at page 0.
    int count;
    DWORD selected;
    DWORD page, last;
  } cases[] = {{13, 0, 0, 2}, {13, 12, 2, 2}, {6, 5, 0, 0}, {0, 0, 0, 0}, {7, 6, 1, 1}};
  for (const auto& c : cases) {
    Items items(c.count);
    CListBoxCtrl box;
    box.Set_List_Data(&items.list, c.selected);
    EXPECT_EQ(c.page, box.Get_Page()) << c.count;
    EXPECT_EQ(c.last, box.Get_Last_Page()) << c.count;
  }
  // Up and down wrap around the whole list. Left and right go to the first item of the
  // neighbouring page, so right from 2 gives 6, and they change nothing at either end.
  struct KeyCase {
    const char* name;
    DWORD selected;
    std::vector<UINT> keys;
    DWORD want_select, want_page;
  } keys[] = {
      {"up from the first wraps", 0, {VK_UP}, 12, 2},
      {"down from the last wraps", 12, {VK_DOWN}, 0, 0},
      {"right pages", 2, {VK_RIGHT}, 6, 1},
      {"right on the last page", 12, {VK_RIGHT}, 12, 2},
      {"left pages back", 7, {VK_LEFT}, 0, 0},
      {"left on the first page", 3, {VK_LEFT}, 3, 0},
  };
  for (const auto& k : keys) {
    Open o(13, k.selected);
    for (UINT vk : k.keys) o.Key(vk);
    EXPECT_EQ(k.want_select, o.box.Get_Select_Index()) << k.name;
    EXPECT_EQ(k.want_page, o.box.Get_Page()) << k.name;
    // Each handled key is an activity.
    EXPECT_EQ(std::vector<WPARAM>(k.keys.size(), SKINCTL_ACTIVITY), o.Codes()) << k.name;
  }
  {
    // A key-up without its key-down does nothing.
    Open o(13, 0);
    o.box.PostMessage(WM_KEYUP, VK_DOWN, 0);
    hu::test::PumpMessages();
    EXPECT_EQ(0u, o.box.Get_Select_Index());
  }
}

TEST(SkinctlList, TapsChooseAfter30MsOrCancelOutside) {
  hu::test::Unit unit({.manual_clock = true});
  {
    // A row of the last page: chosen, reported 30 ms later.
    Open o(13, 0);
    // Command 1002 turns one page forward.
    o.box.SendMessage(WM_COMMAND, 1002);
    o.box.SendMessage(WM_COMMAND, 1002);
    EXPECT_EQ(2u, o.box.Get_Page());
    o.box.SendMessage(WM_COMMAND, 1002);  // no page after the last
    EXPECT_EQ(2u, o.box.Get_Page());
    RECT row = CListBoxCtrl::RowRect(0);
    o.box.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(row.left + 5, row.top + 5));
    o.box.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(row.left + 5, row.top + 5));
    // Row 0 of page 2 is item 2 * 6 + 0 = 12. The index changes at once; only the report waits.
    EXPECT_EQ(12u, o.box.Get_Select_Index());
    // Nothing may arrive in the first 29 ms, and the next one completes the delay of 30.
    hu::test::RunFor(unit, 29);
    EXPECT_TRUE(o.Codes().empty());
    hu::test::RunFor(unit, 1);
    auto got = o.owner.Messages(o.skinctl);
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(static_cast<WPARAM>(SKINCTL_ACTIVITY), got[0].wParam);
    EXPECT_EQ(static_cast<WPARAM>(SKINCTL_LIST_SELECT), got[1].wParam);
    EXPECT_EQ(12, got[1].lParam);
  }
  {
    // An empty row of the last page is no choice.
    Open o(13, 0);
    o.box.SendMessage(WM_COMMAND, 1002);
    o.box.SendMessage(WM_COMMAND, 1002);
    // Page 2 holds only item 12, so row 1 would be item 13, past the end.
    RECT row = CListBoxCtrl::RowRect(1);
    o.box.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(row.left + 5, row.top + 5));
    o.box.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(row.left + 5, row.top + 5));
    hu::test::RunFor(unit, 100);
    EXPECT_TRUE(o.Codes().empty());
    EXPECT_EQ(0u, o.box.Get_Select_Index());
  }
  {
    // Outside: activity, then the cancel posted.
    Open o(13, 0);
    // The coordinates travel as signed 16-bit halves, so -50 arrives as a point left of the
    // window.
    o.box.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-50, 300));
    o.box.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(-50, 300));
    hu::test::RunFor(unit, 10);
    EXPECT_EQ((std::vector<WPARAM>{SKINCTL_ACTIVITY, SKINCTL_ACTIVITY, SKINCTL_LIST_CANCEL}), o.Codes());
  }
}

TEST(SkinctlList, APageButtonTurnsOncePerPressHowEverLongHeld) {
  hu::test::Unit unit({.manual_clock = true});
  struct Case {
    uint64_t hold_ms;
    DWORD page;
  } cases[] = {{100, 1}, {450, 1}, {3000, 1}};
  const POINT down = {416 + 30, 164 + 30};  // the "down" button's middle, window coordinates
  for (const auto& c : cases) {
    // 30 items make 5 pages, which leaves room for further turns to show if holding the button
    // repeated them.
    Open o(30, 0);
    hu::test::PumpMessages();
    o.box.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(down.x, down.y));
    hu::test::RunFor(unit, c.hold_ms);
    o.box.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(down.x, down.y));
    // A turn that came late, after the release, would show up here.
    hu::test::RunFor(unit, 1000);
    EXPECT_EQ(c.page, o.box.Get_Page()) << c.hold_ms;
    // Without the capture, a tap outside would go to another window and could not cancel the list.
    EXPECT_EQ(o.box.m_hWnd, ::GetCapture()) << "the pop-up keeps the capture";
  }
}

TEST(SkinctlList, TellsTheConductorAndHandsOnTheShellsMessages) {
  hu::test::Unit unit({.manual_clock = true});
  Open open(3, 0);
  auto shown = open.conductor.Messages(WM_POPUP_STATE);
  ASSERT_EQ(1u, shown.size());
  // wParam is 1 when the pop-up opens and 0 when it has gone; lParam is 5 both times.
  EXPECT_EQ(1u, shown[0].wParam);
  EXPECT_EQ(5, shown[0].lParam);
  struct Case {
    UINT msg;
    bool sent;
  } cases[] = {{WM_GO_HOME, false},      {WM_SETUP_SCREEN, false}, {WM_VOLUME_CHANGE, false},
               {WM_AV_PORT_INFO, false}, {WM_PIP_CHANGE, false},   {WM_REAR_CAM_INFO, true}};
  for (const auto& c : cases) {
    open.owner.Clear();
    open.box.SendMessage(c.msg, 7, 9);
    // Counted before pumping: a sent message is already there, a posted one still waits in the
    // queue. After pumping there must be exactly one in either case.
    EXPECT_EQ(c.sent ? 1u : 0u, open.owner.Messages(c.msg).size()) << c.msg;  // sent: there at once
    hu::test::PumpMessages();
    auto got = open.owner.Messages(c.msg);
    ASSERT_EQ(1u, got.size()) << c.msg;
    EXPECT_EQ(7u, got[0].wParam);
    EXPECT_EQ(9, got[0].lParam);
  }
  open.box.Destroy_ListBox();
  hu::test::PumpMessages();
  auto gone = open.conductor.Messages(WM_POPUP_STATE);
  // The conductor's record was not cleared, so the opening message is still entry 0 and the
  // closing one is entry 1.
  ASSERT_EQ(2u, gone.size());
  EXPECT_EQ(0u, gone[1].wParam);
  EXPECT_EQ(5, gone[1].lParam);
}

}  // namespace
