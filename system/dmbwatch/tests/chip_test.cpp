// dmbwatch over the real DMB0: and the simulated chip in the test's device
// host, on a manual clock that steps when quiet: the driver's sleeps, the
// chip's own time and the dialog's timers take turns in unit time, so the
// chain, the clock, the keys' debounce and mute ramp and the driver
// emergency are checked to the millisecond the dialog means.
#include <gtest/gtest.h>
#include <windows.h>

#include "chip_fixture.h"
#include "kvo_messages.h"

namespace {

using dmbwatch_test::OnTheChip;

TEST(DmbwatchOnTheChip, TheLastServiceRunsAndAKeySelectsUnderTheMuteRamp) {
  OnTheChip c;
  ASSERT_EQ("", c.broken);
  ASSERT_TRUE(c.StartTheService()) << c.Sim({"state"});
  EXPECT_TRUE(c.dlg->State() & ST_NO_TPEG_CHIP);
  EXPECT_EQ(TID_TIME_READ, c.dlg->TimerIn(SLOT_DMB));
  const size_t before = c.Volumes().size();
  const int index = c.dlg->CurIndex();
  c.dlg->SendMessage(WM_KEYDOWN, VK_DOWN, 1);
  c.dlg->SendMessage(WM_KEYUP, VK_DOWN, static_cast<LPARAM>(0xC0000001u));
  ASSERT_TRUE(c.RunUntil([&] { return c.dlg->CurIndex() != index; }, 5000));
  std::vector<int> v = c.Volumes();
  ASSERT_GE(v.size(), before + 6) << c.Sim({"commands"});
  std::vector<int> ramp(v.begin() + static_cast<long>(before), v.begin() + static_cast<long>(before) + 6);
  EXPECT_EQ((std::vector<int>{42, 21, 0, 21, 42, 64}), ramp);
  EXPECT_EQ("", c.Sim({"violations"}));
}

// The chain's ends on the chip: no driver, a chip that never boots.
TEST(DmbwatchOnTheChip, TheChainGivesUpAsTheDialogCounts) {
  {
    OnTheChip c(false);
    ASSERT_EQ("", c.broken);
    const uint64_t start = c.Now();
    ASSERT_TRUE(c.Start());
    ASSERT_TRUE(c.RunUntil([&] { return (c.dlg->State() & ST_OPEN_FAILED) != 0; }, 1000));
    // Ten more opens 5 ms apart after the first (each failed open costs
    // the device manager's look-up time too).
    EXPECT_GE(c.Now(), start + 50);
    EXPECT_LT(c.Now(), start + 100);
    EXPECT_EQ(0u, c.dlg->TimerIn(SLOT_OPEN));
    EXPECT_TRUE(c.Logged("Err -> CDmbwatchDlg::DMB_Driver_Open - err = 0x2, state_flag = 0x1000"));
  }
  {
    OnTheChip c;
    ASSERT_EQ("", c.broken);
    ASSERT_EQ("", c.Sim({"boot", "fail", "ar"}));
    ASSERT_TRUE(c.Start());
    ASSERT_TRUE(c.RunUntil([&] { return c.dlg->TimerIn(SLOT_DMB) == TID_DMB_BOOT; }, 5000));
    const uint64_t polls = c.Now();
    ASSERT_TRUE(c.RunUntil([&] { return (c.dlg->State() & ST_DMB_BOOT_FAIL) != 0; }, 40000, 50));
    // 3000 polls 10 ms apart, and the time each poll waits for the driver
    // busy with its boot attempts.
    EXPECT_GE(c.Now(), polls + 30000);
    EXPECT_EQ(0u, c.dlg->TimerIn(SLOT_DMB));
    EXPECT_FALSE(c.dlg->State() & ST_DMB_BOOTED);
    EXPECT_TRUE(c.Logged("Err -> CDmbwatchDlg::DMB_Boot_Check : boot fail"));
  }
}

// The broadcast clock sets the unit's local clock once; every 20 s the
// conductor hears the broadcast hour and minute. A read before the driver
// has measured the level of the service (it does so once it monitors it)
// sets nothing, and the next one 20 s later tries again.
TEST(DmbwatchOnTheChip, TheBroadcastTimeSetsTheLocalClockOnceAndReachesTheConductor) {
  OnTheChip c;
  ASSERT_EQ("", c.broken);
  TIME_ZONE_INFORMATION tz = {};
  tz.Bias = -540;  // the edition's zone, UTC+9
  ASSERT_TRUE(SetTimeZoneInformation(&tz));
  // The broadcast's local time and its offset.
  ASSERT_EQ("", c.Sim({"time", "2027-03-04", "14:06:00", "+9"}));
  ASSERT_TRUE(c.StartTheService());
  EXPECT_FALSE(c.dlg->State() & ST_CLOCK_SET);
  ASSERT_TRUE(c.RunUntil([&] { return !c.conductor.Messages(WM_BROADCAST_TIME).empty(); }, 41000, 50));
  SYSTEMTIME local, utc;
  GetLocalTime(&local);
  GetSystemTime(&utc);
  EXPECT_EQ(2027, local.wYear);
  EXPECT_EQ(14, local.wHour);  // the broadcast's local time went into the local clock
  EXPECT_EQ(5, utc.wHour);
  EXPECT_EQ(6, local.wMinute);
  EXPECT_TRUE(c.dlg->State() & ST_CLOCK_SET);
  auto got = c.conductor.Messages(WM_BROADCAST_TIME);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(static_cast<WPARAM>(14 << 8 | 6), got[0].wParam);
  EXPECT_EQ(TID_TIME_READ, c.dlg->TimerIn(SLOT_DMB));
  // A broadcast clock that jumps is reported, and the unit's clock stays.
  ASSERT_EQ("", c.Sim({"time", "2030-01-02", "12:04:00", "+9"}));
  c.Run(20000);
  GetLocalTime(&local);
  EXPECT_EQ(2027, local.wYear);
  EXPECT_EQ(14, local.wHour);
  got = c.conductor.Messages(WM_BROADCAST_TIME);
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ(static_cast<WPARAM>(12 << 8 | 4), got[1].wParam);
  c.Run(40000);
  EXPECT_EQ(4u, c.conductor.Messages(WM_BROADCAST_TIME).size());
}

// A rear-zone key selects a second after the last key, with the driver's
// soft-mute ramp around the selection in the chip's volume history.
TEST(DmbwatchOnTheChip, KeysSelectOneSecondAfterTheLastKeyUnderTheMuteRamp) {
  struct Case {
    const char* name;
    std::vector<std::pair<UINT, WPARAM>> keys;
    int moves;  // how far the index moves (round the services of the type)
  } cases[] = {
      {"down", {{WM_KEYDOWN, VK_DOWN}, {WM_KEYUP, VK_DOWN}}, 1},
      {"up", {{WM_KEYDOWN, VK_UP}, {WM_KEYUP, VK_UP}}, -1},
      {"two downs count as one selection", {{WM_KEYDOWN, 0xB0}, {WM_KEYUP, 0xB0}, {WM_KEYDOWN, 0xB0}, {WM_KEYUP, 0xB0}},
       2},
      {"0xC1 in the high word is no key", {{WM_KEYDOWN, 0xC10000}, {WM_KEYUP, 0xC10000}}, 0},
      {"a key-up alone", {{WM_KEYUP, VK_DOWN}}, 0},
  };
  for (const Case& k : cases) {
    OnTheChip c;
    ASSERT_EQ("", c.broken);
    ASSERT_TRUE(c.StartTheService()) << k.name;
    c.Run(2000);
    const int index = c.dlg->CurIndex();
    const int count = static_cast<int>(c.dlg->ServiceCount());
    const size_t before = c.Volumes().size();
    const uint64_t pressed = c.Now();
    for (auto [msg, wp] : k.keys) c.Key(msg, wp);
    c.Run(999);
    EXPECT_EQ(before, c.Volumes().size()) << k.name;
    EXPECT_EQ(index, c.dlg->CurIndex()) << k.name;
    c.Run(1000);
    const int want = ((index + k.moves) % count + count) % count;
    EXPECT_EQ(want, c.dlg->CurIndex()) << k.name;
    if (want == index) {
      EXPECT_EQ(before, c.Volumes().size()) << k.name;
      continue;
    }
    std::vector<OnTheChip::Command> ramp;
    for (const auto& cmd : c.Commands())
      if (cmd.code == "0x33") ramp.push_back(cmd);
    ASSERT_EQ(before + 6, ramp.size()) << k.name;
    ramp.erase(ramp.begin(), ramp.begin() + static_cast<long>(before));
    std::vector<int> volumes;
    for (const auto& r : ramp) volumes.push_back(r.param);
    EXPECT_EQ((std::vector<int>{42, 21, 0, 21, 42, 64}), volumes) << k.name;
    EXPECT_GE(ramp.front().at, pressed + 1000) << k.name;
    EXPECT_EQ("", c.Sim({"violations"})) << k.name;
  }
}

// A chip that takes no command until a reset: the selection a key asks
// for fails in the driver, which reports its emergency; without dmb the
// dialog unloads the driver, loads it again (its reset frees the chip),
// opens it and has the service running again.
TEST(DmbwatchOnTheChip, AnEmergencyWithoutDmbReloadsTheDriverAndTheServiceRunsAgain) {
  OnTheChip c;
  ASSERT_EQ("", c.broken);
  ASSERT_TRUE(c.StartTheService());
  ASSERT_EQ("", c.Sim({"stuck", "until-reset"}));
  c.Key(WM_KEYDOWN, VK_DOWN);
  c.Key(WM_KEYUP, VK_DOWN);
  // The stuck mailbox fails the selection; the dialog finds the
  // emergency at its next look at the driver (the time read at the latest).
  ASSERT_TRUE(c.RunUntil([&] { return c.Logged("CDmbwatchDlg::DRV_Emergency_Process"); }, 60000, 50));
  EXPECT_TRUE(c.dlg->State() & ST_RELOAD);
  ASSERT_TRUE(c.RunUntil([&] { return !(c.dlg->State() & ST_RELOAD) && c.dlg->TimerIn(SLOT_DMB) == TID_TIME_READ; },
                         30000, 50))
      << c.Sim({"state"});
  EXPECT_TRUE(c.dlg->State() & ST_DMB_SERVICE);
  EXPECT_EQ("", c.Sim({"violations"}));
}

// Two equal records in a row end the 20-s polling; the next selection
// starts it again. (The chip's clock runs on: it is set back after each
// read, half a second later, so that the next read gives the same second.)
TEST(DmbwatchOnTheChip, TwoEqualRecordsStopThePollingUntilTheNextSelection) {
  OnTheChip c;
  ASSERT_EQ("", c.broken);
  ASSERT_EQ("", c.Sim({"time", "2027-03-04", "14:06:00", "+9"}));
  ASSERT_TRUE(c.Start());
  auto reads = [&] { return c.conductor.Messages(WM_BROADCAST_TIME).size(); };
  ASSERT_TRUE(c.RunUntil([&] { return reads() == 1; }, 45000, 50));
  c.Run(500);
  ASSERT_EQ("", c.Sim({"time", "2027-03-04", "15:00:00", "+9"}));
  ASSERT_TRUE(c.RunUntil([&] { return reads() == 2; }, 21000, 50));
  EXPECT_EQ(static_cast<WPARAM>(15 << 8 | 0), c.conductor.Messages(WM_BROADCAST_TIME)[1].wParam);
  const uint64_t second = c.Now();
  c.Run(500);
  ASSERT_EQ("", c.Sim({"time", "2027-03-04", "15:00:00", "+9"}));
  // The third read finds the record of the second: no report, no next read.
  ASSERT_TRUE(c.RunUntil([&] { return c.dlg->TimerIn(SLOT_DMB) == 0; }, 21000, 50));
  EXPECT_GE(c.Now(), second + 20000);
  c.Run(60000);
  EXPECT_EQ(2u, reads());
  EXPECT_EQ(0u, c.dlg->TimerIn(SLOT_DMB));
  // A key's selection starts the reads again, 20 s after it.
  c.Key(WM_KEYDOWN, VK_DOWN);
  c.Key(WM_KEYUP, VK_DOWN);
  c.Run(1000);
  EXPECT_EQ(TID_TIME_READ, c.dlg->TimerIn(SLOT_DMB));
  ASSERT_TRUE(c.RunUntil([&] { return reads() == 3; }, 21000, 50));
  EXPECT_EQ("", c.Sim({"violations"}));
}

// A broadcast clock before 2008 (no real broadcast time: the conductor's
// own start clock is later) sets no clock and is not reported; the reads
// go on, and a real time later is taken.
TEST(DmbwatchOnTheChip, ABroadcastTimeBefore2008SetsNothingAndIsNotReported) {
  OnTheChip c;
  ASSERT_EQ("", c.broken);
  SYSTEMTIME before;
  GetLocalTime(&before);
  ASSERT_EQ("", c.Sim({"time", "2007-12-31", "23:00:00", "+9"}));
  ASSERT_TRUE(c.Start());
  ASSERT_TRUE(c.RunUntil([&] { return c.Logged("Err -> CDmbwatchDlg::DMB_Time_Read - no broadcast time - 2007"); },
                         45000, 50));
  c.Run(20000);
  SYSTEMTIME now;
  GetLocalTime(&now);
  EXPECT_EQ(before.wYear, now.wYear);
  EXPECT_TRUE(c.conductor.Messages(WM_BROADCAST_TIME).empty());
  EXPECT_FALSE(c.dlg->State() & ST_CLOCK_SET);
  EXPECT_EQ(TID_TIME_READ, c.dlg->TimerIn(SLOT_DMB));
  ASSERT_EQ("", c.Sim({"time", "2027-03-04", "14:06:00", "+9"}));
  ASSERT_TRUE(c.RunUntil([&] { return !c.conductor.Messages(WM_BROADCAST_TIME).empty(); }, 21000, 50));
  GetLocalTime(&now);
  EXPECT_EQ(2027, now.wYear);
  EXPECT_TRUE(c.dlg->State() & ST_CLOCK_SET);
}

// Keys count only once the chip has booted: before, a key-down is not
// remembered and its key-up moves nothing.
TEST(DmbwatchOnTheChip, KeysBeforeTheBootMoveNothing) {
  OnTheChip c;
  ASSERT_EQ("", c.broken);
  ASSERT_EQ("", c.Sim({"boot", "fail", "ar"}));
  ASSERT_TRUE(c.Start());
  ASSERT_TRUE(c.RunUntil([&] { return c.dlg->TimerIn(SLOT_DMB) == TID_DMB_BOOT; }, 5000));
  const int index = c.dlg->ReqIndex(), type = c.dlg->ReqType();
  for (WPARAM key : {WPARAM{VK_DOWN}, WPARAM{VK_LEFT}, WPARAM{0xC1}}) {
    c.Key(WM_KEYDOWN, key);
    EXPECT_FALSE(c.dlg->State() & ST_KEY_DOWN) << key;
    c.Key(WM_KEYUP, key);
  }
  EXPECT_EQ(index, c.dlg->ReqIndex());
  EXPECT_EQ(type, c.dlg->ReqType());
  EXPECT_EQ(0u, c.dlg->TimerIn(SLOT_SELECT));
  EXPECT_EQ(0u, c.dlg->TimerIn(SLOT_TYPE));
}

// A type change waits a second after the last key too, then leaves the
// running service and selects the other type's last one on the chip.
TEST(DmbwatchOnTheChip, ATypeChangeWaitsASecondThenSwitchesTheChipsService) {
  struct Case {
    const char* name;
    std::vector<WPARAM> keys;
  } cases[] = {
      {"left", {VK_LEFT}},
      {"0xC1", {0xC1}},
      {"0xC1 three times ends on the other type", {0xC1, 0xC1, 0xC1}},
  };
  for (const Case& k : cases) {
    OnTheChip c;
    ASSERT_EQ("", c.broken);
    ASSERT_TRUE(c.StartTheService()) << k.name;
    c.Run(2000);
    ASSERT_EQ(0, c.dlg->CurType()) << k.name;
    const size_t before = c.Commands().size();
    const uint64_t pressed = c.Now();
    for (WPARAM key : k.keys) {
      c.Key(WM_KEYDOWN, key);
      c.Key(WM_KEYUP, key);
    }
    c.Run(999);
    EXPECT_EQ(before, c.Commands().size()) << k.name;
    EXPECT_EQ(0, c.dlg->CurType()) << k.name;
    c.Run(1000);
    EXPECT_EQ(1, c.dlg->CurType()) << k.name;
    EXPECT_EQ(c.dlg->ReqIndex(), c.dlg->CurIndex()) << k.name;
    std::vector<OnTheChip::Command> cmds = c.Commands();
    ASSERT_LT(before, cmds.size()) << k.name;
    EXPECT_GE(cmds[before].at, pressed + 1000) << k.name;
    bool selected = false;
    for (size_t i = before; i < cmds.size(); i++) selected = selected || cmds[i].code == "0x20";
    EXPECT_TRUE(selected) << k.name << "\n" << c.Sim({"commands"});
    EXPECT_EQ("", c.Sim({"violations"})) << k.name;
  }
}

}  // namespace
