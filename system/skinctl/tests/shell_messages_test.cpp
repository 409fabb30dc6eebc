// The shell's messages as each pop-up hands them on: posted or sent, to
// which of the windows around it, or kept.
#include <gtest/gtest.h>

#include <memory>

#include "hu/testing_windows.h"
#include "kvo_messages.h"
#include "list_box.h"
#include "msg_box.h"
#include "vkeyboard.h"
#include "vol_ctrl.h"
#include "work_bar.h"

namespace {

using hu::test::FakeWindow;

// The values index the array in Name, so both lists must keep the same order.
enum class Popup { kList, kKeyboard, kVolume, kStrip, kMsgBox };
enum class To { kParent, kOther, kNobody };  // kOther: the list's notify window, the keyboard's main window
// A sent message is in the target's record before the pop-up returns to its sender; a posted one
// shows up only after the queue is pumped.
enum class How { kPosted, kSent };

const char* Name(Popup p) {
  static const char* names[] = {"list", "keyboard", "volume", "strip", "msgbox"};
  return names[static_cast<int>(p)];
}

// A pop-up opened over its windows: a top-level owner that is the parent
// of the pop-ups made as pop-ups; a child of it that is the parent of the
// child pop-ups; a second top-level window for the list's notifications and
// the keyboard's main window.
struct Around {
  FakeWindow top{TEXT("HuFake"), TEXT("DmbMain"), WS_POPUP | WS_VISIBLE};
  // Members are built in the order declared, so top must stand above child, which needs its handle
  // at once.
  FakeWindow child{TEXT("HuFake"), TEXT("DmbChild"), WS_CHILD | WS_VISIBLE, 0, top.hwnd()};
  FakeWindow other{TEXT("HuFake"), TEXT("DmbOther"), WS_POPUP | WS_VISIBLE};
  // The list gets the address of this collection, so it is declared first and outlives the list.
  CList<CString, CString&> items;
  CListBoxCtrl list;
  CVKeyBoard keyboard;
  CVolCtrl volume;
  CWorkBar strip;
  CMsgBox box;
  Popup popup;
  // Stays null when the pop-up could not be created; the test stops on that.
  HWND hwnd = nullptr;

  explicit Around(Popup p) : popup(p) {
    CString text(TEXT("Input"));
    switch (p) {
      case Popup::kList: {
        items.AddTail(text);
        list.Set_List_Data(&items, 0);
        RECT place = {100, 80, 490, 270};
        // Parent and notify window are different windows here, so a message that goes to the wrong
        // one of the two shows.
        list.Create_ListBox(CWnd::FromHandle(top.hwnd()), &place, other.hwnd());
        hwnd = list.m_hWnd;
        break;
      }
      case Popup::kKeyboard:
        // The main window is set before the keyboard is created and is not its parent, so the
        // cases can tell the two apart.
        keyboard.Set_Main_Hwnd(other.hwnd());
        keyboard.Create_VKeyBoard(CWnd::FromHandle(top.hwnd()), &text, 20);
        hwnd = keyboard.m_hWnd;
        break;
      case Popup::kVolume: {
        RECT place = {690, 100, 99, 251};
        volume.Create_VolCtrl(&place, CWnd::FromHandle(child.hwnd()));
        hwnd = volume.m_hWnd;
        break;
      }
      case Popup::kStrip:
        strip.Create_WorkBar(0, 448, CWnd::FromHandle(child.hwnd()), 0);
        hwnd = strip.m_hWnd;
        break;
      case Popup::kMsgBox:
        box.Create_MessageBox(top.hwnd(), &text, nullptr, MSGBOX_OK);
        hwnd = box.m_hWnd;
        break;
    }
    // Opening may itself leave messages with the three windows; they are drained and dropped so
    // that the counts start at zero.
    hu::test::PumpMessages();
    top.Clear();
    child.Clear();
    other.Clear();
  }
  // Runs before the members are destroyed, so the pop-up closes while its parent and notify
  // windows still exist.
  ~Around() {
    switch (popup) {
      case Popup::kList: list.Destroy_ListBox(); break;
      case Popup::kKeyboard: keyboard.Destroy_VKeyBoard(); break;
      case Popup::kVolume: volume.Distroy_VolCtrl(); break;
      case Popup::kStrip: strip.Distroy_WorkBar(); break;
      case Popup::kMsgBox: box.Destroy_MessageBox(); break;
    }
  }
  FakeWindow& Parent() { return popup == Popup::kVolume || popup == Popup::kStrip ? child : top; }
  size_t Count(FakeWindow& w, UINT msg) { return w.Messages(msg).size(); }
};

TEST(SkinctlShellMessages, EachPopupHandsThemOnAsItShould) {
  hu::test::Unit unit({.manual_clock = true});
  // For kNobody the how column has no effect, because without a wanted window the check before the
  // pump is skipped.
  struct Case {
    Popup popup;
    UINT msg;
    To to;
    How how;
  } cases[] = {
      {Popup::kList, WM_GO_HOME, To::kParent, How::kPosted},
      {Popup::kList, WM_SETUP_SCREEN, To::kParent, How::kPosted},
      {Popup::kList, WM_VOLUME_CHANGE, To::kParent, How::kPosted},
      {Popup::kList, WM_AV_PORT_INFO, To::kParent, How::kPosted},
      {Popup::kList, WM_REAR_CAM_INFO, To::kParent, How::kSent},
      {Popup::kList, WM_PIP_CHANGE, To::kParent, How::kPosted},
      {Popup::kList, WM_COPYDATA, To::kOther, How::kSent},
      {Popup::kKeyboard, WM_GO_HOME, To::kOther, How::kPosted},
      {Popup::kKeyboard, WM_SETUP_SCREEN, To::kOther, How::kPosted},
      {Popup::kKeyboard, WM_VOLUME_CHANGE, To::kOther, How::kPosted},
      {Popup::kKeyboard, WM_AV_PORT_INFO, To::kOther, How::kPosted},
      {Popup::kKeyboard, WM_REAR_CAM_INFO, To::kOther, How::kSent},
      {Popup::kKeyboard, WM_PIP_CHANGE, To::kNobody, How::kPosted},
      {Popup::kKeyboard, WM_COPYDATA, To::kOther, How::kSent},
      {Popup::kVolume, WM_GO_HOME, To::kParent, How::kPosted},
      {Popup::kVolume, WM_SETUP_SCREEN, To::kParent, How::kPosted},
      {Popup::kVolume, WM_VOLUME_CHANGE, To::kNobody, How::kPosted},  // taken itself
      {Popup::kVolume, WM_AV_PORT_INFO, To::kParent, How::kPosted},
      {Popup::kVolume, WM_REAR_CAM_INFO, To::kParent, How::kSent},
      {Popup::kVolume, WM_PIP_CHANGE, To::kParent, How::kPosted},
      {Popup::kVolume, WM_COPYDATA, To::kParent, How::kSent},
      {Popup::kStrip, WM_GO_HOME, To::kParent, How::kPosted},
      {Popup::kStrip, WM_SETUP_SCREEN, To::kParent, How::kPosted},
      {Popup::kStrip, WM_VOLUME_CHANGE, To::kParent, How::kPosted},
      {Popup::kStrip, WM_AV_PORT_INFO, To::kParent, How::kPosted},
      {Popup::kStrip, WM_REAR_CAM_INFO, To::kParent, How::kSent},
      {Popup::kStrip, WM_PIP_CHANGE, To::kParent, How::kPosted},
      {Popup::kStrip, WM_COPYDATA, To::kParent, How::kSent},
      {Popup::kMsgBox, WM_GO_HOME, To::kNobody, How::kPosted},
      {Popup::kMsgBox, WM_SETUP_SCREEN, To::kNobody, How::kPosted},
      {Popup::kMsgBox, WM_VOLUME_CHANGE, To::kNobody, How::kPosted},
      {Popup::kMsgBox, WM_AV_PORT_INFO, To::kNobody, How::kPosted},
      {Popup::kMsgBox, WM_REAR_CAM_INFO, To::kNobody, How::kSent},
      {Popup::kMsgBox, WM_PIP_CHANGE, To::kNobody, How::kPosted},
      {Popup::kMsgBox, WM_COPYDATA, To::kNobody, How::kSent},
  };
  // With its ending zero this is 7 bytes, and all 7 must arrive.
  static const char kBytes[] = "record";
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << Name(c.popup) << " 0x" << std::hex << c.msg);
    Around a(c.popup);
    ASSERT_NE(nullptr, a.hwnd);
    FakeWindow* windows[] = {&a.top, &a.child, &a.other};
    FakeWindow* want = c.to == To::kParent ? &a.Parent() : c.to == To::kOther ? &a.other : nullptr;
    COPYDATASTRUCT record = {0x35, sizeof(kBytes), const_cast<char*>(kBytes)};
    // WM_COPYDATA carries a window handle in wParam and a pointer to the record in lParam. The
    // record is only valid during the call, which is why its rows are sent, not posted. The other
    // messages take 7 and 9, two different values, so a swap or a loss shows.
    WPARAM wp = c.msg == WM_COPYDATA ? reinterpret_cast<WPARAM>(a.hwnd) : 7;
    LPARAM lp = c.msg == WM_COPYDATA ? reinterpret_cast<LPARAM>(&record) : 9;
    LRESULT result = ::SendMessageW(a.hwnd, c.msg, wp, lp);
    // A sent message has arrived by the time the pop-up answers its sender.
    if (want) {
      // WM_GO_HOME from the list counts 0 here and 1 after the pump; WM_REAR_CAM_INFO counts 1
      // both times, so a message both sent and posted fails below.
      EXPECT_EQ(c.how == How::kSent ? 1u : 0u, a.Count(*want, c.msg));
    }
    hu::test::PumpMessages();
    for (FakeWindow* w : windows) {
      auto got = w->Messages(c.msg);
      // A null want equals none of the three windows, so kNobody expects zero from each.
      ASSERT_EQ(w == want ? 1u : 0u, got.size()) << "to the wrong window";
      if (got.empty()) continue;
      EXPECT_EQ(wp, got[0].wParam);  // unchanged
      // The record is compared by content, since lParam is a pointer that need not be the same at
      // the receiver.
      if (c.msg == WM_COPYDATA) {
        EXPECT_EQ(0x35u, got[0].data_word);
        EXPECT_EQ(std::vector<uint8_t>(kBytes, kBytes + sizeof(kBytes)), got[0].data);
        EXPECT_EQ(TRUE, result);
      } else {
        EXPECT_EQ(9, got[0].lParam);
      }
    }
  }
}

}  // namespace
