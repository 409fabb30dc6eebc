// The factory set as the flash driver reads it back, the reserved size set
// in place, and the knobs a faults file carries.
#include "sim/nand/nand_image.h"

#include <gtest/gtest.h>

#include "fmd.h"
#include "nand_fixture.h"
#include "sim/nand/boot_images.h"

namespace {

// The parameter picks the geometry of nand_, true for the large page. board_ is declared before
// nand_, so it is built first and destroyed last, and both exist by the time SetUp runs the
// driver's init.
class NandImageTest : public ::testing::TestWithParam<bool> {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test reads through a driver that
  // found no chip.
  void SetUp() override { ASSERT_NE(nullptr, FMD_Init(NULL, NULL, NULL)); }
  hu::test::BoardUnit board_;
  nandtest::Nand nand_{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Geometry, NandImageTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "LargePage" : "SmallPage"; });

TEST_P(NandImageTest, FactorySetBootsAndReadsWithoutEccErrors) {
  hu::sim::WriteFactorySet(nand_.chip());
  EXPECT_EQ("loader factory\nmboot factory\nlogo factory\nos factory\nboot arguments fit the OS\nreserved 28 MB\n",
            hu::sim::Boot(nand_.chip()).Text());
  const auto& g = nand_.g();
  // Every page written reads back through the ECC as stored.
  std::vector<BYTE> page(g.page_size);
  // The first two blocks are probed at their edges; the byte offsets are divided by the page size
  // so that both geometries look at the same places. With 512-byte pages 0x60000 is page 768.
  for (uint32_t p : {0u, g.pages_per_block - 1, g.pages_per_block, 0x60000u / g.page_size, 0x220000u / g.page_size}) {
    ASSERT_TRUE(FMD_ReadSector(p, page.data(), NULL, 1)) << p;
    // The length comes from page, so just the first page_size bytes of Raw(p) are compared.
    EXPECT_TRUE(std::equal(page.begin(), page.end(), nand_.Raw(p).begin())) << p;
  }
  // The whole reserved area is marked, the rest is not.
  const uint32_t blocks_28mb = 28u * 1024 * 1024 / (g.page_size * g.pages_per_block);
  EXPECT_EQ(static_cast<DWORD>(BLOCK_STATUS_RESERVED), FMD_GetBlockStatus(0));
  // With 16 KB blocks 28 MB is 1792 blocks: 1791 is the last one marked and 1792 the first one
  // free.
  EXPECT_EQ(static_cast<DWORD>(BLOCK_STATUS_RESERVED), FMD_GetBlockStatus(blocks_28mb - 1));
  EXPECT_EQ(0u, FMD_GetBlockStatus(blocks_28mb));

  hu::sim::SetReservedMb(nand_.chip(), 40);
  EXPECT_EQ(40u, hu::sim::ReservedMb(nand_.chip()));
  EXPECT_NE(std::string::npos, hu::sim::Boot(nand_.chip()).Text().find("loader factory\n"));
  EXPECT_NE(std::string::npos, hu::sim::Boot(nand_.chip()).Text().find("reserved 40 MB"));
  // The size byte sits at offset 552 of the flash. With 512-byte pages that is page 1, byte 40; a
  // page larger than 552 bytes has it in page 0.
  const uint32_t args_page = 552 / g.page_size;
  ASSERT_TRUE(FMD_ReadSector(args_page, page.data(), NULL, 1));
  EXPECT_EQ(40, page[552 % g.page_size]);
  // The changed byte lies in block 0, so that block's reserved mark has to survive the resize.
  EXPECT_EQ(static_cast<DWORD>(BLOCK_STATUS_RESERVED), FMD_GetBlockStatus(0));
}

TEST(NandFaultsTest, LastingKnobsOnlyAndSane) {
  struct Case {
    const char* text;
    // The count ApplyFaults returns; a rejected line adds nothing to it.
    int applied;
    const char* faults;
  } cases[] = {
      {"bad 3\nfailprog 70\nfailerase 9\n", 3, "bad 3\nfailprog 70\nfailerase 9\n"},
      {"busy never\n", 1, "busy never\n"},
      {"busy 5", 1, "busy 5\n"},
      {"flip 0 0 0\n", 0, ""},  // made in the image once, never a lasting knob
      {"bad\nbad x\nbusy -1\nfailprog -2\nfrob 1\n\n", 0, ""},
      {"failerase 99999999999\n", 0, ""},
  };
  for (const Case& c : cases) {
    const int fd = memfd_create("nand", 0);
    // A new chip on its own memory file for each case, so no knob carries over to the next.
    hu::sim::NandChip chip(fd, hu::sim::NandGeometry::Small(), nullptr);
    EXPECT_EQ(c.applied, hu::sim::ApplyFaults(chip, c.text)) << c.text;
    EXPECT_EQ(c.faults, chip.Faults()) << c.text;
    close(fd);
  }
}

}  // namespace
