// backstage's main window: start-up, the key beep, the reverse and
// over-current detectors, ACC and the rear-zone record.
#include <string.h>

#include "backstage_fixture.h"
#include "kvo_messages.h"
#include "kvo_records.h"

namespace backstagetest {
namespace {

using hu::test::FakeWindow;

// --- Key beep ---------------------------------------------------------------------------

// A buzzer switch as the board saw it: time after the request, on, tone.
struct BuzzerStep {
  uint64_t at_ms;
  bool on;
  int tone;
  // EXPECT_EQ on two vectors of steps needs this operator; all three fields count, so a right time
  // with a wrong tone still fails.
  bool operator==(const BuzzerStep& o) const { return at_ms == o.at_ms && on == o.on && tone == o.tone; }
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BuzzerStep; without it a failure prints raw bytes.
void PrintTo(const BuzzerStep& s, std::ostream* os) {
  *os << "{" << s.at_ms << " " << (s.on ? "on" : "off") << " " << s.tone << "}";
}

struct BeepCase {
  const char* name;
  WPARAM pattern;
  // Bit 0 is the beep setting: 0x03 has it on, 0x02 off.
  DWORD flags;
  bool second_request;  // another pattern-0 request 50 ms later
  std::vector<BuzzerStep> expected;
};

class KeyBeepTest : public BackstageTest, public ::testing::WithParamInterface<BeepCase> {};

std::vector<BuzzerStep> BuzzerSteps(const std::vector<BoardAccess>& pwm, uint64_t t0) {
  std::vector<BuzzerStep> steps;
  for (const auto& a : pwm) {
    // Besides dropping the writes of start-up, the time check keeps the unsigned a.ms - t0 below
    // from wrapping round.
    if (a.text.find("channel=0 ") == std::string::npos || a.ms < t0) continue;
    size_t d = a.text.find("divider=");
    // 8 is the length of "divider=", so atoi begins at the first digit and stops after the last:
    // "divider=127" gives 127.
    int tone = atoi(a.text.c_str() + d + 8);
    steps.push_back({a.ms - t0, a.text.find("(buzzer on)") != std::string::npos, tone});
  }
  return steps;
}

TEST_P(KeyBeepTest, PatternsSoundOnTheBuzzer) {
  const BeepCase& c = GetParam();
  Start(kUsa);
  HWND main = g_MainFrm.GetSafeHwnd();
  SendMessage(main, WM_BACKSTAGE_FLAGS, c.flags, 0);
  // The clock moves on before t0 is taken, so a write caused by the flags message would be older
  // than t0 and drop out.
  RunFor(10);
  uint64_t t0 = GetTickCount();
  SendMessage(main, WM_KEY_BEEP, c.pattern, 0);
  if (c.second_request) {
    // 50 ms is the middle of the 100 ms beep. A request that was honoured there would move the off
    // step or add further steps.
    RunFor(50);
    SendMessage(main, WM_KEY_BEEP, 0, 0);
  }
  // The longest pattern ends at 1000 ms; the remaining 500 ms would show steps that come after the
  // expected end.
  RunFor(1500);
  EXPECT_EQ(c.expected, BuzzerSteps(BoardAccesses("pwm "), t0)) << c.name;
}

// Pattern 0 obeys the beep setting and pattern 1 does not. Steps are compared in order, which
// matters at the end of pattern 1, where on and off share 1000 ms. The last off of pattern 2
// carries tone 63, not the 75 of its other steps. Test names may hold only letters, digits and
// underscores, so the index names the case and the readable text goes into the failure message.
INSTANTIATE_TEST_SUITE_P(
    Patterns, KeyBeepTest,
    ::testing::Values(
        BeepCase{"one beep", 0, 0x03, false, {{0, true, 127}, {100, false, 127}}},
        BeepCase{"a second request while beeping is ignored", 0, 0x03, true, {{0, true, 127}, {100, false, 127}}},
        BeepCase{"pattern 0 with the beep setting off", 0, 0x02, false, {}},
        BeepCase{"pattern 1 with the beep setting off still plays",
                 1,
                 0x02,
                 false,
                 {{0, true, 63},
                  {100, false, 63},
                  {200, true, 63},
                  {300, false, 63},
                  {400, true, 63},
                  {500, false, 63},
                  {600, true, 63},
                  {700, false, 63},
                  {800, true, 63},
                  {900, false, 63},
                  {1000, true, 63},
                  {1000, false, 63}}},
        BeepCase{"pattern 2", 2, 0x03, false, {{0, true, 75}, {100, false, 75}, {200, true, 75}, {300, false, 63}}},
        BeepCase{"pattern 3 is not one", 3, 0x03, false, {}}),
    [](const ::testing::TestParamInfo<BeepCase>& i) { return "case" + std::to_string(i.index); });

// --- Start-up ---------------------------------------------------------------------------

TEST_F(BackstageTest, TheConductorAnswersTheFlagsInsideCreation) {
  // The fake window has to exist before Start, because the main window sends its request while it
  // is being created.
  FakeWindow conductor(TEXT("KVO_Conductor"), TEXT("KVO_Conductor"));
  conductor.OnMessage(WM_BACKSTAGE_FLAGS, [](HWND, UINT, WPARAM, LPARAM) {
    // As the conductor does: it sends the stored flags back at once.
    SendMessage(FindWindow(TEXT("KVO_Backstage"), NULL), WM_BACKSTAGE_FLAGS, 0x05, 0);
    SendMessage(FindWindow(TEXT("KVO_Backstage"), NULL), WM_BT_AUTOCONNECT, 1, 0);
    return 0;
  });
  Start(kUsa);
  ASSERT_EQ(1u, conductor.Messages(WM_BACKSTAGE_FLAGS).size());
  EXPECT_EQ(0x05u, g_MainFrm.Flags());
  // The 1 sent during creation does not arrive here: the log line below shows btInit[0] at that
  // moment.
  EXPECT_EQ(255, g_GhostBlueTooth.AutoConnectSetting());
  EXPECT_TRUE(Logged("::BACKSTAGE:MainFrm:beep[1],backview[0],mirror[1],btInit[0]"));
}

TEST_F(BackstageTest, WindowsOfTheEdition) {
  struct Case {
    DWORD edition;
    bool modules, dvbt;
  };
  for (Case c : {Case{kUsa, true, false}, Case{kTurkey, true, true}, Case{kUsaVoxa, false, false}}) {
    Start(c.edition);
    EXPECT_TRUE(FindWindow(TEXT("KVO_Backstage"), NULL)) << c.edition;
    EXPECT_EQ(c.modules, FindWindow(TEXT("KVO_Ghost_BT"), NULL) != NULL) << c.edition;
    EXPECT_EQ(c.modules, FindWindow(TEXT("KVO_Ghost_Ipod"), NULL) != NULL) << c.edition;
    EXPECT_EQ(c.dvbt, FindWindow(TEXT("KVO_Ghost_DvbT"), NULL) != NULL) << c.edition;
    // Called by hand so that the next edition does not find the windows of this one. GoogleTest
    // calls it once more after the body, so TearDown has to bear a second call.
    TearDown();
  }
}

TEST_F(BackstageTest, VoxaEditionsOnlyStoreTheFlags) {
  Start(kUsaVoxa);
  // No detector: the reverse line is never armed.
  EXPECT_TRUE(BoardAccesses("gpio int-enable line=49").empty());
  HWND main = g_MainFrm.GetSafeHwnd();
  // 0x83 is stored whole, bit 7 included; its bit 0 also lets pattern 0 sound further down.
  SendMessage(main, WM_BACKSTAGE_FLAGS, 0x83, 0);
  EXPECT_EQ(0x83u, g_MainFrm.Flags());
  SendMessage(main, WM_CAMERA_CLOSED, 1, 0);
  EXPECT_TRUE(g_MainFrm.Rearm());
  // Pattern 0 still beeps.
  SendMessage(main, WM_KEY_BEEP, 0, 0);
  RunFor(200);
  // One beep is two writes, on at 0 and off at 100 ms, so the 200 ms run covers both.
  EXPECT_EQ(2u, BoardAccesses("pwm channel=0 period=20").size());
}

TEST_F(BackstageTest, ASecondInstanceBringsTheFirstForward) {
  FakeWindow first(TEXT("KVO_Backstage"), TEXT("KVO_Backstage"));
  // The named mutex plays the running first instance; it must be held before StartBackstage is
  // called.
  HANDLE held = CreateMutex(NULL, TRUE, TEXT("KVO_Backstage"));
  WriteEdition(kUsa);
  HANDLE mutex = NULL;
  EXPECT_EQ(-1, StartBackstage(GetModuleHandle(NULL), &mutex));
  EXPECT_EQ(NULL, mutex);
  EXPECT_FALSE(FindWindow(TEXT("KVO_Ghost_BT"), NULL));
  EXPECT_FALSE(g_MainFrm.GetSafeHwnd());
  // The name lives as long as a handle to it is open; left open, it would make later starts in
  // this process look like second instances.
  CloseHandle(held);
}

TEST_F(BackstageTest, LayerctlStartsOnce) {
  Install("layerctl.exe");
  Start(kUsa);
  // The new process comes up on its own time, so the count is polled.
  EXPECT_TRUE(Until([&] { return Running(u"layerctl.exe") == 1; }));
  EXPECT_FALSE(Logged("Fail CreateProcess(layerctl)"));
}

TEST_F(BackstageTest, AMissingLayerctlIsLogged) {
  Start(kUsa);
  EXPECT_TRUE(Logged("::BACKSTAGE:MainFrm:Fail CreateProcess(layerctl)"));
}

// --- Over-current ----------------------------------------------------------------------

TEST_F(BackstageTest, OverCurrentCutsTheIpodPowerFromTheEleventhTick) {
  Start(kUsa);
  ASSERT_TRUE(hu::board::SetPower(21, false));
  // The line is raised first so that the next call is a real falling edge.
  ASSERT_TRUE(hu::board::SetLine(21, true));
  ASSERT_TRUE(hu::board::SetLine(21, false));  // the power-good line drops
  ASSERT_TRUE(Until([&] { return Logged("!!!Emergency!!!:Over current iPod USB"); }));
  uint64_t t0 = GetTickCount();
  hu::board::SetLine(21, false);
  // The line reads low: every tick counts. Ticks 11-19 cut, 20 restores.
  RunFor(200 * 21 + 50);
  // Pairs of tick and write. Ticks are 200 ms apart and the time is rounded to the nearest one:
  // 3990 ms after t0 gives (3990 + 100) / 200 = 20.
  std::vector<std::pair<uint64_t, std::string>> writes;
  // (The iPod link powered the iPod at the start, before t0.)
  for (const auto& a : BoardAccesses("gpio write line=18 "))
    if (a.ms > t0) writes.push_back({(a.ms - t0 + 100) / 200, a.text.substr(0, 27)});
  // Nine cuts and one restore. The run goes on past tick 21, so a write right after the restore
  // would make eleven.
  ASSERT_EQ(10u, writes.size());
  for (size_t i = 0; i < 9; i++) EXPECT_EQ("gpio write line=18 value=0", writes[i].second) << i;
  EXPECT_EQ("gpio write line=18 value=1", writes[9].second);
  EXPECT_EQ(20u, writes[9].first);
  // Power good again with the power on: the check ends.
  hu::board::SetLine(21, true);
  RunFor(400);
  EXPECT_TRUE(Logged("::BACKSTAGE:MainFrm:Power Status(OK)"));
  size_t n = BoardAccesses("gpio write line=18 ").size();
  // 5000 ms is 25 ticks, more than a whole round of 20, so a check that was still running would
  // have written again.
  RunFor(5000);
  EXPECT_EQ(n, BoardAccesses("gpio write line=18 ").size());
}

// --- ACC ----------------------------------------------------------------------------------

TEST_F(BackstageTest, AccIsActedOnOneSecondAfterTheLastChange) {
  Start(kUsa);
  HWND main = g_MainFrm.GetSafeHwnd();
  SendMessage(main, WM_ACC_STATE, 1, 0);
  RunFor(400);
  SendMessage(main, WM_ACC_STATE, 0, 0);
  RunFor(400);
  SendMessage(main, WM_ACC_STATE, 1, 0);
  // The changes come at 0, 400 and 800 ms, and this run ends at 1700. A wait counted from the
  // first or second change would have ended at 1000 or 1400, so silence here proves that each
  // change starts it anew.
  RunFor(900);
  EXPECT_EQ(0u, LogCount("### ACC"));
  RunFor(200);
  EXPECT_EQ(1u, LogCount("### ACC ON --> OFF [0x0]"));
  EXPECT_EQ(0u, LogCount("### ACC OFF --> ON"));
  // Three more seconds show that the wait runs out once and does not repeat.
  RunFor(3000);
  EXPECT_EQ(1u, LogCount("### ACC"));
}

// --- Rear zone ----------------------------------------------------------------------------

TEST_F(BackstageTest, ShortStatusRecordsAreIgnored) {
  Start(kUsa);
  UBAR_DATA ubar = {};
  ubar.rearZoneOn = 1;
  ubar.rearSource = 5;
  // Size 0 comes with a null pointer, so the size has to be checked before the data is read; 87
  // bytes is still too short.
  for (DWORD size : {0u, 4u, 87u}) {
    COPYDATASTRUCT cds = {CD_UBAR_DATA, size, size ? &ubar : nullptr};
    // A dropped record is answered with 1 all the same; only the log tells that it was short.
    EXPECT_EQ(1, SendMessage(g_MainFrm.GetSafeHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds))) << size;
  }
  EXPECT_EQ(3u, LogCount("short UBAR_DATA"));
}

}  // namespace
}  // namespace backstagetest
