// The alternative-frequency manager on the simulated tuner, on a manual
// clock: the stations send their RDS into the bit buffer, the engine's
// decoder and parser receive it, and the tuner callbacks measure and tune
// the RF world.
#include <gtest/gtest.h>
#include <string.h>

#include "sim_engine.h"

using hu::sim::OtherNetwork;
using hu::sim::RdsProgramme;
using rdstest::SimEngine;

namespace {

constexpr WORD kPi = 0xC201;

RdsProgramme Programme(WORD pi, const char* ps, std::vector<uint32_t> afs) {
  RdsProgramme p;
  p.pi = pi;
  p.pty = 10;
  p.tp = true;
  p.ps = ps;
  p.afs = std::move(afs);
  return p;
}

// The main station, its alternative and the engine started on the main one.
struct AfScenario : ::testing::Test {
  SimEngine e;
  void SetUp() override {
    e.AddStation(9780, 100, Programme(kPi, "RADIO 1 ", {9780, 10150, 10400}));
    e.AddStation(10150, 60, Programme(kPi, "RADIO 1 ", {9780, 10150, 10400}));
    e.Af().ConfigureAf(TRUE, FALSE, 0, TRUE, FALSE);
  }
  void Start() {
    e.TuneAndStart(9780);
    e.Run(10000);
    ASSERT_EQ(3, e.Af().LiveList()->Count());
    ASSERT_EQ(kPi, e.Af().LiveList()->MainPi());
    ASSERT_EQ(AF_STATE_AF_CHECK, e.Af().State());
    ASSERT_EQ(32u, e.man.DecoderQuality());
  }
};

TEST_F(AfScenario, FollowsTheProgrammeToAStrongerAlternativeAndBack) {
  Start();
  e.Run(20000);
  EXPECT_TRUE(e.Changes().empty());

  e.world.SetLevel(9780, 30);
  e.world.SetLevel(10150, 120);
  ASSERT_TRUE(e.RunUntil(20000, [&] { return e.Af().LiveList()->MainFreq() == 10150; }));
  EXPECT_EQ(std::vector<DWORD>{10150}, e.Changes());
  EXPECT_EQ(1, e.Count("end"));
  EXPECT_EQ(10150u, e.world.Tuned());
  // The old main frequency stays in the list as an alternative.
  EXPECT_EQ(9780u, e.Af().LiveList()->Freq(1));
  e.Run(15000);
  WORD pi = 0;
  EXPECT_TRUE(e.Af().GetPi(FALSE, &pi));

  e.world.SetLevel(10150, 25);
  e.world.SetLevel(9780, 120);
  ASSERT_TRUE(e.RunUntil(20000, [&] { return e.Af().LiveList()->MainFreq() == 9780; }));
  EXPECT_EQ((std::vector<DWORD>{10150, 9780}), e.Changes());
  EXPECT_EQ(9780u, e.world.Tuned());
  for (const auto& c : e.calls) {
    if (c.what == "end" || c.what == "change") {
      EXPECT_EQ(0, c.flag);
    }
  }
}

TEST_F(AfScenario, AnotherProgrammeOnAnAlternativeIsLeftAgainAndAvoidedForTenMinutes) {
  e.AddStation(10400, 130, Programme(0xD301, "OTHER   ", {}));
  Start();
  // Weak but usable: one alternative measured per cycle.
  e.world.SetLevel(9780, 75);
  ASSERT_TRUE(e.RunUntil(30000, [&] { return e.Changes().size() >= 2; }));
  EXPECT_EQ((std::vector<DWORD>{10400, 9780}), e.Changes());
  EXPECT_GE(e.Count("check"), 2);
  CAfList& list = *e.Af().LiveList();
  int idx = list.Freq(1) == 10400 ? 1 : 2;
  EXPECT_EQ(0xD301, list.Pi(idx));
  EXPECT_EQ(9780u, list.MainFreq());

  // Measured again and again, but its PI is known and fresh.
  e.Run(300000);
  EXPECT_EQ(2u, e.Changes().size());
  // 601 seconds after the PI was recorded it counts as stale: tried again.
  ASSERT_TRUE(e.RunUntil(320000, [&] { return e.Changes().size() >= 3; }));
  EXPECT_EQ(10400u, e.Changes()[2]);
}

// While a jump waits for the PI of the alternative, that station is not the
// tuned programme: when it turns out to be another one, none of its values
// has passed for the programme's (its radiotext, its type, its flags).
TEST_F(AfScenario, AFailedJumpLeavesTheTunedProgrammesValuesAlone) {
  RdsProgramme main = Programme(kPi, "RADIO 1 ", {9780, 10150, 10400});
  main.rt = "Radio One news";
  e.world.SetProgramme(9780, hu::sim::BuildProgramme(main));
  RdsProgramme other = Programme(0xD301, "OTHER   ", {});
  other.pty = 3;
  other.ta = true;
  other.rt = "the best hits all day long";
  e.AddStation(10400, 130, other);
  Start();
  auto text = [&] {
    char rt[RDS_RT_LEN] = {};
    e.man.m_pTransRt->Get(rt);
    return std::string(rt, strnlen(rt, RDS_RT_LEN));
  };
  ASSERT_TRUE(e.RunUntil(10000, [&] { return text() == "Radio One news"; }));
  e.world.SetLevel(9780, 75);
  std::string leaked;
  int ptyLost = 0, taSet = 0;
  ASSERT_TRUE(e.RunUntil(30000, [&] {
    const std::string t = text();
    if (!t.empty() && t != "Radio One news") leaked = t;
    BYTE pty = 0;
    ptyLost += !e.man.m_pTransPty->GetPty(TRUE, &pty) || pty != 10;
    DWORD ta = 0;
    taSet += e.man.m_pTransTa->Get(TRUE, &ta) && ta;
    return e.Changes().size() >= 2;
  }));
  EXPECT_EQ((std::vector<DWORD>{10400, 9780}), e.Changes());
  EXPECT_EQ("", leaked);
  EXPECT_EQ(0, ptyLost);
  EXPECT_EQ(0, taSet);
}

TEST_F(AfScenario, NoPiAfterAJumpMarksTheAlternativeAndReturns) {
  e.AddStation(10400, 130, RdsProgramme{});  // no RDS at all
  Start();
  e.world.SetLevel(9780, 75);
  ASSERT_TRUE(e.RunUntil(30000, [&] { return e.Changes().size() >= 2; }));
  EXPECT_EQ((std::vector<DWORD>{10400, 9780}), e.Changes());
  CAfList& list = *e.Af().LiveList();
  int idx = list.Freq(1) == 10400 ? 1 : 2;
  EXPECT_EQ(0, list.Pi(idx));
  EXPECT_EQ(0, e.Count("end"));
}

TEST_F(AfScenario, RegionalVariantsFollowOnlyWhileRegionalIsOff) {
  for (BOOL regional : {FALSE, TRUE}) {
    SimEngine s;
    s.AddStation(9780, 100, Programme(kPi, "RADIO 1 ", {9780, 10400}));
    s.AddStation(10400, 130, Programme(0xC301, "RADIO 1R", {9780, 10400}));
    s.Af().ConfigureAf(TRUE, regional, 0, TRUE, FALSE);
    s.TuneAndStart(9780);
    s.Run(10000);
    s.world.SetLevel(9780, 75);
    ASSERT_TRUE(s.RunUntil(30000, [&] { return !s.Changes().empty(); }));
    s.Run(3000);
    if (regional) {
      EXPECT_EQ((std::vector<DWORD>{10400, 9780}), s.Changes());
    } else {
      EXPECT_EQ(std::vector<DWORD>{10400}, s.Changes());
      EXPECT_EQ(10400u, s.Af().LiveList()->MainFreq());
    }
  }
}

TEST_F(AfScenario, TenMinutesWithoutRdsAskForAPiSearchOnce) {
  Start();
  e.world.SetProgramme(9780, {});  // the station goes on without RDS
  e.Run(590000);
  EXPECT_EQ(0, e.Count("pisearch"));
  e.Run(20000);
  EXPECT_EQ(1, e.Count("pisearch"));
  e.Run(300000);
  EXPECT_EQ(1, e.Count("pisearch"));
  for (const auto& c : e.calls) {
    if (c.what == "pisearch") {
      EXPECT_EQ(kPi, c.freq);  // the PI searched for
    }
  }
}

TEST_F(AfScenario, GoodReceptionPrunesTheLeastRecentlyAnnouncedOfMoreThanTwenty) {
  for (int n : {20, 19}) {
    SimEngine s;
    std::vector<uint32_t> afs = {9780};
    for (int i = 0; i < n; i++) afs.push_back(8800 + 50 * i);
    s.AddStation(9780, 100, Programme(kPi, "RADIO 1 ", afs));
    s.Af().ConfigureAf(TRUE, FALSE, 0, TRUE, FALSE);
    s.TuneAndStart(9780);
    s.Run(20000);
    ASSERT_EQ(n + 1, s.Af().LiveList()->Count());
    // The station now announces one frequency less: that one ages.
    afs.pop_back();
    RdsProgramme p = Programme(kPi, "RADIO 1 ", afs);
    s.world.SetProgramme(9780, hu::sim::BuildProgramme(p));
    s.Run(560000);
    EXPECT_EQ(n + 1, s.Af().LiveList()->Count());
    s.Run(40000);
    if (n == 20) {
      ASSERT_EQ(20, s.Af().LiveList()->Count());
      for (int i = 0; i < 20; i++) EXPECT_NE(8800u + 50 * 19, s.Af().LiveList()->Freq(i));
    } else {
      EXPECT_EQ(20, s.Af().LiveList()->Count());
    }
  }
}

TEST_F(AfScenario, AStopDuringAWaitEndsItAtOnce) {
  e.TuneAndStart(9780);
  e.Run(500);
  ASSERT_EQ(AF_STATE_WAIT, e.Af().State());
  ASSERT_TRUE(e.man.Stop());
  e.Run(10);
  EXPECT_TRUE(e.Af().IsIdle());
  EXPECT_EQ(INFINITE, e.Af().WaitTime());
}

TEST_F(AfScenario, WithAfOffNothingIsMeasured) {
  e.Af().ConfigureAf(FALSE, FALSE, 0, TRUE, FALSE);
  e.TuneAndStart(9780);
  e.world.SetLevel(9780, 30);
  e.world.SetLevel(10150, 120);
  e.Run(60000);
  EXPECT_TRUE(e.calls.empty());
  EXPECT_TRUE(e.Af().State() == AF_STATE_WAIT || e.Af().State() == AF_STATE_AF_WAIT);
}

// ---- Other-network traffic announcements ---------------------------------------

struct EonScenario : ::testing::Test {
  SimEngine e;
  RdsProgramme main = Programme(kPi, "RADIO 1 ", {9780, 10150});
  RdsProgramme traffic = Programme(0xD301, "TRAFFIC ", {10400});

  void SetUp() override {
    traffic.ta = true;
    e.AddStation(9780, 100, main);
    e.AddStation(10400, 110, traffic);
    e.Af().ConfigureAf(TRUE, FALSE, 0, TRUE, FALSE);
    e.man.SetTaOn(TRUE);
    e.man.SetEonOn(TRUE);
    e.TuneAndStart(9780);
    e.Run(10000);
  }
  // The main station starts announcing the other network's announcement.
  void Announce(bool on) {
    RdsProgramme p = main;
    p.eon = {OtherNetwork{0xD301, {10400}, true, on}};
    e.world.SetProgramme(9780, hu::sim::BuildProgramme(p));
  }
  void EndAnnouncement() {
    RdsProgramme t = traffic;
    t.ta = false;
    e.world.SetProgramme(10400, hu::sim::BuildProgramme(t));
    Announce(false);
  }
};

TEST_F(EonScenario, SwitchesToTheAnnouncementAndBack) {
  Announce(true);
  ASSERT_TRUE(e.RunUntil(20000, [&] { return e.Af().IsEonListening(); }));
  EXPECT_EQ(std::vector<DWORD>{10400}, e.Changes());
  EXPECT_EQ(10400u, e.world.Tuned());
  EXPECT_EQ(1, e.calls[e.calls.size() - 1].flag);  // AF change end (1)
  e.Run(20000);
  EXPECT_TRUE(e.Af().IsEonListening());
  // The announcing network's name is shown, but this network's record
  // keeps its own.
  char ps[8];
  ASSERT_TRUE(e.Af().GetPs(ps));
  EXPECT_EQ("TRAFFIC ", std::string(ps, 8));
  char listed[8];
  e.Af().LiveList()->GetName(listed);
  EXPECT_EQ("RADIO 1 ", std::string(listed, 8));

  EndAnnouncement();
  ASSERT_TRUE(e.RunUntil(10000, [&] { return !e.Af().IsEonListening(); }));
  EXPECT_EQ((std::vector<DWORD>{10400, 9780}), e.Changes());
  EXPECT_EQ(9780u, e.world.Tuned());
  EXPECT_EQ("end", e.calls.back().what);
  EXPECT_EQ(1, e.calls.back().flag);
  // Back on the main programme: its PI is confirmed again.
  WORD pi = 0;
  ASSERT_TRUE(e.RunUntil(10000, [&] { return e.Af().GetPi(FALSE, &pi); }));
  EXPECT_EQ(kPi, pi);
  char name[8];
  e.Af().LiveList()->GetName(name);
  EXPECT_EQ("RADIO 1 ", std::string(name, 8));
}

TEST_F(EonScenario, QuitEndsTheListeningAtTheNextPass) {
  Announce(true);
  ASSERT_TRUE(e.RunUntil(20000, [&] { return e.Af().IsEonListening(); }));
  ASSERT_TRUE(e.Af().QuitEon());
  e.Run(200);
  EXPECT_FALSE(e.Af().IsEonListening());
  EXPECT_EQ(9780u, e.world.Tuned());
}

TEST_F(EonScenario, AnAnnouncementOnAWeakOtherNetworkIsNotFollowed) {
  e.world.SetLevel(10400, 60);  // below S + 20
  Announce(true);
  e.Run(20000);
  EXPECT_TRUE(e.Changes().empty());
  EXPECT_GE(e.Count("search"), 1);
  EXPECT_EQ(9780u, e.world.Tuned());
}

}  // namespace
