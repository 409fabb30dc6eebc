// The tuner simulator in a device host: its commands, and the radio bit
// buffer it fills with its interrupt.
#include <ceddk.h>
#include <gtest/gtest.h>
#include <windows.h>

#include "devices/board_control.h"
#include "rds_encoder.h"
#include "tuner_unit.h"

namespace {

std::string Data(const char* name) { return std::string(RDS_DATA_DIR) + "/" + name; }

struct TunerSimulatorTest : ::testing::Test {
  hu::test::TunerUnit tu{hu::test::Unit::Options{.manual_clock = true}};
  bool Cmd(std::vector<std::string> args, std::string* reply = nullptr) {
    std::string r;
    bool ok = tu.sim().Command(args, &r);
    if (reply) *reply = r;
    return ok;
  }
};

TEST_F(TunerSimulatorTest, CommandsSetUpTheAir) {
  std::string reply;
  ASSERT_TRUE(Cmd({"load", Data("stations.txt")}, &reply)) << reply;
  ASSERT_TRUE(Cmd({"stations"}, &reply));
  EXPECT_NE(std::string::npos, reply.find("9780 110 C201"));
  EXPECT_NE(std::string::npos, reply.find("8930 90 E402"));
  EXPECT_TRUE(Cmd({"level", "9780", "40"}));
  EXPECT_EQ(40, tu.world().LevelAt(9780));
  EXPECT_TRUE(Cmd({"station", "9100", "80", "ABCD"}));
  EXPECT_EQ(0xABCD, tu.world().StationAt(9100).pi);
  EXPECT_TRUE(tu.world().StationAt(9100).programme.empty());
  EXPECT_TRUE(Cmd({"rds", "9100", Data("jazz.rds")}));
  EXPECT_FALSE(tu.world().StationAt(9100).programme.empty());
  EXPECT_TRUE(Cmd({"ber", "9100", "0.01"}));
  EXPECT_TRUE(Cmd({"slip", "9100", "3"}));
  EXPECT_TRUE(Cmd({"remove", "9100"}));
  EXPECT_FALSE(tu.world().HasStation(9100));
  EXPECT_TRUE(Cmd({"eeprom", "298", "33"}));
  EXPECT_EQ(33, tu.sim().chip().Eeprom(298));

  // Refusals say why.
  EXPECT_FALSE(Cmd({"level", "9100", "40"}, &reply));
  EXPECT_EQ("no station on 9100", reply);
  EXPECT_FALSE(Cmd({"station", "9100", "300", "ABCD"}, &reply));
  EXPECT_EQ("usage: station FREQ LEVEL PI [GROUPFILE]", reply);
  EXPECT_FALSE(Cmd({"rds", "9780", "/nonexistent.rds"}, &reply));
  EXPECT_NE(std::string::npos, reply.find("cannot open"));
  EXPECT_FALSE(Cmd({"fly"}, &reply));
  EXPECT_TRUE(Cmd({"help"}, &reply));
  EXPECT_NE(std::string::npos, reply.find("slip FREQ BITS"));
}

TEST_F(TunerSimulatorTest, FillsTheBitBufferFromTheTunedStationAndInterrupts) {
  ASSERT_TRUE(Cmd({"load", Data("stations.txt")}));
  tu.world().Tune(9780);
  PHYSICAL_ADDRESS pa;
  pa.QuadPart = 0x01F00000;
  auto* ring = static_cast<volatile WORD*>(MmMapIoSpace(pa, 0x100000, FALSE));
  ASSERT_NE(nullptr, ring);
  EXPECT_EQ(0, ring[0]);
  auto pulses = [] {
    std::vector<hu::board::Access> record;
    hu::board::Record(0, &record);
    int n = 0;
    for (const auto& a : record) n += a.text == "irq 62 pulse";
    return n;
  };
  // 1187.5 bit/s: a word every 13.5 ms, written about every 54 ms (the
  // writer's own pace), with an interrupt every fourth word.
  for (int step = 1; step <= 20; step++) {
    tu.unit().Advance(54);
    WORD due = static_cast<WORD>(54 * step * 2375 / 32000);
    // ... and until the writer has planned its next round.
    for (int spin = 0; spin < 10000; spin++) {
      if (tu.sim().RingWriteIndex() >= due && pulses() >= due / 4 && tu.sim().scheduler().Pending() == 1) break;
      usleep(200);
    }
    ASSERT_EQ(due, tu.sim().RingWriteIndex()) << step;
  }
  EXPECT_EQ(80, tu.sim().RingWriteIndex());
  EXPECT_EQ(20, pulses());
  // The words are the station's programme as sent on air.
  hu::sim::RdsBitStream on_air(tu.world().StationAt(9780).programme);
  for (int i = 1; i <= 80; i++) EXPECT_EQ(on_air.NextWord(), ring[i]) << i;
  MmUnmapIoSpace(const_cast<WORD*>(ring), 0x100000);
}

TEST_F(TunerSimulatorTest, WritesNothingAndPlansNothingUntilTheTunerListens) {
  ASSERT_TRUE(Cmd({"load", Data("stations.txt")}));
  // Untuned, an idle unit: no rounds planned, nothing written.
  for (int spin = 0; spin < 10000 && tu.sim().scheduler().Pending() != 0; spin++) usleep(200);
  EXPECT_EQ(0u, tu.sim().scheduler().Pending());
  tu.unit().Advance(540);
  EXPECT_EQ(0, tu.sim().RingWriteIndex());
  // Tuned: air time starts at the tune, words follow at the bit rate.
  tu.world().Tune(9780);
  EXPECT_EQ(1u, tu.sim().scheduler().Pending());
  tu.unit().Advance(540);
  for (int spin = 0; spin < 10000 && tu.sim().RingWriteIndex() < 40; spin++) usleep(200);
  EXPECT_EQ(40, tu.sim().RingWriteIndex());
  // Untuned again: the round in flight is the last.
  tu.world().Tune(0);
  tu.unit().Advance(54);
  for (int spin = 0; spin < 10000 && tu.sim().scheduler().Pending() != 0; spin++) usleep(200);
  EXPECT_EQ(0u, tu.sim().scheduler().Pending());
  EXPECT_EQ(40, tu.sim().RingWriteIndex());
}

}  // namespace
