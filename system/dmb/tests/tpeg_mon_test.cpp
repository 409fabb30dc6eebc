// The TPEG monitor on a two-chip dmbfake: the chain from boot to monitor,
// the data log by type, the state line only on a change, the per-type
// counts, the service choice, and notices of a type past the table.
#include <afxwin.h>
#include <gtest/gtest.h>

#include "DmbRes.h"
#include "TpegMon.h"
#include "dmb_app_fixture.h"
#include "hu/testing_windows.h"
#include "popups_fixture.h"

namespace {

using hu::test::FakeWindow;
using namespace popups;



// Puts the dialog on a fake main window with the second chip still unbooted, so each test starts
// from the waiting state and moves the driver on through Status. The dialog's own timer work runs
// when a test advances the unit time.
struct Mon : DmbAppFixture {
  FakeWindow main{TEXT("HuFake"), TEXT("KVO_DMB"), WS_POPUP | WS_VISIBLE};
  CTpeg_Mon dlg{CWnd::FromHandle(main.hwnd())};
  Mon() {
    Status(0, 1u << 26);  // the TPEG chip boots later
    EXPECT_TRUE(dlg.Create(IDD_TPEG_MON, CWnd::FromHandle(main.hwnd())));
  }
  // The first test destroys the dialog itself, so the handle is checked before it is destroyed
  // here.
  ~Mon() {
    if (dlg.m_hWnd) dlg.DestroyWindow();
  }
  // The type goes in the high word and the count in the low word: type 3 with count 2 is 0x30002.
  // SendMessage returns after the handler has run, so the effect can be checked on the next line.
  void Block(DWORD type, DWORD count) { dlg.SendMessage(g_Sys_ictrl.driver_msg, CTpeg_Mon::kMsgRxData, (type << 16) | count); }
};

TEST(DmbTpegMon, WaitsForBootAndAServiceThenTurnsTheMonitorOnForItself) {
  Mon m;
  hu::test::RunFor(m.unit, 1);
  // The boot state shown is the fixture's 1 << 26, which is 0x4000000.
  EXPECT_EQ(u"TPEG State : Boot Later, sys_flag = 0x0, boot_state = 0x4000000", Text(m.dlg.m_hWnd, IDC_TPEG_STATE));
  EXPECT_EQ(u"CTT L3 : 0 / 0, VerID = 0x0", Text(m.dlg.m_hWnd, 2111));
  hu::test::RunFor(m.unit, 600);
  EXPECT_TRUE(m.Inputs(DMB_IOCTL(53)).empty());
  m.Status(0x10, 0);
  hu::test::RunFor(m.unit, 300);
  EXPECT_EQ(u"TPEG State : Boot OK, sys_flag = 0x10", Text(m.dlg.m_hWnd, IDC_TPEG_STATE));
  hu::test::RunFor(m.unit, 600);  // booted, no service yet
  EXPECT_TRUE(m.Inputs(DMB_IOCTL(53)).empty());
  // 0x90 is the earlier 0x10 plus bit 0x80; that added bit is what lets the monitor start.
  m.Status(0x90, 0);
  hu::test::RunFor(m.unit, 300);
  ASSERT_EQ(1u, m.Inputs(DMB_IOCTL(53)).size());
  // The second word is the dialog's own window handle, cut to 32 bits as the driver takes it.
  EXPECT_EQ((std::vector<DWORD>{2, static_cast<DWORD>(reinterpret_cast<uintptr_t>(m.dlg.m_hWnd))}),
            m.Inputs(DMB_IOCTL(53))[0]);
  EXPECT_EQ((std::vector<std::vector<DWORD>>{{1, 1}}), m.Inputs(DMB_IOCTL(40)));
  // The driver's notices now come here.
  ASSERT_TRUE(DmbFakeNotify(CTpeg_Mon::kMsgPktRate, 37));
  hu::test::RunFor(m.unit, 1000);
  EXPECT_EQ(u"Tpeg Rate : 37", Text(m.dlg.m_hWnd, IDC_TPEG_RATE));
  EXPECT_EQ(u"RSSI : Tune Fail", Text(m.dlg.m_hWnd, IDC_TPEG_RSSI));
  m.dlg.DestroyWindow();
  EXPECT_EQ((std::vector<DWORD>{0, 0}), m.Inputs(DMB_IOCTL(53)).back());
  EXPECT_EQ((std::vector<DWORD>{1, 0}), m.Inputs(DMB_IOCTL(40)).back());
}

TEST(DmbTpegMon, BlocksAreCountedByTypeAndTheLogStartsOverPastAHundredLines) {
  Mon m;
  m.Block(0, 5);
  m.Block(0, 7);
  // A run of one type stays pending until another type arrives: 5 and 7 add up to the 12 logged
  // when type 3 comes in.
  EXPECT_TRUE(Lines(m.dlg.m_hWnd, IDC_TPEG_LOG).empty());
  m.Block(3, 2);
  EXPECT_EQ(std::vector<std::u16string>{u"Rx Data : CTT L3, Count : 12"}, Lines(m.dlg.m_hWnd, IDC_TPEG_LOG));
  EXPECT_EQ(3, m.dlg.rxType);
  EXPECT_EQ(2u, m.dlg.rxCount);
  // Types past the table are dropped.
  m.Block(9, 4);
  m.Block(0xFFFF, 4);
  EXPECT_EQ(3, m.dlg.rxType);
  EXPECT_EQ(1u, Lines(m.dlg.m_hWnd, IDC_TPEG_LOG).size());
  // Types 0 and 1 alternate, so each block closes the run before it and adds one line: 1 + 100 =
  // 101. The next change finds the log past a hundred lines and clears it before writing its own.
  for (int i = 0; i < 100; i++) m.Block(i % 2, 1);  // 101 lines in all
  EXPECT_EQ(101u, Lines(m.dlg.m_hWnd, IDC_TPEG_LOG).size());
  m.Block(5, 1);
  EXPECT_EQ(1u, Lines(m.dlg.m_hWnd, IDC_TPEG_LOG).size());
}

TEST(DmbTpegMon, DataReadyCountsByTypeAndIgnoresTypesPastTheTable) {
  Mon m;
  for (int i = 0; i < 2; i++) m.dlg.SendMessage(g_Sys_ictrl.driver_msg, CTpeg_Mon::kMsgDataReady, (2 << 16) | 0x105);
  EXPECT_EQ(u"Idx : 5, Cnt : 2", Text(m.dlg.m_hWnd, 2116));
  m.dlg.SendMessage(g_Sys_ictrl.driver_msg, CTpeg_Mon::kMsgDataReady, (9 << 16) | 1);
  for (DWORD c : m.dlg.typeCount) EXPECT_LE(c, 2u);
}

TEST(DmbTpegMon, TheStateLineIsWrittenOnlyOnAChange) {
  Mon m;
  m.Status(0x38090, 0);
  m.dlg.Show_State();
  int writes = m.dlg.stateWrites;
  // The 0x7 agrees with bits 15 to 17 of the flags: 0x38000 >> 15 is 7.
  EXPECT_EQ(u"TPEG State : On - 0x7, sys_flag = 0x38090", Text(m.dlg.m_hWnd, IDC_TPEG_STATE));
  m.dlg.Show_State();
  EXPECT_EQ(writes, m.dlg.stateWrites);
  m.Status(0x30, 0);
  m.dlg.Show_State();
  EXPECT_EQ(writes + 1, m.dlg.stateWrites);
  EXPECT_EQ(u"TPEG State : RF Tuning, sys_flag = 0x30", Text(m.dlg.m_hWnd, IDC_TPEG_STATE));
}

TEST(DmbTpegMon, ChoosingTheChosenServiceAgainSendsNothing) {
  Mon m;
  HWND list = GetDlgItem(m.dlg.m_hWnd, IDC_TPEG_SERVICES);
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(TEXT("TPEG 1")));
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(TEXT("TPEG 2")));
  SendMessageW(list, LB_SETCURSEL, 1, 0);
  // LB_SETCURSEL sends no notification of its own, so the selection change is sent by hand, twice
  // for the same row.
  for (int i = 0; i < 2; i++) m.dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TPEG_SERVICES, LBN_SELCHANGE), 0);
  EXPECT_EQ((std::vector<std::vector<DWORD>>{{1, 0}}), m.Inputs(DMB_IOCTL(54)));
}

}  // namespace
