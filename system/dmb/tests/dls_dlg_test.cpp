// The DLS panel against dmbfake: paging and its return to the newest text,
// the driver's notices, collapse, the size modes, and what it hands on to
// the main dialog.
#include <afxwin.h>
#include <gtest/gtest.h>

#include "DlsDlg.h"
#include "DmbRes.h"
#include "dmb_app_fixture.h"
#include "hu/testing_windows.h"
#include "kvo_messages.h"

namespace {

using hu::test::FakeWindow;

// Holds five texts in the fake while its queue length starts at 0, so the panel opens empty. The
// length decides which text is newest: with n texts, position p shows text n - 1 - p, so position
// 1 of 3 is "middle" and the counter reads "2 / 3".
struct Panel : DmbAppFixture {
  FakeWindow parent{TEXT("HuFake"), TEXT("KVO_DMB"), WS_POPUP | WS_VISIBLE};
  CDlsDlg dls{CWnd::FromHandle(parent.hwnd())};
  Panel() {
    DlsText(0, u"oldest");
    DlsText(1, u"middle");
    DlsText(2, u"newest");
    DlsText(3, u"fourth");
    DlsText(4, u"fifth");
    // The ASSERT macros return from the function and cannot be used in a constructor, so a failure
    // here is recorded and the test goes on.
    EXPECT_TRUE(dls.Create(IDD_DLS, CWnd::FromHandle(parent.hwnd())));
  }
  ~Panel() { dls.DestroyWindow(); }
  // Sends what a real button click would send. Unlike a click followed by RunFor, it lets no time
  // pass, so several presses can fall at the same instant.
  void Press(UINT id) {
    dls.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dls.m_hWnd, id)));
  }
  std::u16string Shown() const { return std::u16string(dls.Text()); }
  std::u16string Counter() const { return dls.Counter().str(); }
  CRect Window() const {
    CRect r;
    dls.GetWindowRect(&r);
    return r;
  }
  // Changes the driver's count without telling the panel, which picks it up through DLS_Refresh().
  void Queue(DWORD n) {
    std::lock_guard<std::mutex> g(fake.lock);
    fake.dls_length = n;
  }
};

TEST(DmbDls, PagingShowsOlderTextsAndReturnsToTheNewestTenSecondsAfterTheLastPress) {
  Panel p;
  EXPECT_EQ(u"0 / 0", p.Counter());
  p.Queue(3);
  p.dls.DLS_Refresh();
  EXPECT_EQ(u"newest", p.Shown());
  EXPECT_EQ(u"1 / 3", p.Counter());
  // One panel goes through the steps in order. A button of 0 means no press, and then_ms passes
  // before the check. The Up press comes at 9 s and restarts the timer, so "middle" still stands
  // at 18 s and the newest text returns at 19 s.
  struct Step {
    UINT button;
    uint64_t then_ms;
    const char16_t* text;
    const char16_t* counter;
  } steps[] = {
      {IDC_DLS_DOWN, 0, u"middle", u"2 / 3"},
      {IDC_DLS_DOWN, 0, u"oldest", u"3 / 3"},
      {IDC_DLS_DOWN, 9000, u"oldest", u"3 / 3"},  // the end: nothing, but the timer starts over
      {IDC_DLS_UP, 9000, u"middle", u"2 / 3"},
      {0, 1000, u"newest", u"1 / 3"},             // 10 s after the last press
      {IDC_DLS_UP, 0, u"newest", u"1 / 3"},       // already the newest
  };
  for (const Step& s : steps) {
    if (s.button) p.Press(s.button);
    hu::test::RunFor(p.unit, s.then_ms);
    EXPECT_EQ(s.text, p.Shown());
    EXPECT_EQ(s.counter, p.Counter());
  }
}

TEST(DmbDls, ANewTextMovesToTheNewestOnlyWhenNotBrowsing) {
  Panel p;
  p.Queue(3);
  p.dls.DLS_Refresh();
  p.Press(IDC_DLS_DOWN);
  UINT msg = g_Sys_ictrl.driver_msg;
  // The value is the index of the newest text, so the count becomes one more: 4 gives 5 texts, and
  // 3 below gives 4.
  p.dls.SendMessage(msg, MSG_DLS_READY, 4);
  EXPECT_EQ(5u, p.dls.Count());
  EXPECT_EQ(u"middle", p.Shown());
  EXPECT_EQ(u"2 / 3", p.Counter());  // updated at the next display
  // Taken as a new text, the value 7 would have made the count 8.
  p.dls.SendMessage(msg, 0x80012000, 7);  // another notice: nothing
  EXPECT_EQ(5u, p.dls.Count());
  hu::test::RunFor(p.unit, CDlsDlg::kReturnMs);
  EXPECT_EQ(u"fifth", p.Shown());
  EXPECT_EQ(u"1 / 5", p.Counter());
  // With browsing over, the notice shows its text at once, and the count may go down as well as
  // up.
  p.dls.SendMessage(msg, MSG_DLS_READY, 3);
  EXPECT_EQ(u"fourth", p.Shown());
  EXPECT_EQ(u"1 / 4", p.Counter());
}

TEST(DmbDls, AfterAResetTheArrowsOnlyStartTheTimer) {
  Panel p;
  p.Queue(3);
  p.dls.DLS_Refresh();
  p.dls.DLS_Reset();
  EXPECT_EQ(u"0 / 0", p.Counter());
  EXPECT_EQ(u"", p.Shown());
  // With no texts there is nowhere to page, so the position has to stay at 0 in both directions.
  // The browsing flag is still set, and the return timer clears it.
  for (UINT id : {IDC_DLS_DOWN, IDC_DLS_UP, IDC_DLS_DOWN}) {
    p.Press(id);
    EXPECT_EQ(0u, p.dls.Position());
    EXPECT_EQ(u"0 / 0", p.Counter());
    EXPECT_TRUE(p.dls.Flags() & CDlsDlg::kBrowsing);
  }
  hu::test::RunFor(p.unit, CDlsDlg::kReturnMs);
  EXPECT_FALSE(p.dls.Flags() & CDlsDlg::kBrowsing);
}

TEST(DmbDls, CollapseWhileBrowsingReturnsToTheNewestAndShrinksInPlace) {
  Panel p;
  p.Queue(3);
  p.dls.DLS_Refresh();
  p.Press(IDC_DLS_DOWN);
  p.Press(IDC_DLS_TOGGLE);
  EXPECT_TRUE(p.dls.Flags() & CDlsDlg::kCollapsed);
  EXPECT_FALSE(p.dls.Flags() & CDlsDlg::kBrowsing);
  EXPECT_EQ(u"newest", p.Shown());
  // The left and top edges stay where they were; the width drops from 792 to 100 and the height
  // remains 70.
  EXPECT_EQ(CRect(4, 377, 104, 447), p.Window());
  EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(p.dls.m_hWnd, IDC_DLS_UP)));
  // The return timer is gone: nothing changes 10 s later.
  hu::test::RunFor(p.unit, CDlsDlg::kReturnMs);
  EXPECT_EQ(u"newest", p.Shown());
  p.Press(IDC_DLS_TOGGLE);
  EXPECT_FALSE(p.dls.Flags() & CDlsDlg::kCollapsed);
  EXPECT_EQ(CRect(4, 377, 796, 447), p.Window());
  EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(p.dls.m_hWnd, IDC_DLS_DOWN)));
}

TEST(DmbDls, SizeModesPlaceTheWindowAndButtons) {
  Panel p;
  // The rows share one panel, so the repeated and the invalid size must keep the rectangle of the
  // row before. The flag is 1 shifted by the size: 3 gives 8. In sizes 1 to 3 the Up button starts
  // 96 from the right edge, as in 400 - 96 = 304. Size 0 comes after another size, because an
  // untouched panel already has that rectangle.
  struct Case {
    DWORD size;
    CRect window;  // screen
    CRect up;      // in the panel
    DWORD flags;
  } cases[] = {
      {1, CRect(400, 380, 800, 480), CRect(304, 45, 350, 94), 2},
      {2, CRect(200, 380, 800, 480), CRect(504, 45, 550, 94), 4},
      {2, CRect(200, 380, 800, 480), CRect(504, 45, 550, 94), 4},  // the same again: nothing
      {6, CRect(200, 380, 800, 480), CRect(504, 45, 550, 94), 4},  // invalid: logged, nothing
      {3, CRect(0, 380, 800, 480), CRect(704, 45, 750, 94), 8},
      {0, CRect(4, 377, 796, 447), CRect(679, 20, 725, 69), 1},
  };
  for (const Case& c : cases) {
    p.dls.DLS_WinSize_Ctrl(c.size);
    EXPECT_EQ(c.window, p.Window()) << c.size;
    CRect up;
    ::GetWindowRect(::GetDlgItem(p.dls.m_hWnd, IDC_DLS_UP), &up);
    // Turns screen coordinates into panel ones: for size 1 the button's left edge is 704 on
    // screen, less 400, which is 304.
    up.OffsetRect(-p.Window().left, -p.Window().top);
    EXPECT_EQ(c.up, up) << c.size;
    // The mask leaves the four size bits, of which exactly one is set.
    EXPECT_EQ(c.flags, p.dls.Flags() & 0xF) << c.size;
  }
  // The log line prints the shifted flag and not the size itself, so the invalid 6 appears as
  // 0x40.
  bool logged = false;
  for (const std::string& l : p.unit.LogLines())
    logged = logged || l.find("CDlsDlg::DLS_WinSize_Ctrl - invalid size : 0x40") != std::string::npos;
  EXPECT_TRUE(logged);
  // Collapsed, a size change places the expanded rectangle; the flag stays.
  p.dls.DLS_Show_Ctrl(FALSE);
  p.dls.DLS_WinSize_Ctrl(1);
  EXPECT_EQ(CRect(400, 380, 800, 480), p.Window());
  EXPECT_TRUE(p.dls.Flags() & CDlsDlg::kCollapsed);
}

TEST(DmbDls, ShellMessagesAndTouchesGoToTheMainDialog) {
  Panel p;
  // Drops what the parent received while the panel was being created, so the counts below start
  // from zero.
  p.parent.Clear();
  for (UINT m : {WM_GO_HOME, WM_SETUP_SCREEN, WM_VOLUME_CHANGE, WM_AV_PORT_INFO, WM_PIP_CHANGE})
    p.dls.SendMessage(m, 0x12, 0x34);
  p.dls.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(10, 5));
  p.dls.SendMessage(WM_REAR_CAM_INFO, 1, 0);
  char record[4] = "abc";
  COPYDATASTRUCT cds{CD_UBAR_DATA, 3, record};
  // WM_COPYDATA has to be passed on by a send, since its data is valid just for the duration of
  // the call.
  EXPECT_EQ(TRUE, p.dls.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
  // Lets messages that were posted on reach the parent before they are counted.
  hu::test::RunFor(p.unit, 0);
  for (UINT m : {WM_GO_HOME, WM_SETUP_SCREEN, WM_VOLUME_CHANGE, WM_AV_PORT_INFO, WM_PIP_CHANGE}) {
    auto got = p.parent.Messages(m);
    ASSERT_EQ(1u, got.size()) << m;
    EXPECT_EQ(0x12u, got[0].wParam);
    EXPECT_EQ(0x34, got[0].lParam);
  }
  auto touch = p.parent.Messages(WM_LBUTTONDOWN);
  ASSERT_EQ(1u, touch.size());
  // The panel's corner is at (4, 377), so the touch at (10, 5) becomes (14, 382).
  EXPECT_EQ(MAKELPARAM(14, 382), touch[0].lParam);  // in screen coordinates
  EXPECT_EQ(1u, p.parent.Messages(WM_REAR_CAM_INFO).size());
  EXPECT_EQ(1u, p.parent.Messages(WM_COPYDATA).size());
}

}  // namespace
