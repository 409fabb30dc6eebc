// Resources built from the test's script (test.rc) and a library's
// (lib.rc): finding, loading, bitmaps, strings, dialog templates, regions,
// and BMP files.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <string>

#include "core/modules.h"
#include "gdi/gdi.h"
#include "gdi_fixture.h"
#include "hu/testing.h"
#include "hu/testing_gdi.h"

// Looks resources up by module, name and type, then checks their raw bytes or turns them into GDI
// objects and reads pixels back through MemDc. A NULL module stands for the test program, while
// this function gives the handle of a second library that reuses some of the same ids, so a lookup
// in the wrong module shows as another size or string. The BMP tests write files under a Unit's
// root and load them by device path, or hand header bytes straight to PackedDibHeaderBytes.
HMODULE GdiResLibModule();

using gdi_test::MemDc;

namespace {

const COLORREF kMagenta = RGB(255, 0, 255);

TEST(Resources, FindLoadSizeLock) {
  HRSRC r = FindResource(NULL, MAKEINTRESOURCE(105), TEXT("RGN"));
  ASSERT_TRUE(r);
  DWORD size = SizeofResource(NULL, r);
  // A region resource is a 32-byte RGNDATAHEADER followed by its rectangles, here two of 16 bytes
  // each: 64 in all.
  EXPECT_EQ(32u + 2 * 16, size);
  const RGNDATA* data = static_cast<const RGNDATA*>(LockResource(LoadResource(NULL, r)));
  ASSERT_TRUE(data);
  HRGN rgn = ExtCreateRegion(nullptr, size, data);
  ASSERT_TRUE(rgn);
  EXPECT_TRUE(PtInRegion(rgn, 25, 5));
  EXPECT_FALSE(PtInRegion(rgn, 15, 5));
  DeleteObject(rgn);
  // Type names match regardless of case; "#n" names a number.
  EXPECT_TRUE(FindResource(NULL, TEXT("#105"), TEXT("rgn")));
  HRSRC hex = FindResource(hu::MainModule(), MAKEINTRESOURCE(7), RT_RCDATA);
  ASSERT_TRUE(hex);
  EXPECT_EQ(3u, SizeofResource(NULL, hex));
  EXPECT_EQ(0, memcmp("\x01\x02\x03", LockResource(LoadResource(NULL, hex)), 3));
}

TEST(Resources, UnknownNamesAndTypesFail) {
  // Clears the code left by earlier calls, so the one read below must come from this lookup.
  SetLastError(0);
  EXPECT_EQ(NULL, FindResource(NULL, MAKEINTRESOURCE(999), TEXT("RGN")));
  EXPECT_EQ(static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND), GetLastError());
  // Id 105 does exist under RGN, so a missing type has to be told apart from a missing name.
  EXPECT_EQ(NULL, FindResource(NULL, MAKEINTRESOURCE(105), TEXT("NOPE")));
  EXPECT_EQ(static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND), GetLastError());
  EXPECT_EQ(NULL, LoadBitmap(NULL, MAKEINTRESOURCE(999)));
  // A handle of another module is not this one's.
  HRSRC r = FindResource(NULL, MAKEINTRESOURCE(105), TEXT("RGN"));
  EXPECT_EQ(0u, SizeofResource(GdiResLibModule(), r));
}

TEST(Resources, BitmapsAreSkinsAtTheirSizeWithMagentaCorners) {
  HBITMAP up = LoadBitmap(NULL, MAKEINTRESOURCE(105));
  HBITMAP down = LoadBitmap(NULL, MAKEINTRESOURCE(106));
  ASSERT_TRUE(up);
  ASSERT_TRUE(down);
  BITMAP bm;
  GetObject(up, sizeof(bm), &bm);
  EXPECT_EQ(120, bm.bmWidth);
  EXPECT_EQ(40, bm.bmHeight);
  MemDc a(up), b(down);
  EXPECT_EQ(kMagenta, a.At(0, 0));
  EXPECT_EQ(kMagenta, a.At(119, 39));
  EXPECT_NE(kMagenta, a.At(60, 3));
  EXPECT_NE(a.At(10, 20), b.At(10, 20)) << "the pressed look differs";
  // The caption is drawn in the middle, in white.
  int white = 0;
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 120; x++) white += a.At(x, y) == RGB(255, 255, 255);
  EXPECT_GT(white, 20);
  // Takes the first white pixel in the middle third (columns 40 to 79) of row 20; with none it
  // gives black, which fails the comparison.
  EXPECT_EQ(RGB(255, 255, 255), [&] {
    for (int x = 40; x < 80; x++)
      if (a.At(x, 20) == RGB(255, 255, 255)) return a.At(x, 20);
    // The lambda's return type is deduced, so both returns must have the same type.
    return COLORREF(0);
  }());
  HBITMAP plain = LoadBitmap(NULL, MAKEINTRESOURCE(200));
  MemDc p(plain);
  EXPECT_EQ(RGB(0x10, 0x20, 0x30), p.At(0, 0));
  EXPECT_EQ(RGB(0x10, 0x20, 0x30), p.At(29, 19));
  HBITMAP hangul = LoadBitmap(NULL, MAKEINTRESOURCE(201));
  MemDc k(hangul);
  int ink = 0;
  for (int x = 0; x < 60; x++) ink += k.At(x, 12) == RGB(255, 255, 255);
  EXPECT_GT(ink, 2) << "a Hangul caption is drawn";
}

TEST(Resources, BlitsFromLoadedBitmapsAreRecordedWithTheirId) {
  HBITMAP up = LoadBitmap(NULL, MAKEINTRESOURCE(105));
  MemDc src(up);
  MemDc dst(200, 100);
  // Starts only once both bitmaps are set up, so that the list holds the BitBlt alone.
  hu::test::StartGdiRecording();
  BitBlt(dst.dc, 5, 6, 120, 40, src.dc, 0, 0, SRCCOPY);
  hu::test::StopGdiRecording();
  auto calls = hu::test::GdiCalls(NULL);
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("BitBlt", calls[0].op);
  // The id comes from the bitmap selected in the source DC; the call itself names only DCs.
  EXPECT_EQ(105u, calls[0].bitmap_id);
  EXPECT_EQ(hu::MainModule(), calls[0].bitmap_module);
  // The recorded rectangle is in destination coordinates with an exclusive right edge: 5 + 120 =
  // 125.
  EXPECT_EQ(125, calls[0].rect.right);
  EXPECT_EQ(SRCCOPY, calls[0].rop);
}

TEST(Resources, StringsKeepLineEndsAndLiveInBlocks) {
  WCHAR buf[64];
  EXPECT_EQ(9, LoadString(NULL, 1, buf, 64));
  EXPECT_EQ(std::u16string(u"Line\r\nTwo"), buf);
  // Strings are stored in blocks of 16, numbered id / 16 + 1: id 17 is slot 1 of block 2, while id
  // 1 is slot 1 of block 1.
  EXPECT_EQ(9, LoadString(NULL, 17, buf, 64));
  EXPECT_EQ(std::u16string(u"Seventeen"), buf);
  // The size counts the terminator, so 5 leaves room for four characters, and the result is the
  // count copied.
  EXPECT_EQ(4, LoadString(NULL, 17, buf, 5));
  EXPECT_EQ(std::u16string(u"Seve"), buf);
  // Id 2 shares a block with string 1, so the block is found but its slot is empty.
  EXPECT_EQ(0, LoadString(NULL, 2, buf, 64));
  EXPECT_EQ(0, LoadString(NULL, 500, buf, 64));
  const WCHAR* direct = nullptr;
  // With size 0 the buffer argument receives a pointer to the resource's own text. That text need
  // not end in a zero, hence the comparison of exactly 9 characters, 18 bytes.
  EXPECT_EQ(9, LoadString(NULL, 17, reinterpret_cast<LPWSTR>(&direct), 0));
  EXPECT_EQ(0, memcmp(u"Seventeen", direct, 18));
}

TEST(Resources, EachModuleHasItsOwn) {
  HMODULE lib = GdiResLibModule();
  ASSERT_TRUE(lib);
  ASSERT_NE(lib, hu::MainModule());
  WCHAR buf[32];
  EXPECT_EQ(7, LoadString(lib, 1, buf, 32));
  EXPECT_EQ(std::u16string(u"Library"), buf);
  HBITMAP b = LoadBitmap(lib, MAKEINTRESOURCE(105));
  ASSERT_TRUE(b);
  BITMAP bm;
  GetObject(b, sizeof(bm), &bm);
  EXPECT_EQ(10, bm.bmWidth);
  DeleteObject(b);
  // Dialog 101 exists in the main module; a lookup in the library must not fall back to it.
  EXPECT_EQ(NULL, FindResource(lib, MAKEINTRESOURCE(101), RT_DIALOG));
}

TEST(Resources, DialogTemplateLayout) {
  HRSRC r = FindResource(NULL, MAKEINTRESOURCE(101), RT_DIALOG);
  ASSERT_TRUE(r);
  const uint8_t* p = static_cast<const uint8_t*>(LockResource(LoadResource(NULL, r)));
  size_t size = SizeofResource(NULL, r);
  const uint8_t* end = p + size;
  // Reads byte by byte, low byte first, so no offset needs to be aligned.
  auto u16 = [&](size_t at) { return static_cast<uint16_t>(p[at] | (p[at + 1] << 8)); };
  auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at) | (u16(at + 2) << 16)); };
  // Moves the caller's offset past the string and its zero, so successive calls walk the template.
  auto str = [&](size_t& at) {
    std::u16string s;
    while (u16(at)) s.push_back(u16(at)), at += 2;
    at += 2;
    return s;
  };
  // The DS_SETFONT bit (0x40) announces the point size and face name that follow the title.
  EXPECT_EQ(0x80C80040u, u32(0)) << "DS_SETFONT added";
  EXPECT_EQ(0u, u32(4));
  EXPECT_EQ(2, u16(8));
  EXPECT_EQ(10, u16(10));
  EXPECT_EQ(20, u16(12));
  EXPECT_EQ(300, u16(14));
  EXPECT_EQ(200, u16(16));
  EXPECT_EQ(0, u16(18));  // menu
  EXPECT_EQ(0, u16(20));  // class
  // Two style words (8 bytes), the item count (2), the position and size (8), then empty menu and
  // class names (2 each) make 22.
  size_t at = 22;
  EXPECT_EQ(u"Scan", str(at));
  EXPECT_EQ(9, u16(at));
  at += 2;
  EXPECT_EQ(u"Gulim", str(at));
  // Each item starts on a 4-byte boundary: the title ends at 32, the point size at 34, the face
  // name at 46, so the first item is at 48.
  at = (at + 3) & ~size_t(3);
  EXPECT_EQ(0x5001000Bu, u32(at));
  EXPECT_EQ(1001, u16(at + 16));
  // 0xFFFF says that a predefined class number follows instead of a name; 0x80 is the button
  // class.
  EXPECT_EQ(0xFFFF, u16(at + 18));
  EXPECT_EQ(0x80, u16(at + 20));
  at += 22;
  EXPECT_EQ(u"OK", str(at));
  EXPECT_EQ(0, u16(at));
  // Skips the zero count of creation data at 76 and rounds 78 up to 80, where the second item
  // starts.
  at = (at + 2 + 3) & ~size_t(3);
  EXPECT_EQ(0x50000000u, u32(at));
  EXPECT_EQ(1002, u16(at + 16));
  at += 18;
  EXPECT_EQ(u"msctls_progress32", str(at));
  EXPECT_EQ(u"", str(at));
  EXPECT_EQ(0, u16(at));
  // The last item ends the resource at byte 138, with no padding after it.
  EXPECT_EQ(end, p + at + 2);
}

TEST(Resources, IconsLoadAndDraw) {
  HICON icon = LoadIcon(hu::MainModule(), MAKEINTRESOURCE(128));
  ASSERT_TRUE(icon);
  MemDc m(40, 40);
  m.Fill(RGB(0, 0, 0));
  EXPECT_TRUE(DrawIcon(m.dc, 4, 4, icon));
  EXPECT_NE(RGB(0, 0, 0), m.At(20, 6));
  EXPECT_TRUE(DestroyIcon(icon));
  // A destroyed icon's handle must be refused, not drawn from stale data.
  EXPECT_FALSE(DrawIcon(m.dc, 4, 4, icon));
  EXPECT_TRUE(LoadIcon(NULL, IDI_APPLICATION));
  EXPECT_TRUE(LoadCursor(NULL, IDC_WAIT));
  EXPECT_EQ(NULL, LoadCursor(NULL, MAKEINTRESOURCE(5)));
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper, not the
// calling test.
void WriteFile(const std::string& path, const void* data, size_t n) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  fwrite(data, 1, n, f);
  fclose(f);
}

TEST(BmpFiles, LoadedAsDibSectionsAndCheckedFirst) {
  hu::test::Unit unit;
  // 2x2, 24 bits, bottom-up: the bottom row first.
  uint8_t file[14 + 40 + 16] = {};
  BITMAPFILEHEADER fh = {0x4D42, sizeof(file), 0, 0, 54};
  BITMAPINFOHEADER ih = {40, 2, 2, 1, 24, BI_RGB, 16, 0, 0, 0, 0};
  memcpy(file, &fh, 14);
  memcpy(file + 14, &ih, 40);
  // Pixels are stored blue, green, red; each row's 6 bytes are padded to 8, a multiple of four.
  const uint8_t rows[16] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  memcpy(file + 54, rows, 16);
  WriteFile(unit.fs() + "/NAND Flash/pic.bmp", file, sizeof(file));
  // The path differs in case from the file written, so the lookup must ignore case.
  HBITMAP b = SHLoadDIBitmap(TEXT("\\NAND Flash\\PIC.BMP"));
  ASSERT_TRUE(b);
  DIBSECTION ds;
  GetObject(b, sizeof(ds), &ds);
  EXPECT_EQ(24, ds.dsBm.bmBitsPixel);
  MemDc m(b);
  // The top row is the second one stored: bytes 7, 8, 9 read as blue, green, red give RGB(9, 8,
  // 7).
  EXPECT_EQ(RGB(9, 8, 7), m.At(0, 0));
  EXPECT_EQ(RGB(6, 5, 4), m.At(1, 1));
  // Bits beyond the end of the file, a bad signature, a missing file.
  WriteFile(unit.fs() + "/NAND Flash/short.bmp", file, sizeof(file) - 4);
  EXPECT_EQ(NULL, SHLoadDIBitmap(TEXT("\\NAND Flash\\short.bmp")));
  file[0] = 'X';
  WriteFile(unit.fs() + "/NAND Flash/bad.bmp", file, sizeof(file));
  EXPECT_EQ(NULL, SHLoadDIBitmap(TEXT("\\NAND Flash\\bad.bmp")));
  EXPECT_EQ(NULL, SHLoadDIBitmap(TEXT("\\NAND Flash\\none.bmp")));
}

// The colour masks of a header too short to hold them follow it: they must
// lie inside the data too, or the reader would take them from past its end.
TEST(BmpFiles, MasksPastTheDataAreRefused) {
  uint8_t data[44 + 12];
  memset(data, 0xFF, sizeof(data));
  BITMAPINFOHEADER ih = {44, 1, 1, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0};
  memcpy(data, &ih, sizeof(ih));
  // Clears the header's last four bytes, 40 to 43; the masks after them stay 0xFF.
  memset(data + 40, 0, 4);
  EXPECT_EQ(0u, hu::gdi::PackedDibHeaderBytes(data, 44));
  // Six of the twelve mask bytes are present, which is still too few; 44 + 12 = 56 is the least
  // that passes.
  EXPECT_EQ(0u, hu::gdi::PackedDibHeaderBytes(data, 50));
  EXPECT_EQ(56u, hu::gdi::PackedDibHeaderBytes(data, 56));
}

}  // namespace
