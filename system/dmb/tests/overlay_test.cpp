// The overlay text: two seconds after the last text, hidden by every size
// change, and no area at size 0.
#include <afxwin.h>
#include <gtest/gtest.h>

#include "DmbRes.h"
#include "OverlayMsgDlg.h"
#include "dmb_app_fixture.h"
#include "hu/testing_windows.h"
#include "kvo_messages.h"

namespace {

using hu::test::FakeWindow;

// main is declared before dlg because dlg takes its window as parent, and members are built in
// declaration order.
struct OverlayRun : DmbAppFixture {
  FakeWindow main{TEXT("HuFake"), TEXT("KVO_DMB"), WS_POPUP | WS_VISIBLE};
  COverlayMsgDlg dlg{CWnd::FromHandle(main.hwnd())};
  OverlayRun() : DmbAppFixture(false) {
    EXPECT_TRUE(dlg.Create(IDD_OVERLAY, CWnd::FromHandle(main.hwnd())));
    hu::test::RunFor(unit, 0);
  }
  // The destructor body runs before the members go, so the overlay window is destroyed while its
  // parent still exists.
  ~OverlayRun() {
    if (dlg.m_hWnd) dlg.DestroyWindow();
  }
  // Needs both the dialog's own flag and the real window state, so a flag left out of step with
  // the window fails the test.
  bool Shown() { return (dlg.flags & COverlayMsgDlg::OVERLAY_SHOWN) && ::IsWindowVisible(dlg.m_hWnd); }
  // The result uses RECT's fields as x, y, width and height, with x and y measured from the main
  // window's client corner.
  RECT Place() {
    RECT r;
    ::GetWindowRect(dlg.m_hWnd, &r);
    POINT o = {0, 0};
    ::ClientToScreen(main.hwnd(), &o);
    return {r.left - o.x, r.top - o.y, r.right - r.left, r.bottom - r.top};
  }
};

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(DmbOverlay, TheSameTextAgainKeepsItTwoSecondsMoreWithoutARepaint) {
  OverlayRun o;
  EXPECT_EQ(2u, o.dlg.flags);  // size 1, hidden
  EXPECT_FALSE(o.Shown());
  o.dlg.Set_Overlay_Text(TEXT("Seoul 1"));
  hu::test::RunFor(o.unit, 0);
  EXPECT_TRUE(o.Shown());
  int paints = o.dlg.paints;
  EXPECT_GE(paints, 1);
  hu::test::RunFor(o.unit, 1500);
  // Repeating the text at 1500 ms restarts the two seconds: the overlay is still up at 3499 ms and
  // gone at 3500 ms, with the paint count unchanged.
  o.dlg.Set_Overlay_Text(TEXT("Seoul 1"));
  hu::test::RunFor(o.unit, 1999);
  EXPECT_TRUE(o.Shown());
  EXPECT_EQ(paints, o.dlg.paints);
  hu::test::RunFor(o.unit, 1);
  EXPECT_FALSE(o.Shown());
  o.dlg.Set_Overlay_Text(TEXT("Seoul 2"));
  o.dlg.Hide_Overlay();
  EXPECT_FALSE(o.Shown());
  EXPECT_EQ(CString(TEXT("Seoul 2")), o.dlg.Text());
}

TEST(DmbOverlay, SizesPlaceTheWindowAndAChangeHidesIt) {
  struct Case {
    DWORD size;
    RECT place;  // x, y, width, height
  } cases[] = {
      {3, {0, 219, 800, 43}}, {2, {200, 223, 600, 35}}, {1, {400, 223, 400, 35}}, {0, {0, 0, 0, 0}},
  };
  OverlayRun o;
  // The dialog starts at size 1, so beginning with 3 makes every step a real change; a step to the
  // current size would not hide the text.
  for (const Case& c : cases) {
    o.dlg.Set_Overlay_Text(TEXT("text"));
    EXPECT_TRUE(o.Shown()) << c.size;
    o.dlg.Overlay_WinSize_Ctrl(c.size);
    EXPECT_FALSE(o.Shown()) << c.size;
    // Each size has its own bit, 8 for size 3 down to 1 for size 0. Equality also proves that
    // OVERLAY_SHOWN was cleared.
    EXPECT_EQ(1u << c.size, o.dlg.flags) << c.size;
    EXPECT_TRUE(Same(c.place, o.Place())) << c.size;
    // The same size again leaves a shown text alone.
    o.dlg.Set_Overlay_Text(TEXT("text"));
    o.dlg.Overlay_WinSize_Ctrl(c.size);
    EXPECT_TRUE(o.dlg.flags & COverlayMsgDlg::OVERLAY_SHOWN) << c.size;
  }
  // Size 0: "shown", with no area to show it in.
  RECT client;
  ::GetClientRect(o.dlg.m_hWnd, &client);
  EXPECT_EQ(0, client.right - client.left);
  o.dlg.Overlay_WinSize_Ctrl(7);  // not a size
  EXPECT_EQ(1u | COverlayMsgDlg::OVERLAY_SHOWN, o.dlg.flags);
}

TEST(DmbOverlay, TouchesKeysAndShellMessagesGoToTheMainDialog) {
  OverlayRun o;
  // Size 3 puts the overlay at (0, 219), so the touch at (10, 5) must reach the main dialog as
  // (10, 224) plus its client origin, which is a screen position.
  o.dlg.Overlay_WinSize_Ctrl(3);
  o.dlg.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(10, 5));
  o.dlg.SendMessage(WM_KEYUP, VK_RETURN, 0);
  o.dlg.SendMessage(WM_PIP_CHANGE, 2, 0);
  o.dlg.SendMessage(WM_REAR_CAM_INFO, 1, 0);
  hu::test::RunFor(o.unit, 0);
  auto down = o.main.Messages(WM_LBUTTONDOWN);
  ASSERT_EQ(1u, down.size());
  POINT origin = {0, 0};
  ::ClientToScreen(o.main.hwnd(), &origin);
  EXPECT_EQ(MAKELPARAM(origin.x + 10, origin.y + 224), down[0].lParam);
  EXPECT_EQ(1u, o.main.Messages(WM_KEYUP).size());
  EXPECT_EQ(1u, o.main.Messages(WM_PIP_CHANGE).size());
  EXPECT_EQ(1u, o.main.Messages(WM_REAR_CAM_INFO).size());
}

}  // namespace
