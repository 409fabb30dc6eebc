// The flash media driver against the simulated chip: the command and
// address cycles per geometry, data and spare round trips, the ECC on
// reads, block status, the busy line and the chip's failures.
#include "fmd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "nand_fixture.h"

namespace {

using nandtest::Nand;

// Runs each test once per geometry; the parameter is true for 2048-byte pages. The board and chip
// members are constructed before SetUp, so FMD_Init already finds them.
class FmdTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { ASSERT_NE(nullptr, FMD_Init(NULL, NULL, NULL)); }
  bool large() const { return GetParam(); }
  DWORD page_size() const { return nand_.g().page_size; }
  // One page of pseudo-random bytes; the same seed gives the same page, so a failure can be
  // repeated.
  std::vector<BYTE> Pattern(uint32_t seed) {
    std::vector<BYTE> d(page_size());
    std::mt19937 rng(seed);
    for (BYTE& b : d) b = static_cast<BYTE>(rng());
    return d;
  }
  // Looks for the text anywhere within a logged line, which lets tests check the messages the
  // driver and the ECC code print.
  bool HasLine(const std::string& text) {
    auto lines = board_.unit().LogLines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }

  hu::test::BoardUnit board_;
  Nand nand_{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Geometry, FmdTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "LargePage" : "SmallPage"; });

TEST_P(FmdTest, InfoFollowsLine19) {
  FlashInfo fi;
  EXPECT_FALSE(FMD_GetInfo(NULL));
  ASSERT_TRUE(FMD_GetInfo(&fi));
  EXPECT_EQ(NAND, fi.flashType);
  EXPECT_EQ(large() ? 1024u : 4096u, fi.dwNumBlocks);
  // 2048 * 64 = 0x20000 and 512 * 32 = 0x4000.
  EXPECT_EQ(large() ? 0x20000u : 0x4000u, fi.dwBytesPerBlock);
  EXPECT_EQ(large() ? 64 : 32, fi.wSectorsPerBlock);
  EXPECT_EQ(large() ? 2048 : 512, fi.wDataBytesPerSector);
}

TEST_P(FmdTest, CommandAndAddressCycles) {
  struct Case {
    const char* what;
    std::function<BOOL()> op;
    const char* large;
    const char* small;
  };
  std::vector<BYTE> data = Pattern(1);
  SectorInfo si = {};
  // In the traces C is a command, A an address cycle, W and R byte counts and S a status read.
  // After a program or erase S40*2 is the ready poll followed by the pass check. The small page
  // moves 512 + 8 + 3 = 523 bytes in one run; the large page ends with 8 + 12 = 20 spare bytes.
  // Page 5 appears as A05 in the row cycles.
  const Case cases[] = {
      {"init", [] { return FMD_Init(NULL, NULL, NULL) != NULL; }, "CFF C70 S40", "CFF C70 S40"},
      {"write data", [&] { return FMD_WriteSector(5, data.data(), &si, 1); },
       "C80 A00 A00 A05 A00 W512 C85 A00 A02 W512 C85 A00 A04 W512 C85 A00 A06 W512 C85 A00 A08 C85 A00 A08 W20 "
       "C10 C70 S40*2",
       "C00 C80 A00 A05 A00 A00 W523 C10 C70 S40*2"},
      {"write spare", [&] { return FMD_WriteSector(5, NULL, &si, 1); },
       "C80 A00 A08 A05 A00 W8 C10 C70 S40*2", "C50 C80 A00 A05 A00 A00 W8 C10 C70 S40*2"},
      {"read data", [&] { return FMD_ReadSector(5, data.data(), &si, 1); },
       "C70 S40 C00 A00 A00 A05 A00 C30 C70 S40 C00 R512 C70 S40 C00 A00 A02 A05 A00 C30 C70 S40 C00 R512 "
       "C70 S40 C00 A00 A04 A05 A00 C30 C70 S40 C00 R512 C70 S40 C00 A00 A06 A05 A00 C30 C70 S40 C00 R512 "
       "C05 A00 A08 CE0 R20",
       "C70 S40 C00 A00 A05 A00 A00 C70 S40 C00 R523"},
      {"read spare", [&] { return FMD_ReadSector(5, NULL, &si, 1); },
       "C70 S40 C70 S40 C70 S40 C70 S40 C00 A00 A08 A05 A00 C30 C70 S40 C00 R8",
       "C70 S40 C50 A00 A05 A00 A00 C70 S40 C00 R8"},
      {"erase block 3", [] { return FMD_EraseBlock(3); }, "C60 AC0 A00 CD0 C70 S40*2", "C60 A60 A00 A00 CD0 C70 S40*2"},
  };
  // Drops the cycles SetUp caused, so the first case is compared with its own alone.
  nand_.TakeTrace();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(c.op());
    EXPECT_EQ(large() ? c.large : c.small, nand_.TakeTrace());
  }
}

TEST_P(FmdTest, PagesAndSectorInfoRoundTrip) {
  const DWORD n = 3;
  std::vector<BYTE> data;
  for (DWORD i = 0; i < n; i++) {
    std::vector<BYTE> p = Pattern(10 + i);
    data.insert(data.end(), p.begin(), p.end());
  }
  // The middle bytes vary the OEM flags, while the bad mark stays 0xFF as on good blocks.
  SectorInfo info[3] = {{0x11223344, 0xFE, 0xFF, 0x5566}, {1, 0xFD, 0xFF, 2}, {3, 0xFF, 0xFF, 4}};
  ASSERT_TRUE(FMD_WriteSector(40, data.data(), info, n));
  // The spare holds the sector info, then the codes, then nothing.
  std::vector<uint8_t> raw = nand_.Raw(40);
  EXPECT_EQ(0, memcmp(&raw[page_size()], &info[0], 8));
  BYTE ecc[3];
  NandEccCompute(data.data(), ecc);
  EXPECT_EQ(0, memcmp(&raw[page_size() + 8], ecc, 3));
  // 8 + 4 * 3 = 20 bytes on a large page and 8 + 3 = 11 on a small one; the rest of the spare must
  // stay erased.
  const DWORD used = 8 + page_size() / 512 * 3;
  EXPECT_TRUE(std::all_of(raw.begin() + page_size() + used, raw.end(), [](uint8_t b) { return b == 0xFF; }));

  // Read back into an odd-aligned buffer (byte accesses) and an aligned one.
  for (size_t shift : {size_t{0}, size_t{1}}) {
    // The extra byte leaves room for the shifted pass.
    std::vector<BYTE> back(data.size() + 1);
    SectorInfo got[3];
    ASSERT_TRUE(FMD_ReadSector(40, back.data() + shift, got, n));
    EXPECT_EQ(0, memcmp(back.data() + shift, data.data(), data.size()));
    EXPECT_EQ(0, memcmp(got, info, sizeof(info)));
  }
  // Without sector info the spare's first bytes stay erased.
  ASSERT_TRUE(FMD_WriteSector(41 + n, data.data(), NULL, 1));
  // Sector 44 lies beyond the three written above, so its spare shows this write only.
  SectorInfo none;
  ASSERT_TRUE(FMD_ReadSector(41 + n, NULL, &none, 1));
  EXPECT_EQ(0xFFu, none.bBadBlock);
  EXPECT_EQ(0xFFFFFFFFu, none.dwReserved1);
}

TEST_P(FmdTest, ReadsCorrectOrRefuseDamagedPages) {
  // An erased page reads as 0xFF with matching codes.
  std::vector<BYTE> back(page_size(), 0);
  // The code of 512 bytes of 0xFF is FF FF FF, which equals the erased spare, so a page that was
  // not programmed passes the comparison.
  ASSERT_TRUE(FMD_ReadSector(7, back.data(), NULL, 1));
  EXPECT_TRUE(std::all_of(back.begin(), back.end(), [](BYTE b) { return b == 0xFF; }));

  std::vector<BYTE> data = Pattern(3);
  ASSERT_TRUE(FMD_WriteSector(8, data.data(), NULL, 1));
  ASSERT_TRUE(FMD_WriteSector(9, data.data(), NULL, 1));
  ASSERT_TRUE(FMD_WriteSector(10, data.data(), NULL, 1));

  // One flipped bit in the last chunk is corrected; the other chunks are as written.
  const DWORD chunk = page_size() / 512 - 1;
  // Byte 3 * 512 + 77 = 1613 on a large page, 77 on a small one. The log gives the offset within
  // the chunk, so it says 77 for both.
  const DWORD at = chunk * 512 + 77;
  ASSERT_TRUE(nand_.chip().Flip(8, at, 4));
  ASSERT_TRUE(FMD_ReadSector(8, back.data(), NULL, 1));
  EXPECT_EQ(data, back);
  EXPECT_TRUE(HasLine("byte = 77, bit = 4"));

  // A flipped bit of a stored code fails the read.
  ASSERT_TRUE(nand_.chip().Flip(9, page_size() + 8 + 1, 0));
  // The flip hits the second code byte of the first chunk. The data is intact, but a one-bit code
  // difference still makes the driver refuse the page.
  EXPECT_FALSE(FMD_ReadSector(9, back.data(), NULL, 1));
  EXPECT_TRUE(HasLine("Unable to correct invalid data!"));

  // Two flips in one chunk fail it; a spare-only read of that page succeeds.
  ASSERT_TRUE(nand_.chip().Flip(10, 3, 0));
  ASSERT_TRUE(nand_.chip().Flip(10, 400, 6));
  // Two flips cancel in the overall parity, so both bits of a pair change together. Offsets 3 and
  // 400 differ in 5 bits and bit numbers 0 and 6 in 2, giving 14 changed code bits instead of the
  // 12 of a correctable error.
  EXPECT_FALSE(FMD_ReadSector(10, back.data(), NULL, 1));
  SectorInfo si;
  // Without a data buffer no codes are compared.
  EXPECT_TRUE(FMD_ReadSector(10, NULL, &si, 1));
}

TEST_P(FmdTest, LargePageChunkTwoAloneIsCorrected) {
  if (!large()) GTEST_SKIP() << "one chunk per small page";
  std::vector<BYTE> data = Pattern(4);
  ASSERT_TRUE(FMD_WriteSector(2, data.data(), NULL, 1));
  // Damages only the third of four chunks, so the correction must use that chunk's codes and its
  // own part of the buffer; the log then reports offset 300, not 1324.
  ASSERT_TRUE(nand_.chip().Flip(2, 2 * 512 + 300, 5));
  std::vector<BYTE> back(page_size());
  ASSERT_TRUE(FMD_ReadSector(2, back.data(), NULL, 1));
  EXPECT_EQ(data, back);
  EXPECT_TRUE(HasLine("byte = 300, bit = 5"));
}

TEST_P(FmdTest, BlockStatus) {
  const DWORD ppb = nand_.g().pages_per_block;
  struct Case {
    BYTE oem, bad;
    DWORD status;
  };
  // Clear OEM bits set the flags. The last two rows show that the bad mark hides the flags and
  // that a value other than 0xFF, not just 0x00, marks the block.
  const Case cases[] = {
      {0xFF, 0xFF, 0}, {0xFE, 0xFF, BLOCK_STATUS_RESERVED}, {0xFD, 0xFF, BLOCK_STATUS_READONLY},
      {0xFC, 0xFF, BLOCK_STATUS_READONLY | BLOCK_STATUS_RESERVED}, {0xFF, 0x00, BLOCK_STATUS_BAD},
      {0xFE, 0x7F, BLOCK_STATUS_BAD},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> raw(nand_.g().raw_page(), 0xFF);
    // Spare bytes 4 and 5 are bOEMReserved and bBadBlock, behind the 4-byte dwReserved1.
    raw[page_size() + 4] = c.oem;
    raw[page_size() + 5] = c.bad;
    nand_.SetRaw(20 * ppb, raw);
    EXPECT_EQ(c.status, FMD_GetBlockStatus(20)) << int(c.oem) << "/" << int(c.bad);
  }
  nand_.SetRaw(20 * ppb, std::vector<uint8_t>(nand_.g().raw_page(), 0xFF));

  ASSERT_TRUE(FMD_SetBlockStatus(21, BLOCK_STATUS_RESERVED));
  // Only bit 0 has been cleared from the erased 0xFF.
  EXPECT_EQ(0xFE, nand_.Raw(21 * ppb)[page_size() + 4]);
  EXPECT_EQ(DWORD{BLOCK_STATUS_RESERVED}, FMD_GetBlockStatus(21));

  ASSERT_TRUE(FMD_SetBlockStatus(22, BLOCK_STATUS_BAD));
  std::vector<uint8_t> raw = nand_.Raw(22 * ppb);
  // Only the sixth byte, the bad mark, may change; the other info bytes stay erased.
  const std::vector<uint8_t> bad = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF};
  EXPECT_EQ(bad, std::vector<uint8_t>(raw.begin() + page_size(), raw.begin() + page_size() + 8));
  EXPECT_EQ(DWORD{BLOCK_STATUS_BAD}, FMD_GetBlockStatus(22));
  EXPECT_TRUE(FMD_SetBlockStatus(23, 0));  // nothing asked, nothing written
  EXPECT_EQ(0u, FMD_GetBlockStatus(23));
}

TEST_P(FmdTest, BusyLineIsHighOnlyWhileWritingOrErasing) {
  std::vector<BYTE> data = Pattern(5);
  // Keeps only the writes to the busy line and cuts off the text from " ->" on, so the comparison
  // covers line and value alone.
  auto busy_writes = [&] {
    std::vector<std::string> out;
    for (const std::string& t : board_.TakeRecord())
      if (t.find("gpio write line=134") != std::string::npos) out.push_back(t.substr(0, t.find(" ->")));
    return out;
  };
  // Discards what was recorded before the first operation.
  busy_writes();
  // One rise and one fall are expected per call, for a write as for an erase.
  const std::vector<std::string> pulse = {"gpio write line=134 value=1", "gpio write line=134 value=0"};
  ASSERT_TRUE(FMD_WriteSector(3, data.data(), NULL, 1));
  EXPECT_EQ(pulse, busy_writes());
  ASSERT_TRUE(FMD_EraseBlock(4));
  EXPECT_EQ(pulse, busy_writes());
  ASSERT_TRUE(FMD_ReadSector(3, data.data(), NULL, 1));
  EXPECT_EQ(0u, FMD_GetBlockStatus(4));
  // Neither the sector read nor the status query may have touched the line.
  EXPECT_TRUE(busy_writes().empty());
}

TEST_P(FmdTest, ChipFailuresAreReported) {
  std::vector<BYTE> data = Pattern(6);
  nand_.chip().FailProgram(12);
  // The chip becomes ready but reports failure, so this exercises the pass check rather than the
  // timeout.
  EXPECT_FALSE(FMD_WriteSector(12, data.data(), NULL, 1));
  nand_.chip().FailErase(30);
  EXPECT_FALSE(FMD_EraseBlock(30));
  // A neighbouring block still erases, so one failure does not spoil later calls.
  EXPECT_TRUE(FMD_EraseBlock(31));

  // A chip that never gets ready fails the call, with the busy line low.
  nand_.chip().SetBusyReads(-1);
  EXPECT_FALSE(FMD_WriteSector(13, data.data(), NULL, 1));
  EXPECT_FALSE(FMD_ReadSector(13, data.data(), NULL, 1));
  EXPECT_FALSE(FMD_EraseBlock(31));
  hu::board::LineState line;
  // Reads the line's level on the board itself after the timeouts.
  ASSERT_TRUE(hu::board::GetLine(NAND_BUSY_LINE, &line));
  EXPECT_FALSE(line.level);
  // A slow one is waited for.
  nand_.chip().SetBusyReads(3);
  // Three busy reads are far below the limit of NAND_READY_READS, so the poll outlasts them.
  EXPECT_TRUE(FMD_WriteSector(13, data.data(), NULL, 1));
  EXPECT_TRUE(FMD_ReadSector(13, data.data(), NULL, 1));
}

}  // namespace
