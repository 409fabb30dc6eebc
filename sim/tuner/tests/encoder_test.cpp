/*
 * Checks the RDS encoder from the checkword up to the bit stream, then the text form of groups.
 * Blocks plays the receiver, reassembling the stream's bits so that they can be compared with
 * RdsEncodeBlock. The stream tests cover order, looping, damaged blocks and slips; the file tests
 * cover accepted text and the wording of errors.
 */
#include <gtest/gtest.h>

#include "group_file.h"
#include "rds_encoder.h"

namespace hu::sim {
namespace {

TEST(RdsEncoder, CheckwordsAndOffsetWords) {
  struct Case {
    uint16_t info;
    uint16_t check;
  } cases[] = {{0x0001, 0x1B9}, {0x0002, 0x372}, {0x8000, 0x077}, {0x1234, 0x096}, {0x0000, 0x000}};
  // The checkword is linear in the information word: 0x0002 gives twice the value for 0x0001, and
  // zero gives zero.
  for (const Case& c : cases) EXPECT_EQ(c.check, RdsCheckwordOf(c.info)) << std::hex << c.info;
  // A block is the information word shifted left by 10, plus the checkword XORed with the offset
  // word. For A, 0x096 ^ 0x0FC = 0x06A behind 0x48D000.
  EXPECT_EQ(0x48D06Au, RdsEncodeBlock(0x1234, RdsOffset::A));
  EXPECT_EQ(0x48D10Eu, RdsEncodeBlock(0x1234, RdsOffset::B));
  EXPECT_EQ(0x48D1FEu, RdsEncodeBlock(0x1234, RdsOffset::C));
  EXPECT_EQ(0x48D3C6u, RdsEncodeBlock(0x1234, RdsOffset::Cp));
  EXPECT_EQ(0x48D122u, RdsEncodeBlock(0x1234, RdsOffset::D));
}

TEST(RdsEncoder, VersionBGroupsCarryCPrimeInTheThirdBlock) {
  // The groups differ in bit 11 of the second block (0x0800), the version bit, which selects the
  // third block's offset.
  RdsGroup a{{0xC201, 0x0400, 0xE0CD, 0x4B42}, 0};
  RdsGroup b{{0xC201, 0x0C00, 0xC201, 0x4B42}, 0};
  EXPECT_EQ(RdsOffset::C, RdsOffsetOfBlock(a, 2));
  EXPECT_EQ(RdsOffset::Cp, RdsOffsetOfBlock(b, 2));
  EXPECT_EQ(RdsOffset::D, RdsOffsetOfBlock(b, 3));
}

// The receiver's view: gathers bits most significant first into 26-bit blocks.
std::vector<uint32_t> Blocks(RdsBitStream& s, int count) {
  std::vector<uint32_t> out;
  for (int i = 0; i < count; i++) {
    uint32_t b = 0;
    for (int j = 0; j < kRdsBlockBits; j++) b = (b << 1) | s.NextBit();
    out.push_back(b);
  }
  return out;
}

TEST(RdsBitStream, SendsBlocksMostSignificantBitFirstAndLoops) {
  RdsGroup g{{0x1234, 0x0000, 0x0000, 0x0000}, 0};
  RdsBitStream s({g});
  auto blocks = Blocks(s, 8);
  EXPECT_EQ(0x48D06Au, blocks[0]);
  EXPECT_EQ(RdsEncodeBlock(0, RdsOffset::B), blocks[1]);
  EXPECT_EQ(RdsEncodeBlock(0, RdsOffset::D), blocks[3]);
  EXPECT_EQ(0x48D06Au, blocks[4]);  // looped
  // Eight blocks of 26 bits, which is two passes over the one group.
  EXPECT_EQ(208u, s.Position());
}

TEST(RdsBitStream, WordsCarryTheFirstBitInBitZero) {
  RdsGroup g{{0xFFFF, 0, 0, 0}, 0};
  RdsBitStream s({g});
  // 0xFFFF's block begins with sixteen 1 bits.
  EXPECT_EQ(0xFFFF, s.NextWord());
  RdsBitStream t({g});
  // The first bit on air is bit 0 of the word, so flipping it turns 0xFFFF into 0xFFFE.
  t.FlipBitAt(0);
  EXPECT_EQ(0xFFFE, t.NextWord());
}

TEST(RdsBitStream, BadBlocksFailTheirCheckAndSlipsShiftTheBlocks) {
  // Bit n of the mask marks block n: 0x2 damages the second block and leaves the first intact.
  RdsGroup g{{0x1234, 0x0000, 0x0000, 0x0000}, 0x2};
  RdsBitStream s({g});
  auto blocks = Blocks(s, 2);
  EXPECT_EQ(0x48D06Au, blocks[0]);
  EXPECT_NE(RdsEncodeBlock(0, RdsOffset::B), blocks[1]);

  RdsGroup clean{{0x1234, 0, 0, 0}, 0};
  RdsBitStream slipped({clean});
  slipped.SlipAt(0, 3);
  // The slip puts three extra bits ahead of the block. Once they are read the block lines up
  // again, ending at 3 + 26 = 29.
  for (int i = 0; i < 3; i++) slipped.NextBit();
  EXPECT_EQ(0x48D06Au, Blocks(slipped, 1)[0]);
  EXPECT_EQ(29u, slipped.Position());
}

TEST(GroupFile, ParsesGroupsCommentsAndMissingBlocks) {
  std::vector<RdsGroup> groups;
  std::string error;
  ASSERT_TRUE(ParseGroupText("# station\nC201 0408 E0CD 4B42\r\n\n; more\n  c201\t2400 ---- 4f0d  \nC201 4401 c0de 1234",
                             &groups, &error))
      << error;
  ASSERT_EQ(3u, groups.size());
  EXPECT_EQ(0xC201, groups[0].block[0]);
  EXPECT_EQ(0x4B42, groups[0].block[3]);
  EXPECT_EQ(0, groups[0].bad);
  // Dashes mark a missing block: the third one sets bit 2.
  EXPECT_EQ(0x4, groups[1].bad);
  EXPECT_EQ(0x4F0D, groups[1].block[3]);
  EXPECT_EQ("C201 2400 ---- 4F0D", FormatGroup(groups[1]));
}

TEST(GroupFile, RejectsMalformedLinesWithTheirNumber) {
  struct Case {
    const char* text;
    const char* where;
  } cases[] = {
      {"C201 0408 E0CD", "1: a group has four blocks"},
      {"C201 0408 E0CD 4B42 0000", "1: more than four blocks"},
      {"\nC201 0408 XYZ1 4B42", "2: not a hexadecimal 16-bit block: 'XYZ1'"},
      {"C201 10408 E0CD 4B42", "1: not a hexadecimal"},
  };
  for (const Case& c : cases) {
    std::vector<RdsGroup> groups;
    std::string error;
    EXPECT_FALSE(ParseGroupText(c.text, &groups, &error)) << c.text;
    // The message has to begin with the expected text. Line numbers start at 1 and count blank
    // lines, hence 2 for the third case.
    EXPECT_EQ(0u, error.find(c.where)) << error;
  }
}

}  // namespace
}  // namespace hu::sim
