// The boot check against dmbfake: it ends by itself once the chip is up,
// cycles its bar while waiting, and asks Retry / Quit on a boot error.
#include <afxwin.h>
#include <gtest/gtest.h>

#include "BootCheck.h"
#include "DmbRes.h"
#include "dmb_app_fixture.h"
#include "hu/testing_windows.h"
#include "kvo_messages.h"

namespace {

using hu::test::FakeWindow;

// Polls for a window that another thread opens, yielding between tries. It gives up with nullptr
// after two million tries, so a missing window fails the test instead of hanging it.
HWND WaitForWindow(LPCWSTR title) {
  for (int i = 0; i < 2000000; i++) {
    if (HWND h = FindWindowW(nullptr, title)) return h;
    std::this_thread::yield();
  }
  return nullptr;
}

// One dialog serves all the cases, so their order matters: each poll moves the bar by one, and
// want is the bar's value after that poll. An error code alone or the init error flag alone must
// not open the question.
TEST(DmbBootCheck, PollsWaitOnErrorsWithoutABootBitAndWrapTheBar) {
  DmbAppFixture f;
  FakeWindow main(TEXT("HuFake"), TEXT("KVO_DMB"), WS_POPUP | WS_VISIBLE);
  CBootCheck dlg(CWnd::FromHandle(main.hwnd()));
  ASSERT_TRUE(dlg.Create(IDD_BOOT_CHECK, CWnd::FromHandle(main.hwnd())));
  EXPECT_EQ(CString(TEXT("DMB Loading...")), dlg.Text());
  struct Case {
    const char* name;
    DWORD sys_flag, boot_err;
    bool fails;
    DWORD want;
  } cases[] = {
      {"booting", 0, 0, false, 1},
      {"the read fails", 0, 0, true, 2},  // a zeroed record: waits
      {"init error, only booted and RF bits", 0x20000000, 0x1, false, 3},
      {"boot error without init error", 0, 0x6, false, 4},
  };
  for (const Case& c : cases) {
    f.Status(c.sys_flag, c.boot_err, c.fails);
    EXPECT_EQ(c.want, dlg.Check_Boot_State()) << c.name;
  }
  f.Status(0, 0);
  // The four cases left the bar at 4, and 96 more polls bring it to 100. The next poll answers 0.
  for (int i = 0; i < 96; i++) dlg.Check_Boot_State();
  EXPECT_EQ(100u, dlg.Progress());
  EXPECT_EQ(0u, dlg.Check_Boot_State());  // starts over
  // Checked after all the polls, so it covers the error cases above as well as the wrap.
  EXPECT_EQ(nullptr, FindWindowW(nullptr, TEXT("CMsgBox Window")));
  dlg.DestroyWindow();
}

// In the table, answer 1006 is retry and 1007 is quit. A retry restarts DMB in both cases, but
// TPEG only when bit 0x10 of sys_flag is clear: 0x20000000 restarts both, 0x20000010 only DMB.
// Quitting closes the dmbwatch window instead.
TEST(DmbBootCheck, ModalRunsEndByBootOrByTheAnswer) {
  struct Case {
    const char* name;
    DWORD sys_flag, boot_err;
    int answer;  // 0: no question; else the box's button
    INT_PTR want;
    bool restarts_tpeg, restarts_dmb, closes_dmbwatch;
  } cases[] = {
      {"already booted", 0x1, 0, 0, IDOK, false, false, false},
      {"boot error, quit", 0x20000000, 0x4, 1007, IDCANCEL, false, false, true},
      {"boot error, retry", 0x20000000, 0x4, 1006, IDOK, true, true, false},
      {"boot error with TPEG up, retry", 0x20000010, 0x8, 1006, IDOK, false, true, false},
  };
  for (const Case& c : cases) {
    DmbAppFixture f;
    FakeWindow main(TEXT("HuFake"), TEXT("KVO_DMB"), WS_POPUP | WS_VISIBLE);
    FakeWindow watch(TEXT("HuFake"), TEXT("KVO_Ghost_Dmb"), WS_POPUP);
    g_Sys_ictrl.partner_wnd = watch.hwnd();
    f.Status(c.sys_flag, c.boot_err);
    INT_PTR got = 0;
    {
      // DoModal blocks the test's own thread, so the clock and the answer have to be driven from
      // the helper.
      Helper h([&] {
        f.unit.WaitForDeadline();
        f.unit.Advance(1);  // the first poll
        if (!c.answer) return;
        HWND box = WaitForWindow(TEXT("CMsgBox Window"));
        ASSERT_NE(nullptr, box);
        // Set before the answer is posted, so the first poll after a retry already finds the chip
        // booted and the dialog can end with IDOK.
        f.Status(0x1, 0);  // a retry boots the chip
        PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(c.answer), 0);
        // Only a retry starts polling again. UINT64_MAX means no timer is pending, so the helper
        // waits until one is set and then advances by one poll period. After quit no such timer is
        // expected, and waiting for it would not end.
        if (c.want == IDOK) {
          while (f.unit.NextDeadline() == UINT64_MAX) std::this_thread::yield();
          f.unit.WaitForDeadline();
          f.unit.Advance(CBootCheck::kPollMs);
        }
      });
      CBootCheck dlg(CWnd::FromHandle(main.hwnd()));
      got = dlg.DoModal();
    }
    EXPECT_EQ(c.want, got) << c.name;
    auto codes = f.Codes();
    auto has = [&](DWORD code) { return std::find(codes.begin(), codes.end(), code) != codes.end(); };
    EXPECT_EQ(c.restarts_tpeg, has(DMB_IOCTL(2))) << c.name;
    EXPECT_EQ(c.restarts_dmb, has(DMB_IOCTL(1))) << c.name;
    EXPECT_EQ(c.closes_dmbwatch ? 1u : 0u, watch.Messages(WM_CLOSE).size()) << c.name;
    // partner_wnd is a global set again for each case; it must be cleared exactly when the window
    // was told to close.
    EXPECT_EQ(c.closes_dmbwatch, g_Sys_ictrl.partner_wnd == nullptr) << c.name;
  }
}

// The pop-up stands in the middle of the screen dmb fills, where the
// boot-error question comes over it, not in its top-left corner.
TEST(DmbBootCheck, StandsInTheMiddleOfTheScreen) {
  DmbAppFixture f;
  FakeWindow main(TEXT("HuFake"), TEXT("KVO_DMB"), WS_POPUP | WS_VISIBLE);
  ::MoveWindow(main.hwnd(), 0, 0, 800, 480, FALSE);
  CBootCheck dlg(CWnd::FromHandle(main.hwnd()));
  ASSERT_TRUE(dlg.Create(IDD_BOOT_CHECK, CWnd::FromHandle(main.hwnd())));
  RECT r = {};
  ::GetWindowRect(dlg.m_hWnd, &r);
  // The pop-up is 439 by 182, so centred on 800 by 480 its left edge is (800 - 439) / 2 = 180,
  // rounded down, and its top (480 - 182) / 2 = 149.
  EXPECT_EQ((std::vector<LONG>{180, 149, 619, 331}), (std::vector<LONG>{r.left, r.top, r.right, r.bottom}));
  dlg.DestroyWindow();
}

TEST(DmbBootCheck, ShellMessagesGoToTheMainDialog) {
  DmbAppFixture f;
  FakeWindow main(TEXT("HuFake"), TEXT("KVO_DMB"), WS_POPUP | WS_VISIBLE);
  CBootCheck dlg(CWnd::FromHandle(main.hwnd()));
  // Set before Create, because the caption is checked right after it.
  dlg.emergency = 1;
  ASSERT_TRUE(dlg.Create(IDD_BOOT_CHECK, CWnd::FromHandle(main.hwnd())));
  EXPECT_EQ(CString(TEXT("DMB Emergency Loading...")), dlg.Text());
  dlg.SendMessage(WM_VOLUME_CHANGE, 0x50000, 0);
  dlg.SendMessage(WM_AV_PORT_INFO, 2, 0);
  dlg.SendMessage(WM_REAR_CAM_INFO, 1, 0);
  char record[4] = "abc";
  // The size is 3, so the array's terminator is not part of the record, and exactly these three
  // bytes must arrive at the main window.
  COPYDATASTRUCT cds{CD_UBAR_DATA, 3, record};
  EXPECT_EQ(TRUE, dlg.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
  hu::test::RunFor(f.unit, 0);
  // Exactly one of each: a message must be neither lost nor passed on twice.
  EXPECT_EQ(1u, main.Messages(WM_VOLUME_CHANGE).size());
  EXPECT_EQ(1u, main.Messages(WM_AV_PORT_INFO).size());
  EXPECT_EQ(1u, main.Messages(WM_REAR_CAM_INFO).size());
  ASSERT_EQ(1u, main.Messages(WM_COPYDATA).size());
  EXPECT_EQ(std::vector<uint8_t>({'a', 'b', 'c'}), main.Messages(WM_COPYDATA)[0].data);
  dlg.DestroyWindow();
}

}  // namespace
