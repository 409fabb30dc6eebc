// The TPEG side: idle with this system's driver (a single chip), and on a
// driver that reports a separate TPEG chip, its main turns; the BootView
// prompt of a driver that does not open, saved as pictures.
#include "gdi/display_control.h"
#include "hu/testing_gdi.h"
#include "msg_box.h"
#include "skinctl.h"
#include "watch_fixture.h"

using namespace dmbwatch_test;

namespace {

constexpr DWORD kTpegNotices[] = {IOCTL_DMB_NEW_DB_FILE, IOCTL_DMB_SCAN_START,  IOCTL_DMB_SCAN_CANCEL,
                                IOCTL_DMB_TPEG_CTRL,   IOCTL_DMB_TPEG_SELECT_SERVICE, MSG_TPEG_DATA_READY,
                                MSG_TPEG_PKT_RATE};

// Two chips: the driver does not set its single-chip bit.
constexpr DWORD kTwoChips = DMB_SF_BOOTED | DMB_SF_LOCKED | DMB_SF_SERVICE;

TEST(DmbwatchTpeg, IdleWithThisDriver) {
  Watch w;
  w.Start();
  w.Run(40);
  EXPECT_TRUE(w.State() & ST_NO_TPEG_CHIP);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w.dlg->m_hWnd, IDC_BOOTVIEW)));
  EXPECT_EQ(0u, w.dlg->TimerIn(SLOT_TPEG));
  const DWORD before = w.State();
  w.ClearCalls();
  for (DWORD code : kTpegNotices) w.Notify(code, 1);
  w.Run(60000);
  EXPECT_EQ(0u, w.dlg->TimerIn(SLOT_TPEG));
  EXPECT_EQ(0u, w.dlg->TimerIn(SLOT_ROTATE));
  for (DWORD code : {DMB_IOCTL(49), DMB_IOCTL(52), DMB_IOCTL(54)}) EXPECT_TRUE(w.Calls(code).empty()) << std::hex << code;
  EXPECT_EQ(before & ~ST_DMB_SERVICE, w.State() & ~ST_DMB_SERVICE);
  EXPECT_EQ(nullptr, w.dlg->Prompt());
}

TEST(DmbwatchTpeg, StateReportFollowsTheStateBits) {
  Watch w;
  w.Start();
  w.Run(40);
  const struct {
    DWORD bits;
    WPARAM report;
  } cases[] = {
      {ST_TPEG_SELECTED | ST_TPEG_ENABLED, 3},
      {ST_TPEG_SELECTED | ST_TPEG_ENABLED | ST_TPEG_ALL_FAILED, 3},
      {ST_TPEG_SELECTED, 2},
      {ST_TPEG_SELECTED | ST_TPEG_ALL_FAILED, 2},
      {ST_TPEG_ALL_FAILED, 0},
      {ST_TPEG_ALL_FAILED | ST_TPEG_ENABLED, 0},
      {ST_TPEG_ENABLED, 1},
      {0, 1},
  };
  for (const auto& c : cases) {
    w.conductor.Clear();
    w.dlg->m_dwState = (w.dlg->m_dwState & ~0x7F0u) | c.bits;
    w.dlg->Request_TpegMsg_Display();
    w.Run(0);
    auto got = w.conductor.Messages(WM_TPEG_STATE);
    ASSERT_EQ(1u, got.size()) << std::hex << c.bits;
    EXPECT_EQ(c.report, got[0].wParam) << std::hex << c.bits;
  }
}

TEST(DmbwatchTpeg, TwoChipsBootSelectAndLowRate) {
  Watch w;
  w.Script([](DmbFakeScript& f) {
    // The TPEG side booted, locked and serving.
    f.sys_flag = kTwoChips | 0x10 | 0x40 | 0x80;
    f.levels = {{0x80000000u | 500, kTwoChips | 0x10 | 0x40 | 0x80, 0}};
    f.replies[{DMB_IOCTL(49), 0}] = {Words({1, 3})};
  });
  w.Start();
  w.Run(40);
  EXPECT_FALSE(w.State() & ST_NO_TPEG_CHIP);
  EXPECT_EQ(TID_TPEG_BOOT, w.dlg->TimerIn(SLOT_TPEG));
  w.Run(500);
  EXPECT_TRUE(w.State() & ST_TPEG_BOOTED);
  EXPECT_EQ(1u, w.dlg->TpegIndex());
  EXPECT_EQ(3u, w.dlg->TpegCount());
  // Three good verdicts, 40 then 50 ms apart: selected, and the state told.
  w.conductor.Clear();
  w.Run(40 + 50 + 50);
  EXPECT_TRUE(w.State() & ST_TPEG_SELECTED);
  EXPECT_EQ(TID_TPEG_MONITOR, w.dlg->TimerIn(SLOT_TPEG));
  ASSERT_EQ(1u, w.conductor.Messages(WM_TPEG_STATE).size());
  EXPECT_EQ(2u, w.conductor.Messages(WM_TPEG_STATE)[0].wParam);

  // A rate of 2 or less selects the same service again and holds the
  // report of the next success back; a higher one clears that.
  w.ClearCalls();
  w.Notify(MSG_TPEG_PKT_RATE, 2);
  EXPECT_TRUE(w.State() & ST_TPEG_RATE_LOW);
  auto sel = w.Calls(DMB_IOCTL(54));
  ASSERT_EQ(1u, sel.size());
  EXPECT_EQ(Words({1, 0}), sel[0].in);
  EXPECT_EQ(TID_TPEG_SELSVC, w.dlg->TimerIn(SLOT_TPEG));
  w.conductor.Clear();
  w.Run(200);
  EXPECT_TRUE(w.conductor.Messages(WM_TPEG_STATE).empty());
  w.Notify(MSG_TPEG_PKT_RATE, 3);
  EXPECT_FALSE(w.State() & ST_TPEG_RATE_LOW);
}

TEST(DmbwatchTpeg, NoTpegServiceAsksForARescan) {
  Watch w;
  w.Script([](DmbFakeScript& f) {
    f.sys_flag = kTwoChips | 0x10;
    f.replies[{DMB_IOCTL(49), 0}] = {Words({0, 0})};
  });
  w.Start();
  w.Run(40 + 500);
  ASSERT_NE(nullptr, w.dlg->Prompt());
  EXPECT_TRUE(IsWindowVisible(w.dlg->Prompt()->m_hWnd));
  auto text = w.conductor.Messages(WM_COPYDATA);
  ASSERT_EQ(1u, text.size());
  EXPECT_EQ(static_cast<ULONG_PTR>(CD_STATUS_TEXT), text[0].data_word);
  ASSERT_EQ(524u, text[0].data.size());
  EXPECT_EQ(1u, text[0].data[0]);
  std::u16string shown(reinterpret_cast<const char16_t*>(text[0].data.data() + 4));
  EXPECT_EQ(u"TPEG : Please, DMB Rescan", shown);
  auto st = w.conductor.Messages(WM_TPEG_STATE);
  ASSERT_FALSE(st.empty());
  EXPECT_EQ(0u, st[0].wParam);
  // The notice answers by itself.
  w.Run(10000);
  EXPECT_EQ(nullptr, w.dlg->Prompt());
}

TEST(DmbwatchTpeg, TheFailurePromptAnswersNoAfter10s) {
  Watch w;
  w.Script([](DmbFakeScript& f) {
    f.sys_flag = kTwoChips;  // the TPEG side does not boot
    f.boot_err = 0x10000;
  });
  w.Start();
  w.Run(40);
  w.dlg->SendMessage(WM_COMMAND, IDC_BOOTVIEW, 0);
  ASSERT_NE(nullptr, w.dlg->Prompt());
  EXPECT_TRUE(w.State() & ST_TPEG_PROMPT);
  w.Run(9999);
  EXPECT_NE(nullptr, w.dlg->Prompt());
  w.Run(1);
  EXPECT_EQ(nullptr, w.dlg->Prompt());
  EXPECT_TRUE(w.State() & ST_TPEG_BOOT_FAIL);
  EXPECT_FALSE(w.State() & (ST_TPEG_PROMPT | ST_TPEG_BOOTED));
}

TEST(DmbwatchBootView, DriverNotLoadedRetryLoadsAndOpensIt) {
  Watch w(false);
  hu::test::UseTestFont(false);
  w.Start();
  w.Run(100);
  ASSERT_TRUE(w.State() & ST_OPEN_FAILED);
  EXPECT_EQ(0, w.Inits());
  // BootView stays enabled: no driver said there is no TPEG chip.
  ASSERT_TRUE(IsWindowEnabled(GetDlgItem(w.dlg->m_hWnd, IDC_BOOTVIEW)));
  w.dlg->SendMessage(WM_COMMAND, IDC_BOOTVIEW, 0);
  ASSERT_NE(nullptr, w.dlg->Prompt());
  hu::test::PumpMessages();
  EXPECT_TRUE(hu::SaveScreenPng(hu::Screen::kFront, hu::test::BuildPath("dmbwatch-bootview.png")));
  // It waits for an answer.
  w.Run(30000);
  ASSERT_NE(nullptr, w.dlg->Prompt());
  w.dlg->Prompt()->SendMessage(WM_COMMAND, 1006, 0);  // YES
  w.Run(100);
  EXPECT_EQ(nullptr, w.dlg->Prompt());
  EXPECT_EQ(1, w.Inits());
  EXPECT_TRUE(w.dlg->Dmb().IsOpen());
  EXPECT_FALSE(w.State() & ST_OPEN_FAILED);
  EXPECT_TRUE(w.State() & ST_DMB_SERVICE);

  // The engineering view over the unit's screen.
  w.Notify(MSG_SHOW_WINDOW, 1);
  hu::test::PumpMessages();
  EXPECT_TRUE(hu::SaveScreenPng(hu::Screen::kFront, hu::test::BuildPath("dmbwatch-shown.png")));
}

}  // namespace
