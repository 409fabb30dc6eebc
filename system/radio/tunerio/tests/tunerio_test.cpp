// tunerio against the simulated tuner behind RAD1:, in a device host on
// threads of the test: what reaches the chip's registers, and what the
// chip's status makes of seek and the AF calls.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <future>

#include "TunerState.h"
#include "edition_file.h"
#include "tunerio.h"
#include "tuner_unit.h"

namespace {

using Write = hu::sim::TunerChip::Write;

// Fixture for calls that run from the TunerApi functions through the driver to the simulated chip;
// results are read back from the chip's write list, the log and g_tuner. The clock is manual and
// moved by Sleep, so retries and status waits take no real time. g_tuner is one per process, hence
// the close after each test.
struct Tunerio : ::testing::Test {
  hu::test::TunerUnit tu{hu::test::Unit::Options{.manual_clock = true, .sleep_advances_clock = true}};

  void TearDown() override { TunerApiClose(); }

  hu::sim::TunerChip& Chip() { return tu.sim().chip(); }
  // Alignment byte i as the test's EEPROM holds it.
  BYTE A(int i, DWORD variant = 0) {
    // The alternative variant keeps its alignment bytes at other EEPROM addresses, so the expected
    // byte depends on the variant that was opened.
    return Chip().Eeprom(variant == TUNER_VARIANT_ALT ? TUNER_EEPROM_ADDR_V5[i] : TUNER_EEPROM_ADDR[i]);
  }
  // Stores the byte at both variants' addresses. It changes the EEPROM only: g_tuner.a takes it
  // over at the next TunerApiOpen, so call this before opening.
  void SetA(int i, BYTE v) {
    Chip().SetEeprom(TUNER_EEPROM_ADDR[i], v);
    Chip().SetEeprom(TUNER_EEPROM_ADDR_V5[i], v);
  }
  std::vector<Write> Writes() { return Chip().Writes(); }
  // Picks the values written with one mode to registers first to first + n - 1, in the order
  // written; a register written twice appears twice.
  std::vector<BYTE> Values(const std::vector<Write>& w, BYTE mode, BYTE first, int n) {
    std::vector<BYTE> out;
    for (const Write& x : w) {
      if (x.mode == mode && x.reg >= first && x.reg < first + n) out.push_back(x.value);
    }
    return out;
  }
  // The detector is compared with the limit of 8. Quality holds two values, one per nibble: 0x23
  // is 2 in the high one and 3 in the low one.
  void Station(DWORD freq, BYTE level, BYTE detector = 0, BYTE quality = 0) {
    hu::sim::Station s;
    s.freq = freq;
    s.level = level;
    s.detector = detector;
    s.quality = quality;
    tu.world().AddStation(s);
  }
  int LogCount(const std::string& prefix) {
    int n = 0;
    // rfind from position 0 can match only at the start of the line, which makes this a prefix
    // test.
    for (const std::string& l : tu.unit().LogLines()) n += l.rfind(prefix, 0) == 0;
    return n;
  }
};

// The four cases pair both groups of variants with both flags: variants 0 and 7 set bit 5 of a20
// and a21, others clear it, and a nonzero flag clears bit 4 of a20 and turns register 24 from 38
// to 6.
TEST_F(Tunerio, OpenReadsTheAlignmentAndSetsTheChipUp) {
  struct Case {
    DWORD variant;
    int flag;
    BYTE reg24;
    bool bit5;
    bool bit4;
  } cases[] = {{0, 0, 38, true, true}, {7, 1, 6, true, false}, {3, 0, 38, false, true}, {5, 1, 6, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    Chip().ClearWrites();
    ASSERT_EQ(1, TunerApiOpen(c.variant, c.flag));
    for (int i = 0; i < 32; i++) {
      // Bytes 20 and 21 are changed by TunerInitChip after they are read, so they are checked
      // separately below.
      if (i != 20 && i != 21) {
        EXPECT_EQ(A(i, c.variant), g_tuner.a[i]) << i;
      }
    }
    std::vector<Write> w = Writes();
    // A group write is listed as one entry per register: ten from register 6, the single mute
    // write, eight from register 24.
    ASSERT_EQ(10u + 1 + 8, w.size());
    BYTE a20 = A(20);
    a20 = c.bit5 ? (a20 | 0x20) : (a20 & ~0x20);
    a20 = c.bit4 ? (a20 | 0x10) : (a20 & ~0x10);
    std::vector<BYTE> regs6 = {A(7, c.variant), A(9, c.variant), A(10), A(11), A(12), A(13), A(15), A(16), A(18),
                               a20};
    EXPECT_EQ(regs6, Values(w, 0, 6, 10));
    // Entries 0-9 are registers 6-15, so entry 10 is the mute write between the two groups.
    EXPECT_EQ(21, w[10].reg);
    EXPECT_EQ(0, w[10].value);
    EXPECT_EQ((std::vector<BYTE>{c.reg24, 0, 0, 0, 0, 0, 0, 0}), Values(w, 0, 24, 8));
    BYTE a21 = c.bit5 ? (A(21) | 0x20) : (A(21) & ~0x20);
    EXPECT_EQ(a21, g_tuner.a[21]);
    TunerApiClose();
  }
}

// Checks registers 0-5 for each band. For variant 5 at 10795, n is 3 * 9725 / 10 = 2917 and the
// alignment 50 + 12 * 1015 / 1020 = 61.9, cut to 61.
TEST_F(Tunerio, TuneRecordsOfEveryBand) {
  SetA(2, 40);
  SetA(3, 50);
  SetA(4, 62);
  SetA(24, 30);
  SetA(25, 36);
  SetA(26, 44);
  struct Case {
    DWORD variant;
    BYTE band;
    DWORD freq;
    DWORD n;
    BYTE align;
    BYTE reg5;
    DWORD tuned;
  } cases[] = {
      {0, TUNER_BAND_FM, 8750, 2 * (8750 + 1070) / 10, 40, 0x20, 8750},
      {0, TUNER_BAND_FM, 9780, 2 * (9780 + 1070) / 10, 50, 0x20, 9780},
      {0, TUNER_BAND_FM, 10800, 2 * (10800 + 1070) / 10, 62, 0x20, 10800},
      {0, TUNER_BAND_FM, 10000, 2 * (10000 + 1070) / 10, 52, 0x20, 10000},  // 50 + 12 * 220 / 1020 = 52.6
      {0, TUNER_BAND_FM, 9000, 2 * (9000 + 1070) / 10, 42, 0x20, 9000},     // 40 + 10 * 250 / 1030 = 42.4
      {5, TUNER_BAND_FM, 10795, 3 * (10795 - 1070) / 10, 61, 0x42, 10795},
      {0, TUNER_BAND_LOWFM, 6500, (3 * 6500 - 3210) / 2, 30, 0x4E, 6500},
      {0, TUNER_BAND_LOWFM, 7000, (3 * 7000 - 3210) / 2, 36, 0x4E, 7000},
      {0, TUNER_BAND_LOWFM, 7400, (3 * 7400 - 3210) / 2, 44, 0x4E, 7400},
      {0, TUNER_BAND_MW, 1008, 1008 + 10700, 0x40, 0xEC, 1008},
      {0, TUNER_BAND_LW, 216, 216 + 10700, 0x40, 0xEC, 216},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.freq);
    ASSERT_EQ(1, TunerApiOpen(c.variant, 0));
    Chip().ClearWrites();
    ASSERT_EQ(1, TunerApi_Tune(c.band, c.freq));
    std::vector<Write> w = Writes();
    // Six band registers and then the six of the tune record.
    ASSERT_EQ(12u, w.size());
    std::vector<BYTE> rec = Values(w, TUNER_MODE_TUNE, 0, 6);
    ASSERT_EQ(6u, rec.size());
    // Relies on the MW and LW band numbers lying above those of FM and low-FM.
    bool am = c.band >= TUNER_BAND_MW;
    EXPECT_EQ(g_tuner.a[0], rec[0]);
    // On MW and LW the high byte of n goes out whole: 1008 gives 11708, or 0x2DBC, so 0x2D. On the
    // FM bands the top bit comes from a1 and only seven bits from n.
    EXPECT_EQ(am ? BYTE(c.n >> 8) : BYTE((g_tuner.a[1] & 0x80) | ((c.n >> 8) & 0x7F)), rec[1]);
    EXPECT_EQ(BYTE(c.n & 0xFF), rec[2]);
    EXPECT_EQ(c.align, rec[3]);
    EXPECT_EQ(am ? g_tuner.a[6] : g_tuner.a[5], rec[4]);
    EXPECT_EQ(c.reg5, rec[5]);
    EXPECT_EQ(c.tuned, Chip().Tuned());
    TunerApiClose();
  }
}

TEST_F(Tunerio, AlignmentIsComputedInSinglePrecisionAndTruncated) {
  BYTE a[32] = {};
  a[2] = 200, a[3] = 100, a[4] = 10;  // falling alignment
  EXPECT_EQ(100, TunerFmAlign(a, 9780));
  EXPECT_EQ(10, TunerFmAlign(a, 10800));
  EXPECT_EQ(200, TunerFmAlign(a, 8750));
  EXPECT_EQ(80, TunerFmAlign(a, 10000));   // 100 - 90 * 220 / 1020 = 80.6
  EXPECT_EQ(174, TunerFmAlign(a, 9010));   // 200 - 100 * 260 / 1030 = 174.76
  // Exactly 2 in real numbers, 1.9999999 in single precision: the tuner
  // has always been given 1.
  a[3] = 3, a[4] = 0;
  EXPECT_EQ(1, TunerFmAlign(a, 10120));
  a[24] = 10, a[25] = 20, a[26] = 60;
  // Low-FM has a span of 500 below 7000 and 400 above: 10 + 10 * 250 / 500 = 15 and 20 + 40 * 100
  // / 400 = 30.
  EXPECT_EQ(15, TunerLowFmAlign(a, 6750));
  EXPECT_EQ(30, TunerLowFmAlign(a, 7100));
}

// The band ends use their calibration bytes for every pair of values.
TEST_F(Tunerio, BandEndsGiveTheirCalibrationBytesExactly) {
  BYTE a[32] = {};
  // Mismatches are counted, so a broken formula gives one failure per band instead of thousands.
  int fm = 0, low = 0;
  for (int mid = 0; mid < 256; mid++) {
    for (int end = 0; end < 256; end++) {
      // Both outer points share one value, so each pair tries a rising and a falling segment, or a
      // flat one when they are equal.
      a[2] = a[24] = static_cast<BYTE>(end);
      a[3] = a[25] = static_cast<BYTE>(mid);
      a[4] = a[26] = static_cast<BYTE>(end);
      // 8750 and 9780 have offset 0 in their segments and give the base byte. 10800 has offset
      // 1020, the full span, where Interpolate returns the far byte without any arithmetic.
      fm += TunerFmAlign(a, 10800) != end || TunerFmAlign(a, 8750) != end || TunerFmAlign(a, 9780) != mid;
      low += TunerLowFmAlign(a, 7400) != end || TunerLowFmAlign(a, 6500) != end || TunerLowFmAlign(a, 7000) != mid;
    }
  }
  EXPECT_EQ(0, fm);
  EXPECT_EQ(0, low);
}

TEST_F(Tunerio, BandRegistersLocaleAndUndefinedBands) {
  // The edition has to be in place before the open, after which a18 is expected to be 160; the FM
  // and low-FM rows then look for it in register 14.
  sysapitest::WriteEdition(tu.unit(), sysapitest::EditionOfRegion(2));
  ASSERT_EQ(1, TunerApiOpen(0, 0));
  EXPECT_EQ(160, g_tuner.a[18]);
  struct Case {
    BYTE band;
    std::vector<int> from;  // alignment bytes of registers 6, 11, 13, 14, 15, 7
  } cases[] = {
      {TUNER_BAND_FM, {7, 13, 16, 18, 20, 9}},
      {TUNER_BAND_LOWFM, {27, 13, 16, 18, 20, 28}},
      {TUNER_BAND_MW, {8, 14, 17, 19, 21, 9}},
      {TUNER_BAND_LW, {30, 14, 17, 19, 21, 9}},
  };
  for (const Case& c : cases) {
    Chip().ClearWrites();
    // Only the six band registers, which precede the tune record, are compared, so 1008 serves for
    // low-FM as well.
    ASSERT_EQ(1, TunerApi_Tune(c.band, c.band == TUNER_BAND_FM ? 9780 : 1008));
    std::vector<Write> w = Writes();
    const BYTE regs[6] = {6, 11, 13, 14, 15, 7};
    for (int i = 0; i < 6; i++) {
      EXPECT_EQ(0, w[i].mode);
      EXPECT_EQ(regs[i], w[i].reg);
      EXPECT_EQ(g_tuner.a[c.from[i]], w[i].value) << int(c.band) << " " << i;
    }
  }
  Chip().ClearWrites();
  // No band is a successful call that writes nothing, while an undefined band fails and logs. The
  // single log line below shows that only the second call complained.
  EXPECT_EQ(1, TunerApi_Tune(TUNER_BAND_NONE, 9780));
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(0, TunerApi_Tune(5, 9780));
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(1, LogCount("ERROR: SetTune: Undefined BAND! \r\n"));
  // Band 5 is remembered: the AF calls are for FM only.
  BYTE level = 9;
  EXPECT_EQ(0, TunerApi_AfCheck(9780, &level));
  EXPECT_EQ(0, TunerApi_AfChange(9780, 0));
  // Ending a jump needs an open tuner and the lock but, unlike the two calls above, not the FM
  // band.
  EXPECT_EQ(1, TunerApi_AfChangeEnd());
}

TEST_F(Tunerio, StationDetectionForSeek) {
  SetA(22, 20);
  SetA(23, 30);
  Station(9780, 40, 3, 0x23);
  Station(9800, 18, 0, 0x00);
  Station(9900, 60, 9, 0x00);
  Station(9950, 60, 0, 0x31);
  Station(1008, 35, 0, 0x22);
  Station(1017, 35, 0, 0x23);
  ASSERT_EQ(1, TunerApiOpen(0, 0));
  // Level 18 at 9800 fails against 20 but passes in mode 1 against 20 - 6 = 14. Quality 0x31 at
  // 9950 fails with tolerance 2 and passes with 3.
  struct Case {
    BYTE band;
    DWORD freq;
    BYTE mode;
    int station;
    BYTE threshold;
    BYTE tolerance;
  } cases[] = {
      {TUNER_BAND_FM, 9780, 0, 1, 20, 2},  // quality 2 and 3: low nibble may be t + 1
      {TUNER_BAND_FM, 9800, 0, 0, 20, 2},  // too weak
      {TUNER_BAND_FM, 9800, 1, 1, 14, 3},  // seek mode 1: 6 below
      {TUNER_BAND_FM, 9900, 0, 0, 20, 2},  // detector beyond 8
      {TUNER_BAND_FM, 9950, 0, 0, 20, 2},  // first quality beyond t
      {TUNER_BAND_FM, 9950, 1, 1, 14, 3},
      {TUNER_BAND_FM, 9850, 0, 0, 0, 0},   // no station at all
      {TUNER_BAND_MW, 1008, 0, 1, 30, 2},
      {TUNER_BAND_MW, 1017, 0, 0, 30, 2},  // on MW the second value has no extra room
      {TUNER_BAND_MW, 1008, 7, 1, 30, 2},  // an unknown mode counts as 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.freq);
    ASSERT_EQ(1, TunerApi_Tune(c.band, c.freq));
    BYTE level = 99, fail = 99;
    EXPECT_EQ(c.station, TunerApi_CheckSD(c.band, c.mode, &level, &fail));
    EXPECT_EQ(0, fail);
    // The level is zeroed at the start and filled only for an accepted station, so the 99 must
    // vanish either way.
    EXPECT_EQ(c.station ? tu.world().LevelAt(c.freq) : 0, level);
    BYTE d[8];
    ASSERT_EQ(1, TunerApi_DBG_GetLastCheckSDStatus(&d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6], &d[7]));
    EXPECT_EQ(tu.world().LevelAt(c.freq), d[1]);
    EXPECT_EQ(c.threshold, d[5]);
    EXPECT_EQ(c.tolerance, d[6]);
    // Where the chip reports no station the check returns before choosing its limits, so entries
    // 4-7 stay 0 although entry 1 already holds the measured level.
    EXPECT_EQ(c.threshold ? 8 : 0, d[4]);
  }
  // A tuner that never says "ready" within ten reads: fail.
  Chip().SetReadyAfterReads(10);
  ASSERT_EQ(1, TunerApi_Tune(TUNER_BAND_FM, 9780));
  BYTE level, fail = 0;
  EXPECT_EQ(0, TunerApi_CheckSD(TUNER_BAND_FM, 0, &level, &fail));
  EXPECT_EQ(1, fail);
  // With a seek-stop level of 5, mode 1 has no lower limit.
  SetA(22, 5);
  Chip().SetReadyAfterReads(0);
  // Opening again loads the changed a22 into g_tuner.
  ASSERT_EQ(1, TunerApiOpen(0, 0));
  ASSERT_EQ(1, TunerApi_Tune(TUNER_BAND_FM, 9800));
  EXPECT_EQ(1, TunerApi_CheckSD(TUNER_BAND_FM, 1, &level, &fail));
  BYTE threshold = 99;
  // Outputs that are not wanted may be NULL.
  TunerApi_DBG_GetLastCheckSDStatus(NULL, NULL, NULL, NULL, NULL, &threshold, NULL, NULL);
  EXPECT_EQ(0, threshold);
  BYTE fm = 0, am = 0;
  EXPECT_EQ(1, TunerApi_GetSeekStopSens(&fm, &am));
  EXPECT_EQ(5, fm);
  EXPECT_EQ(30, am);
}

TEST_F(Tunerio, AlternativeFrequencyMeasurementsSearchAndJumps) {
  Station(9780, 70);
  Station(10150, 90);
  ASSERT_EQ(1, TunerApiOpen(0, 0));
  ASSERT_EQ(1, TunerApi_Tune(TUNER_BAND_FM, 9780));
  BYTE level = 0;
  EXPECT_EQ(1, TunerApi_CheckLevel(&level));
  EXPECT_EQ(70, level);
  EXPECT_EQ(1, TunerApi_CheckStereo());

  ASSERT_EQ(1, TunerApi_AfCheck(10150, &level));
  EXPECT_EQ(90, level);
  EXPECT_EQ(9780u, Chip().Tuned());  // a measurement leaves the tuner where it was

  DWORD freqs[3] = {10150, 0, 9990};
  BYTE levels[3] = {1, 2, 3};
  Chip().ClearWrites();
  // The zero entry is skipped, yet its level must become 0: the whole array is cleared before the
  // first measurement, which the preset 1, 2, 3 make visible.
  ASSERT_EQ(1, TunerApi_AfSearch(freqs, 3, levels, 0));
  EXPECT_EQ(90, levels[0]);
  EXPECT_EQ(0, levels[1]);
  EXPECT_EQ(5, levels[2]);  // noise
  EXPECT_EQ(9780u, Chip().Tuned());
  std::vector<Write> w = Writes();
  ASSERT_EQ(18u, w.size());  // three records: two measured, then back
  EXPECT_EQ(TUNER_MODE_AF_CHECK, w[0].mode);
  // Each record is six writes, so entry 12 starts the third one, the way back.
  EXPECT_EQ(TUNER_MODE_AF_JUMP, w[12].mode);
  // A list of none only goes back; with keep the way back is a check.
  Chip().ClearWrites();
  ASSERT_EQ(1, TunerApi_AfSearch(freqs, 0, levels, 1));
  w = Writes();
  ASSERT_EQ(6u, w.size());
  EXPECT_EQ(TUNER_MODE_AF_CHECK, w[0].mode);
  EXPECT_EQ(0, TunerApi_AfSearch(freqs, 3, NULL, 0));

  ASSERT_EQ(1, TunerApi_AfChange(10150, 0));
  EXPECT_EQ(10150u, Chip().Tuned());
  // The remembered frequency moves with the jump, so a later search returns to the new station and
  // not the old one.
  EXPECT_EQ(10150u, g_tuner.lastFreq);
  Chip().ClearWrites();
  ASSERT_EQ(1, TunerApi_AfChangeEnd());
  w = Writes();
  ASSERT_EQ(1u, w.size());
  EXPECT_EQ(TUNER_MODE_AF_JUMP_END, w[0].mode);
  EXPECT_EQ(TUNER_REG_JUMP_END, w[0].reg);
  // The reset re-tunes the remembered frequency.
  ASSERT_EQ(1, TunerApi_Tune(TUNER_BAND_FM, 9780));
  // With flag 1 the record goes out in check mode, but the frequency is remembered just the same,
  // so the reset must go to 10150 and not 9780.
  ASSERT_EQ(1, TunerApi_AfChange(10150, 1));
  Chip().ClearWrites();
  ASSERT_EQ(1, TunerApi_TunerReset());
  EXPECT_EQ(10150u, Chip().Tuned());
}

TEST_F(Tunerio, DriverCallsAreRetriedTwentyTimes) {
  ASSERT_EQ(1, TunerApiOpen(0, 0));
  // Nineteen failures leave the twentieth and last try to succeed. Tries are logged from 0, so the
  // last failure is count[18].
  Chip().FailNext(19);
  ASSERT_EQ(1, TunerApi_Mute(1));
  EXPECT_EQ(TUNER_MUTE_ON, Chip().Register(TUNER_REG_MUTE));
  EXPECT_EQ(19, LogCount("ERROR: DeviceIoControl IOCTL_TUNER_REG_SET Error : 0X"));
  EXPECT_EQ(1, LogCount("ERROR: DeviceIoControl IOCTL_TUNER_REG_SET Error : 0X1F count[18]\r\n"));
  // Twenty failures use up the only status read that the level check makes, and the output must
  // then be 0.
  Chip().FailNext(20);
  BYTE level = 7;
  EXPECT_EQ(0, TunerApi_CheckLevel(&level));
  EXPECT_EQ(0, level);
  EXPECT_EQ(20, LogCount("ERROR: DeviceIoControl IOCTL_TUNER_REG_GET Error : 0X"));
  // Mute gives five tries of twenty.
  Chip().FailNext(100);
  EXPECT_EQ(0, TunerApi_Mute(0));
  Chip().FailNext(99);
  EXPECT_EQ(1, TunerApi_Mute(0));
}

TEST_F(Tunerio, AFailedOpenLeavesEveryCallAtZero) {
  // The EEPROM cannot be read (its bytes read 0) and the chip never takes its set-up.
  Chip().FailNext(32 * 20 + 5 * 20 * 3);
  EXPECT_EQ(0, TunerApiOpen(0, 0));
  EXPECT_EQ(0, g_tuner.a[0]);
  BYTE b;
  EXPECT_EQ(0, TunerApi_GetSeekStopSens(&b, &b));
  EXPECT_EQ(0, TunerApi_Tune(TUNER_BAND_FM, 9780));
  EXPECT_EQ(0, TunerApi_CheckLevel(&b));
  EXPECT_EQ(0, TunerApi_AfChangeEnd());
  EXPECT_EQ(0, TunerApi_DBG_GetLastCheckSDStatus(&b, &b, &b, &b, &b, &b, &b, &b));
  // Closing succeeds even though the open did not.
  EXPECT_EQ(1, TunerApiClose());
}

TEST_F(Tunerio, CallsWaitForTheTunerHeldByAnotherAndGiveUpAfterFiveSeconds) {
  ASSERT_EQ(1, TunerApiOpen(0, 0));
  std::promise<void> held, release;
  // A mutex belongs to a thread, and its owner could take it again without waiting, so a second
  // thread has to hold it. It opens the mutex by name, as another process would.
  std::thread other([&] {
    HANDLE m = CreateMutex(NULL, FALSE, TEXT("TUNERIO_DLL"));
    WaitForSingleObject(m, INFINITE);
    held.set_value();
    release.get_future().wait();
    ReleaseMutex(m);
    CloseHandle(m);
  });
  // The level check must not start until the mutex is really taken.
  held.get_future().wait();
  auto blocked = std::async(std::launch::async, [] {
    BYTE level;
    return TunerApi_CheckLevel(&level);
  });
  // The clock may move only once the blocked call is waiting, or the time advanced would not count
  // towards its limit.
  ASSERT_TRUE(tu.unit().WaitForDeadline());
  // One millisecond short of the limit the call must still be blocked; the next one ends it with 0
  // and a log line.
  tu.unit().Advance(4999);
  EXPECT_EQ(std::future_status::timeout, blocked.wait_for(std::chrono::milliseconds(50)));
  tu.unit().Advance(1);
  EXPECT_EQ(0, blocked.get());
  EXPECT_EQ(1, LogCount("ERROR: tunerio: TUNERIO_DLL not obtained"));
  release.set_value();
  // Joining makes sure the mutex has been released before the last call, which must succeed again.
  other.join();
  BYTE level;
  EXPECT_EQ(1, TunerApi_CheckLevel(&level));
}

}  // namespace
