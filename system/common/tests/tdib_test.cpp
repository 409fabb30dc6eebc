// TDib storage and drawing: sizes, BMP files and their checks, block
// ownership, conversions, colour reduction, copies into another TDib, and
// transparent drawing through a mask.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "bmp_fixture.h"
#include "canvas.h"
#include "hu/testing.h"
#include "tdib.h"

namespace {

using bmp_fixture::BmpFile;
using bmp_fixture::PackedDib;
using bmp_fixture::Put16;
using bmp_fixture::Put32;

const WCHAR kFile[] = TEXT("\\NAND Flash\\t.bmp");
// The exact line Load logs when it refuses a file for its contents; the damaged-file cases compare
// it in full.
const char kLoadFault[] = "[Exception Fired !!] TDib::Load() !! \n";

class TDibTest : public ::testing::Test {
 protected:
  // kFile lies in this folder, so it has to exist before a test writes there. The result is
  // ignored, as the folder may already be present.
  void SetUp() override { CreateDirectory(TEXT("\\NAND Flash"), NULL); }

  static void WriteFileBytes(const std::vector<BYTE>& bytes) {
    // CREATE_ALWAYS empties an existing file, so no bytes of a longer earlier case remain behind a
    // shorter one.
    HANDLE h = CreateFile(kFile, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    DWORD done = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, NULL);
    CloseHandle(h);
  }
  static std::vector<BYTE> ReadFileBytes() {
    HANDLE h = CreateFile(kFile, GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    std::vector<BYTE> v(GetFileSize(h, NULL));
    DWORD done = 0;
    ReadFile(h, v.data(), static_cast<DWORD>(v.size()), &done, NULL);
    CloseHandle(h);
    return v;
  }
  // Returns a fixed block, whose handle is also its address. A TDib that accepts it in Attach
  // takes it over; after a refusal the caller still has to free it.
  static HLOCAL Block(const std::vector<BYTE>& dib) {
    HLOCAL h = LocalAlloc(LPTR, dib.size());
    memcpy(h, dib.data(), dib.size());
    return h;
  }
  // Pixel (x, y), counted from the top, of a 24-bit image.
  static COLORREF Pixel24(const TDib& d, int x, int y) {
    // Rows are stored bottom-up and pixels as blue, green, red, hence the flipped row and the
    // reversed bytes.
    const BYTE* p = d.GetBits() + (d.Height() - 1 - y) * d.GetLineSize() + x * 3;
    return RGB(p[2], p[1], p[0]);
  }
  // A 24-bit image whose pixel (x, y) (from the top) is RGB(x * 40, y * 40, 7).
  static void Gradient(TDib& d, int w, int h) {
    // Steps of 40 stay distinct in a byte up to index 6 (240), so neither side should exceed 7. A
    // failed ASSERT leaves only this helper, not the calling test.
    ASSERT_TRUE(d.Attach(Block(PackedDib(w, h, 24))));
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        BYTE* p = d.GetBits() + (h - 1 - y) * d.GetLineSize() + x * 3;
        p[0] = 7;
        p[1] = static_cast<BYTE>(y * 40);
        p[2] = static_cast<BYTE>(x * 40);
      }
  }

  hu::test::Unit unit_;
};

TEST_F(TDibTest, DerivedSizesIgnoreColoursUsed) {
  TDib d;
  ASSERT_TRUE(d.Attach(Block(PackedDib(3, 2, 24))));
  EXPECT_EQ(3, d.Width());
  EXPECT_EQ(2, d.Height());
  // 3 pixels take 9 bytes, padded to 12; two rows make 24. Without a colour table the rows follow
  // the 40-byte header directly.
  EXPECT_EQ(12, d.GetLineSize());
  EXPECT_EQ(24u, d.GetImageSize());
  EXPECT_EQ(0, d.GetColorNum());
  EXPECT_EQ(nullptr, d.GetPalData());
  EXPECT_EQ(nullptr, d.GetPal());
  EXPECT_EQ(static_cast<BYTE*>(d.GetSafeHandle()) + 40, d.GetBits());

  std::vector<BYTE> eight = PackedDib(5, 2, 8);
  Put32(eight, 32, 16);  // biClrUsed says 16; the table still has 256
  Put32(eight, 20, 0);   // biSizeImage is recomputed
  // Attaching over an existing image replaces it. The 256 entries of 4 bytes make a 1024-byte
  // table, and rows of 5 bytes are padded to 8.
  ASSERT_TRUE(d.Attach(Block(eight)));
  EXPECT_EQ(256, d.GetColorNum());
  EXPECT_EQ(1024, d.GetPalSize());
  EXPECT_EQ(40u + 1024, d.GetHeaderSize());
  EXPECT_EQ(8, d.GetLineSize());
  EXPECT_EQ(16u, d.GetImageSize());
  EXPECT_EQ(16u, d.GetInfoHeader().biSizeImage);
  EXPECT_EQ(40u + 1024 + 16, d.GetRealSize());
  EXPECT_NE(nullptr, d.GetPal());
  EXPECT_EQ(static_cast<BYTE*>(d.GetSafeHandle()) + 40, d.GetPalData());
}

TEST_F(TDibTest, SaveAndLoadGiveBackTheSameBlock) {
  // Width 5 leaves padding in the rows at each depth but 32, so the comparison covers padding
  // bytes as well.
  for (int bits : {1, 4, 8, 16, 24, 32}) {
    SCOPED_TRACE(bits);
    std::vector<BYTE> dib = PackedDib(5, 3, bits);
    TDib d;
    ASSERT_TRUE(d.Attach(Block(dib)));
    ASSERT_TRUE(d.Save(kFile));
    std::vector<BYTE> file = ReadFileBytes();
    // The file is the packed block behind a 14-byte file header.
    ASSERT_EQ(14 + dib.size(), file.size());
    EXPECT_EQ(BmpFile(dib), file);  // type BM, size, offset of the rows
    TDib e;
    ASSERT_TRUE(e.Load(kFile));
    ASSERT_EQ(dib.size(), e.GetSize());
    EXPECT_EQ(0, memcmp(dib.data(), e.GetSafeHandle(), dib.size()));
  }
}

TEST_F(TDibTest, DamagedFilesAreRefusedAndLeaveTheObjectEmpty) {
  // The flag logged separates two kinds of refusal: a missing or wrong file header fails silently,
  // while a fault found in the header fields or the sizes writes one log line.
  struct Case {
    const char* what;
    std::vector<BYTE> file;
    bool logged;
  };
  std::vector<BYTE> good = PackedDib(4, 2, 8);
  // Overwrites one field of a good image, 2 or 4 bytes wide. Offsets count from the info header,
  // so they are 14 less than in the file: 4 is the width, 8 the height, 12 the planes, 14 the bit
  // count and 16 the compression.
  auto with = [&](size_t at, DWORD value, int bytes) {
    std::vector<BYTE> dib = good;
    if (bytes == 2)
      Put16(dib, at, static_cast<WORD>(value));
    else
      Put32(dib, at, value);
    return BmpFile(dib);
  };
  std::vector<BYTE> truncated = BmpFile(good);
  // Only the last byte of the last row is missing, the smallest possible shortage.
  truncated.resize(truncated.size() - 1);
  std::vector<BYTE> magic = BmpFile(good);
  magic[0] = 'M';
  std::vector<BYTE> headerOnly = BmpFile(good);
  headerOnly.resize(14);
  std::vector<BYTE> shortPalette = PackedDib(4, 2, 8);
  // The header claims 16 colours and the table is cut to 64 bytes to match, so the file agrees
  // with itself. It is still refused because the table size follows from the depth: 8 bits need
  // 256 entries.
  Put32(shortPalette, 32, 16);
  shortPalette.erase(shortPalette.begin() + 40 + 64, shortPalette.begin() + 40 + 1024);
  std::vector<BYTE> bigHeader = BmpFile(good);
  Put32(bigHeader, 14, 0x7FFFFFF0);
  // In the huge height case a row takes 4 bytes, and 4 * 0x40000000 is 2^32, which wraps to 0 in
  // 32 bits. A size check done in 32 bits would take the image for an empty one.
  Case cases[] = {
      {"wrong magic", magic, false},
      {"file header only", headerOnly, false},
      {"no bytes", {}, false},
      {"rows cut short", truncated, true},
      {"header size 12", with(0, 12, 4), true},
      {"header larger than the file", bigHeader, true},
      {"two planes", with(12, 2, 2), true},
      {"7 bits", with(14, 7, 2), true},
      {"run-length compressed", with(16, BI_RLE8, 4), true},
      {"width 0", with(4, 0, 4), true},
      {"width -4", with(4, static_cast<DWORD>(-4), 4), true},
      {"top-down", with(8, static_cast<DWORD>(-2), 4), true},
      {"huge height", with(8, 0x40000000, 4), true},
      {"rows elsewhere than after the table", BmpFile(good, 14 + 40 + 1024 + 4), true},
      {"palette shorter than the depth's", BmpFile(shortPalette, 14 + 40 + 64), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(c.file);
    TDib d;
    // The object starts with a valid image, so the checks below show that a failed Load drops the
    // old image too.
    ASSERT_TRUE(d.Attach(Block(good)));
    // The unit's log runs on through all cases, so each case compares against its own starting
    // count.
    auto before = unit_.LogLines().size();
    EXPECT_FALSE(d.Load(kFile));
    EXPECT_EQ(nullptr, d.GetSafeHandle());
    EXPECT_EQ(0, d.Width());
    auto lines = unit_.LogLines();
    if (c.logged) {
      ASSERT_EQ(before + 1, lines.size());
      EXPECT_EQ(kLoadFault, lines.back());
    } else {
      EXPECT_EQ(before, lines.size());
    }
  }
  EXPECT_FALSE(TDib().Load(TEXT("\\NAND Flash\\missing.bmp")));
}

TEST_F(TDibTest, AttachDetachAndCopy) {
  TDib d;
  EXPECT_FALSE(d.Attach(NULL));
  std::vector<BYTE> damaged = PackedDib(4, 2, 24);
  // Offset 14 is the bit count, and 3 is not a valid depth.
  Put16(damaged, 14, 3);
  HLOCAL bad = Block(damaged);
  EXPECT_FALSE(d.Attach(bad));  // refused: the block stays the caller's
  LocalFree(bad);

  ASSERT_TRUE(d.Attach(Block(PackedDib(4, 2, 8))));
  // The mask is handed over by pointer: d owns it from here, and the test never deletes it.
  ASSERT_TRUE(d.SetMask(new TDib(d)));
  // Detach gives the block back to the caller, who has to free it with LocalFree.
  HLOCAL block = d.Detach();
  ASSERT_NE(nullptr, block);
  EXPECT_EQ(nullptr, d.GetSafeHandle());
  EXPECT_EQ(nullptr, d.GetPal());
  EXPECT_EQ(4, d.Width());  // the cached header and the mask stay
  EXPECT_NE(nullptr, d.GetMask());
  LocalFree(block);

  TDib a, b;
  // An empty source has nothing to copy, so Copy fails.
  EXPECT_FALSE(b.Copy(a));
  ASSERT_TRUE(a.Attach(Block(PackedDib(4, 2, 24))));
  ASSERT_TRUE(b.Attach(Block(PackedDib(4, 2, 24))));
  a.GetBits()[0] = 0x55;
  HLOCAL kept = b.GetSafeHandle();
  ASSERT_TRUE(b.Copy(a));
  EXPECT_EQ(kept, b.GetSafeHandle());  // same real size: copied in place
  EXPECT_EQ(0x55, b.GetBits()[0]);
  TDib c(a);
  // The copy has a block of its own with equal contents, so both objects can free theirs.
  EXPECT_NE(a.GetSafeHandle(), c.GetSafeHandle());
  EXPECT_EQ(0, memcmp(a.GetSafeHandle(), c.GetSafeHandle(), a.GetRealSize()));
  // Assigning an object to itself must not release the block it is about to copy from.
  c = c;
  EXPECT_EQ(0x55, c.GetBits()[0]);
}

TEST_F(TDibTest, DeviceBitmapConversionsKeepThePixels) {
  TDib d;
  Gradient(d, 3, 2);
  // The caller owns the device bitmap. FromDDB makes its own copy of the pixels, so the bitmap can
  // be deleted before back is compared.
  HBITMAP ddb = d.ToDDB();
  ASSERT_NE(nullptr, ddb);
  TDib back;
  ASSERT_TRUE(back.FromDDB(ddb, 24));
  DeleteObject(ddb);
  ASSERT_EQ(3, back.Width());
  ASSERT_EQ(2, back.Height());
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 3; x++) EXPECT_EQ(Pixel24(d, x, y), Pixel24(back, x, y)) << x << "," << y;

  ASSERT_TRUE(back.ConvertBitCount(32));
  EXPECT_EQ(32, back.GetBitCount());
  EXPECT_EQ(3u * 4 * 2, back.GetImageSize());
  // With two bottom-up rows, the top one is the second stored. Each pixel now takes 4 bytes, still
  // beginning with blue, green, red.
  const BYTE* top_right = back.GetBits() + back.GetLineSize() + 2 * 4;  // (2, 0) from the top
  EXPECT_EQ(80, top_right[2]);
  EXPECT_EQ(0, top_right[1]);
  EXPECT_EQ(7, top_right[0]);

  // Two rows of 3 * 3 = 9 bytes, padded to 12; the bytes not listed are zero.
  BYTE pixels[12 * 2] = {1, 2, 3};
  TDib made;
  ASSERT_TRUE(made.Create(3, 2, 24, pixels));
  EXPECT_EQ(24, made.GetBitCount());
  EXPECT_EQ(3, made.GetBits()[2]);
  // Create replaces the earlier image and accepts NULL pixels. At 8 bits it also provides a
  // palette.
  ASSERT_TRUE(made.Create(9, 4, 8, NULL));
  EXPECT_EQ(256, made.GetColorNum());
  EXPECT_NE(nullptr, made.GetPal());
  EXPECT_FALSE(made.Create(9, 4, 7, NULL));
}

TEST_F(TDibTest, ColourReductionTables) {
  // One entry for each 16-bit pixel value, so a pixel is its own index.
  std::vector<WORD> t16(65536);
  ASSERT_TRUE(TDib::MakeupDitherTable16(t16.data(), 12));
  auto rgb555 = [](int r, int g, int b) { return static_cast<WORD>(r << 10 | g << 5 | b); };
  // 12 bits leave 4 of the 5 bits per channel, which clears the lowest: 31, 17, 1 become 30, 16,
  // 0. With 9 bits the step is 4, so 31, 17, 3 become 28, 16, 0, and 15 bits change nothing.
  EXPECT_EQ(rgb555(30, 16, 0), t16[rgb555(31, 17, 1)]);
  ASSERT_TRUE(TDib::MakeupDitherTable16(t16.data(), 9));
  EXPECT_EQ(rgb555(28, 16, 0), t16[rgb555(31, 17, 3)]);
  ASSERT_TRUE(TDib::MakeupDitherTable16(t16.data(), 15));
  EXPECT_EQ(rgb555(31, 17, 1), t16[rgb555(31, 17, 1)]);
  EXPECT_FALSE(TDib::MakeupDitherTable16(t16.data(), 8));
  EXPECT_FALSE(TDib::MakeupDitherTable16(t16.data(), 16));

  TDib d;
  ASSERT_TRUE(d.Attach(Block(PackedDib(2, 1, 24))));
  BYTE* p = d.GetBits();
  p[0] = 128, p[1] = 3, p[2] = 255;  // blue, green, red
  // 21 bits are 7 per channel, a step of 2. The index is the colour as 0xRRGGBB, so 0xFF0380 maps
  // to 0xFE0280: 255 to 254, 3 to 2, and 128 unchanged.
  DWORD* t24 = static_cast<DWORD*>(d.CreateDitherTable(21));
  ASSERT_NE(nullptr, t24);
  EXPECT_EQ(0xFE0280u, t24[0xFF0380]);  // step 2
  // Dither rewrites the pixels in place, so p still points at them afterwards.
  ASSERT_TRUE(d.Dither(t24));
  EXPECT_EQ(128, p[0]);
  EXPECT_EQ(2, p[1]);
  EXPECT_EQ(254, p[2]);
  // Tables from CreateDitherTable belong to the caller and are released with LocalFree.
  LocalFree(t24);
  EXPECT_EQ(nullptr, d.CreateDitherTable(8));
  EXPECT_EQ(nullptr, d.CreateDitherTable(22));

  TDib e;
  ASSERT_TRUE(e.Attach(Block(PackedDib(2, 1, 16))));
  WORD px = rgb555(31, 17, 1);
  memcpy(e.GetBits(), &px, 2);
  WORD* t = static_cast<WORD*>(e.CreateDitherTable(12));
  ASSERT_NE(nullptr, t);
  ASSERT_TRUE(e.Dither(t));
  memcpy(&px, e.GetBits(), 2);
  EXPECT_EQ(rgb555(30, 16, 0), px);
  LocalFree(t);

  TDib grey;
  ASSERT_TRUE(grey.Attach(Block(PackedDib(2, 1, 8))));
  // An 8-bit image gets no table, and Dither refuses it even when given a valid one.
  EXPECT_EQ(nullptr, grey.CreateDitherTable(12));
  EXPECT_FALSE(grey.Dither(t16.data()));
}

TEST_F(TDibTest, DrawingCountsSourceRowsFromTheTop) {
  TDib d;
  Gradient(d, 3, 2);
  Canvas c(4, 4, RGB(1, 1, 1));
  // Zero width and height stand for the whole image: source (0,0) lands on (1,1) and source (2,1)
  // on (3,2).
  ASSERT_TRUE(d.BitBlt(c.dc, 1, 1, 0, 0, 0, 0, SRCCOPY));
  EXPECT_EQ(RGB(0, 0, 7), c.At(1, 1));
  EXPECT_EQ(RGB(80, 40, 7), c.At(3, 2));
  EXPECT_EQ(RGB(1, 1, 1), c.At(0, 0));
  // Source (2,1) is in the bottom row, green 40; counted from the bottom it would be the other
  // row, green 0.
  ASSERT_TRUE(d.BitBlt(c.dc, 0, 0, 1, 1, 2, 1, SRCCOPY));
  EXPECT_EQ(RGB(80, 40, 7), c.At(0, 0));
  ASSERT_TRUE(d.StretchBlt(c.dc, 0, 0, 4, 4, 1, 1, 1, 1, SRCCOPY, 0));
  EXPECT_EQ(RGB(40, 40, 7), c.At(3, 3));
  EXPECT_FALSE(TDib().BitBlt(c.dc, 0, 0, 0, 0, 0, 0, SRCCOPY));
}

TEST_F(TDibTest, CopyIntoAnotherImageClipsOnBothSides) {
  TDib src;
  Gradient(src, 3, 2);
  TDib dst;
  ASSERT_TRUE(dst.Attach(Block(PackedDib(2, 2, 24))));
  // The filler cannot be mistaken for a copied pixel, as the gradient's blue is 7 throughout.
  memset(dst.GetBits(), 0xEE, dst.GetImageSize());
  auto at = Pixel24;
  // A negative source x moves the destination right; the width is cut to
  // the destination.
  ASSERT_TRUE(src.BitBlt(&dst, 0, 0, 0, 0, -1, 0, FALSE));
  // Source column 0 lands in column 1. Column 0 is untouched, and source columns 1 and 2 fall
  // beyond the destination's width of 2.
  EXPECT_EQ(RGB(0xEE, 0xEE, 0xEE), at(dst, 0, 0));
  EXPECT_EQ(RGB(0, 0, 7), at(dst, 1, 0));
  EXPECT_EQ(RGB(0, 40, 7), at(dst, 1, 1));
  // A negative destination y moves the source down.
  ASSERT_TRUE(src.BitBlt(&dst, 0, -1, 2, 2, 1, 0, FALSE));
  // Source row 0 would land on row -1 and is dropped, so row 0 receives source row 1 from column 1
  // on.
  EXPECT_EQ(RGB(40, 40, 7), at(dst, 0, 0));
  EXPECT_EQ(RGB(80, 40, 7), at(dst, 1, 0));
  EXPECT_EQ(RGB(0, 40, 7), at(dst, 1, 1));  // row 1 untouched
  EXPECT_FALSE(src.BitBlt(&dst, 2, 0, 0, 0, 0, 0, FALSE));  // nothing overlaps

  // Depths differ: the destination is converted to the source's.
  TDib wide;
  ASSERT_TRUE(wide.Attach(Block(PackedDib(2, 2, 32))));
  auto before = unit_.LogLines().size();
  ASSERT_TRUE(src.BitBlt(&wide, 0, 0, 0, 0, 0, 0, FALSE));
  EXPECT_EQ(before + 1, unit_.LogLines().size());  // the failed check is logged
  EXPECT_EQ(24, wide.GetBitCount());
  EXPECT_EQ(RGB(40, 40, 7), at(wide, 1, 1));

  TDib mono, mono2;
  ASSERT_TRUE(mono.Attach(Block(PackedDib(8, 1, 1))));
  ASSERT_TRUE(mono2.Attach(Block(PackedDib(8, 1, 1))));
  // 1-bit images are refused even though both depths agree.
  EXPECT_FALSE(mono.BitBlt(&mono2, 0, 0, 0, 0, 0, 0, FALSE));
}

TEST_F(TDibTest, MaskByKeyColourAndTransparentDrawing) {
  TDib d;
  Gradient(d, 3, 2);
  BYTE* key = d.GetBits() + d.GetLineSize() + 3;  // (1, 0) from the top
  key[0] = 255, key[1] = 0, key[2] = 255;
  EXPECT_FALSE(TDib().SetMask(RGB(255, 0, 255)));
  Canvas c(3, 2, RGB(9, 9, 9));
  EXPECT_FALSE(d.TransBitBlt(c.dc, 0, 0, 0, 0, 0, 0));  // no mask yet
  // This overload builds the mask from a key colour: a 1-bit image as wide as the picture, held by
  // d.
  ASSERT_TRUE(d.SetMask(RGB(255, 0, 255)));
  ASSERT_NE(nullptr, d.GetMask());
  EXPECT_EQ(1, d.GetMask()->GetBitCount());
  EXPECT_EQ(3, d.GetMask()->Width());
  ASSERT_TRUE(d.TransBitBlt(c.dc, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(RGB(9, 9, 9), c.At(1, 0));
  EXPECT_EQ(RGB(0, 0, 7), c.At(0, 0));
  EXPECT_EQ(RGB(80, 40, 7), c.At(2, 1));
  Canvas s(6, 4, RGB(9, 9, 9));
  // At double size source pixel (1,0) covers x 2 to 3 and y 0 to 1. So (2,1) keeps the background,
  // while its neighbour (1,1) shows source (0,0).
  ASSERT_TRUE(d.TransStretchBlt(s.dc, 0, 0, 6, 4, 0, 0, 3, 2, 0));
  EXPECT_EQ(RGB(9, 9, 9), s.At(2, 1));
  EXPECT_EQ(RGB(0, 0, 7), s.At(1, 1));
  EXPECT_EQ(RGB(80, 40, 7), s.At(5, 3));
}

}  // namespace
