// The checks of a card's image before anything is erased: sizes, the .nb0
// header, each region's bound and the reserved size.
#include "reserved_area.h"

#include <gtest/gtest.h>
#include <string.h>

#include "card_images.h"

namespace {

// Serves a byte vector as a card file, so that CheckImage can run on images built in memory. A
// read past the end is refused whole, not shortened.
class Bytes : public ImageSource {
 public:
  explicit Bytes(std::vector<uint8_t> d) : d_(std::move(d)) {}
  DWORD Size() override { return static_cast<DWORD>(d_.size()); }
  BOOL ReadAt(DWORD offset, void* buf, DWORD n) override {
    // The length is compared with what is left after offset, because offset + n could wrap in 32
    // bits: offset 90 and n 0xFFFFFFFF add up to 89. A read of 0 bytes at the very end succeeds.
    if (offset > d_.size() || n > d_.size() - offset) return FALSE;
    memcpy(buf, d_.data() + offset, n);
    return TRUE;
  }

 private:
  std::vector<uint8_t> d_;
};

// Page size, pages per block, blocks: 128 MB here and 64 MB for kSmall, so 65 MB reserved is past
// the flash only on the small chip.
const ReservedArea kLarge = {2048, 64, 1024};
const ReservedArea kSmall = {512, 32, 4096};

// Room of MBOOT: the rest of block 0 and the blocks up to the logo.
constexpr uint32_t kMbootRoomLarge = 0x60000 - 2048;
// 0x48000 is page 576 of 512 bytes, where Plans expects the logo to start; the large chip's
// 0x60000 is page 192 of 2048 bytes. The 2048 bytes taken off are 4 small pages or 1 large one.
constexpr uint32_t kMbootRoomSmall = 0x48000 - 2048;

TEST(ReservedAreaTest, CardImagesAgainstTheirRegions) {
  using cardtest::Nb0;
  struct Case {
    const char* what;
    int kind;
    ReservedArea area;
    DWORD reserved_mb;
    std::vector<uint8_t> file;
    ImageCheck want;
  };
  // The OS region starts at 0x200000 on the small chip and at 0x220000 on the large one. With 4 MB
  // reserved, a 2 MB OS just fits the first, while the second has only 0x1E0000 bytes.
  const Case cases[] = {
      {"loader", IMAGE_BOOTLOADER, kLarge, 28, cardtest::Loader(1), IMAGE_OK},
      {"loader one byte short", IMAGE_BOOTLOADER, kLarge, 28, cardtest::Loader(1, 4607), IMAGE_SHORT},
      {"mboot", IMAGE_MBOOT, kSmall, 28, Nb0(40000, 2), IMAGE_OK},
      {"mboot filling its region", IMAGE_MBOOT, kLarge, 28, Nb0(kMbootRoomLarge, 2), IMAGE_OK},
      {"mboot a page over (large)", IMAGE_MBOOT, kLarge, 28, Nb0(kMbootRoomLarge + 1, 2), IMAGE_TOO_BIG},
      {"mboot a page over (small)", IMAGE_MBOOT, kSmall, 28, Nb0(kMbootRoomSmall + 1, 2), IMAGE_TOO_BIG},
      {"no room for the pointer", IMAGE_MBOOT, kSmall, 28, std::vector<uint8_t>(0x4B, 0), IMAGE_SHORT},
      {"header past the end", IMAGE_MBOOT, kSmall, 28, Nb0(4096, 3, 0x2000, 0x80001000, 4096), IMAGE_HEADER_BROKEN},
      {"header cut by the end", IMAGE_MBOOT, kSmall, 28, Nb0(4096, 3, 4090, 0x80001000, 4096), IMAGE_HEADER_BROKEN},
      {"length over the file", IMAGE_OS, kSmall, 28, Nb0(8192, 4, 0x100, 0x80001000, 8191), IMAGE_HEADER_BROKEN},
      {"last before first", IMAGE_OS, kSmall, 28, Nb0(0, 4, 0x100, 0x80001000, 4096), IMAGE_HEADER_BROKEN},
      {"os exactly R-2 MB (small)", IMAGE_OS, kSmall, 4, Nb0(2 * 0x100000, 5), IMAGE_OK},
      {"os one byte more", IMAGE_OS, kSmall, 4, Nb0(2 * 0x100000 + 1, 5), IMAGE_OS_TOO_BIG},
      {"os R-2 MB passes the region (large)", IMAGE_OS, kLarge, 4, Nb0(2 * 0x100000, 5), IMAGE_OS_TOO_BIG},
      {"os up to R MB (large)", IMAGE_OS, kLarge, 4, Nb0(4 * 0x100000 - 0x220000, 5), IMAGE_OK},
      {"R 0", IMAGE_OS, kSmall, 0, Nb0(4096, 6), IMAGE_BAD_RESERVED_SIZE},
      {"R 2 leaves no OS region", IMAGE_OS, kSmall, 2, Nb0(4096, 6), IMAGE_BAD_RESERVED_SIZE},
      {"R past the flash", IMAGE_OS, kSmall, 65, Nb0(4096, 6), IMAGE_BAD_RESERVED_SIZE},
      {"R wrapping", IMAGE_OS, kSmall, 0xFFFFFFFF, Nb0(4096, 6), IMAGE_BAD_RESERVED_SIZE},
      {"logo", IMAGE_LOGO, kSmall, 0, cardtest::Logo(7), IMAGE_OK},
      {"logo 1,152,001 bytes", IMAGE_LOGO, kSmall, 0, cardtest::Logo(7, 1152001), IMAGE_BAD_LOGO_SIZE},
      {"logo a byte short", IMAGE_LOGO, kLarge, 0, cardtest::Logo(7, 1151999), IMAGE_BAD_LOGO_SIZE},
  };
  for (const Case& c : cases) {
    Bytes src(c.file);
    ImagePlan plan;
    EXPECT_EQ(c.want, CheckImage(c.kind, src, c.area, c.reserved_mb, &plan)) << c.what;
  }
}

TEST(ReservedAreaTest, Plans) {
  struct Case {
    const char* what;
    int kind;
    ReservedArea area;
    std::vector<uint8_t> file;
    // pages is the file rounded up: 200000 bytes take 98 pages of 2048 or 391 of 512. done is
    // MBOOT's share in block 0, 64 - 1 = 63 or 32 - 4 = 28 pages, so first is then the start of
    // block 1.
    DWORD pages, first, done, end;
  };
  const Case cases[] = {
      {"logo small", IMAGE_LOGO, kSmall, cardtest::Logo(1), 2250, 576, 0, 4096},
      {"logo large", IMAGE_LOGO, kLarge, cardtest::Logo(1), 563, 192, 0, 1088},
      {"mboot large", IMAGE_MBOOT, kLarge, cardtest::Nb0(200000, 1), 98, 64, 63, 192},
      {"mboot small", IMAGE_MBOOT, kSmall, cardtest::Nb0(200000, 1), 391, 32, 28, 576},
      {"os large", IMAGE_OS, kLarge, cardtest::Nb0(5000, 1), 3, 0x220000 / 2048, 0, 28 * 512},
      {"os small", IMAGE_OS, kSmall, cardtest::Nb0(5000, 1), 10, 0x200000 / 512, 0, 28 * 2048},
  };
  for (const Case& c : cases) {
    Bytes src(c.file);
    ImagePlan plan;
    // ASSERT, because the fields below mean nothing if the check refused the image.
    ASSERT_EQ(IMAGE_OK, CheckImage(c.kind, src, c.area, 28, &plan)) << c.what;
    EXPECT_EQ(c.pages, plan.dwPages) << c.what;
    EXPECT_EQ(c.first, plan.dwFirstPage) << c.what;
    EXPECT_EQ(c.done, plan.dwDonePages) << c.what;
    EXPECT_EQ(c.end, plan.dwRegionEnd) << c.what;
  }
}

}  // namespace
