// The band scan against dmbfake: the driver's notices move the counter and
// the two lines, each way out ends after its 50-ms timer with the result
// the main dialog reloads by, and the conductor hears of the busy input.
#include <afxwin.h>
#include <gtest/gtest.h>

#include "DmbRes.h"
#include "Scan.h"
#include "dmb_app_fixture.h"
#include "hu/testing_windows.h"
#include "kvo_messages.h"
#include "popups_fixture.h"

namespace {

using hu::test::FakeWindow;

// Drives the scan pop-up over fake main and conductor windows, with a fake driver sending the
// notices, and also from the main dialog's own Scan button. The driver's answers are put in the
// fake before the pop-up is created, because creating it starts the scan and reads the status.
// Notices and button presses are then pumped with the unit's clock standing still, and the clock
// is moved by hand to let the end timer fire. Where the main dialog runs the pop-up, the sending
// thread is held until it ends, so a helper thread plays driver or user. State shared with the
// fake is touched under its lock.
struct ScanRun : DmbAppFixture {
  FakeWindow main{TEXT("HuFake"), TEXT("KVO_DMB"), WS_POPUP | WS_VISIBLE};
  FakeWindow conductor{TEXT("HuFake"), TEXT("KVO_Conductor"), WS_POPUP};
  CScan dlg{CWnd::FromHandle(main.hwnd())};
  ScanRun() {
    g_Sys_ictrl.conductor_wnd = conductor.hwnd();
    {
      std::lock_guard<std::mutex> g(fake.lock);
      fake.ensemble_names[0] = "KBS Seoul";
      fake.ensemble_names[1] = "MBC";
    }
  }
  // The pop-up goes first, while the conductor's window is still known, because closing it sends
  // the conductor a last message. The driver's tables are emptied under the lock afterwards.
  ~ScanRun() {
    if (dlg.m_hWnd) dlg.DestroyWindow();
    g_Sys_ictrl.conductor_wnd = nullptr;
    std::lock_guard<std::mutex> g(fake.lock);
    fake.ensemble_names.clear();
    fake.replies.clear();
  }
  void Open() {
    dlg.window = {154, 115, 488, 281};
    ASSERT_TRUE(dlg.Create(IDD_SCAN, CWnd::FromHandle(main.hwnd())));
  }
  // Running for 0 ms delivers the posted notice without moving the clock, so the 50-ms end timer
  // cannot fire between two steps.
  void Notice(DWORD code, DWORD lparam) {
    ASSERT_TRUE(DmbFakeNotify(code, lparam));
    hu::test::RunFor(unit, 0);
  }
  // Posted like a real button press, then pumped with the clock standing still.
  void Press(UINT id) {
    dlg.PostMessage(WM_COMMAND, id, 0);
    hu::test::RunFor(unit, 0);
  }
  size_t Count(DWORD code) { return Inputs(code).size(); }
};

TEST(DmbScan, NoticesMoveTheCounterAndPushTheLinesUp) {
  struct Case {
    const char* name;
    std::vector<BYTE> status;  // the scan-status reply; empty: the read fails
    LPCWSTR counter;
  } cases[] = {
      {"status read", {4, 0, 0, 0, 21, 0, 0, 0}, TEXT("4 / 21")},
      {"failed status read", {}, TEXT("0 / 21")},
  };
  // A new fixture for each row, since the status is read while the pop-up is created and the reply
  // must be in place by then. The eight bytes are two little-endian words, 4 and 21, shown as "4 /
  // 21"; a failed read leaves 0 and the default total of 21.
  for (const Case& c : cases) {
    ScanRun s;
    {
      std::lock_guard<std::mutex> g(s.fake.lock);
      if (c.status.empty()) s.fake.results[DMB_IOCTL(36)] = FALSE;
      else s.fake.replies[{DMB_IOCTL(36), 0}] = {c.status};
    }
    s.Open();
    EXPECT_EQ(CString(c.counter).str(), s.dlg.Counter().str()) << c.name;
  }
  ScanRun s;
  s.Open();
  // The scan was started with the pop-up's own window.
  ASSERT_EQ(1u, s.Count(IOCTL_DMB_SCAN_START));
  // The window travels as a 32-bit word, so the handle is narrowed the same way before comparing.
  EXPECT_EQ(static_cast<DWORD>(reinterpret_cast<uintptr_t>(s.dlg.m_hWnd)), s.Inputs(IOCTL_DMB_SCAN_START)[0][0]);
  EXPECT_EQ(CString().str(), s.dlg.Line1().str());
  EXPECT_EQ(CString(TEXT("Scan Start...")).str(), s.dlg.Line2().str());

  // The high word is a position counted from 0 and the low word the total: 0 of 21 shows as "1 /
  // 21", and 20 below as "21 / 21". The status read above adds no one to its number.
  s.Notice(MSG_SCAN_PROGRESS, (0 << 16) | 21);
  EXPECT_EQ(CString(TEXT("1 / 21")).str(), s.dlg.Counter().str());
  int one = s.dlg.Bar().Fill_Length();
  EXPECT_GT(one, 0);
  // The notice carries an ensemble's index, and the pop-up asks the driver for the label. The old
  // second line moves up to the first.
  s.Notice(MSG_ENSEMBLE_FOUND, 0);
  EXPECT_EQ(CString(TEXT("Scan Start...")).str(), s.dlg.Line1().str());
  EXPECT_EQ(CString(TEXT("KBS Seoul Found !!")).str(), s.dlg.Line2().str());
  s.Notice(MSG_ENSEMBLE_FOUND, 7);  // no label: the read fails
  EXPECT_EQ(CString(TEXT("KBS Seoul Found !!")).str(), s.dlg.Line1().str());
  EXPECT_EQ(CString(TEXT(" Found !!")).str(), s.dlg.Line2().str());
  s.Notice(MSG_SCAN_PROGRESS, (20 << 16) | 21);
  EXPECT_EQ(CString(TEXT("21 / 21")).str(), s.dlg.Counter().str());
  int full = s.dlg.Bar().Fill_Length();
  // The fill length is a whole number, so one step may have lost a fraction. If a step were really
  // 10.5, one would be 10 and the full bar 220, which lies between 21 * 10 = 210 and 21 * 11 =
  // 231.
  EXPECT_GE(full, 21 * one);
  EXPECT_LT(full, 21 * (one + 1));
  s.Notice(0x80012114u, 0);  // another notice changes nothing
  EXPECT_EQ(CString(TEXT(" Found !!")).str(), s.dlg.Line2().str());

  s.Notice(MSG_SCAN_DONE, 0);
  EXPECT_EQ(CString(TEXT("Scan Done...")).str(), s.dlg.Line2().str());
  EXPECT_EQ(CScan::kDoneTimer, s.dlg.End_Timer());
  // One millisecond short of the end there is still no result, which reads as -1; the next one
  // fires the timer.
  hu::test::RunFor(s.unit, CScan::kEndMs - 1);
  EXPECT_EQ(-1, s.dlg.Result());
  hu::test::RunFor(s.unit, 1);
  EXPECT_EQ(IDOK, s.dlg.Result());
}

TEST(DmbScan, EachWayOutEndsWithItsResult) {
  enum Step { kDone, kFound, kStop, kCancel, kEnter, kEscape, kClose, kError };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int result;
    // How many stop and cancel requests the driver must have received by the end. A scan that
    // finishes by itself sends neither.
    size_t stops, cancels;
    bool immediate;  // ends without the 50-ms timer
    LPCWSTR line2;  // after the steps
  } cases[] = {
      {"done", {kDone}, IDOK, 0, 0, false, TEXT("Scan Done...")},
      {"stop", {kStop}, IDOK, 1, 0, false, TEXT("Scan Stop...")},
      {"stop, then done before the timer", {kStop, kDone}, IDOK, 1, 0, false, TEXT("Scan Done...")},
      {"cancel", {kCancel}, IDCANCEL, 0, 1, false, TEXT("Scan Cancel...")},
      {"cancel, then a label is found", {kCancel, kFound}, IDCANCEL, 0, 1, false, TEXT("Scan Cancel...")},
      {"Enter is stop", {kEnter}, IDOK, 1, 0, false, TEXT("Scan Stop...")},
      {"Escape is cancel", {kEscape}, IDCANCEL, 0, 1, false, TEXT("Scan Cancel...")},
      {"closed", {kClose}, IDCANCEL, 0, 1, true, TEXT("Scan Start...")},
      {"driver error", {kError}, IDCANCEL, 0, 1, true, TEXT("Scan Start...")},
  };
  for (const Case& c : cases) {
    ScanRun s;
    s.Open();
    for (Step step : c.steps) {
      switch (step) {
        case kDone: s.Notice(MSG_SCAN_DONE, 0); break;
        case kFound: s.Notice(MSG_ENSEMBLE_FOUND, 1); break;
        case kStop: s.Press(IDC_SCAN_STOP); break;
        case kCancel: s.Press(IDC_SCAN_CANCEL); break;
        // A dialog turns Enter into the command IDOK and Escape into IDCANCEL, so these two steps
        // stand for the keys.
        case kEnter: s.Press(IDOK); break;
        case kEscape: s.Press(IDCANCEL); break;
        case kClose: s.dlg.PostMessage(WM_CLOSE); hu::test::RunFor(s.unit, 0); break;
        case kError: s.Notice(MSG_ERROR_REPORT, 0); break;
      }
    }
    // A late notice is treated by its kind: done after a stop still replaces the line, while a
    // label found after a cancel does not.
    EXPECT_EQ(CString(c.line2).str(), s.dlg.Line2().str()) << c.name;
    // The plain "done" row sends no request and is left out here. Stop and cancel must disable
    // both buttons while the timer runs, so no second press gets in; the immediate ways out leave
    // them enabled.
    if (c.stops || c.cancels) {
      bool frozen = !c.immediate;
      EXPECT_EQ(frozen, !::IsWindowEnabled(::GetDlgItem(s.dlg.m_hWnd, IDC_SCAN_STOP))) << c.name;
      EXPECT_EQ(frozen, !::IsWindowEnabled(::GetDlgItem(s.dlg.m_hWnd, IDC_SCAN_CANCEL))) << c.name;
    }
    // Before the clock moves, the immediate ways out already have their result and the others
    // still read -1.
    EXPECT_EQ(c.immediate ? c.result : -1, s.dlg.Result()) << c.name;
    hu::test::RunFor(s.unit, CScan::kEndMs);
    EXPECT_EQ(c.result, s.dlg.Result()) << c.name;
    // Counted after the timer has fired, so a request repeated at the end would show up as well.
    EXPECT_EQ(c.stops, s.Count(IOCTL_DMB_SCAN_STOP)) << c.name;
    EXPECT_EQ(c.cancels, s.Count(IOCTL_DMB_SCAN_CANCEL)) << c.name;
  }
}

TEST(DmbScan, TheInputIsBusyWhileOpenAndShellMessagesGoToTheMainDialog) {
  ScanRun s;
  s.Open();
  s.dlg.SendMessage(WM_VOLUME_CHANGE, 0x50000, 0);
  s.dlg.SendMessage(WM_GO_HOME, 0, 0);
  s.dlg.SendMessage(WM_REAR_CAM_INFO, 1, 0);
  // The array holds four bytes with its terminator but cbData says 3, so the main window must
  // receive exactly a, b and c.
  char record[4] = "abc";
  COPYDATASTRUCT cds{CD_UBAR_DATA, 3, record};
  EXPECT_EQ(TRUE, s.dlg.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
  // Closed before the checks, because the conductor's second message comes from the closing.
  s.dlg.DestroyWindow();
  hu::test::RunFor(s.unit, 0);
  EXPECT_EQ(1u, s.main.Messages(WM_VOLUME_CHANGE).size());
  EXPECT_EQ(1u, s.main.Messages(WM_GO_HOME).size());
  EXPECT_EQ(1u, s.main.Messages(WM_REAR_CAM_INFO).size());
  ASSERT_EQ(1u, s.main.Messages(WM_COPYDATA).size());
  EXPECT_EQ(std::vector<uint8_t>({'a', 'b', 'c'}), s.main.Messages(WM_COPYDATA)[0].data);
  std::vector<std::pair<WPARAM, LPARAM>> input;
  for (const auto& r : s.conductor.Messages(WM_AUDIO_INPUT_SET)) input.push_back({r.wParam, r.lParam});
  // The last value is 1 when the pop-up opens and 0 when it goes; the order matters, or the input
  // would stay busy.
  EXPECT_EQ((std::vector<std::pair<WPARAM, LPARAM>>{{5, 1}, {5, 0}}), input);
}

TEST(DmbScan, TheMainDialogReloadsAfterAScanOrTunesTheServiceBefore) {
  enum End { kDone, kClose, kEmergency };
  struct Case {
    const char* name;
    End end;
    std::vector<DWORD> watch;  // what dmbwatch is told
    int cur_index;
  } cases[] = {
      {"done", kDone, {0x80012088u, 0x8001202Cu}, -1},
      {"closed", kClose, {0x80012088u, 0x80012090u}, -1},
      {"closed in an emergency", kEmergency, {0x80012088u, MSG_ERROR_REPORT}, 1},
  };
  for (const Case& c : cases) {
    popups::MainRun m;
    m.Start({u"use"});
    {
      // Started before the button is pressed, since that SendMessage does not return until the
      // pop-up has ended.
      Helper h([&] {
        HWND scan = nullptr;
        // The fake holds the pop-up's window once the scan has started. The lock is taken anew on
        // each turn, so the dialog's thread can get in to start it.
        while (!scan) {
          std::lock_guard<std::mutex> g(m.fake.lock);
          scan = reinterpret_cast<HWND>(static_cast<uintptr_t>(m.fake.hwnd));
        }
        EXPECT_EQ(CString(TEXT("Scanning")).str(), m.dlg.channel_text.str()) << c.name;
        if (c.end == kDone) {
          // The notice is handled on the dialog's thread, which then sets the end timer. The clock
          // may be advanced only once that deadline exists; moved earlier, the timer would be set
          // from the later time and would not fire.
          DmbFakeNotify(MSG_SCAN_DONE, 0);
          while (m.unit.NextDeadline() == UINT64_MAX) std::this_thread::yield();
          m.unit.WaitForDeadline();
          m.unit.Advance(CScan::kEndMs);
          return;
        }
        // Set before the close is posted, so the main dialog finds the emergency when the pop-up
        // returns. It then keeps cur_index at 1 and shows the message instead of tuning.
        if (c.end == kEmergency) m.Status(DMB_SF_EMERGENCY, 0);
        PostMessageW(scan, WM_CLOSE, 0, 0);
      });
      m.dlg.SendMessage(WM_COMMAND, IDC_SCAN, 0);
    }
    hu::test::RunFor(m.unit, 0);
    EXPECT_FALSE(m.dlg.flags & DMB_F_SCAN_OPEN) << c.name;
    EXPECT_EQ(c.watch, m.WatchCodes()) << c.name;
    EXPECT_EQ(c.cur_index, m.dlg.cur_index) << c.name;
    if (c.end != kEmergency) {
      EXPECT_TRUE(m.Running(6)) << c.name;
      // Done selects the list's last service; closed tunes the one before.
      EXPECT_EQ(CString(c.end == kDone ? TEXT("KBS") : TEXT("MBC")).str(), m.dlg.channel_text.str()) << c.name;
    } else {
      EXPECT_EQ(CString(TEXT(" DMB Emergency \n Process ")).str(), m.dlg.message.str()) << c.name;
    }
    std::vector<std::pair<WPARAM, LPARAM>> input;
    for (const auto& r : m.conductor.Messages(WM_AUDIO_INPUT_SET)) input.push_back({r.wParam, r.lParam});
    // The main dialog may send more of these afterwards, so only the first two, the pop-up's own
    // pair, are compared.
    ASSERT_GE(input.size(), 2u) << c.name;
    EXPECT_EQ((std::pair<WPARAM, LPARAM>{5, 1}), input[0]) << c.name;
    EXPECT_EQ((std::pair<WPARAM, LPARAM>{5, 0}), input[1]) << c.name;
  }
}

// Another program's scan runs in the driver, which refuses a second start:
// the pop-up ends at once (it would hear nothing), and the main dialog says
// so, leaves the notices with that scan's window and follows its end.
TEST(DmbScan, AStartTheDriverRefusesEndsAtOnceAndIsSaid) {
  {
    ScanRun s;
    {
      std::lock_guard<std::mutex> g(s.fake.lock);
      // The flag must stand before Open, as the start request goes out during creation.
      s.fake.sys_flag = DMB_SF_BOOTED | DMB_SF_SCAN;
    }
    s.Open();
    EXPECT_EQ(IDCANCEL, s.dlg.Result());
    EXPECT_TRUE(s.dlg.Refused());
    // This lock is released before s is destroyed, which matters because the fixture's destructor
    // takes the same mutex.
    std::lock_guard<std::mutex> g(s.fake.lock);
    EXPECT_EQ(0u, s.fake.hwnd);
  }
  popups::MainRun m;
  m.Start({u"use"});
  {
    std::lock_guard<std::mutex> g(m.fake.lock);
    m.fake.sys_flag = DMB_SF_BOOTED | DMB_SF_SCAN;
  }
  hu::test::StartGdiRecording();
  m.answers.hold = true;  // until the box has shown its lines
  {
    Helper h([&] {
      // The answering thread leaves the box open while hold is set, so its text can be seen being
      // drawn. Hold is cleared whether or not the text came, otherwise the box would get no
      // answer.
      bool said = WaitFor([] { return DrawnText(u"Another Scan Running !!"); }, std::chrono::seconds(5));
      EXPECT_TRUE(said);
      m.answers.hold = false;
      // A pop-up that waits for a scan it never started is ended here.
      if (!said) PostMessageW(m.dlg.m_hWnd, WM_CLOSE, 0, 0);
    });
    m.dlg.SendMessage(WM_COMMAND, IDC_SCAN, 0);
  }
  hu::test::StopGdiRecording();
  // The box closes itself: on a busy machine its own time may end it before
  // the answer comes. One box, said above, and no second one.
  EXPECT_LE(m.answers.answered.load(), 1);
  EXPECT_TRUE(m.dlg.flags & DMB_F_OUTSIDE_SCAN);
  EXPECT_FALSE(m.dlg.flags & DMB_F_SCAN_OPEN);
  EXPECT_EQ((std::vector<DWORD>{0x80012088u, 0x80012090u}), m.WatchCodes());
  std::lock_guard<std::mutex> g(m.fake.lock);
  EXPECT_EQ(0u, m.fake.hwnd);
}

// Closing dmb while the scan runs closes the scan first (cancelling it at
// the driver), then dmb.
TEST(DmbScan, ClosingDmbWithTheScanOpenEndsTheScanFirst) {
  popups::MainRun m;
  m.Start({u"use"});
  // Written on the helper's thread and read after the block that holds the helper has ended.
  bool scan_ended_by_dmb = false;
  {
    Helper h([&] {
      HWND scan = nullptr;
      while (!scan) {
        std::lock_guard<std::mutex> g(m.fake.lock);
        scan = reinterpret_cast<HWND>(static_cast<uintptr_t>(m.fake.hwnd));
      }
      PostMessageW(m.dlg.m_hWnd, WM_CLOSE, 0, 0);
      scan_ended_by_dmb = popups::WaitGone(scan);
      // Reached only when the pop-up outlived the wait of five real seconds. Closing it here lets
      // the SendMessage below return, so the test fails instead of hanging.
      if (!scan_ended_by_dmb) PostMessageW(scan, WM_CLOSE, 0, 0);
    });
    m.dlg.SendMessage(WM_COMMAND, IDC_SCAN, 0);
  }
  EXPECT_TRUE(scan_ended_by_dmb);
  // Exactly one cancel request: the close through the main dialog must not send it twice.
  EXPECT_EQ(1u, m.Inputs(DMB_IOCTL(35)).size());
  EXPECT_FALSE(m.dlg.flags & DMB_F_SCAN_OPEN);
}

}  // namespace
