// TDib's area resampling against hand-computed fixtures: the coefficient
// tables, shrinking and enlarging 24-bit rows, and the anti-aliased draw.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <windows.h>

#include <vector>

#include "bmp_fixture.h"
#include "canvas.h"
#include "hu/testing.h"
#include "tdib.h"

namespace {

std::vector<int> Coeff(int n, int m, int shrink) {
  int* t = TDib::CreateCoeffInt(n, m, shrink);
  // Each of the n entries is a pair of ints. They are copied out first because the table comes
  // from malloc's family and is freed here.
  std::vector<int> v(t, t + 2 * n);
  free(t);
  return v;
}

TEST(Resample, CoefficientTables) {
  // When shrinking, n source pixels go into m targets, and each weighs 4096 * m / n, truncated:
  // for 3 to 2 that is 2730. A pair splits the weight between the current target and the next, so
  // the middle pixel gives 1365 to each. When enlarging, n counts the targets and a pair mixes two
  // neighbouring source pixels. A second value of -1 marks the entry that ends its pixel exactly
  // on a boundary, with nothing carried over.
  struct Case {
    int n, m, shrink;
    std::vector<int> want;
  } cases[] = {
      {4, 2, 1, {2048, 0, 2048, -1, 2048, 0, 2048, -1}},
      {3, 2, 1, {2730, 0, 1365, 1365, 2730, -1}},
      {2, 1, 1, {2048, 0, 2048, -1}},
      {1, 1, 1, {4096, -1}},
      {4, 2, 0, {4096, 0, 4096, -1, 4096, 0, 4096, -1}},  // each source pixel twice
      {3, 2, 0, {4096, 0, 2048, 2048, 4096, -1}},
      {5, 3, 1, {2457, 0, 1638, 819, 2457, 0, 819, 1638, 2457, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << "," << c.m << "," << c.shrink);
    EXPECT_EQ(c.want, Coeff(c.n, c.m, c.shrink));
  }
  // A length of zero has no table, so the result is null.
  EXPECT_EQ(nullptr, TDib::CreateCoeffInt(0, 1, 1));
}

// One 24-bit row (or image) with the same value in all three bytes of a pixel.
std::vector<BYTE> Grey(const std::vector<int>& values, int width) {
  // Rows are padded to a multiple of 4 bytes: 3 pixels take 9 bytes and are stored in 12.
  int stride = (width * 3 + 3) & ~3;
  int rows = static_cast<int>(values.size()) / width;
  std::vector<BYTE> v(stride * rows, 0xAA);  // padding must not matter
  for (int y = 0; y < rows; y++)
    for (int x = 0; x < width; x++)
      for (int k = 0; k < 3; k++) v[y * stride + x * 3 + k] = static_cast<BYTE>(values[y * width + x]);
  return v;
}

std::vector<int> Values(const std::vector<BYTE>& v, int width, int rows) {
  int stride = (width * 3 + 3) & ~3;
  std::vector<int> out;
  for (int y = 0; y < rows; y++)
    for (int x = 0; x < width; x++) {
      // The first and third bytes must agree, since the sources are grey; a mixed-up channel would
      // show here before the first byte is taken as the value.
      EXPECT_EQ(v[y * stride + x * 3], v[y * stride + x * 3 + 2]);
      out.push_back(v[y * stride + x * 3]);
    }
  return out;
}

// A whole small image resampled to another size.
struct Fixture {
  // Values are listed row by row in stored order, with no flip between top and bottom: sw * sh of
  // them in src and dw * dh in want.
  const char* what;
  int sw, sh;
  std::vector<int> src;
  int dw, dh;
  std::vector<int> want;
};

// The shared signature lets Check run both the shrinking and the enlarging function.
typedef void (*Resampler)(const BYTE*, WORD, DWORD, WORD, WORD, WORD, WORD, BYTE*, WORD, WORD);

void Check(Resampler resample, const std::vector<Fixture>& fixtures) {
  for (const Fixture& c : fixtures) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> src = Grey(c.src, c.sw);
    // The target uses the same 4-byte row padding that Values assumes when it reads the result
    // back.
    std::vector<BYTE> dst(((c.dw * 3 + 3) & ~3) * c.dh, 0);
    resample(src.data(), static_cast<WORD>(c.sw), 0, 0, 0, static_cast<WORD>(c.sw), static_cast<WORD>(c.sh),
             dst.data(), static_cast<WORD>(c.dw), static_cast<WORD>(c.dh));
    EXPECT_EQ(c.want, Values(dst, c.dw, c.dh));
  }
}

// Weights of 4096 in each direction give a scale of 2^24, which the final shift removes. Truncated
// weights can add up to 4095 only, so uniform 100 becomes 4095 * 4095 * 100 >> 24 = 99, while 4 to
// 2 has exact weights and keeps white at 255.
TEST(Resample, ShrinkFixtures) {
  Check(TDib::ShrinkDataInt,
        {
            // (2730 * 30 + 1365 * 60) * 4096 >> 24 = 39; (1365 * 60 + 2730 * 90) * 4096 >> 24 = 79
            {"3 to 2", 3, 1, {30, 60, 90}, 2, 1, {39, 79}},
            // 2048 * 2048 * (10 + 20 + 30 + 40) >> 24 = 25: the truncated average
            {"2x2 to 1x1", 2, 2, {10, 20, 30, 40}, 1, 1, {25}},
            // 255 * 4096 * 4096 needs all 32 bits of the sum
            {"white 4x4 to 2x2", 4, 4, std::vector<int>(16, 255), 2, 2, {255, 255, 255, 255}},
            // 4095 * 4095 * 255 >> 24 = 254: a uniform colour at most one step lower
            {"uniform 3x3 to 2x2", 3, 3, std::vector<int>(9, 255), 2, 2, {254, 254, 254, 254}},
            {"uniform 3x3 of 100", 3, 3, std::vector<int>(9, 100), 2, 2, {99, 99, 99, 99}},
        });
}

TEST(Resample, ShrinkReadsTheRectangleOfAWiderImage) {
  // A 4x3 image; the rectangle is columns 1-2 of stored rows 1-2.
  std::vector<BYTE> src = Grey({0, 10, 20, 0, 0, 30, 40, 0, 0, 50, 60, 0}, 4);
  std::vector<BYTE> dst(4, 0);
  // The 4 is the width of the whole image, which sets the row step; 1, 1, 2, 2 is the rectangle.
  // Starting one row too early would average 10, 20, 30 and 40 to 25 instead of 45.
  TDib::ShrinkDataInt(src.data(), 4, 0, 1, 1, 2, 2, dst.data(), 1, 1);
  EXPECT_EQ(std::vector<int>{45}, Values(dst, 1, 1));  // (30 + 40 + 50 + 60) / 4
}

// In the last fixture the centre mixes all four source pixels: (0 + 100 + 200 + 40) / 4 = 85.
TEST(Resample, EnlargeFixtures) {
  Check(TDib::EnlargeDataInt,
        {
            {"2 to 4 repeats", 2, 1, {10, 250}, 4, 1, {10, 10, 250, 250}},
            // {4096, 0}, {2048, 2048}, {4096, -1}: the middle is the average
            {"2 to 3", 2, 1, {10, 250}, 3, 1, {10, 130, 250}},
            {"white 2x2 to 3x3", 2, 2, std::vector<int>(4, 255), 3, 3, std::vector<int>(9, 255)},
            {"2x2 to 3x3", 2, 2, {0, 100, 200, 40}, 3, 3, {0, 50, 100, 100, 85, 70, 200, 120, 40}},
        });
}

class AntiAlias : public ::testing::Test {
 protected:
  // A 4x4 24-bit image, pixel (x, y) from the top = grey 16 * (4y + x).
  void Ramp(TDib& d) {
    std::vector<BYTE> dib = bmp_fixture::PackedDib(4, 4, 24);
    // LPTR gives fixed memory, so the handle can be used as the address. After a successful Attach
    // the image owns the block.
    HLOCAL h = LocalAlloc(LPTR, dib.size());
    memcpy(h, dib.data(), dib.size());
    ASSERT_TRUE(d.Attach(h));
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 4; x++)
        memset(d.GetBits() + (3 - y) * d.GetLineSize() + x * 3, 16 * (4 * y + x), 3);
  }
  hu::test::Unit unit_;
};

TEST_F(AntiAlias, ShrinkBothAxesAveragesBoxes) {
  TDib d;
  Ramp(d);
  Canvas c(2, 2);
  // A source rectangle of all zeros stands for the whole image.
  ASSERT_TRUE(d.StretchBlt_AntiAlias(c.dc, 0, 0, 2, 2, 0, 0, 0, 0, SRCCOPY, 0));
  // top-left box: 0, 16, 64, 80 -> 40
  EXPECT_EQ(RGB(40, 40, 40), GetPixel(c.dc, 0, 0));
  EXPECT_EQ(RGB(72, 72, 72), GetPixel(c.dc, 1, 0));
  EXPECT_EQ(RGB(168, 168, 168), GetPixel(c.dc, 0, 1));
  EXPECT_EQ(RGB(200, 200, 200), GetPixel(c.dc, 1, 1));
  // The source rectangle counts from the top like every other draw.
  Canvas part(1, 1);
  // The 2x2 box at (2,0) holds 32, 48, 96 and 112, average 72. Counting rows from the bottom would
  // give 200.
  ASSERT_TRUE(d.StretchBlt_AntiAlias(part.dc, 0, 0, 1, 1, 2, 0, 2, 2, SRCCOPY, 0));
  EXPECT_EQ(RGB(72, 72, 72), GetPixel(part.dc, 0, 0));
}

TEST_F(AntiAlias, MixedAxesDrawExactlyAsStretchBlt) {
  TDib d;
  Ramp(d);
  // 4x4 to 8x2 enlarges one axis and shrinks the other; the result must then equal the plain
  // StretchBlt pixel for pixel.
  Canvas a(8, 2), b(8, 2);
  ASSERT_TRUE(d.StretchBlt_AntiAlias(a.dc, 0, 0, 8, 2, 0, 0, 0, 0, SRCCOPY, 0));
  ASSERT_TRUE(d.StretchBlt(b.dc, 0, 0, 8, 2, 0, 0, 0, 0, SRCCOPY, 0));
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 8; x++) EXPECT_EQ(GetPixel(b.dc, x, y), GetPixel(a.dc, x, y)) << x << "," << y;
}

TEST_F(AntiAlias, DeeperImagesAreConvertedFirst) {
  TDib d;
  Ramp(d);
  // The same ramp at 32 bits must give the averages of the 24-bit draw.
  ASSERT_TRUE(d.ConvertBitCount(32));
  Canvas c(2, 2);
  ASSERT_TRUE(d.StretchBlt_AntiAlias(c.dc, 0, 0, 2, 2, 0, 0, 0, 0, SRCCOPY, 0));
  EXPECT_EQ(RGB(40, 40, 40), GetPixel(c.dc, 0, 0));
  EXPECT_EQ(RGB(200, 200, 200), GetPixel(c.dc, 1, 1));
}

}  // namespace
