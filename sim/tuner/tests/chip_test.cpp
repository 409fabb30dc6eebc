/*
 * Drives the chip through IoControl, as a driver would, against a world with a single station on
 * 9780. TuneFm encodes a frequency into registers and sends them through Group; Status then reads
 * back what the chip makes of it. The tests compare those bytes with the station's values and with
 * the chip's own accessors.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <array>

#include "tuner_chip.h"

namespace hu::sim {
namespace {

struct ChipTest : ::testing::Test {
  RfWorld world;
  TunerChip chip{&world};

  void SetUp() override {
    Station s;
    s.freq = 9780;
    s.level = 55;
    s.detector = 3;
    s.quality = 0x12;
    s.stereo = true;
    world.AddStation(s);
  }

  // Builds the 35-byte group record: mode, start register 0, the values from byte 2 on, and their
  // count in byte 34. At most 32 values fit before the count.
  bool Group(uint8_t mode, std::initializer_list<uint8_t> values) {
    uint8_t in[35] = {};
    in[0] = mode;
    in[1] = 0;
    int i = 0;
    for (uint8_t v : values) in[2 + i++] = v;
    in[34] = static_cast<uint8_t>(i);
    uint32_t ret;
    return chip.IoControl(kIoctlTunerGroupRegSet, in, 35, NULL, 0, &ret);
  }

  // A tune record of the FM band for f (N = 2 (f + 1070) / 10).
  bool TuneFm(uint8_t mode, uint32_t f) {
    // For 9780 this is 2 * 10850 / 10 = 2170 = 0x087A, sent as 0x08 and 0x7A.
    uint32_t n = 2 * (f + 1070) / 10;
    return Group(mode, {0x11, static_cast<uint8_t>((n >> 8) & 0x7F), static_cast<uint8_t>(n & 0xFF), 0x80, 0x22,
                        kBandCodeFm});
  }

  std::array<uint8_t, 7> Status() {
    std::array<uint8_t, 7> s{};
    uint32_t ret = 0;
    EXPECT_TRUE(chip.IoControl(kIoctlTunerRegGet, NULL, 0, s.data(), 7, &ret));
    EXPECT_EQ(7u, ret);
    return s;
  }
};

TEST_F(ChipTest, TuneRecordsMoveTheTunerAndStatusReportsTheStation) {
  ASSERT_TRUE(TuneFm(kModeTune, 9780));
  EXPECT_EQ(9780u, chip.Tuned());
  EXPECT_EQ(9780u, world.Tuned());
  auto s = Status();
  EXPECT_EQ(0x40 | 3, s[0]);  // ready, station, detector 3
  EXPECT_EQ(55, s[1]);
  EXPECT_EQ(0x12, s[2]);
  EXPECT_EQ(0x07, s[3]);  // settled, stereo

  ASSERT_TRUE(TuneFm(kModeTune, 9800));
  s = Status();
  EXPECT_EQ(0x40 | 0x10 | 0x0F, s[0]);  // no station
  EXPECT_EQ(5, s[1]);
}

TEST_F(ChipTest, MeasurementsLeaveTheTunerWhereItWas) {
  ASSERT_TRUE(TuneFm(kModeTune, 9800));
  ASSERT_TRUE(TuneFm(kModeMeasure, 9780));
  EXPECT_EQ(9800u, chip.Tuned());
  EXPECT_EQ(9780u, chip.Measured());
  // Status follows the measured frequency, so the level is that of 9780 although the tuner stays
  // on 9800; ready is now 0x80 instead of 0x40.
  auto s = Status();
  EXPECT_EQ(0x80, s[0] & 0xC0);
  EXPECT_EQ(55, s[1]);
  // A check (mode 5) and a jump (mode 4) move it.
  ASSERT_TRUE(TuneFm(kModeCheck, 9780));
  EXPECT_EQ(9780u, chip.Tuned());
  ASSERT_TRUE(TuneFm(kModeJump, 9800));
  EXPECT_EQ(9800u, chip.Tuned());
}

TEST_F(ChipTest, FrequenciesOfEveryBandCode) {
  // The V5 case needs the chip's rounding: 3 * 9725 / 10 truncates to 2917, which decodes to 10793
  // and is rounded to the 50 kHz step 10795.
  struct Case {
    uint8_t code;
    uint32_t n;
    uint32_t f;
  } cases[] = {
      {kBandCodeFm, 2 * (8750 + 1070) / 10, 8750},
      {kBandCodeFmV5, 3 * (10795 - 1070) / 10, 10795},
      {kBandCodeLowFm, (3 * 6500 - 3210) / 2, 6500},
      {kBandCodeAm, 1008 + 10700, 1008},
  };
  for (const Case& c : cases) {
    uint8_t hi = static_cast<uint8_t>(c.n >> 8);
    if (c.code != kBandCodeAm) hi &= 0x7F;
    // The band code is the sixth value, so it lands in register 5, which selects the formula for
    // decoding.
    ASSERT_TRUE(Group(kModeTune, {0, hi, static_cast<uint8_t>(c.n & 0xFF), 0, 0, c.code}));
    EXPECT_EQ(c.f, chip.Tuned()) << std::hex << int(c.code);
  }
}

TEST_F(ChipTest, ReadinessDelayEepromAndFailures) {
  // Set before the tune, because a tune loads the countdown. Two reads then have both ready bits
  // clear, and the third reports ready.
  chip.SetReadyAfterReads(2);
  ASSERT_TRUE(TuneFm(kModeTune, 9780));
  EXPECT_EQ(0, Status()[0] & 0xC0);
  EXPECT_EQ(0, Status()[0] & 0xC0);
  EXPECT_EQ(0x40, Status()[0] & 0xC0);

  chip.SetEeprom(12, 0x33);
  chip.SetEeprom(272, 0x44);
  uint8_t io[3] = {0, 12, 0};
  uint32_t ret = 0;
  ASSERT_TRUE(chip.IoControl(kIoctlEepromRegGet, io, 3, io, 3, &ret));
  EXPECT_EQ(0x33, io[2]);
  // Addresses from 256 up use page 1: 272 is sent as page 1, byte 16.
  uint8_t io2[3] = {1, 272 - 256, 0};
  ASSERT_TRUE(chip.IoControl(kIoctlEepromRegGet, io2, 3, io2, 3, &ret));
  EXPECT_EQ(0x44, io2[2]);

  // A failed request uses up one of the two failures and leaves the registers alone, so register
  // 21 gets its value from the third call.
  chip.FailNext(2);
  uint8_t reg[3] = {0, 21, 12};
  EXPECT_FALSE(chip.IoControl(kIoctlTunerRegSet, reg, 3, NULL, 0, &ret));
  EXPECT_FALSE(chip.IoControl(kIoctlTunerRegSet, reg, 3, NULL, 0, &ret));
  EXPECT_TRUE(chip.IoControl(kIoctlTunerRegSet, reg, 3, NULL, 0, &ret));
  EXPECT_EQ(12, chip.Register(21));
  // Short buffers are refused.
  EXPECT_FALSE(chip.IoControl(kIoctlTunerRegSet, reg, 2, NULL, 0, &ret));
  uint8_t small[6];
  EXPECT_FALSE(chip.IoControl(kIoctlTunerRegGet, NULL, 0, small, 6, &ret));
}

}  // namespace
}  // namespace hu::sim
