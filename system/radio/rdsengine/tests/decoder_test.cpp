#include <gtest/gtest.h>

#include <bit>

#include "RdsDecoder.h"
#include "RdsIst.h"
#include "rds_bits.h"

using rdstest::BitPacker;
using rdstest::G;

namespace {

struct Decoder : ::testing::Test {
  CRdsGroupBuffer buf{FALSE};
  CRdsDecoder dec;

  void SetUp() override {
    ASSERT_TRUE(dec.Init(&buf, FALSE));
    ASSERT_TRUE(dec.Start());
  }

  std::vector<BYTE> Feed(const BitPacker& p) {
    std::vector<BYTE> statuses;
    for (WORD w : p.Words()) statuses.push_back(dec.DecodeWord(w));
    return statuses;
  }

  std::vector<std::array<WORD, 4>> Groups() {
    std::vector<std::array<WORD, 4>> out;
    while (buf.HasGroup()) {
      BYTE g[8];
      buf.TakeGroup(g);
      out.push_back({WORD(g[0] | g[1] << 8), WORD(g[2] | g[3] << 8), WORD(g[4] | g[5] << 8), WORD(g[6] | g[7] << 8)});
    }
    return out;
  }
};

const hu::sim::RdsGroup kG1 = G(0xC201, 0x0408, 0xE0CD, 0x4B42);
const hu::sim::RdsGroup kG2 = G(0xC201, 0x0409, 0xE0CD, 0x4953);
const hu::sim::RdsGroup kG3 = G(0xC201, 0x240A, 0x4865, 0x6C6C);
constexpr std::array<WORD, 4> Blocks(const hu::sim::RdsGroup& g) {
  return {g.block[0], g.block[1], g.block[2], g.block[3]};
}

TEST(RdsBlock, TypesOfEveryOffsetAgreeWithTheEncoder) {
  using hu::sim::RdsOffset;
  const std::pair<RdsOffset, BYTE> offsets[] = {{RdsOffset::A, RDS_BLOCK_A},
                                                {RdsOffset::B, RDS_BLOCK_B},
                                                {RdsOffset::C, RDS_BLOCK_C},
                                                {RdsOffset::Cp, RDS_BLOCK_CP},
                                                {RdsOffset::D, RDS_BLOCK_D}};
  for (DWORD info = 0; info < 0x10000; info += 0x3B1) {
    EXPECT_EQ(hu::sim::RdsCheckwordOf(WORD(info)), RdsCheckword(WORD(info)));
    for (auto [o, type] : offsets) {
      DWORD block = hu::sim::RdsEncodeBlock(WORD(info), o);
      EXPECT_EQ(type, RdsBlockType(block));
      // A single bit error never passes as the same block.
      EXPECT_NE(type, RdsBlockType(block ^ (1u << (info % 26))));
    }
    EXPECT_EQ(RDS_BLOCK_ZERO, RdsBlockType((info << 10) | hu::sim::RdsCheckwordOf(WORD(info))));
  }
}

TEST_F(Decoder, SynchronisesOnBlockAAtAnyBitOffset) {
  for (int offset = 0; offset < 26; offset++) {
    CRdsGroupBuffer b(FALSE);
    CRdsDecoder d;
    ASSERT_TRUE(d.Init(&b, FALSE));
    ASSERT_TRUE(d.Start());
    BitPacker p;
    p.Zeros(offset);
    p.Group(kG1);
    p.Group(kG2);
    for (WORD w : p.Words()) d.DecodeWord(w);
    ASSERT_TRUE(b.HasGroup()) << "offset " << offset;
    BYTE g[8];
    b.TakeGroup(g);
    EXPECT_EQ(0x01, g[0]);
    EXPECT_EQ(0xC2, g[1]);
    EXPECT_EQ(0x42, g[6]);
    EXPECT_EQ(0x4B, g[7]);
    EXPECT_EQ(RDS_SYNC_GROUPS, d.SyncStatus()) << offset;
  }
}

TEST_F(Decoder, AcceptsCPrimeAndLosesSyncOnABlockOutOfPlace) {
  BitPacker p;
  auto b = G(0xC201, 0x0C08, 0xC201, 0x4B42);  // version B: C' in the third place
  p.Group(b);
  // A, B, then D where C belongs: sync is lost and the group dropped.
  p.Block(0xC201, hu::sim::RdsOffset::A);
  p.Block(0x0408, hu::sim::RdsOffset::B);
  p.Block(0x4B42, hu::sim::RdsOffset::D);
  p.Block(0x4B42, hu::sim::RdsOffset::D);
  p.Group(kG3);
  p.Zeros(16);
  Feed(p);
  auto groups = Groups();
  ASSERT_EQ(2u, groups.size());
  EXPECT_EQ(Blocks(b), groups[0]);
  EXPECT_EQ(Blocks(kG3), groups[1]);
}

TEST_F(Decoder, AGroupWithAFailedBlockIsNeverHandedOver) {
  BitPacker p;
  p.Group(kG1);
  p.Group(G(0xC201, 0x0409, 0xE0CD, 0x4953, 0x2));  // B fails its check
  p.Group(kG3);
  p.Zeros(16);
  auto statuses = Feed(p);
  auto groups = Groups();
  ASSERT_EQ(2u, groups.size());
  EXPECT_EQ(Blocks(kG1), groups[0]);
  EXPECT_EQ(Blocks(kG3), groups[1]);
  // Status: lost somewhere in the second group, groups again at the end.
  EXPECT_NE(statuses.end(), std::find(statuses.begin(), statuses.end(), RDS_SYNC_LOST));
  EXPECT_EQ(RDS_SYNC_GROUPS, dec.SyncStatus());
}

TEST_F(Decoder, NothingIsStoredWhileStopped) {
  ASSERT_TRUE(dec.Stop());
  BitPacker p;
  p.Group(kG1);
  p.Group(kG1);
  Feed(p);
  EXPECT_FALSE(buf.HasGroup());
}

// Replays the sampling rule from the statuses the decoder reports: every
// 7th word, status 3 shifts a 1 in, status 1 a 0, the others nothing.
struct QualityModel {
  DWORD history = 0;
  int words = 0;
  void Word(BYTE status) {
    if (++words % 7) return;
    if (status == RDS_SYNC_GROUPS) history = (history << 1) | 1;
    if (status == RDS_SYNC_LOST) history <<= 1;
  }
  DWORD Quality() const { return static_cast<DWORD>(std::popcount(history)); }
};

TEST_F(Decoder, QualityOnACleanStreamWithBitErrorsAndAfterLossOfSync) {
  QualityModel model;
  auto feed = [&](const BitPacker& p) {
    for (WORD w : p.Words()) model.Word(dec.DecodeWord(w));
    EXPECT_EQ(model.Quality(), dec.Quality());
  };
  // Clean: every sample after the first group finds status 3.
  BitPacker clean;
  for (int i = 0; i < 40; i++) clean.Group(kG1);
  feed(clean);
  EXPECT_EQ(32u, dec.Quality());

  // One bit error in every third group: the figure falls but stays above 0.
  BitPacker errors;
  for (int i = 0; i < 60; i++) errors.Group(kG1);
  for (size_t bit = 30; bit < errors.Size(); bit += 3 * 104) errors.Flip(bit);
  feed(errors);
  EXPECT_GT(dec.Quality(), 0u);
  EXPECT_LT(dec.Quality(), 32u);

  // Loss of sync: noise only, then the station again.
  BitPacker noise;
  uint32_t x = 12345;
  for (int i = 0; i < 16 * 300; i++) {
    x = x * 1103515245 + 12345;
    noise.Bit(x >> 16);
  }
  feed(noise);
  EXPECT_EQ(0u, dec.Quality());
  BitPacker back;
  for (int i = 0; i < 50; i++) back.Group(kG2);
  feed(back);
  EXPECT_EQ(32u, dec.Quality());
  ASSERT_TRUE(dec.Stop());
  EXPECT_EQ(0u, dec.Quality());
}

TEST_F(Decoder, SamplesWithoutABlockDSinceTheLossLeaveTheHistoryAlone) {
  QualityModel model;
  BitPacker p;
  for (int i = 0; i < 40; i++) p.Group(kG1);
  // Block D always fails: the decoder alternates between "lost" and
  // "blocks but no D" and only the lost samples count.
  for (int i = 0; i < 30; i++) p.Group(G(0xC201, 0x0408, 0xE0CD, 0x4B42, 0x8));
  int twos = 0;
  int words = 0;
  for (WORD w : p.Words()) {
    BYTE s = dec.DecodeWord(w);
    model.Word(s);
    if (++words % 7 == 0 && s == RDS_SYNC_BLOCKS && words > 40 * 104 / 16) twos++;
  }
  EXPECT_GT(twos, 0);
  EXPECT_EQ(model.Quality(), dec.Quality());
  EXPECT_GT(dec.Quality(), 0u);
}

// The bit buffer as the hardware leaves it.
struct Ring {
  volatile WORD words[RDSBUFFER_RING_WORDS + 1] = {};
  void Write(WORD w) {
    WORD idx = words[0];
    words[1 + idx] = w;
    words[0] = static_cast<WORD>((idx + 1) % RDSBUFFER_RING_WORDS);
  }
  void Write(const BitPacker& p) {
    for (WORD w : p.Words()) Write(w);
  }
};

TEST_F(Decoder, ReadsTheRingAcrossItsWrapAndTheGroupBufferAcrossItsOwn) {
  Ring ring;
  ring.words[0] = 700;
  dec.DecodePass(const_cast<const volatile WORD*>(ring.words));  // starts at the write index
  int delivered = 0;
  // 150 groups through a 100-slot buffer, drained as they come; 1300 words
  // cross the end of the 800-word ring.
  for (int round = 0; round < 15; round++) {
    BitPacker p;
    for (int i = 0; i < 10; i++) p.Group(G(0xC201, WORD(0x0400 | (i & 3)), 0xE0CD, WORD(round * 10 + i)));
    ring.Write(p);
    dec.DecodePass(ring.words);
    for (auto& g : Groups()) {
      if (delivered > 0) {
        EXPECT_EQ(WORD(delivered), g[3]);  // in order, none lost
      }
      delivered = g[3] + 1;
    }
  }
  EXPECT_EQ(150, delivered);
}

TEST_F(Decoder, WordsWrittenWhileStoppedAreNeverDecoded) {
  Ring ring;
  dec.DecodePass(ring.words);
  BitPacker p;
  for (int i = 0; i < 3; i++) p.Group(kG1);
  ring.Write(p);
  dec.DecodePass(ring.words);
  EXPECT_EQ(3u, Groups().size());

  ASSERT_TRUE(dec.Stop());
  dec.DecodePass(ring.words);
  ring.Write(p);
  dec.DecodePass(ring.words);
  // A restart before the decoder saw the stop also resumes at the write index.
  ring.Write(p);
  ASSERT_TRUE(dec.Start());
  ring.Write(p);
  dec.DecodePass(ring.words);
  EXPECT_EQ(0u, Groups().size());

  BitPacker q;
  for (int i = 0; i < 3; i++) q.Group(kG2);
  ring.Write(q);
  dec.DecodePass(ring.words);
  auto groups = Groups();
  ASSERT_FALSE(groups.empty());
  EXPECT_EQ(Blocks(kG2), groups.back());
}

TEST_F(Decoder, AWriteIndexOutsideTheRingIsIgnored) {
  Ring ring;
  dec.DecodePass(ring.words);
  ring.words[0] = 0xFFFF;
  dec.DecodePass(ring.words);  // nothing read, nothing beyond the ring touched
  EXPECT_FALSE(buf.HasGroup());
  ring.words[0] = 0;
  BitPacker p;
  for (int i = 0; i < 3; i++) p.Group(kG1);
  ring.Write(p);
  dec.DecodePass(ring.words);
  EXPECT_EQ(3u, Groups().size());
}

TEST(RdsIst, FiftyFastInterruptsAreToleratedTheFiftyFirstIsAStorm) {
  int run = 0;
  for (int i = 0; i < 50; i++) EXPECT_FALSE(RdsIST_TooFrequent(i % 2 ? 52 : 0, &run)) << i;
  EXPECT_TRUE(RdsIST_TooFrequent(10, &run));
  run = 0;
  for (int i = 0; i < 50; i++) RdsIST_TooFrequent(1, &run);
  EXPECT_FALSE(RdsIST_TooFrequent(53, &run));  // a gap resets the run
  EXPECT_EQ(0, run);
  for (int i = 0; i < 50; i++) EXPECT_FALSE(RdsIST_TooFrequent(1, &run));
  EXPECT_TRUE(RdsIST_TooFrequent(1, &run));
}

}  // namespace
