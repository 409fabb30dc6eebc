// dmbwatch beside dmb, over the real DMB0: and the simulated chip on the
// clock that steps when quiet: dmb's notices, its attach and detach, the
// emergency while dmb holds the driver, the end of the program, the idle
// TPEG side of this driver, a second start, and the BootView prompt of a
// driver that is not loaded (its screens saved as pictures).
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>

#include "chip_fixture.h"
#include "core/utf.h"
#include "gdi/display_control.h"
#include "hu/testing_gdi.h"
#include "kvo_messages.h"
#include "msg_box.h"
#include "service_changed_cases.h"

namespace {

using dmbwatch_test::CheckServiceChanged;
using dmbwatch_test::OnTheChip;
using hu::test::FakeWindow;

// The selections and disables the chip was asked for (command 0x20).
size_t Selects(OnTheChip& c) {
  size_t n = 0;
  for (const auto& cmd : c.Commands())
    if (cmd.code == "0x20") n++;
  return n;
}

// The dialog's chain has reached its time reads, and the driver has
// selected its last service on the chip.
bool ServiceRuns(OnTheChip& c) {
  const size_t before = Selects(c);
  return c.RunUntil([&] { return (c.dlg->State() & ST_DMB_SERVICE) && c.dlg->TimerIn(SLOT_DMB) == TID_TIME_READ; },
                    5000) &&
         c.RunUntil([&] { return Selects(c) > before; }, 5000);
}

TEST(DmbwatchBesideDmb, ServiceChangedAttachDetachAndTheTpegStateFollowDmb) {
  OnTheChip c;
  ASSERT_EQ("", c.broken);
  FakeWindow dmb(TEXT("HuFake"), TEXT("KVO_DMB"));
  ASSERT_TRUE(c.Start());
  ASSERT_TRUE(ServiceRuns(c));
  CheckServiceChanged(*c.dlg, [&](DWORD code, LPARAM lp) { c.Notify(code, lp); });
  // A key moves on from where dmb left the index: a second later the
  // chip is asked to leave the service that runs for the next one.
  const size_t before = Selects(c);
  c.Key(WM_KEYDOWN, VK_UP);
  c.Key(WM_KEYUP, VK_UP);
  c.Run(999);
  EXPECT_EQ(before, Selects(c));
  c.Run(1000);
  EXPECT_EQ(1, c.dlg->CurIndex());  // round the two dmb counted
  EXPECT_LT(before, Selects(c)) << c.Sim({"commands"});

  c.conductor.Clear();
  c.dlg->SendMessage(WM_SOURCE_STATE, 1, reinterpret_cast<LPARAM>(dmb.hwnd()));
  c.Run(1);
  EXPECT_TRUE(c.dlg->State() & ST_DMB_ATTACHED);
  EXPECT_EQ(dmb.hwnd(), c.dlg->Sys().partner_wnd);
  for (FakeWindow* w : {&c.conductor, &dmb}) {
    ASSERT_EQ(1u, w->Messages(WM_TPEG_STATE).size());
    EXPECT_EQ(1u, w->Messages(WM_TPEG_STATE)[0].wParam);
  }
  c.dlg->SendMessage(WM_SOURCE_STATE, 0, 0);
  EXPECT_FALSE(c.dlg->State() & ST_DMB_ATTACHED);
  EXPECT_EQ(nullptr, c.dlg->Sys().partner_wnd);

  // The end: WM_TPEG_STATE 1 once more.
  c.conductor.Clear();
  c.dlg->SendMessage(WM_CLOSE);
  c.Run(1);
  EXPECT_FALSE(IsWindow(c.dlg->m_hWnd));
  ASSERT_EQ(1u, c.conductor.Messages(WM_TPEG_STATE).size());
  EXPECT_EQ(1u, c.conductor.Messages(WM_TPEG_STATE)[0].wParam);
  EXPECT_EQ("", c.Sim({"violations"}));
}

// The end of the program and dmb's emergency report both let the driver
// go: only the handle while dmb is attached (dmb keeps using the driver),
// the whole driver without dmb.
TEST(DmbwatchBesideDmb, TheEndAndDmbsErrorReportUnloadTheDriverOnlyWithoutDmb) {
  const struct {
    const char* name;
    bool attached;
    bool report;  // MSG_ERROR_REPORT, else the end of the dialog
  } cases[] = {
      {"end without dmb", false, false},
      {"end with dmb", true, false},
      {"error report without dmb", false, true},
      {"error report with dmb", true, true},
  };
  for (const auto& k : cases) {
    OnTheChip c;
    ASSERT_EQ("", c.broken);
    FakeWindow dmb(TEXT("HuFake"), TEXT("KVO_DMB"));
    ASSERT_TRUE(c.Start());
    ASSERT_TRUE(ServiceRuns(c)) << k.name;
    ASSERT_EQ(1, c.DriverOpens()) << k.name;
    if (k.attached) c.dlg->SendMessage(WM_SOURCE_STATE, 1, reinterpret_cast<LPARAM>(dmb.hwnd()));
    if (k.report) {
      c.Notify(MSG_ERROR_REPORT, 0);
      for (int s = 0; s < SLOT_COUNT; s++) EXPECT_EQ(0u, c.dlg->TimerIn(s)) << k.name << " slot " << s;
      EXPECT_FALSE(c.dlg->Dmb().IsOpen()) << k.name;
      EXPECT_EQ(0u, c.dlg->State() & (ST_DMB_BOOTED | ST_DMB_BOOT_FAIL)) << k.name;
      // Nothing more runs until dmb's restart notice.
      c.Run(60000);
      EXPECT_EQ(0u, c.dlg->TimerIn(SLOT_OPEN)) << k.name;
    } else {
      c.dlg->DestroyWindow();
    }
    EXPECT_EQ(k.attached ? 0 : -1, c.DriverOpens()) << k.name;
  }
}

// With dmb attached the driver's emergency closes only dmbwatch's handle:
// dmb reloads the driver and says so, and the chain starts again 1.5 s
// later, with the service running on the freed chip.
TEST(DmbwatchBesideDmb, AnEmergencyWithDmbClosesTheHandleAndDmbsRestartReopensAfter1500ms) {
  OnTheChip c;
  ASSERT_EQ("", c.broken);
  FakeWindow dmb(TEXT("HuFake"), TEXT("KVO_DMB"));
  ASSERT_TRUE(c.Start());
  ASSERT_TRUE(ServiceRuns(c));
  c.dlg->SendMessage(WM_SOURCE_STATE, 1, reinterpret_cast<LPARAM>(dmb.hwnd()));
  ASSERT_EQ("", c.Sim({"stuck", "until-reset"}));
  c.Key(WM_KEYDOWN, VK_DOWN);
  c.Key(WM_KEYUP, VK_DOWN);
  ASSERT_TRUE(c.RunUntil([&] { return c.Logged("CDmbwatchDlg::DRV_Emergency_Process"); }, 60000, 50));
  EXPECT_FALSE(c.dlg->Dmb().IsOpen());
  EXPECT_EQ(0, c.DriverOpens());  // loaded still, for dmb
  EXPECT_EQ(0u, c.dlg->State() & (ST_RELOAD | ST_DMB_BOOTED));
  c.Run(5000);
  EXPECT_EQ(0, c.DriverOpens());
  EXPECT_EQ(0u, c.dlg->TimerIn(SLOT_OPEN));

  // dmb's reload boots the chip, and the driver tunes its last service.
  ASSERT_TRUE(c.Reload());
  const uint64_t reloaded = c.Now();
  c.Notify(IOCTL_DMB_RESTART_DMB, 0);
  EXPECT_EQ(TID_DRV_OPEN, c.dlg->TimerIn(SLOT_OPEN));
  c.Run(1499);
  EXPECT_EQ(0, c.DriverOpens());
  c.Run(1);
  EXPECT_EQ(1, c.DriverOpens());
  ASSERT_TRUE(c.RunUntil(
      [&] { return (c.dlg->State() & ST_DMB_SERVICE) && c.dlg->TimerIn(SLOT_DMB) == TID_TIME_READ; }, 5000));
  bool selected = false;
  for (const auto& cmd : c.Commands()) selected = selected || (cmd.code == "0x20" && cmd.at >= reloaded);
  EXPECT_TRUE(selected) << c.Sim({"commands"});
  EXPECT_EQ("", c.Sim({"violations"}));
}

// This driver drives one chip: the TPEG side stays idle whatever comes.
TEST(DmbwatchBesideDmb, TheTpegSideStaysIdleWithThisDriver) {
  OnTheChip c;
  ASSERT_EQ("", c.broken);
  ASSERT_TRUE(c.Start());
  ASSERT_TRUE(ServiceRuns(c));
  EXPECT_TRUE(c.dlg->State() & ST_NO_TPEG_CHIP);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(c.dlg->m_hWnd, IDC_BOOTVIEW)));
  EXPECT_EQ(0u, c.dlg->TimerIn(SLOT_TPEG));
  const DWORD before = c.dlg->State();
  const size_t commands = c.Commands().size();
  for (DWORD code : {IOCTL_DMB_NEW_DB_FILE, IOCTL_DMB_SCAN_START, IOCTL_DMB_SCAN_CANCEL, IOCTL_DMB_TPEG_CTRL,
                     IOCTL_DMB_TPEG_SELECT_SERVICE, MSG_TPEG_DATA_READY, MSG_TPEG_PKT_RATE})
    for (LPARAM lp : {0, 1, 2})
      c.Notify(code, lp);
  c.Run(1000);
  EXPECT_EQ(0u, c.dlg->TimerIn(SLOT_TPEG));
  EXPECT_EQ(0u, c.dlg->TimerIn(SLOT_ROTATE));
  EXPECT_EQ(before, c.dlg->State());
  EXPECT_EQ(nullptr, c.dlg->Prompt());
  EXPECT_EQ(commands, c.Commands().size()) << c.Sim({"commands"});
}

TEST(DmbwatchBesideDmb, ASecondStartEndsAtOnceAndBringsTheFirstToTheFront) {
  OnTheChip c;
  ASSERT_EQ("", c.broken);
  ASSERT_TRUE(c.Start());
  ASSERT_TRUE(ServiceRuns(c));
  const uint64_t at = c.Now();
  EXPECT_GE(dmbwatch_test::RunASecondDmbwatch(), 0);  // ended, not still running
  EXPECT_EQ(at, c.Now());  // at once: no unit time went by
  EXPECT_EQ(c.dlg->m_hWnd, FindWindow(nullptr, DMBWATCH_WND));
  EXPECT_EQ(c.dlg->m_hWnd, GetForegroundWindow());
  EXPECT_EQ(1, c.DriverOpens());  // the first keeps its handle, the second took none
}

// No driver: eleven opens fail, BootView asks "Open Retry ?", and YES
// loads and opens the driver; the service then runs and the engineering
// view shows it. Both screens are kept as pictures.
TEST(DmbwatchBesideDmb, BootViewRetryLoadsTheDriverAndTheViewShowsTheService) {
  OnTheChip c(false);
  ASSERT_EQ("", c.broken);
  hu::test::UseTestFont(false);
  ASSERT_TRUE(c.Start());
  ASSERT_TRUE(c.RunUntil([&] { return (c.dlg->State() & ST_OPEN_FAILED) != 0; }, 1000));
  EXPECT_EQ(-1, c.DriverOpens());
  ASSERT_TRUE(IsWindowEnabled(GetDlgItem(c.dlg->m_hWnd, IDC_BOOTVIEW)));
  c.dlg->SendMessage(WM_COMMAND, IDC_BOOTVIEW, 0);
  ASSERT_NE(nullptr, c.dlg->Prompt());
  hu::test::PumpMessages();
  EXPECT_TRUE(hu::SaveScreenPng(hu::Screen::kFront, hu::test::BuildPath("dmbwatch-chip-bootview.png")));
  c.Run(30000);  // it waits for an answer
  ASSERT_NE(nullptr, c.dlg->Prompt());
  c.dlg->Prompt()->SendMessage(WM_COMMAND, 1006, 0);  // YES
  ASSERT_TRUE(ServiceRuns(c)) << c.Sim({"state"});
  EXPECT_EQ(nullptr, c.dlg->Prompt());
  EXPECT_EQ(1, c.DriverOpens());
  EXPECT_FALSE(c.dlg->State() & ST_OPEN_FAILED);

  c.Run(3000);  // the driver has measured the service's level by then
  c.Notify(MSG_SHOW_WINDOW, 1);
  hu::test::PumpMessages();
  EXPECT_TRUE(c.dlg->State() & ST_SHOWN);
  WCHAR buf[128] = {};
  ::GetDlgItemText(c.dlg->m_hWnd, IDC_DMB_STATE, buf, 128);
  const std::string text = hu::ToUtf8(buf);
  EXPECT_EQ(0u, text.find("Type:DMB,Idx:")) << text;
  EXPECT_NE(std::string::npos, text.find(",Test:Off")) << text;
  EXPECT_TRUE(hu::SaveScreenPng(hu::Screen::kFront, hu::test::BuildPath("dmbwatch-chip-shown.png")));
  c.Notify(MSG_SHOW_WINDOW, 0);
  EXPECT_FALSE(IsWindowVisible(c.dlg->m_hWnd));
  EXPECT_EQ("", c.Sim({"violations"}));
}

}  // namespace
