/*
 * Tests the world's levels, air clock and noise, then the ring writer fed from such a world. The
 * world tests compare received words with a second world or a separate stream; the ring tests use
 * a plain array as the hardware buffer and look at its index and slots.
 */
#include <gtest/gtest.h>

#include "rds_ring.h"
#include "rf_world.h"

namespace hu::sim {
namespace {

Station MakeStation(uint32_t freq, uint8_t level, uint16_t pi) {
  Station s;
  s.freq = freq;
  s.level = level;
  s.pi = pi;
  // One group of 4 * 26 = 104 bits, repeated for as long as the station is read.
  s.programme = {RdsGroup{{pi, 0x0400, 0xE0CD, 0x4B42}, 0}};
  return s;
}

TEST(RfWorld, LevelsAndTheNoiseFloor) {
  RfWorld world;
  world.AddStation(MakeStation(9780, 60, 0xC201));
  EXPECT_EQ(60, world.LevelAt(9780));
  EXPECT_EQ(5, world.LevelAt(9790));
  world.SetNoiseLevel(9);
  EXPECT_EQ(9, world.LevelAt(9790));
  EXPECT_TRUE(world.SetLevel(9780, 20));
  EXPECT_EQ(20, world.LevelAt(9780));
  EXPECT_FALSE(world.SetLevel(9790, 20));
}

TEST(RfWorld, StationsKeepSendingWhileNotTuned) {
  RfWorld a, b;
  a.AddStation(MakeStation(9780, 60, 0xC201));
  b.AddStation(MakeStation(9780, 60, 0xC201));
  a.Tune(9780);
  b.Tune(10000);
  // Ten words are 160 bits, so both stations end up 56 bits into their second pass.
  for (int i = 0; i < 10; i++) {
    a.NextWord();
    b.NextWord();
  }
  b.Tune(9780);
  // Both receive the station at the same point of its programme.
  for (int i = 0; i < 20; i++) EXPECT_EQ(a.NextWord(), b.NextWord()) << i;
}

TEST(RfWorld, WeakStationsSendNoiseInsteadOfRds) {
  RfWorld world;
  // Level 10 is below the default RDS minimum of 15.
  world.AddStation(MakeStation(9780, 10, 0xC201));
  world.Tune(9780);
  RdsBitStream clean(world.StationAt(9780).programme);
  int same = 0;
  for (int i = 0; i < 20; i++) same += world.NextWord() == clean.NextWord();
  // Noise may match a word by chance, so a few matches are allowed.
  EXPECT_LT(same, 5);
}

TEST(RdsRing, WritesTheRingInOrderWrapsAndInterruptsEveryFourWords) {
  RfWorld world;
  volatile uint16_t buffer[kRdsBufferWords] = {};
  RdsRingWriter writer(buffer, &world);
  int interrupts = 0;
  writer.SetInterrupt([&] { interrupts++; });
  // Two positions before the end of the ring: the third word wraps to position 0, which is
  // buffer[1].
  buffer[0] = 798;
  writer.WriteWord(0x1111);
  writer.WriteWord(0x2222);
  writer.WriteWord(0x3333);
  EXPECT_EQ(0x1111, buffer[1 + 798]);
  EXPECT_EQ(0x2222, buffer[1 + 799]);
  EXPECT_EQ(0x3333, buffer[1]);
  EXPECT_EQ(1, buffer[0]);
  EXPECT_EQ(0, interrupts);
  writer.WriteWord(0x4444);
  EXPECT_EQ(1, interrupts);
}

TEST(RdsRing, ProducesWordsAtTheRdsBitRate) {
  RfWorld world;
  volatile uint16_t buffer[kRdsBufferWords] = {};
  RdsRingWriter writer(buffer, &world);
  writer.Begin(1000);
  EXPECT_EQ(0, writer.Produce(1000));
  // 1187.5 bit/s: 74 words in the first second, 742 in ten.
  EXPECT_EQ(74, writer.Produce(2000));
  // Ten seconds make 742 words in total, less the 74 already written.
  EXPECT_EQ(742 - 74, writer.Produce(11000));
  EXPECT_EQ(742, buffer[0]);
}

}  // namespace
}  // namespace hu::sim
