// dmbwatch's dialog against dmbfake: its timer chain, the broadcast clock,
// keys, dmb's notices, the driver emergency and the end of the program.
#include "service_changed_cases.h"
#include "watch_fixture.h"

#include <atomic>


using namespace dmbwatch_test;

namespace {

// The member between day and hour is left at 0, so Time(2024, 5, 6, 12, 34, 50) becomes {2024, 5,
// 6, 0, 12, 34, 50}.
DMB_DATE_TIME Time(WORD y, BYTE mo, BYTE d, BYTE h, BYTE mi, BYTE s) {
  DMB_DATE_TIME t = {y, mo, d, 0, h, mi, s};
  return t;
}

// Each row brackets the end of one step of the chain between two times on the manual clock: its
// log line must be missing at `before` and present at `after`. The boot wait ends near 1 + 1 +
// 3000 * 10 = 30002 ms, inside 30000 to 30010. The service wait's window at 90030 fits 3000 polls
// 30 ms apart. A changed poll interval or poll count moves the end out of its window.
TEST(DmbwatchChain, OpenBootServiceAndTimeSteps) {
  struct Case {
    const char* name;
    DWORD open_error;
    DWORD sys_flag;
    uint64_t before, after;  // the step has not ended at `before`, has at `after`
    // Compared under its own mask, so a row says nothing about other bits that may be set as well.
    DWORD state_set;         // bits set at `after`
    int slot;                // the slot that then holds `timer` (-1: none checked)
    UINT timer;
    const char* log;
  } cases[] = {
      {"11 failed opens give 0x1000 and stop", ERROR_DEV_NOT_EXIST, kServing, 50, 60, ST_OPEN_FAILED, SLOT_OPEN, 0,
       "Err -> CDmbwatchDlg::DMB_Driver_Open - err = 0x37, state_flag = 0x1000"},
      // 1 ms to the open, 1 ms to the first poll, then 3000 polls 10 ms apart.
      {"the boot wait gives up after 3000 polls", 0, DMB_SF_DETECTED, 30000, 30010, ST_DMB_BOOT_FAIL, SLOT_DMB, 0,
       "Err -> CDmbwatchDlg::DMB_Boot_Check : boot fail - shell_state : 0x4001, sys_flag : 0x400000, boot_flag : 0x0"},
      {"the service wait gives up after 3000 polls", 0, kBooted, 90030, 90040, ST_DMB_BOOTED, SLOT_DMB, 0,
       "Err -> CDmbwatchDlg::DMB_SelSvc_Check - buff[0] = 0x400001, buff[1] = 0x0"},
      {"a running service starts the time reads", 0, kServing, 30, 40, ST_DMB_BOOTED | ST_DMB_SERVICE, SLOT_DMB,
       TID_TIME_READ, "CDmbwatchDlg::DMB_SelSvc_Check - Time Read Timer ON"},
  };
  // A new Watch per row starts the clock, the log and the count of opens afresh; the times in the
  // table count from Start.
  for (const Case& c : cases) {
    Watch w;
    // The script has to be in place before Start, because the first open already depends on
    // open_error.
    w.Script([&](DmbFakeScript& f) {
      f.open_error = c.open_error;
      f.sys_flag = c.sys_flag;
    });
    w.Start();
    w.Run(c.before);
    EXPECT_FALSE(w.Logged(c.log)) << c.name;
    // A timer still in the slot shows that the step is waiting at this time and has not silently
    // stopped.
    EXPECT_NE(0u, w.dlg->TimerIn(c.slot)) << c.name;
    w.Run(c.after - c.before);
    EXPECT_TRUE(w.Logged(c.log)) << c.name;
    EXPECT_EQ(c.state_set, w.State() & c.state_set) << c.name;
    // In the rows that give up, the expected 0 means that the step has killed its timer and will
    // not try again.
    EXPECT_EQ(c.timer, w.dlg->TimerIn(c.slot)) << c.name;
    if (c.open_error) {
      // The first open and ten retries 5 ms apart, which is why this row ends just after 50 ms.
      EXPECT_EQ(11, w.Opens()) << c.name;
    }
  }
}

// The four scripted records differ by a minute each, because two equal ones in a row would end the
// polling before the third read.
TEST(DmbwatchChain, LastServiceCountAndTimeReadsEvery20s) {
  Watch w;
  w.Script([](DmbFakeScript& f) {
    f.replies[{DMB_IOCTL(39), 0}] = {Bytes(Time(2024, 5, 6, 12, 0, 0)), Bytes(Time(2024, 5, 6, 12, 1, 0)),
                                     Bytes(Time(2024, 5, 6, 12, 2, 0)), Bytes(Time(2024, 5, 6, 12, 3, 0))};
  });
  w.Start();
  // A running service is found between 30 and 40 ms after the start, as the last row of the
  // chain's table shows. 40 ms therefore brings a Watch to the point where the time reads are
  // armed, and the other tests use the same wait.
  w.Run(40);
  EXPECT_EQ(1, w.dlg->CurType());
  // The fake's last service is type 1 (DAB), index 1 of 3. The key tests count their moves from
  // here.
  EXPECT_EQ(1, w.dlg->CurIndex());
  EXPECT_EQ(1, w.dlg->ReqIndex());
  EXPECT_EQ(3u, w.dlg->ServiceCount());
  EXPECT_EQ(0u, w.State() & ST_NO_SERVICE);
  // No selection at the start: the driver tunes its last service itself.
  EXPECT_TRUE(w.Calls(DMB_IOCTL(29)).empty());
  // The reads are 20 s apart, so 60 s holds three of them and the fourth record is left over.
  w.Run(60000);
  EXPECT_EQ(3u, w.Calls(DMB_IOCTL(39)).size());
  EXPECT_EQ(3u, w.conductor.Messages(WM_BROADCAST_TIME).size());
}

// Three replies drive the three outcomes of a read: the first sets the clock and is reported, the
// second differs and is only reported, the third equals the second and is neither reported nor
// followed by another read.
TEST(DmbwatchClock, SetOnceInLocalTimeAndTwoEqualRecordsStopThePolling) {
  Watch w;
  TIME_ZONE_INFORMATION tz = {};
  tz.Bias = -540;  // the edition's zone, UTC+9
  ASSERT_TRUE(SetTimeZoneInformation(&tz));
  w.Script([](DmbFakeScript& f) {
    f.replies[{DMB_IOCTL(39), 0}] = {Bytes(Time(2024, 5, 6, 12, 34, 50)), Bytes(Time(2024, 5, 6, 18, 0, 0)),
                                     Bytes(Time(2024, 5, 6, 18, 0, 0))};
  });
  w.Start();
  w.Run(40 + 20000);
  SYSTEMTIME local, utc;
  GetLocalTime(&local);
  GetSystemTime(&utc);
  EXPECT_EQ(2024, local.wYear);
  EXPECT_EQ(12, local.wHour);
  EXPECT_EQ(34, local.wMinute);
  // UTC is local time plus the bias: 12:34 less 540 minutes is 03:34. Had the record been stored
  // as UTC, this would read 12 and the local hour 21.
  EXPECT_EQ(3, utc.wHour);  // local time went into the local clock
  EXPECT_TRUE(w.State() & ST_CLOCK_SET);
  // A later record that differs is reported but does not move the clock.
  w.Run(20000);
  GetLocalTime(&local);
  EXPECT_EQ(12, local.wHour);
  // The clock has simply run on for 20 s, from 12:34:50 to 12:35:10; taking the second record
  // would have made it 18:00.
  EXPECT_EQ(35, local.wMinute);
  auto got = w.conductor.Messages(WM_BROADCAST_TIME);
  ASSERT_EQ(2u, got.size());
  // The hour is in the high byte and the minute in the low one: 12 * 256 + 34 = 3106.
  EXPECT_EQ(static_cast<WPARAM>(12 << 8 | 34), got[0].wParam);
  EXPECT_EQ(static_cast<WPARAM>(18 << 8 | 0), got[1].wParam);
  EXPECT_EQ(0, got[0].lParam);
  // Equal twice: the polling ends, until the next selection.
  w.Run(20000);
  // The third read did reach the driver; it just produced no message.
  EXPECT_EQ(3u, w.Calls(DMB_IOCTL(39)).size());
  EXPECT_EQ(0u, w.dlg->TimerIn(SLOT_DMB));
  w.Run(60000);
  EXPECT_EQ(3u, w.Calls(DMB_IOCTL(39)).size());
  w.Key(WM_KEYDOWN, VK_DOWN);
  w.Key(WM_KEYUP, VK_DOWN);
  w.Run(1000);
  EXPECT_EQ(TID_TIME_READ, w.dlg->TimerIn(SLOT_DMB));
  w.Run(20000);
  EXPECT_EQ(4u, w.Calls(DMB_IOCTL(39)).size());
  // The selection restarts the reads, but the fourth one adds no report.
  EXPECT_EQ(2u, w.conductor.Messages(WM_BROADCAST_TIME).size());
}

// Each record must leave the clock, the state and the conductor untouched, yet keep the read timer
// armed. That is the difference from two equal records, which end the polling: here a usable time
// may still come. Most rows go one step past a limit, such as hour 24 or minute 60. 1858-11-17 is
// day 0 of the Modified Julian Date, hence the date a zeroed block decodes to.
TEST(DmbwatchClock, ARecordThatIsNoTimeSetsNothing) {
  struct Case {
    const char* name;
    DMB_DATE_TIME t;
  } cases[] = {
      {"zeroed block (1858-11-17 once decoded)", Time(1858, 11, 17, 0, 0, 0)},
      {"all zero", Time(0, 0, 0, 0, 0, 0)},
      {"before the conductor's clock", Time(2007, 12, 31, 23, 59, 59)},
      {"month 13", Time(2024, 13, 1, 0, 0, 0)},
      {"February 30th", Time(2024, 2, 30, 0, 0, 0)},
      {"hour 24", Time(2024, 1, 1, 24, 0, 0)},
      {"minute 60", Time(2024, 1, 1, 0, 60, 0)},
  };
  for (const Case& c : cases) {
    Watch w;
    w.Script([&](DmbFakeScript& f) { f.replies[{DMB_IOCTL(39), 0}] = {Bytes(c.t)}; });
    w.Start();
    SYSTEMTIME before;
    // Taken before the first read, which comes about 20 s after the start.
    GetLocalTime(&before);
    w.Run(40 + 20000);
    SYSTEMTIME after;
    GetLocalTime(&after);
    EXPECT_EQ(before.wYear, after.wYear) << c.name;
    EXPECT_EQ(0u, w.State() & ST_CLOCK_SET) << c.name;
    EXPECT_TRUE(w.conductor.Messages(WM_BROADCAST_TIME).empty()) << c.name;
    EXPECT_EQ(TID_TIME_READ, w.dlg->TimerIn(SLOT_DMB)) << c.name;  // it keeps asking
  }
  // The table holds rejected records only, so the leap-day rule is checked directly from both
  // sides: 2024 has a February 29th, 2023 has none.
  EXPECT_TRUE(Is_Broadcast_Time_Valid(Time(2024, 2, 29, 23, 59, 59)));
  EXPECT_FALSE(Is_Broadcast_Time_Valid(Time(2023, 2, 29, 0, 0, 0)));
}

TEST(DmbwatchStart, ASecondStartEndsAtOnceAndRaisesTheFirst) {
  Watch w;
  w.Start();
  w.Run(40);
  EXPECT_GE(RunASecondDmbwatch(), 0);  // ended, not still running
  int windows = 0;
  for (HWND h = FindWindow(nullptr, DMBWATCH_WND); h; h = nullptr) windows++;
  EXPECT_EQ(1, windows);
  // The second start must leave the first one's window in front, not merely end.
  EXPECT_EQ(w.dlg->m_hWnd, GetForegroundWindow());
}

// Every row starts at type 1, index 1 of 3, so two downs go 1, 2, 0 and two ups go 1, 0, 2. A move
// needs a key-down that was accepted and then its key-up, which uses it up; a second key-up finds
// nothing to act on. The checks come straight after the keys, so they see the wanted service and
// the armed timer, before any selection is made.
TEST(DmbwatchKeys, RearZoneKeysMoveTheWantedServiceAndType) {
  struct Case {
    const char* name;
    bool booted;
    std::vector<std::pair<UINT, WPARAM>> keys;  // as the queue delivers them
    // The arrows and 0xB0/0xB1 arrive in the high word, so VK_DOWN, 0x28, becomes 0x280000; 0xC1
    // stays in the low word.
    WPARAM moved;                                // wParam the dialog got for the last key
    int req_type, req_index;
    // 0 means that the slot must be empty: a key that changes nothing may not start a selection or
    // a type change.
    UINT select_timer, type_timer;
    // One for each completed key, even where the wanted type is the current one already, as for
    // left.
    size_t beeps;
  } cases[] = {
      {"down", true, {{WM_KEYDOWN, VK_DOWN}, {WM_KEYUP, VK_DOWN}}, VK_DOWN << 16, 1, 2, TID_SELECT, 0, 1},
      {"down wraps to 0", true, {{WM_KEYDOWN, 0xB0}, {WM_KEYUP, 0xB0}, {WM_KEYDOWN, 0xB0}, {WM_KEYUP, 0xB0}},
       0xB0 << 16, 1, 0, TID_SELECT, 0, 2},
      {"up", true, {{WM_KEYDOWN, VK_UP}, {WM_KEYUP, VK_UP}}, VK_UP << 16, 1, 0, TID_SELECT, 0, 1},
      {"up wraps to the last", true, {{WM_KEYDOWN, 0xB1}, {WM_KEYUP, 0xB1}, {WM_KEYDOWN, 0xB1}, {WM_KEYUP, 0xB1}},
       0xB1 << 16, 1, 2, TID_SELECT, 0, 2},
      {"left wants DAB: already", true, {{WM_KEYDOWN, VK_LEFT}, {WM_KEYUP, VK_LEFT}}, VK_LEFT << 16, 1, 1, 0, 0, 1},
      {"right wants DMB", true, {{WM_KEYDOWN, VK_RIGHT}, {WM_KEYUP, VK_RIGHT}}, VK_RIGHT << 16, 0, 1, 0,
       TID_TYPE_CHANGE, 1},
      {"0xC1 toggles the type", true, {{WM_KEYDOWN, 0xC1}, {WM_KEYUP, 0xC1}}, 0xC1, 0, 1, 0, TID_TYPE_CHANGE, 1},
      {"0xC1 in the high word is no key", true, {{WM_KEYDOWN, 0xC10000}, {WM_KEYUP, 0xC10000}}, 0xC10000, 1, 1, 0,
       0, 0},
      {"a key that moved already stays", true, {{WM_KEYDOWN, VK_DOWN << 16}, {WM_KEYUP, VK_DOWN << 16}},
       VK_DOWN << 16, 1, 2, TID_SELECT, 0, 1},
      {"a key-up alone", true, {{WM_KEYUP, VK_DOWN}}, VK_DOWN << 16, 1, 1, 0, 0, 0},
      {"a key-up counts once", true, {{WM_KEYDOWN, VK_DOWN}, {WM_KEYUP, VK_DOWN}, {WM_KEYUP, VK_DOWN}},
       VK_DOWN << 16, 1, 2, TID_SELECT, 0, 1},
      {"other keys", true, {{WM_KEYDOWN, 'A'}, {WM_KEYUP, 'A'}}, 'A', 1, 1, 0, 0, 0},
      {"before the boot", false, {{WM_KEYDOWN, VK_DOWN}, {WM_KEYUP, VK_DOWN}}, VK_DOWN << 16, 1, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Watch w;
    // With the chip detected but not booted, the chain stays in its boot wait while the keys
    // arrive.
    if (!c.booted) w.Script([](DmbFakeScript& f) { f.sys_flag = DMB_SF_DETECTED; });
    w.Start();
    w.Run(40);
    WPARAM got = 0;
    for (auto [msg, wp] : c.keys) got = w.Key(msg, wp);
    EXPECT_EQ(c.moved, got) << c.name;
    EXPECT_EQ(c.req_type, w.dlg->ReqType()) << c.name;
    EXPECT_EQ(c.req_index, w.dlg->ReqIndex()) << c.name;
    EXPECT_EQ(c.select_timer, w.dlg->TimerIn(SLOT_SELECT)) << c.name;
    EXPECT_EQ(c.type_timer, w.dlg->TimerIn(SLOT_TYPE)) << c.name;
    EXPECT_EQ(c.beeps, w.backstage.Messages(WM_KEY_BEEP).size()) << c.name;
  }
}

TEST(DmbwatchKeys, SelectionAndTypeChangeWaitASecondAfterTheLastKey) {
  Watch w;
  w.Start();
  w.Run(40);
  w.ClearCalls();
  // Two downs within the second: one selection, of the last index.
  for (int i = 0; i < 2; i++) {
    w.Key(WM_KEYDOWN, VK_DOWN);
    w.Key(WM_KEYUP, VK_DOWN);
    // The second key comes 600 ms after the first and must restart the wait. After the loop 1200
    // ms have passed since the first key, so a wait counted from that one would have ended
    // already.
    w.Run(600);
  }
  EXPECT_TRUE(w.Calls(DMB_IOCTL(29)).empty());
  w.Run(400);
  auto sel = w.Calls(DMB_IOCTL(29));
  ASSERT_EQ(1u, sel.size());
  // The input is the type, then the index.
  EXPECT_EQ(Words({1, 0}), sel[0].in);  // 1 -> 2 -> 0 of 3
  // Muted around the selection, in that order.
  std::vector<std::pair<DWORD, DWORD>> order;
  {
    // The list is read directly here, to see two codes in one sequence, so the fake's lock has to
    // be held. The mute call is kept with its first input, 1 for on and 0 for off; the selection
    // gets a plain 0, as its input is checked above.
    std::lock_guard<std::mutex> g(w.fake.lock);
    for (const auto& c : w.fake.calls)
      if (c.code == DMB_IOCTL(41) || c.code == DMB_IOCTL(29)) order.push_back({c.code, c.code == DMB_IOCTL(41) ? c.in[0] : 0});
  }
  EXPECT_EQ((std::vector<std::pair<DWORD, DWORD>>{{DMB_IOCTL(41), 1}, {DMB_IOCTL(29), 0}, {DMB_IOCTL(41), 0}}), order);
  EXPECT_EQ(w.dlg->ReqIndex(), w.dlg->CurIndex());

  // The type: DMB has 2 services, its last one is index 1; the running
  // service is disabled first.
  w.ClearCalls();
  w.Key(WM_KEYDOWN, VK_RIGHT);
  w.Key(WM_KEYUP, VK_RIGHT);
  w.Run(999);
  EXPECT_TRUE(w.Calls(DMB_IOCTL(30)).empty());
  w.Run(1);
  EXPECT_EQ(1u, w.Calls(DMB_IOCTL(30)).size());
  EXPECT_EQ(0, w.dlg->CurType());
  EXPECT_EQ(2u, w.dlg->ServiceCount());
  // The switch takes two steps: the running service is disabled at 1000 ms and the new one
  // selected 1 ms later.
  w.Run(1);
  sel = w.Calls(DMB_IOCTL(29));
  ASSERT_EQ(1u, sel.size());
  EXPECT_EQ(Words({0, 1}), sel[0].in);

  // A type without services: its last service is written as index 0.
  w.Script([](DmbFakeScript& f) { f.replies[{DMB_IOCTL(17), 1}] = {Words({0})}; });
  w.ClearCalls();
  w.Key(WM_KEYDOWN, VK_LEFT);
  w.Key(WM_KEYUP, VK_LEFT);
  // One millisecond more than the wait, so that a selection following the type change would have
  // shown up in the calls.
  w.Run(1001);
  EXPECT_TRUE(w.State() & ST_NO_SERVICE);
  auto wr = w.Calls(DMB_IOCTL(14));
  ASSERT_EQ(1u, wr.size());
  EXPECT_EQ(Words({1, 0}), wr[0].in);
  EXPECT_TRUE(w.Calls(DMB_IOCTL(29)).empty());
}

TEST(DmbwatchNotices, ServiceChangedAttachDetachAndExit) {
  Watch w;
  FakeWindow dmb(TEXT("HuFake"), TEXT("KVO_DMB"));
  w.Start();
  w.Run(40);
  // The cases live in the shared header; the lambda tells them how a notice reaches this dialog.
  CheckServiceChanged(*w.dlg, [&](DWORD code, LPARAM lp) { w.Notify(code, lp); });

  // Drops whatever the cases above caused, so that the counts below belong to the attach alone.
  w.conductor.Clear();
  // wParam 1 attaches and lParam carries dmb's window, which the dialog keeps as its partner; 0
  // detaches and must clear it again.
  w.dlg->SendMessage(WM_SOURCE_STATE, 1, reinterpret_cast<LPARAM>(dmb.hwnd()));
  w.Run(0);
  EXPECT_TRUE(w.State() & ST_DMB_ATTACHED);
  EXPECT_EQ(dmb.hwnd(), w.dlg->Sys().partner_wnd);
  ASSERT_EQ(1u, w.conductor.Messages(WM_TPEG_STATE).size());
  EXPECT_EQ(1u, w.conductor.Messages(WM_TPEG_STATE)[0].wParam);
  ASSERT_EQ(1u, dmb.Messages(WM_TPEG_STATE).size());
  EXPECT_EQ(1u, dmb.Messages(WM_TPEG_STATE)[0].wParam);

  w.dlg->SendMessage(WM_SOURCE_STATE, 0, 0);
  EXPECT_FALSE(w.State() & ST_DMB_ATTACHED);
  EXPECT_EQ(nullptr, w.dlg->Sys().partner_wnd);

  // The end: WM_TPEG_STATE 1, and the driver unloaded as dmb is not there.
  w.conductor.Clear();
  w.dlg->SendMessage(WM_CLOSE);
  w.Run(0);
  EXPECT_FALSE(IsWindow(w.dlg->m_hWnd));
  ASSERT_EQ(1u, w.conductor.Messages(WM_TPEG_STATE).size());
  EXPECT_EQ(1u, w.conductor.Messages(WM_TPEG_STATE)[0].wParam);
  EXPECT_FALSE(w.DriverLoaded());
}

TEST(DmbwatchNotices, TheEndKeepsTheDriverForDmbAndEnterEscapeDoNotEnd) {
  Watch w;
  FakeWindow dmb(TEXT("HuFake"), TEXT("KVO_DMB"));
  w.Start();
  w.Run(40);
  w.dlg->SendMessage(WM_SOURCE_STATE, 1, reinterpret_cast<LPARAM>(dmb.hwnd()));
  // Windows turns Enter and Escape in a dialog into IDOK and IDCANCEL, whose default handling
  // closes it. Both the commands and the keys themselves are tried.
  for (WPARAM id : {IDOK, IDCANCEL}) w.dlg->SendMessage(WM_COMMAND, id, 0);
  for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
    w.Key(WM_KEYDOWN, key);
    w.Key(WM_KEYUP, key);
  }
  w.Run(0);
  ASSERT_TRUE(IsWindow(w.dlg->m_hWnd));
  // A timer of no step: logged once and killed.
  SetTimer(w.dlg->m_hWnd, 12, 10, nullptr);
  // Long enough for ten ticks of the 10 ms timer, so a single log line shows that it was killed at
  // the first.
  w.Run(100);
  EXPECT_EQ(1, w.CountLogged("Err -> CDmbwatchDlg::OnTimer - unknown timer - 12"));
  w.dlg->DestroyWindow();
  // dmb is still attached and uses the same driver, so ending the dialog must not unload it.
  EXPECT_TRUE(w.DriverLoaded());
}

// The reload is caught in its two halves: first the driver is unloaded with ST_RELOAD set, then a
// few milliseconds later it is loaded again and the chain runs from the open to the time reads.
TEST(DmbwatchEmergency, WithoutDmbTheDriverIsReloadedAndTheServiceRunsAgain) {
  Watch w;
  w.Start();
  // Runs past the first time read, so the emergency set below is found by the second.
  w.Run(40 + 20000);
  ASSERT_EQ(1, w.Inits());
  ASSERT_TRUE(w.State() & ST_DMB_SERVICE);
  w.Script([](DmbFakeScript& f) {
    f.sys_flag |= DMB_SF_EMERGENCY;
    f.levels = {{0x80000000u | 500, kServing | DMB_SF_EMERGENCY, 0}};
  });
  // Stops 5 ms short of the full interval, to look at the state between the unload and the new
  // load.
  w.Run(19995);  // the next time read finds it
  EXPECT_TRUE(w.Logged("CDmbwatchDlg::DRV_Emergency_Process"));
  EXPECT_TRUE(w.State() & ST_RELOAD);
  EXPECT_FALSE(w.DriverLoaded());
  // Only the levels are put right here; the flag in sys_flag is left for the new load to clear.
  w.Script([](DmbFakeScript& f) { f.levels = {{0x80000000u | 500, kServing, 0}}; });
  w.Run(5);
  EXPECT_EQ(2, w.Inits());  // loaded again; the reload clears the chip's emergency
  EXPECT_FALSE(w.State() & ST_RELOAD);
  w.Run(40);
  EXPECT_TRUE(w.State() & ST_DMB_SERVICE);
  EXPECT_EQ(TID_TIME_READ, w.dlg->TimerIn(SLOT_DMB));
}

// With dmb attached the dialog gives up its handle but neither unloads nor reloads the driver. It
// waits for dmb to do that and to send its restart notice.
TEST(DmbwatchEmergency, WithDmbOnlyTheHandleGoesAndDmbsRestartReopens) {
  Watch w;
  FakeWindow dmb(TEXT("HuFake"), TEXT("KVO_DMB"));
  w.Start();
  w.Run(40);
  w.dlg->SendMessage(WM_SOURCE_STATE, 1, reinterpret_cast<LPARAM>(dmb.hwnd()));
  // The emergency found by a selection's time read.
  w.Script([](DmbFakeScript& f) {
    f.sys_flag |= DMB_SF_EMERGENCY;
    f.levels = {{0x80000000u | 500, kServing | DMB_SF_EMERGENCY, 0}};
  });
  w.Run(20000);
  EXPECT_TRUE(w.Logged("CDmbwatchDlg::DRV_Emergency_Process"));
  EXPECT_FALSE(w.dlg->Dmb().IsOpen());
  EXPECT_TRUE(w.DriverLoaded());
  EXPECT_EQ(0u, w.State() & (ST_RELOAD | ST_DMB_BOOTED));
  // Time for a reload to happen if the dialog tried one by itself; the count of loads must stay at
  // 1.
  w.Run(5000);
  EXPECT_EQ(1, w.Inits());
  // dmb reloads it and says so: the chain starts again 1.5 s later.
  w.Script([](DmbFakeScript& f) {
    // Set by hand, because no load runs in this test that would clear the emergency flag.
    f.sys_flag = kServing;
    f.levels = {{0x80000000u | 500, kServing, 0}};
  });
  // Earlier opens are already counted, so the restart is measured against this number.
  const int opens = w.Opens();
  w.Notify(IOCTL_DMB_RESTART_DMB, 0);
  w.Run(1499);
  EXPECT_EQ(opens, w.Opens());
  w.Run(1);
  EXPECT_EQ(opens + 1, w.Opens());
  w.Run(40);
  EXPECT_TRUE(w.State() & ST_DMB_SERVICE);

  // dmb's own emergency report: every timer stops, the handle goes.
  w.Notify(MSG_ERROR_REPORT, 0);
  for (int s = 0; s < SLOT_COUNT; s++) EXPECT_EQ(0u, w.dlg->TimerIn(s)) << s;
  EXPECT_FALSE(w.dlg->Dmb().IsOpen());
  EXPECT_EQ(0u, w.State() & (ST_DMB_BOOTED | ST_DMB_BOOT_FAIL));
  EXPECT_TRUE(w.DriverLoaded());
}

// The level's top bit does not appear in the text: 0x80000000 | 612 is shown as 612.
TEST(DmbwatchView, ShownWithItsStateTextsAndHiddenAgain) {
  Watch w;
  w.Script([](DmbFakeScript& f) { f.levels = {{0x80000000u | 612, kServing, 0x4000}}; });
  w.Start();
  w.Run(40);
  EXPECT_FALSE(IsWindowVisible(w.dlg->m_hWnd));
  w.Notify(MSG_SHOW_WINDOW, 1);
  EXPECT_TRUE(IsWindowVisible(w.dlg->m_hWnd));
  EXPECT_EQ(w.dlg->m_hWnd, GetForegroundWindow());
  EXPECT_TRUE(w.State() & ST_SHOWN);
  WCHAR text[128] = {};
  GetDlgItemText(w.dlg->m_hWnd, IDC_DMB_STATE, text, 128);
  EXPECT_EQ(std::u16string(u"Type:DAB,Idx:1,KBS Music,Test:Off"), std::u16string(text));
  GetDlgItemText(w.dlg->m_hWnd, IDC_TPEG_STATE, text, 128);
  EXPECT_EQ(std::u16string(u"DMB - R : 612, T : 0x4000"), std::u16string(text));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w.dlg->m_hWnd, IDC_BOOTVIEW)));
  // Turns Test:Off into Test:On; the notice after it removes the index and the service name, and
  // the one text below shows both changes.
  w.dlg->SendMessage(WM_COMMAND, IDC_TEST_START, 0);
  w.Notify(MSG_SERVICE_CHANGED, 0x00000100u);
  GetDlgItemText(w.dlg->m_hWnd, IDC_DMB_STATE, text, 128);
  EXPECT_EQ(std::u16string(u"Type:DAB,Idx:None,Test:On"), std::u16string(text));
  w.dlg->SendMessage(WM_COMMAND, IDC_HIDE, 0);
  EXPECT_FALSE(IsWindowVisible(w.dlg->m_hWnd));
  EXPECT_FALSE(w.State() & ST_SHOWN);
}

// The block around the fake window decides the outcome: in the first round dmb exists and gets a
// key, in the second it is gone and the sequence ends itself.
TEST(DmbwatchView, TestSequenceSendsKeysToDmbEvery180s) {
  Watch w;
  w.Start();
  w.Run(40);
  w.dlg->SendMessage(WM_COMMAND, IDC_TEST_START, 0);
  EXPECT_TRUE(w.Logged("Info -> Dmbwatch : Test_Sequence - test start"));
  {
    // It is never attached by WM_SOURCE_STATE, so the dialog has to find the window on its own.
    FakeWindow dmb(TEXT("HuFake"), TEXT("KVO_DMB"));
    w.Run(180000);
    auto down = dmb.Messages(WM_KEYDOWN);
    auto up = dmb.Messages(WM_KEYUP);
    ASSERT_EQ(1u, down.size());
    ASSERT_EQ(1u, up.size());
    EXPECT_EQ(down[0].wParam, up[0].wParam);
    // The usual lParam of a key-up: repeat count 1, with bit 30 (key was down) and bit 31 (being
    // released) set.
    EXPECT_EQ(static_cast<LPARAM>(0xC0000001u), up[0].lParam);
    // The test does not fix which key is sent, only that it is next, previous or type toggle.
    EXPECT_TRUE(down[0].wParam == 0xB0 || down[0].wParam == 0xB1 || down[0].wParam == 0xC1);
    EXPECT_EQ(TID_TEST, w.dlg->TimerIn(SLOT_TEST));
  }
  w.Run(180000);
  EXPECT_TRUE(w.Logged("Info -> Dmbwatch : Test_Sequence - test stop - app not detect"));
  EXPECT_EQ(0u, w.dlg->TimerIn(SLOT_TEST));
}

}  // namespace
