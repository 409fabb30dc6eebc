// The 512-byte Hamming code: known code words, agreement with the
// definition on random chunks, and what correction makes of each error.
#include "nand_ecc.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "ecc_reference.h"

namespace {

struct Bit {
  int byte, bit;
};

// The listed bits are flipped against `fill`, not set, so they would clear bits of a 0xFF chunk,
// and a bit listed twice cancels out.
std::vector<BYTE> Chunk(std::initializer_list<Bit> bits, BYTE fill = 0) {
  std::vector<BYTE> d(512, fill);
  for (const Bit& b : bits) d[b.byte] ^= static_cast<BYTE>(1u << b.bit);
  return d;
}

std::vector<BYTE> Code(const std::vector<BYTE>& d) {
  std::vector<BYTE> e(3);
  NandEccCompute(d.data(), e.data());
  return e;
}

TEST(NandEccTest, KnownCodeWords) {
  struct Case {
    std::vector<BYTE> data;
    std::vector<BYTE> code;
  };
  // Each pair of code bits belongs to one address bit and reads 01 where that bit is 1 for the
  // single set data bit, 10 where it is 0. For byte 300, bit 5, the first code byte 0x5A holds
  // address bits 0-3 as 10, 10, 01, 01, which is 12, the low four bits of 300. Both uniform chunks
  // give 0xFF bytes because each parity covers an even number of bits.
  const Case cases[] = {
      {Chunk({}), {0xFF, 0xFF, 0xFF}},
      {Chunk({}, 0xFF), {0xFF, 0xFF, 0xFF}},
      {Chunk({{0, 0}}), {0xAA, 0xAA, 0xAA}},
      {Chunk({{1, 0}}), {0xA9, 0xAA, 0xAA}},
      {Chunk({{0, 1}}), {0xAA, 0xAA, 0xA6}},
      {Chunk({{511, 7}}), {0x55, 0x55, 0x55}},
      {Chunk({{256, 3}}), {0xAA, 0xAA, 0x95}},
      {Chunk({{300, 5}}), {0x5A, 0xA6, 0x65}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.code, Code(c.data));
}

TEST(NandEccTest, AgreesWithTheDefinitionOnRandomChunks) {
  std::mt19937 rng(31);
  for (int n = 0; n < 300; n++) {
    // Word-aligned and odd-aligned buffers both.
    std::vector<BYTE> buf(513);
    for (BYTE& b : buf) b = static_cast<BYTE>(rng());
    // The 513th byte leaves room for a full 512-byte chunk when n is odd and the start moves up by
    // one.
    const BYTE* d = buf.data() + (n & 1);
    BYTE fast[3], slow[3];
    NandEccCompute(d, fast);
    EccBitByBit(d, slow);
    ASSERT_EQ(0, memcmp(fast, slow, 3)) << "chunk " << n;
  }
}

TEST(NandEccTest, EveryFlippedDataBitOfAZeroChunkIsCorrected) {
  const std::vector<BYTE> zero(512, 0);
  const std::vector<BYTE> stored = {0xFF, 0xFF, 0xFF};
  // 4096 is 512 * 8; i = 2405 flips bit 5 of byte 300.
  for (int i = 0; i < 4096; i++) {
    std::vector<BYTE> d = zero;
    d[i / 8] ^= static_cast<BYTE>(1u << (i % 8));
    // Both start at values a right answer cannot have, so a call that left them unwritten would
    // fail the checks.
    DWORD offset = 9999;
    BYTE fixed = 0x5A;
    ASSERT_EQ(NAND_ECC_CORRECTED, NandEccCorrect(Code(d).data(), stored.data(), d.data(), &offset, &fixed)) << i;
    ASSERT_EQ(static_cast<DWORD>(i / 8), offset);
    ASSERT_EQ(0, fixed);
    ASSERT_EQ(zero, d);
  }
}

TEST(NandEccTest, CorrectionOutcomes) {
  struct Case {
    const char* what;
    std::initializer_list<Bit> data_flips;
    int code_bit;  // a flipped bit of the stored code, or -1
    int result;
  };
  const Case cases[] = {
      {"none", {}, -1, NAND_ECC_NO_ERROR},
      {"0/0", {{0, 0}}, -1, NAND_ECC_CORRECTED},
      {"300/5", {{300, 5}}, -1, NAND_ECC_CORRECTED},
      {"511/7", {{511, 7}}, -1, NAND_ECC_CORRECTED},
      {"0/0 + 0/1", {{0, 0}, {0, 1}}, -1, NAND_ECC_UNCORRECTABLE},
      {"0/0 + 511/7", {{0, 0}, {511, 7}}, -1, NAND_ECC_UNCORRECTABLE},
      {"100/2 + 400/6", {{100, 2}, {400, 6}}, -1, NAND_ECC_UNCORRECTABLE},
      {"stored code bit 0", {}, 0, NAND_ECC_CODE_ERROR},
      {"stored code bit 23", {}, 23, NAND_ECC_CODE_ERROR},
  };
  std::mt19937 rng(7);
  std::vector<BYTE> good(512);
  for (BYTE& b : good) b = static_cast<BYTE>(rng());
  const std::vector<BYTE> code = Code(good);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> stored = code;
    // Code bits count from the low bit of the first byte, so 23 is the top bit of the third.
    if (c.code_bit >= 0) stored[c.code_bit / 8] ^= static_cast<BYTE>(1u << (c.code_bit % 8));
    std::vector<BYTE> d = good;
    for (const Bit& b : c.data_flips) d[b.byte] ^= static_cast<BYTE>(1u << b.bit);
    // Taken after the flips, because a chunk that is not corrected must keep its damage.
    const std::vector<BYTE> before = d;
    DWORD offset = 9999;
    EXPECT_EQ(c.result, NandEccCorrect(Code(d).data(), stored.data(), d.data(), &offset, NULL));
    if (c.result == NAND_ECC_CORRECTED) {
      EXPECT_EQ(good, d);
      EXPECT_EQ(static_cast<DWORD>(c.data_flips.begin()->byte), offset);
    } else {
      EXPECT_EQ(before, d);  // nothing touched
      EXPECT_EQ(9999u, offset);
    }
  }
}

}  // namespace
