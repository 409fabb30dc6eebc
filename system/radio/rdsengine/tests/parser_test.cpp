#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "engine_core.h"

using hu::sim::Group0A;
using hu::sim::Group0B;
using hu::sim::Group14A;
using hu::sim::Group14B;
using hu::sim::Group15B;
using hu::sim::Group2A;
using hu::sim::Group2B;
using hu::sim::Group4A;
using hu::sim::RdsFlags;
using hu::sim::RdsGroup;
using rdstest::EngineCore;

namespace {

constexpr WORD kPi = 0xC201;
const RdsFlags kFlags{true, 10};

std::vector<RdsGroup> PsGroups(const char* ps, WORD pi = kPi, bool ta = false) {
  std::vector<RdsGroup> out;
  for (int a = 0; a < 4; a++) out.push_back(Group0A(pi, kFlags, ta, true, a, 224, 205, ps[2 * a], ps[2 * a + 1]));
  return out;
}

std::string Ps(CAfManager& af) {
  char ps[8];
  if (!af.GetPs(ps)) return "<none>";
  return std::string(ps, 8);
}

TEST(Confirmers, PiIsFastAfterTwoAndConfirmedAfterFive) {
  EngineCore e;
  e.Start();
  WORD pi = 0;
  // Alternating codes never get anywhere.
  for (int i = 0; i < 10; i++) e.Group(RdsGroup{{static_cast<uint16_t>(i % 2 ? 0xC201 : 0xD301), 0x1400, 0, 0}, 0});
  EXPECT_FALSE(e.Af().GetPi(TRUE, &pi));

  struct Step {
    int receptions;
    bool fast, normal;
  } steps[] = {{1, false, false}, {2, true, false}, {4, true, false}, {5, true, true}, {50, true, true}};
  for (const Step& s : steps) {
    EngineCore f;
    f.Start();
    // Group 1A carries only the common part: one PI a group.
    for (int i = 0; i < s.receptions; i++) f.Group(RdsGroup{{kPi, 0x1400, 0, 0}, 0});
    EXPECT_EQ(s.fast, bool(f.Af().GetPi(TRUE, &pi))) << s.receptions;
    EXPECT_EQ(s.normal, bool(f.Af().GetPi(FALSE, &pi))) << s.receptions;
    if (s.fast) {
      EXPECT_EQ(kPi, pi);
    }
  }
}

TEST(Confirmers, VersionBGroupsCountTheirSecondPi) {
  EngineCore e;
  e.Start();
  WORD pi = 0;
  e.Group(Group0B(kPi, kFlags, false, true, 0, 'A', 'B'));
  EXPECT_TRUE(e.Af().GetPi(TRUE, &pi));
  e.Group(Group0B(kPi, kFlags, false, true, 0, 'A', 'B'));
  e.Group(Group0B(kPi, kFlags, false, true, 0, 'A', 'B'));
  EXPECT_TRUE(e.Af().GetPi(FALSE, &pi));
  EXPECT_EQ(kPi, pi);
}

TEST(Confirmers, FlagsFastNormalAndStale) {
  EngineCore e;
  e.Start();
  DWORD v = 0;
  // 15B repeats its flags in blocks B and D: two receptions a group.
  e.Group(Group15B(kPi, RdsFlags{true, 7}, true, false));
  EXPECT_TRUE(e.man.m_pTransTp->Get(TRUE, &v));
  EXPECT_EQ(1u, v);
  EXPECT_FALSE(e.man.m_pTransTp->Get(FALSE, &v));
  e.Group(Group15B(kPi, RdsFlags{true, 7}, true, false));
  e.Group(Group15B(kPi, RdsFlags{true, 7}, true, false));
  EXPECT_TRUE(e.man.m_pTransTp->Get(FALSE, &v));
  EXPECT_TRUE(e.man.m_pTransTa->Get(FALSE, &v));
  EXPECT_TRUE(e.man.m_pTransMs->Get(FALSE, &v));
  EXPECT_EQ(0u, v);
  BYTE pty = 0;
  EXPECT_TRUE(e.man.m_pTransPty->GetPty(FALSE, &pty));
  EXPECT_EQ(7, pty);
  // A changed value starts again.
  e.Group(Group15B(kPi, RdsFlags{false, 7}, true, false));
  EXPECT_TRUE(e.man.m_pTransTp->Get(TRUE, &v));
  EXPECT_EQ(0u, v);
  EXPECT_FALSE(e.man.m_pTransTp->Get(FALSE, &v));

  // 5000 ms old still counts; 5100 ms old resets the confirmer.
  e.AdvanceMs(5000);
  EXPECT_TRUE(e.man.m_pTransTa->Get(FALSE, &v));
  e.AdvanceMs(100);
  EXPECT_FALSE(e.man.m_pTransTa->Get(FALSE, &v));
  EXPECT_FALSE(e.man.m_pTransTa->Get(TRUE, &v));
  e.Group(RdsGroup{{kPi, 0x1400, 0, 0}, 0});
  EXPECT_FALSE(e.man.m_pTransTa->Get(TRUE, &v));
}

TEST(Confirmers, PtyRefusesValuesOutsideTheTable) {
  CRdsTransactorPty pty;
  BYTE out = 99;
  for (int i = 0; i < 5; i++) pty.Receive(32);
  EXPECT_FALSE(pty.GetPty(TRUE, &out));
  EXPECT_EQ(99, out);
  for (int i = 0; i < 5; i++) pty.Receive(31);
  EXPECT_TRUE(pty.GetPty(FALSE, &out));
  EXPECT_EQ(31, out);
}

TEST(ProgrammeServiceName, TwoCompleteReceptionsMakeItValid) {
  EngineCore e;
  e.Start();
  auto name = PsGroups("RADIO 1 ");
  e.Groups(name);
  EXPECT_FALSE(e.Af().CheckNewPs());
  EXPECT_EQ("<none>", Ps(e.Af()));
  // One segment missing: nothing is assembled.
  e.Group(name[0]);
  e.Group(name[1]);
  e.Group(name[3]);
  EXPECT_FALSE(e.Af().CheckNewPs());
  e.Group(name[2]);
  EXPECT_TRUE(e.Af().CheckNewPs());
  EXPECT_EQ("RADIO 1 ", Ps(e.Af()));
  EXPECT_FALSE(e.Af().CheckNewPs());
  char listName[8];
  e.Af().LiveList()->GetName(listName);
  EXPECT_EQ("RADIO 1 ", std::string(listName, 8));
}

TEST(ProgrammeServiceName, ChangesAndAnInterruptedName) {
  EngineCore e;
  e.Start();
  e.Groups(PsGroups("RADIO 1 "), 2);
  EXPECT_EQ("RADIO 1 ", Ps(e.Af()));
  e.Groups(PsGroups("NEWS AT "), 2);
  EXPECT_TRUE(e.Af().CheckNewPs());
  EXPECT_EQ("NEWS AT ", Ps(e.Af()));
  // One reception of another name clears the valid flag; the confirmed
  // name received twice again makes it valid again.
  e.Groups(PsGroups("  NINE  "), 1);
  EXPECT_EQ("<none>", Ps(e.Af()));
  e.Groups(PsGroups("NEWS AT "), 2);
  EXPECT_TRUE(e.Af().CheckNewPs());
  EXPECT_EQ("NEWS AT ", Ps(e.Af()));
}

std::string Rt(CRdsTransactorRt& rt) {
  char text[64];
  if (!rt.Get(text)) return "<none>";
  return std::string(text, strnlen(text, 64));
}

std::vector<RdsGroup> RtA(const std::string& text, bool ab) {
  std::vector<RdsGroup> out;
  for (size_t s = 0; s * 4 < text.size(); s++) {
    std::string seg = text.substr(4 * s, 4);
    seg.resize(4, ' ');
    out.push_back(Group2A(kPi, kFlags, ab, static_cast<uint8_t>(s), seg.data()));
  }
  return out;
}

TEST(Radiotext, CarriageReturnFullTextsAndVersionB) {
  EngineCore e;
  e.Start();
  CRdsTransactorRt& rt = *e.man.m_pTransRt;
  e.Groups(RtA("Hello\r", false));
  EXPECT_TRUE(rt.CheckNew());
  EXPECT_EQ("Hello", Rt(rt));
  EXPECT_FALSE(rt.CheckNew());

  std::string full;
  for (int i = 0; i < 64; i++) full += static_cast<char>('A' + i % 26);
  e.Groups(RtA(full, false));
  EXPECT_EQ(full, Rt(rt));

  std::vector<RdsGroup> b;
  for (int s = 0; s < 16; s++) {
    char c[2] = {static_cast<char>('a' + s), static_cast<char>('A' + s)};
    b.push_back(Group2B(kPi, kFlags, true, static_cast<uint8_t>(s), c));
  }
  e.Groups(b);
  EXPECT_EQ(32u, Rt(rt).size());
  EXPECT_EQ("aAbB", Rt(rt).substr(0, 4));
}

TEST(Radiotext, AChangedFlagClearsOnlyTheNewFlagsBuffer) {
  EngineCore e;
  e.Start();
  CRdsTransactorRt& rt = *e.man.m_pTransRt;
  auto a = RtA("First text\r", false);
  auto b = RtA("Other\r", true);
  e.Group(a[0]);                      // "Firs" under A
  e.Group(b[0]);                      // switch to B: B's buffer cleared, "Othe"
  e.Group(a[1]);                      // back to A: A's buffer cleared, only "t te"
  e.Group(a[2]);
  EXPECT_EQ("<none>", Rt(rt));        // A's segment 0 was lost with the switch
  e.Group(b[1]);                      // B again: cleared, only "r\r"
  EXPECT_EQ("<none>", Rt(rt));
  e.Groups(b);
  EXPECT_EQ("Other", Rt(rt));
}

TEST(Radiotext, ClearedAfterThreeHundredSecondsWithoutText) {
  EngineCore e;
  e.Start();
  CRdsTransactorRt& rt = *e.man.m_pTransRt;
  // Before any radiotext every second says "changed" (to nothing).
  e.Seconds(1);
  EXPECT_TRUE(rt.CheckNew());
  e.Groups(RtA("Traffic news\r", false));
  EXPECT_EQ("Traffic news", Rt(rt));
  e.Seconds(299);
  EXPECT_FALSE(rt.CheckNew());
  EXPECT_EQ("Traffic news", Rt(rt));
  e.Seconds(1);
  EXPECT_TRUE(rt.CheckNew());
  EXPECT_EQ("", Rt(rt));  // still valid, now empty
}

struct ClockRecord {
  static inline int calls = 0;
  static inline CT_TIME time;
  static inline CT_DATE date;
  static int Callback(CT_TIME t, CT_DATE d) {
    calls++;
    time = t;
    date = d;
    return 7;
  }
};

TEST(Clock, LocalTimeAcrossMidnightAndRejectedGroups) {
  struct Case {
    uint32_t mjd;
    int hour, minute, offset;
    bool valid;
    int lhour, lminute;
    uint32_t local_mjd;
  } cases[] = {
      {60372, 23, 45, 5, true, 2, 15, 60373},    // +2:30 into the next day
      {60372, 0, 15, -1, true, 23, 45, 60371},   // -0:30 into the previous day
      {60372, 23, 0, 2, true, 0, 0, 60373},      // whole hours cross midnight too
      {60372, 10, 20, -4, true, 8, 20, 60372},
      {60372, 12, 10, 24, true, 0, 10, 60373},
      {0, 0, 0, 0, false, 0, 0, 0},              // all fields 0
      {60372, 24, 0, 0, false, 0, 0, 0},
      {60372, 10, 60, 0, false, 0, 0, 0},
      {60372, 10, 0, 25, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    CRdsTransactorCt ct;
    ct.SetCallback(ClockRecord::Callback);
    ClockRecord::calls = 0;
    BYTE offset = static_cast<BYTE>(c.offset < 0 ? (0x20 | -c.offset) : c.offset);
    ct.Receive(c.mjd, c.hour, c.minute, offset);
    CT_TIME t{};
    CT_DATE d{};
    EXPECT_EQ(c.valid, bool(ct.Get(&t, &d))) << c.hour << ":" << c.minute;
    EXPECT_EQ(c.valid ? 1 : 0, ClockRecord::calls);
    if (!c.valid) continue;
    EXPECT_EQ(c.lhour, t.hour);
    EXPECT_EQ(c.lminute, t.minute);
    CT_DATE expected = CRdsTransactorCt::DateOfMjd(c.local_mjd);
    EXPECT_EQ(expected.day, d.day);
    EXPECT_EQ(expected.weekday, d.weekday);
  }
}

TEST(Clock, DatesOfModifiedJulianDays) {
  struct Case {
    long mjd;
    int year, month, day, weekday;
  } cases[] = {
      {45218, 82, 9, 6, 1},  {51544, 100, 1, 1, 6}, {60372, 124, 3, 3, 7},
      {51603, 100, 2, 29, 2}, {60675, 124, 12, 31, 2}, {0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    CT_DATE d = CRdsTransactorCt::DateOfMjd(c.mjd);
    EXPECT_EQ(c.year, d.year) << c.mjd;
    EXPECT_EQ(c.month, d.month) << c.mjd;
    EXPECT_EQ(c.day, d.day) << c.mjd;
    EXPECT_EQ(c.weekday, d.weekday) << c.mjd;
  }
  EXPECT_EQ(60372u, hu::sim::Mjd(2024, 3, 3));
}

TEST(Clock, ThroughTheParserWithRepetitionsAndNotification) {
  EngineCore e;
  e.Start();
  CRdsTransactorCt& ct = *e.man.m_pTransCt;
  ct.SetCallback(ClockRecord::Callback);
  ClockRecord::calls = 0;
  e.Group(Group4A(kPi, kFlags, 60372, 9, 5, 2));
  EXPECT_EQ(1, ClockRecord::calls);
  EXPECT_EQ(10, ClockRecord::time.hour);
  EXPECT_EQ(124, ClockRecord::date.year);
  EXPECT_EQ(3, ClockRecord::date.month);
  // The same time again: no second call, and the clock stays valid.
  e.Group(Group4A(kPi, kFlags, 60372, 9, 5, 2));
  EXPECT_EQ(1, ClockRecord::calls);
  CT_TIME t;
  EXPECT_TRUE(ct.Get(&t, NULL));
  EXPECT_EQ(7, ct.Notify());
  EXPECT_EQ(2, ClockRecord::calls);
  // A broken group clears it.
  e.Group(Group4A(kPi, kFlags, 60372, 25, 5, 2));
  EXPECT_FALSE(ct.Get(&t, NULL));
  EXPECT_EQ(0, ct.Notify());
  e.Group(Group4A(kPi, kFlags, 60372, 9, 6, 2));
  EXPECT_EQ(3, ClockRecord::calls);
  EXPECT_EQ(6, ClockRecord::time.minute);
}

std::vector<DWORD> LiveAfs(EngineCore& e) {
  std::vector<DWORD> out;
  CAfList& list = *e.Af().LiveList();
  for (int i = 0; i < list.Count(); i++) out.push_back(list.Freq(i));
  return out;
}

TEST(AlternativeFrequencies, ListsOfBothMethodsFillTheLiveList) {
  using hu::sim::AfCode;
  // Method A: the count, then the frequencies, two a group.
  {
    EngineCore e;
    e.Start(9780);
    const BYTE codes[][2] = {{224 + 4, AfCode(9780)}, {AfCode(10150), AfCode(10440)}, {AfCode(8930), 205}};
    for (int round = 0; round < 2; round++) {
      for (int i = 0; i < 3; i++) e.Group(Group0A(kPi, kFlags, false, true, i, codes[i][0], codes[i][1], 'A', 'B'));
    }
    EXPECT_EQ((std::vector<DWORD>{9780, 10150, 10440, 8930}), LiveAfs(e));
  }
  // Method B: the count and the tuned frequency, then pairs that each hold
  // the tuned frequency and one alternative (in either order).
  {
    EngineCore e;
    e.Start(9780);
    const BYTE codes[][2] = {{224 + 5, AfCode(9780)},
                             {AfCode(9780), AfCode(10150)},
                             {AfCode(10440), AfCode(9780)},
                             {AfCode(9780), AfCode(8930)}};
    for (int i = 0; i < 4; i++) e.Group(Group0A(kPi, kFlags, false, true, i, codes[i][0], codes[i][1], 'A', 'B'));
    EXPECT_EQ((std::vector<DWORD>{9780, 10150, 10440, 8930}), LiveAfs(e));
  }
  // "No AF" and an LF/MF frequency end the group's codes; fillers are skipped.
  {
    EngineCore e;
    e.Start(9780);
    e.Group(Group0A(kPi, kFlags, false, true, 0, 224, AfCode(10150), 'A', 'B'));
    e.Group(Group0A(kPi, kFlags, false, true, 1, 250, 16, 'A', 'B'));
    e.Group(Group0A(kPi, kFlags, false, true, 2, 205, AfCode(10440), 'A', 'B'));
    e.Group(Group0A(kPi, kFlags, false, true, 3, 0, 205, 'A', 'B'));
    EXPECT_EQ((std::vector<DWORD>{9780, 10440}), LiveAfs(e));
    // Version B groups carry no AF codes.
    e.Group(Group0B(kPi, kFlags, false, true, 0, 'A', 'B'));
    EXPECT_EQ(2u, LiveAfs(e).size());
  }
}

// ---- Other networks -----------------------------------------------------------

TEST(OtherNetworks, AlternativeFrequenciesOfVariantsFourToEight) {
  EngineCore e;
  e.Start();
  CRdsTransactorEon& eon = *e.man.m_pTransEon;
  e.Group(Group14A(kPi, kFlags, false, 4, (225 << 8) | 15, 0xD301));
  e.Group(Group14A(kPi, kFlags, false, 4, (16 << 8) | 224, 0xD301));
  e.Group(Group14A(kPi, kFlags, false, 4, (224 << 8) | 17, 0xD301));  // 224 ends the group
  e.Group(Group14A(kPi, kFlags, false, 5, (30 << 8) | 40, 0xD301));   // mapped: only the low byte
  e.Group(Group14A(kPi, kFlags, false, 3, (50 << 8) | 50, 0xD301));   // ignored variant
  e.Group(Group14A(kPi, kFlags, false, 4, (50 << 8) | 50, 0xFFFF));   // unusable PI
  RDS_EON_ENTRY entry;
  ASSERT_TRUE(eon.GetEntry(0xD301, &entry));
  ASSERT_EQ(3, entry.afCount);
  EXPECT_EQ(8900u, entry.af[0]);
  EXPECT_EQ(8910u, entry.af[1]);
  EXPECT_EQ(9150u, entry.af[2]);
  EXPECT_FALSE(eon.GetEntry(0xFFFF, &entry));
}

TEST(OtherNetworks, FullListsAndAFullTable) {
  EngineCore e;
  e.Start();
  CRdsTransactorEon& eon = *e.man.m_pTransEon;
  for (int i = 1; i <= 26; i++) e.Group(Group14A(kPi, kFlags, false, 5, static_cast<WORD>(i), 0xD301));
  RDS_EON_ENTRY entry;
  ASSERT_TRUE(eon.GetEntry(0xD301, &entry));
  EXPECT_EQ(25, entry.afCount);
  EXPECT_EQ(8770u, entry.af[0]);   // the first (8760) was dropped
  EXPECT_EQ(9010u, entry.af[24]);  // code 26

  // 19 more networks fill the table, each heard at its own second; the
  // 21st replaces the one heard longest ago.
  for (int n = 0; n < 19; n++) {
    e.Seconds(1);
    e.Group(Group14A(kPi, kFlags, false, 5, 10, static_cast<WORD>(0xE000 + n)));
  }
  e.Seconds(1);
  e.Group(Group14A(kPi, kFlags, false, 5, 10, 0xD301));  // refreshes the oldest
  e.Seconds(1);
  e.Group(Group14A(kPi, kFlags, false, 5, 10, 0xF000));
  EXPECT_TRUE(eon.GetEntry(0xF000, &entry));
  EXPECT_TRUE(eon.GetEntry(0xD301, &entry));
  EXPECT_FALSE(eon.GetEntry(0xE000, &entry));
  EXPECT_TRUE(eon.GetEntry(0xE001, &entry));
}

TEST(OtherNetworks, AnnouncementRequestsOneSwitchThenHoldsOffTwoMinutes) {
  EngineCore e;
  e.Start();
  e.man.SetTaOn(TRUE);
  e.man.SetEonOn(TRUE);
  // The AF manager takes requests in its AF states: bring it there.
  e.Af().RunPass(FALSE);  // start -> wait
  e.Af().RunPass(FALSE);
  e.Af().RunPass(FALSE);  // wait over -> AF wait
  ASSERT_EQ(AF_STATE_AF_WAIT, e.Af().State());

  e.Group(Group14A(kPi, kFlags, true, 4, (225 << 8) | 15, 0xD301));
  e.Group(Group14A(kPi, kFlags, true, 4, (225 << 8) | 15, 0xD301));  // TP(ON) confirmed
  e.Group(Group14B(kPi, kFlags, true, true, 0xD301));
  EXPECT_FALSE(e.Af().HasMessage());
  e.Group(Group14B(kPi, kFlags, true, true, 0xD301));
  EXPECT_TRUE(e.Af().HasMessage());
  e.Af().RunPass(TRUE);
  EXPECT_EQ(AF_STATE_EON, e.Af().State());
  // Without a tuner the switch finds nothing and the manager goes back to
  // waiting (the table is switched off meanwhile).
  for (int i = 0; i < 20 && e.Af().State() != AF_STATE_AF_WAIT; i++) e.Af().RunPass(FALSE);
  ASSERT_EQ(AF_STATE_AF_WAIT, e.Af().State());

  // Within two minutes the same network asks for nothing.
  for (int i = 0; i < 4; i++) e.Group(Group14B(kPi, kFlags, true, true, 0xD301));
  EXPECT_FALSE(e.Af().HasMessage());
  e.Seconds(120);
  e.Group(Group14B(kPi, kFlags, true, true, 0xD301));
  e.Group(Group14B(kPi, kFlags, true, true, 0xD301));
  EXPECT_TRUE(e.Af().HasMessage());
}

// In the wait right after tuning the AF manager drops an announcement
// request; the two-minute hold-off starts only with a request it takes, so
// the network's next announcement flags ask again.
TEST(OtherNetworks, ARequestTheManagerDropsStartsNoHoldOff) {
  EngineCore e;
  e.Start();
  e.man.SetTaOn(TRUE);
  e.man.SetEonOn(TRUE);
  e.Af().RunPass(FALSE);  // start -> the 3 s wait
  ASSERT_EQ(AF_STATE_WAIT, e.Af().State());
  auto announce = [&] {
    e.Group(Group14B(kPi, kFlags, true, true, 0xD301));
    e.Group(Group14B(kPi, kFlags, true, true, 0xD301));
  };
  e.Group(Group14A(kPi, kFlags, true, 4, (225 << 8) | 15, 0xD301));
  e.Group(Group14A(kPi, kFlags, true, 4, (225 << 8) | 15, 0xD301));  // TP(ON) confirmed
  announce();
  ASSERT_TRUE(e.Af().HasMessage());
  e.Af().RunPass(TRUE);  // dropped: not in an AF state
  ASSERT_NE(AF_STATE_EON, e.Af().State());
  ASSERT_FALSE(e.Af().HasMessage());
  for (int i = 0; i < 3 && e.Af().State() != AF_STATE_AF_WAIT; i++) e.Af().RunPass(FALSE);
  ASSERT_EQ(AF_STATE_AF_WAIT, e.Af().State());
  announce();
  ASSERT_TRUE(e.Af().HasMessage()) << "asked again at once";
  e.Af().RunPass(TRUE);
  EXPECT_EQ(AF_STATE_EON, e.Af().State());
  for (int i = 0; i < 20 && e.Af().State() != AF_STATE_AF_WAIT; i++) e.Af().RunPass(FALSE);
  ASSERT_EQ(AF_STATE_AF_WAIT, e.Af().State());
  // The request taken holds the network off.
  announce();
  announce();
  EXPECT_FALSE(e.Af().HasMessage());
}

TEST(OtherNetworks, NoRequestWithoutTheSettingsOrAConfirmedTp) {
  struct Case {
    bool ta, eon, tp;
  } cases[] = {{false, true, true}, {true, false, true}, {true, true, false}};
  for (const Case& c : cases) {
    EngineCore e;
    e.Start();
    e.man.SetTaOn(c.ta);
    e.man.SetEonOn(c.eon);
    e.Group(Group14A(kPi, kFlags, c.tp, 4, (225 << 8) | 15, 0xD301));
    e.Group(Group14A(kPi, kFlags, c.tp, 4, (225 << 8) | 15, 0xD301));
    for (int i = 0; i < 6; i++) e.Group(Group14B(kPi, kFlags, c.tp, true, 0xD301));
    EXPECT_FALSE(e.Af().HasMessage()) << c.ta << c.eon << c.tp;
  }
}

TEST(Parser, GroupsAreDispatchedOnlyWhileStartedAnd15AIsIgnored) {
  EngineCore e;
  WORD pi;
  e.Group(RdsGroup{{kPi, 0x1400, 0, 0}, 0});
  e.Start();
  e.man.m_pRdsParser->Stop();
  for (int i = 0; i < 5; i++) e.Group(RdsGroup{{kPi, 0x1400, 0, 0}, 0});
  EXPECT_FALSE(e.Af().GetPi(TRUE, &pi));
  e.man.m_pRdsParser->Start();
  for (int i = 0; i < 5; i++) e.Group(RdsGroup{{kPi, 0xF400, 0, 0}, 0});  // 15A
  EXPECT_FALSE(e.Af().GetPi(TRUE, &pi));
  DWORD tp;
  EXPECT_FALSE(e.man.m_pTransTp->Get(TRUE, &tp));
}

}  // namespace
