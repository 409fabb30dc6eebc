// The image writer: where each image lands, bad blocks, read-back
// differences, the failure of each stage, and that a card's bad image is
// refused before the flash is touched.
#include "image_writer.h"

#include <gtest/gtest.h>

#include "writer_fixture.h"

namespace {

using cardtest::Nb0;
using writertest::WriterFixture;

// No bounds check: at + n must not pass the end of v, so tests compare sizes first where a read
// may come back short.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t at, size_t n) {
  return std::vector<uint8_t>(v.begin() + at, v.begin() + at + n);
}

// The top byte is widened before its shift, because 0x80 << 24, as in the address 0x80200000, does
// not fit a signed int.
uint32_t Le32(const std::vector<uint8_t>& v, size_t at) {
  return v[at] | (v[at + 1] << 8) | (v[at + 2] << 16) | (static_cast<uint32_t>(v[at + 3]) << 24);
}

// Every test runs twice, with the parameter TRUE for large pages and FALSE for small ones.
// Expected addresses are therefore computed from GetParam() and the geometry helpers.
class ImageWriterTest : public ::testing::TestWithParam<bool>, public WriterFixture {
 protected:
  ImageWriterTest() : WriterFixture(GetParam()) {}
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running on a chip that did not start. The
    // 28 below is the reserved size in MB that the OS checks read from block 0.
    ASSERT_TRUE(Start());
    FactoryBlock0(28);
  }
  uint32_t ps() const { return nand_.g().page_size; }
  uint32_t ppb() const { return nand_.g().pages_per_block; }
  uint32_t block() const { return ps() * ppb(); }
};

INSTANTIATE_TEST_SUITE_P(Geometry, ImageWriterTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "LargePage" : "SmallPage"; });

TEST_P(ImageWriterTest, BootLoaderChangesOnlyItsBytes) {
  const std::vector<uint8_t> before = Block0();
  const std::vector<uint8_t> file = cardtest::Loader(5);
  Card(IMAGE_BOOTLOADER, "NAND.nb0", file);
  writer_.WriteImage(IMAGE_BOOTLOADER);
  ASSERT_FALSE(writer_.m_bFail) << LastMessage();
  const std::vector<uint8_t> after = Block0();
  EXPECT_EQ(Slice(file, 4096, 512), Slice(after, 0, 512));
  EXPECT_EQ(Slice(before, 512, block() - 512), Slice(after, 512, block() - 512));
  EXPECT_EQ(DWORD{BLOCK_STATUS_RESERVED}, FMD_GetBlockStatus(0));

  // The same loader again: block 0 is neither erased nor written.
  const int steps = nand_.chip().steps();
  // The step counter moves on erases and programs, so an equal count shows that RewriteBlock0
  // found the bytes unchanged and the reserved mark already set.
  writer_.WriteImage(IMAGE_BOOTLOADER);
  EXPECT_FALSE(writer_.m_bFail);
  EXPECT_EQ(steps, nand_.chip().steps());
}

TEST_P(ImageWriterTest, MbootStartsInBlock0AndGoesOnFromBlock1) {
  const uint32_t room = block() - 2048;
  // Beyond block 0 there are three full pages and 100 bytes, so four pages are expected from block
  // 1 on, the last padded with 0xFF.
  const std::vector<uint8_t> file = Nb0(room + 3 * ps() + 100, 6);  // its last page a part one
  Card(IMAGE_MBOOT, "MBOOT.nb0", file);
  const std::vector<uint8_t> before = Block0();
  writer_.WriteImage(IMAGE_MBOOT);
  ASSERT_FALSE(writer_.m_bFail) << LastMessage();
  const std::vector<uint8_t> after = Block0();
  EXPECT_EQ(Slice(before, 0, 2048), Slice(after, 0, 2048));  // loader and boot arguments kept
  EXPECT_EQ(Slice(file, 0, room), Slice(after, 2048, room));
  std::vector<uint8_t> rest = ReadImage(ppb(), 4);
  ASSERT_EQ(4u * ps(), rest.size());
  EXPECT_EQ(Slice(file, room, file.size() - room), Slice(rest, 0, file.size() - room));
  EXPECT_EQ(0xFF, rest[file.size() - room]);  // the last page's tail
  // The range covers the whole image, including what block 0 holds: with 128 KB blocks and large
  // pages that is 63 + 4 = 67.
  EXPECT_EQ(std::make_pair(0, 4 + static_cast<int>(room / ps())), host_.range);
  // The last position is the 0 that WriteImage sends on success, so the final page count is the
  // one before it.
  EXPECT_EQ(static_cast<int>(room / ps()) + 4, host_.positions.at(host_.positions.size() - 2));
}

TEST_P(ImageWriterTest, SmallMbootStaysInBlock0) {
  // 3000 bytes are 2 large or 6 small pages, fewer than block 0 takes, so the page loop must not
  // run at all.
  const std::vector<uint8_t> file = Nb0(3000, 7);
  Card(IMAGE_MBOOT, "MBOOT.nb0", file);
  writer_.WriteImage(IMAGE_MBOOT);
  ASSERT_FALSE(writer_.m_bFail) << LastMessage();
  const std::vector<uint8_t> after = Block0();
  EXPECT_EQ(file, Slice(after, 2048, 3000));
  EXPECT_EQ(0xFF, after[2048 + 3000]);
  // A status of 0 shows the block was never claimed; WritePages would have marked it reserved
  // before its first page.
  EXPECT_EQ(DWORD{0}, FMD_GetBlockStatus(1));  // block 1 untouched
  std::vector<uint8_t> page(ps());
  ASSERT_TRUE(FMD_ReadSector(ppb(), page.data(), NULL, 1));
  EXPECT_EQ(std::vector<uint8_t>(ps(), 0xFF), page);
}

TEST_P(ImageWriterTest, LogoPages) {
  const std::vector<uint8_t> file = cardtest::Logo(8);
  Card(IMAGE_LOGO, "Logo.bin", file);
  const std::vector<uint8_t> before = Block0();
  writer_.WriteImage(IMAGE_LOGO);
  ASSERT_FALSE(writer_.m_bFail) << LastMessage();
  const uint32_t first = (GetParam() ? 0x60000 : 0x48000) / ps();
  const uint32_t pages = (1152000 + ps() - 1) / ps();
  EXPECT_EQ(std::make_pair(0, static_cast<int>(pages)), host_.range);
  // Fixed numbers guard the rounding above: 1152000 / 2048 leaves a rest and gives 563, while
  // 1152000 / 512 is exactly 2250.
  EXPECT_EQ(GetParam() ? 563u : 2250u, pages);
  std::vector<uint8_t> back = ReadImage(first, pages);
  ASSERT_EQ(static_cast<size_t>(pages) * ps(), back.size());
  EXPECT_EQ(file, Slice(back, 0, file.size()));
  // The logo path neither reads nor rewrites block 0, so the loader, boot arguments and MBOOT's
  // start must be identical.
  EXPECT_EQ(before, Block0());
  // The first page of the OS region is not touched.
  EXPECT_EQ(DWORD{0}, FMD_GetBlockStatus((GetParam() ? 0x220000 : 0x200000) / block()));
}

TEST_P(ImageWriterTest, OsImageAndItsBootArguments) {
  // Five bytes over two blocks force a third block to be taken for a single, mostly padded page.
  const std::vector<uint8_t> file = Nb0(2 * block() + 5, 9, 0x200, 0x80200000);
  Card(IMAGE_OS, "NK.nb0", file);
  const std::vector<uint8_t> before = Block0();
  writer_.WriteImage(IMAGE_OS);
  ASSERT_FALSE(writer_.m_bFail) << LastMessage();
  const std::vector<uint8_t> after = Block0();
  EXPECT_EQ(0x80200000u, Le32(after, 540));
  EXPECT_EQ(0x80200000u, Le32(after, 544));
  EXPECT_EQ(2 * block() + 5, Le32(after, 548));
  EXPECT_EQ(28u, Le32(after, 552));
  // Together with the next check this leaves only bytes 540 to 551 free to change, the three words
  // the writer sets; the reserved size at 552 must survive.
  EXPECT_EQ(Slice(before, 0, 540), Slice(after, 0, 540));
  EXPECT_EQ(Slice(before, 552, block() - 552), Slice(after, 552, block() - 552));
  const uint32_t first = (GetParam() ? 0x220000 : 0x200000) / ps();
  std::vector<uint8_t> back = ReadImage(first, 2 * ppb() + 1);
  EXPECT_EQ(file, Slice(back, 0, file.size()));
}

TEST_P(ImageWriterTest, BadBlocksShiftTheImage) {
  const uint32_t first = (GetParam() ? 0x220000 : 0x200000) / ps();
  const uint32_t b0 = first / ppb();
  // Block b0+1 fails its pattern test; b0+3 carries an old bad mark and is
  // not tested (nor erased) again.
  nand_.chip().FailErase(b0 + 1);
  std::vector<uint8_t> raw(nand_.g().raw_page(), 0xFF);
  // Sets the bad mark by hand in the spare bytes that follow the page's data, as if the block had
  // been marked earlier.
  raw[ps() + 5] = 0;
  nand_.SetRaw((b0 + 3) * ppb(), raw);
  const std::vector<uint8_t> file = Nb0(3 * block(), 10);
  Card(IMAGE_OS, "NK.nb0", file);
  writer_.WriteImage(IMAGE_OS);
  ASSERT_FALSE(writer_.m_bFail) << LastMessage();
  EXPECT_EQ(DWORD{BLOCK_STATUS_BAD}, FMD_GetBlockStatus(b0 + 1));
  // The mark the writer sets itself must land in the same spare byte as the one planted above.
  EXPECT_EQ(0, nand_.Raw((b0 + 1) * ppb())[ps() + 5]);
  EXPECT_EQ(DWORD{BLOCK_STATUS_BAD}, FMD_GetBlockStatus(b0 + 3));
  // The three image blocks step over b0+1 and b0+3 and so end up in b0, b0+2 and b0+4.
  for (uint32_t b : {b0, b0 + 2, b0 + 4}) EXPECT_EQ(DWORD{BLOCK_STATUS_RESERVED}, FMD_GetBlockStatus(b)) << b;
  EXPECT_EQ(DWORD{0}, FMD_GetBlockStatus(b0 + 5));  // the image ends two blocks later
  EXPECT_EQ(file, ReadImage(first, 3 * ppb()));
}

TEST_P(ImageWriterTest, BadBlocksNeverPushAnImagePastItsRegion) {
  // MBOOT filling its region exactly, with one block of it bad.
  const uint32_t logo_block = (GetParam() ? 0x60000 : 0x48000) / block();
  nand_.chip().FailErase(1);
  // Fills blocks 1 up to the logo and MBOOT's part of block 0, so CheckImage accepts it with no
  // page to spare. The failing block 1 then pushes the last block's worth of pages onto the logo's
  // first block, where the writer must stop.
  const std::vector<uint8_t> file = Nb0((logo_block - 1) * block() + block() - 2048, 11);
  Card(IMAGE_MBOOT, "MBOOT.nb0", file);
  writer_.WriteImage(IMAGE_MBOOT);
  EXPECT_TRUE(writer_.m_bFail);
  EXPECT_EQ("\r\nERROR : Too many bad blocks in the image area", LastMessage());
  // Neither marked nor programmed: the region end is tested before the block's status, pattern
  // test or reserve mark.
  EXPECT_EQ(DWORD{0}, FMD_GetBlockStatus(logo_block));
  std::vector<uint8_t> page(ps());
  ASSERT_TRUE(FMD_ReadSector(logo_block * ppb(), page.data(), NULL, 1));
  EXPECT_EQ(std::vector<uint8_t>(ps(), 0xFF), page);
}

TEST_P(ImageWriterTest, ReadBackDifferenceStopsTheWrite) {
  const uint32_t first = 0x60000 / ps() * (GetParam() ? 1 : 0) + (GetParam() ? 0 : 0x48000 / ps());
  // The fourth page, so that three good pages come before it and can be checked at the end.
  const uint32_t bad_page = first + 3;
  // The chip keeps a wrong byte under a code that matches it.
  nand_.chip().after_program = [&](uint32_t page, std::vector<uint8_t>* raw) {
    // TestBlock's pattern pages pass through this hook too. Changing one would fail the pattern
    // test and get the block skipped as bad, so the read-back comparison of the image page would
    // not be reached.
    if (page != bad_page || (*raw)[0] == 0xAA || (*raw)[0] == 0x55) return;
    (*raw)[10] ^= 0x01;
    // The code is computed again over the changed data, so the driver's read sees no error and
    // only the writer's own comparison can notice the byte.
    NandEccCompute(raw->data(), raw->data() + ps() + 8);
  };
  const std::vector<uint8_t> file = cardtest::Logo(12);
  Card(IMAGE_LOGO, "Logo.bin", file);
  writer_.WriteImage(IMAGE_LOGO);
  EXPECT_TRUE(writer_.m_bFail);
  EXPECT_EQ("\r\nERROR : Update Streams are Crash!!", LastMessage());
  EXPECT_EQ(Slice(file, 0, 3 * ps()), ReadImage(first, 3));  // the pages before stay
}

TEST_P(ImageWriterTest, EachStageFailsWithItsMessage) {
  struct Case {
    const char* what;
    std::function<void()> fault;
    std::string source;
    const char* message;
  };
  const Case cases[] = {
      {"no file", [] {}, "Missing.nb0", "\r\nERROR : CreateFile Failed"},
      {"block 0 unreadable", [&] {
         // Two flips in page 0 make the driver's read fail, which stops the write in ReadBlock0,
         // before anything is erased.
         nand_.chip().Flip(0, 1, 0);
         nand_.chip().Flip(0, 2, 0);
       }, "NAND.nb0", "\r\nERROR : FMD_ReadSector FAILED"},
      {"block 0 erase", [&] { nand_.chip().FailErase(0); }, "NAND.nb0", "\r\nERROR : FMD_EraseBlock FAILED"},
      {"block 0 program", [&] { nand_.chip().FailProgram(1); }, "NAND.nb0", "\r\nERROR : FMD_WriteSector FAILED"},
  };
  Card(IMAGE_BOOTLOADER, "NAND.nb0", cardtest::Loader(13));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh block 0, since the one before may have left it erased. The
    // fault is set after this, so that it hits WriteImage and not the preparation.
    FactoryBlock0(28);
    nand_.chip().ClearFaults();
    c.fault();
    // Only the path changes between cases; the loader file itself was put on the card once, above
    // the loop.
    writertest::SetPath(writer_.m_szSource[IMAGE_BOOTLOADER], "\\SDMMC Card\\" + c.source);
    writer_.WriteImage(IMAGE_BOOTLOADER);
    EXPECT_TRUE(writer_.m_bFail);
    EXPECT_EQ(c.message, LastMessage());
    nand_.chip().ClearFaults();
  }
}

TEST_P(ImageWriterTest, BadCardImagesLeaveTheFlashUntouched) {
  // The most bytes MBOOT can have: 391168 with large pages, which is 191 pages. The case below
  // adds one byte and so needs a 192nd.
  const uint32_t mboot_room = (GetParam() ? 0x60000 : 0x48000) - 2048;
  struct Case {
    const char* what;
    int kind;
    std::vector<uint8_t> file;
    uint32_t reserved_mb;
    const char* message;
  };
  // Sizes sit just past each limit. With 4 MB reserved and large pages the OS has 1966080 bytes,
  // and its image is one byte longer; the 9000-byte image has a file of 8999.
  const Case cases[] = {
      {"loader short", IMAGE_BOOTLOADER, cardtest::Loader(1, 4600), 28, "\r\nERROR : Image file is too short"},
      {"header past the end", IMAGE_MBOOT, Nb0(4096, 2, 0x3000, 0x80001000, 4096), 28,
       "\r\nERROR : Image header is broken"},
      {"length over the file", IMAGE_OS, Nb0(9000, 3, 0x100, 0x80001000, 8999), 28,
       "\r\nERROR : Image header is broken"},
      {"mboot a page over its region", IMAGE_MBOOT, Nb0(mboot_room + 1, 4), 28, "\r\nERROR : Too big image for its area"},
      {"os a page over its region", IMAGE_OS, Nb0(4 * 0x100000 - (GetParam() ? 0x220000 : 0x200000) + 1, 5), 4,
       "\r\nERROR : Too big wince image than reserved size"},
      {"logo 1,152,001 bytes", IMAGE_LOGO, cardtest::Logo(6, 1152001), 28, "\r\nERROR : Logo file must be 1152000 bytes"},
      {"R 0", IMAGE_OS, Nb0(5000, 7), 0, "\r\nERROR : Reserved size is invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Stores this case's reserved size in block 0, where the OS check reads it. It writes to the
    // chip itself, so the step count is taken only afterwards.
    FactoryBlock0(c.reserved_mb);
    Card(c.kind, "card.bin", c.file);
    const int steps = nand_.chip().steps();
    writer_.WriteImage(c.kind);
    EXPECT_TRUE(writer_.m_bFail);
    EXPECT_EQ(c.message, LastMessage());
    EXPECT_EQ(steps, nand_.chip().steps());  // no program, no erase
  }
}

}  // namespace
