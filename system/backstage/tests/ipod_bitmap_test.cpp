// The album artwork file: its header, the 5-6-5 to 5-5-5 pixels, and the
// 55 x 55 image written as 55 x 56.
#include <gtest/gtest.h>

#include <vector>

#include "IpodBitmap.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Le32(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t Le16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

TEST(IpodBitmapTest, HeaderAndPixels) {
  struct {
    uint16_t in, out;
  } pixels[] = {
      {0x0000, 0x0000}, {0xFFFF, 0x7FFF}, {0xF800, 0x7C00},  // red: top five bits down by one
      {0x07E0, 0x03E0}, {0x0020, 0x0000},                    // green: its lowest bit dropped
      {0x001F, 0x001F}, {0x8410, 0x4210},                    // blue unchanged
  };
  Bytes image;
  for (auto p : pixels) {
    image.push_back(static_cast<uint8_t>(p.in));
    image.push_back(static_cast<uint8_t>(p.in >> 8));
  }
  Bytes file = BuildArtworkBitmap(image.data(), 7, 1);
  ASSERT_EQ(54u + 14, file.size());
  EXPECT_EQ('B', file[0]);
  EXPECT_EQ('M', file[1]);
  EXPECT_EQ(68u, Le32(file, 2));
  EXPECT_EQ(0u, Le32(file, 6));
  EXPECT_EQ(54u, Le32(file, 10));
  EXPECT_EQ(40u, Le32(file, 14));
  EXPECT_EQ(7u, Le32(file, 18));
  EXPECT_EQ(1u, Le32(file, 22));
  EXPECT_EQ(1, Le16(file, 26));
  EXPECT_EQ(16, Le16(file, 28));
  EXPECT_EQ(0u, Le32(file, 30));
  EXPECT_EQ(14u, Le32(file, 34));
  for (size_t i = 38; i < 54; i++) EXPECT_EQ(0, file[i]) << i;
  for (size_t i = 0; i < std::size(pixels); i++) EXPECT_EQ(pixels[i].out, Le16(file, 54 + 2 * i)) << i;
}

TEST(IpodBitmapTest, FiftyFiveSquareBecomesFiftySixRows) {
  // Each byte of the received image holds its own offset's low bits.
  Bytes image(55 * 55 * 2);
  for (size_t i = 0; i < image.size(); i++) image[i] = static_cast<uint8_t>(i % 31);  // blue only: kept
  Bytes file = BuildArtworkBitmap(image.data(), 55, 55);
  ASSERT_EQ(54u + 6160, file.size());
  EXPECT_EQ(55u, Le32(file, 18));
  EXPECT_EQ(56u, Le32(file, 22));
  EXPECT_EQ(6160u, Le32(file, 34));
  // Row r is the 110 bytes at r x 108 of what came; past the end, zeros.
  for (size_t r : {0, 1, 27, 55}) {
    for (size_t c = 0; c < 110; c += 2) {
      size_t from = r * 108 + c;
      uint16_t want = from + 1 < image.size() ? static_cast<uint16_t>(image[from] | image[from + 1] << 8) : 0;
      want = static_cast<uint16_t>(((want >> 1) & 0x7C00) | ((want >> 1) & 0x03E0) | (want & 0x1F));
      EXPECT_EQ(want, Le16(file, 54 + r * 110 + c)) << r << "," << c;
    }
  }
}

}  // namespace
