// Direct mode against dmbfake: entering it, the frequency table, tune and
// reset, the restart while monitoring, the driver's tune results, the RF
// lines, closing with a chip in reset, and the menu's bracket around it.
#include <afxwin.h>
#include <gtest/gtest.h>

#include "DirDmb.h"
#include "DmbRes.h"
#include "DmbTestDlg.h"
#include "dmb_app_fixture.h"
#include "hu/testing_windows.h"
#include "popups_fixture.h"
#include "kvo_messages.h"

namespace {

using hu::test::FakeWindow;
using namespace popups;




// Puts the dialog under test on a parent window titled KVO_DMB. The base constructor has reset the
// fake and opened the global driver object before `main` and `dlg` are built, and the base
// destructor closes the driver after ~Direct has destroyed the window.
struct Direct : DmbAppFixture {
  FakeWindow main{TEXT("HuFake"), TEXT("KVO_DMB"), WS_POPUP | WS_VISIBLE};
  CDirDMB dlg{CWnd::FromHandle(main.hwnd())};
  // One ensemble "KBS" of three services on block 13-2, service 1 playing.
  explicit Direct(bool ensembles = true) {
    // Status() takes fake.lock itself, so it has to run before the guard below; std::mutex is not
    // recursive.
    Status(0x400000 | 0x7, 0);
    std::lock_guard<std::mutex> g(fake.lock);
    if (ensembles) {
      fake.replies[{DMB_IOCTL(18), 0}] = {Words({1})};
      fake.replies[{DMB_IOCTL(23), 0}] = {Words({0, 1, 0})};
      // The first word, 7, is the frequency index that the dialog shows as 13-2.
      fake.replies[{DMB_IOCTL(28), 0}] = {Words({7, 0xFFFFFFFF})};
      fake.replies[{DMB_IOCTL(19), 0}] = {Words({3})};
      fake.ensemble_names[0] = "KBS";
      fake.ex_service_names[{0, 0}] = "KBS1 TV";
      fake.ex_service_names[{0, 1}] = "KBS2 TV";
      fake.ex_service_names[{0, 2}] = "KBS Radio";
    }
  }
  // The fake is shared between fixtures and the base constructor does not clear these two name
  // maps, so they are emptied here. The window goes first, before the lock is taken, because
  // leaving direct mode calls the driver.
  ~Direct() {
    if (dlg.m_hWnd) dlg.DestroyWindow();
    std::lock_guard<std::mutex> g(fake.lock);
    fake.ensemble_names.clear();
    fake.ex_service_names.clear();
  }
  // Enters direct mode; the picture is left out (no graph here).
  void Open() {
    ASSERT_TRUE(dlg.Create(IDD_DIR_DMB, CWnd::FromHandle(main.hwnd())));
    hu::test::RunFor(unit, 1);
    dlg.KillTimer(CDirDMB::kVideoTimer);
    // Drops the calls made while entering, so that a test counts just what it causes itself. A
    // test that checks the entering calls has to create the dialog on its own.
    ClearCalls();
  }
  // The handler runs inside SendMessage, so a button that opens a modal box does not return until
  // a Helper thread, started beforehand, has answered it. Running for 0 ms then delivers posted
  // messages without moving the clock.
  void Press(UINT id) {
    dlg.SendMessage(WM_COMMAND, id, 0);
    hu::test::RunFor(unit, 0);
  }
  std::u16string T(int id) { return Text(dlg.m_hWnd, id); }
  size_t ListCount(int id) { return static_cast<size_t>(::SendMessage(::GetDlgItem(dlg.m_hWnd, id), LB_GETCOUNT, 0, 0)); }
  void Notice(DWORD code, DWORD value) {
    dlg.SendMessage(g_Sys_ictrl.driver_msg, code, value);
    hu::test::RunFor(unit, 0);
  }
};

TEST(DmbDirect, EnteringListsTheEnsembleOrNoneAndAlwaysEntersDirectMode) {
  {
    // The inner scope ends this fixture before the next one is built, since both use the same fake
    // and load the same DMB0: driver.
    Direct d(false);
    ASSERT_TRUE(d.dlg.Create(IDD_DIR_DMB, CWnd::FromHandle(d.main.hwnd())));
    hu::test::RunFor(d.unit, 1);
    d.dlg.KillTimer(CDirDMB::kVideoTimer);
    EXPECT_EQ(u"Channel : None", d.T(IDC_DIR_DMB_CHANNEL));
    EXPECT_EQ(u"Channel : None", d.T(IDC_DIR_TPEG_CHANNEL));
    ASSERT_EQ(1u, d.Inputs(DMB_IOCTL(44)).size());
    // The driver is handed the dialog's window handle cut to 32 bits, so the expected value is
    // narrowed the same way.
    EXPECT_EQ(static_cast<DWORD>(reinterpret_cast<uintptr_t>(d.dlg.m_hWnd)), d.Inputs(DMB_IOCTL(44))[0][0]);
  }
  Direct d;
  d.Open();
  EXPECT_EQ(u"Channel : 13-2", d.T(IDC_DIR_DMB_CHANNEL));
  EXPECT_EQ(u"Ensemble : KBS (13-2)", d.T(IDC_DIR_DMB_ENSEMBLE));
  EXPECT_EQ(3u, d.ListCount(IDC_DIR_DMB_LIST));
  EXPECT_EQ(1, ::SendMessage(::GetDlgItem(d.dlg.m_hWnd, IDC_DIR_DMB_LIST), LB_GETCURSEL, 0, 0));
  EXPECT_EQ(1, d.dlg.dmbService);
  EXPECT_EQ(-1, d.dlg.tpegService);
  EXPECT_EQ(u"Channel : None", d.T(IDC_DIR_TPEG_CHANNEL));
  // One chip: the TPEG column is off.
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d.dlg.m_hWnd, IDC_DIR_TPEG_TUNE)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(d.dlg.m_hWnd, IDC_DIR_TPEG_STATE)));
}

TEST(DmbDirect, TheFrequencyTableChoosesTheBlockToTune) {
  struct Case {
    const char* name;
    std::vector<UINT> presses;  // in the table, then OK
    int freq;
    const char16_t* channel;
  } cases[] = {
      {"13-2", {2045}, 7, u"Channel : 13-2"},
      {"8-3", {2041, 2031}, 5, u"Channel : 08-3"},
      {"OK without a choice", {}, 7, u"Channel : 13-2"},
  };
  for (const Case& c : cases) {
    // A new fixture for each case starts again at index 7, so the case without a choice shows that
    // OK alone keeps the current block.
    Direct d;
    d.Open();
    {
      // The table is modal and Press() blocks until it closes, so the presses come from this
      // thread. They are posted in order, with OK last, and the end of the scope joins the thread
      // before the results are read.
      Helper h([&] {
        HWND table = WaitFor(TEXT("DMB Frequency Table"));
        for (UINT id : c.presses) PostMessageW(table, WM_COMMAND, id, 0);
        PostMessageW(table, WM_COMMAND, IDOK, 0);
      });
      d.Press(IDC_DIR_DMB_TABLE);
    }
    EXPECT_EQ(c.freq, d.dlg.dmbFreq) << c.name;
    EXPECT_EQ(std::u16string(c.channel), d.T(IDC_DIR_DMB_CHANNEL)) << c.name;
    d.Press(IDC_DIR_DMB_TUNE);
    // The full list is compared, so this also shows that choosing a block sends no tune by itself.
    // For 8-3 the one call holds {0, 5}.
    EXPECT_EQ((std::vector<std::vector<DWORD>>{{0, static_cast<DWORD>(c.freq)}}), d.Inputs(DMB_IOCTL(46))) << c.name;
    EXPECT_EQ(u"Ensemble : Tuning", d.T(IDC_DIR_DMB_ENSEMBLE)) << c.name;
    EXPECT_EQ(0u, d.ListCount(IDC_DIR_DMB_LIST)) << c.name;
  }
}

TEST(DmbDirect, ResetRefusesTuneUntilBoot) {
  Direct d;
  d.Open();
  d.Press(IDC_DIR_DMB_RESET);
  EXPECT_EQ((std::vector<std::vector<DWORD>>{{0}}), d.Inputs(DMB_IOCTL(0)));
  EXPECT_EQ(u"Ensemble : Reset", d.T(IDC_DIR_DMB_ENSEMBLE));
  {
    Helper h([&] { PostMessageW(WaitFor(TEXT("DMB Test")), WM_COMMAND, IDOK, 0); });
    d.Press(IDC_DIR_DMB_TUNE);  // "DMB Reset State."
  }
  // The refused press stops at the message box and does not reach the driver.
  EXPECT_TRUE(d.Inputs(DMB_IOCTL(46)).empty());
  d.Press(IDC_DIR_DMB_BOOT);
  EXPECT_EQ(1u, d.Inputs(DMB_IOCTL(1)).size());
  EXPECT_EQ(u"Ensemble : ReBooting", d.T(IDC_DIR_DMB_ENSEMBLE));
  // Pressing Boot is enough to allow tuning again; the test sends no restart notice in between.
  d.Press(IDC_DIR_DMB_TUNE);
  EXPECT_EQ(1u, d.Inputs(DMB_IOCTL(46)).size());
}

TEST(DmbDirect, BootWhileMonitoringResumesAfterTheRestartNotice) {
  Direct d;
  d.Open();
  d.Press(IDC_DIR_DMB_MON);
  EXPECT_EQ(u"MonStop", d.T(IDC_DIR_DMB_MON));
  d.Press(IDC_DIR_DMB_BOOT);
  // The first pair is the monitor button switching reports on, the second is the boot switching
  // them off.
  EXPECT_EQ((std::vector<std::vector<DWORD>>{{0, 1}, {0, 0}}), d.Inputs(DMB_IOCTL(40)));
  d.ClearCalls();
  hu::test::RunFor(d.unit, 3000);  // no RF reads while the chip restarts
  EXPECT_TRUE(d.Inputs(DMB_IOCTL(38)).empty());
  // The notice makes the dialog tune again to index 7, the block it had before the boot, and
  // switch the reports back on. Both follow without a press.
  d.Notice(IOCTL_DMB_RESTART_DMB, 0);
  EXPECT_EQ((std::vector<std::vector<DWORD>>{{0, 7}}), d.Inputs(DMB_IOCTL(46)));
  EXPECT_EQ((std::vector<std::vector<DWORD>>{{0, 1}}), d.Inputs(DMB_IOCTL(40)));
  hu::test::RunFor(d.unit, 1000);
  EXPECT_EQ(1u, d.Inputs(DMB_IOCTL(38)).size());
}

TEST(DmbDirect, TuneResultsAndRfLines) {
  Direct d;
  d.Open();
  // The value carries the side as well as the result: 1 is a failure in the DMB column, 3 a
  // failure in the TPEG column, and 0 a DMB success that brings the ensemble name back.
  d.Notice(IOCTL_DMB_DIRDMB_TUNE, 1);
  EXPECT_EQ(u"Ensemble : Tune Fail", d.T(IDC_DIR_DMB_ENSEMBLE));
  d.Notice(IOCTL_DMB_DIRDMB_TUNE, 3);
  EXPECT_EQ(u"Ensemble : Tune Fail", d.T(IDC_DIR_TPEG_ENSEMBLE));
  d.Notice(IOCTL_DMB_DIRDMB_TUNE, 0);
  EXPECT_EQ(u"Ensemble : KBS (13-2)", d.T(IDC_DIR_DMB_ENSEMBLE));

  // The last word decides what the lines show. With 0x2 or 0x1 the level 50 and SNR 9 are ignored
  // in favour of a text; with 0x5 the numbers appear. Bit 31 of the level is dropped, so
  // 0x80000050 shows as 0x50, which is 80.
  struct Case {
    std::vector<BYTE> rf;  // tuning state, level, SNR, sys_flag
    const char16_t *state, *rssi, *snr;
  } cases[] = {
      {Words({0x11, 50, 9, 0x2}), u"Tune State : 0x11", u"RSSI : Tuning", u"SNR : Tuning"},
      {Words({0x12, 50, 9, 0x1}), u"Tune State : 0x12", u"RSSI : Tune Fail", u"SNR : Tune Fail"},
      {Words({0x13, 0x80000050, 12, 0x5}), u"Tune State : 0x13", u"RSSI : 80", u"SNR : 12"},
  };
  d.Press(IDC_DIR_DMB_MON);
  for (const Case& c : cases) {
    {
      // The lock is released before the clock runs, because the poll that reads this reply goes
      // through the fake.
      std::lock_guard<std::mutex> g(d.fake.lock);
      d.fake.replies[{DMB_IOCTL(38), 0}] = {c.rf};
    }
    hu::test::RunFor(d.unit, 1000);
    EXPECT_EQ(std::u16string(c.state), d.T(IDC_DIR_DMB_TUNE_STATE));
    EXPECT_EQ(std::u16string(c.rssi), d.T(IDC_DIR_DMB_RSSI));
    EXPECT_EQ(std::u16string(c.snr), d.T(IDC_DIR_DMB_SNR));
  }
}

TEST(DmbDirect, ClosingRestartsAChipLeftInResetAndLeavesDirectMode) {
  Direct d;
  d.Open();
  d.Press(IDC_DIR_DMB_RESET);
  d.dlg.SendMessage(WM_CLOSE);
  EXPECT_EQ(1u, d.Inputs(DMB_IOCTL(1)).size());
  EXPECT_EQ(0u, d.dlg.flags & CDirDMB::DIR_F_DMB_RESET);
  // WM_CLOSE does not destroy this modeless dialog, so the test does. One leave call is expected
  // over both steps, and ~Direct then finds no window left.
  d.dlg.DestroyWindow();
  EXPECT_EQ(1u, d.Inputs(DMB_IOCTL(45)).size());
}

TEST(DmbDirect, TheMenuBracketsDirectModeForDmbwatchAndTheVideo) {
  for (bool watching : {true, false}) {
    Direct d(false);
    std::unique_ptr<FakeWindow> watch;
    if (watching) watch = std::make_unique<FakeWindow>(TEXT("HuFake"), TEXT("KVO_Ghost_Dmb"), WS_POPUP);
    {
      Helper h([&] {
        HWND menu = WaitFor(TEXT("KVO DMB TEST"));
        PostMessageW(menu, WM_COMMAND, IDC_TEST_DIRECT, 0);
        // OK is posted to the menu after the direct dialog's window is gone. Posted earlier, it
        // would be dispatched by the inner modal loop and end the menu underneath its child.
        PostMessageW(WaitFor(TEXT("Direct DMB")), WM_COMMAND, IDOK, 0);
        while (FindWindowW(nullptr, TEXT("Direct DMB"))) std::this_thread::yield();
        PostMessageW(menu, WM_COMMAND, IDOK, 0);
      });
      CDmbTestDlg menu(CWnd::FromHandle(d.main.hwnd()));
      menu.DoModal();
    }
    hu::test::RunFor(d.unit, 0);
    std::vector<WPARAM> cam;
    for (const auto& r : d.main.Messages(WM_REAR_CAM_INFO)) cam.push_back(r.wParam);
    // The main window hears 1 and then 0, one bracket around the whole visit, whether or not a
    // dmbwatch window exists.
    EXPECT_EQ((std::vector<WPARAM>{1, 0}), cam) << watching;
    if (watching) {
      std::vector<DWORD> told;
      for (const auto& r : watch->Messages(g_Sys_ictrl.driver_msg)) told.push_back(static_cast<DWORD>(r.wParam));
      EXPECT_EQ((std::vector<DWORD>{0x80012088u, 0x80012090u}), told);
    }
    EXPECT_EQ(1u, d.Inputs(DMB_IOCTL(45)).size()) << watching;  // direct mode left
    // `watch` is destroyed at the end of this pass, so the global must not go on holding its
    // handle.
    g_Sys_ictrl.partner_wnd = nullptr;
  }
}

}  // namespace
