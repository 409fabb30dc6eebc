// The resource compiler: scripts that build, and the errors it reports with
// their line.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../script.h"

namespace {

// A script in a new directory of its own, which is removed with all its files when the object goes
// out of scope.
struct TempScript {
  std::string dir, path;
  explicit TempScript(const std::string& text) {
    // mkdtemp writes the unique name over the X characters, so this must be a writable array.
    char tmpl[] = "/tmp/hu-rc-XXXXXX";
    dir = mkdtemp(tmpl);
    path = dir + "/module.rc";
    // The temporary stream closes at the end of this statement, so the text is written out before
    // Compile opens the file.
    std::ofstream(path) << text;
  }
  ~TempScript() { std::filesystem::remove_all(dir); }
};

// Compiles the text with a three-byte shape.bin beside it for rcdata file lines. The directory
// lives until Compile has returned; the results hold the bytes themselves.
bool Build(const std::string& text, rc::Script* out, std::string* error) {
  TempScript s(text);
  std::ofstream(s.dir + "/shape.bin", std::ios::binary) << "abc";
  return rc::Compile(s.path, out, error);
}

TEST(ResourceScript, BuildsEveryKind) {
  rc::Script out;
  std::string error;
  ASSERT_TRUE(Build("# comment\n"
                    "bitmap 105 120x40 \"CD\" pressed 106 transparent color 203040 text FFFF00\n"
                    "icon 128 32x32 \"U\"\n"
                    "string 5 \"a\\r\\n\\u00E9\"\n"
                    "dialog 301 0 0 800 480 caption \"Scan\"\n"
                    "  control static 1 \"x\" 0 0 10 10\n"
                    "end\n"
                    "rcdata RGN 105 region 0 0 1 1\n"
                    "rcdata 10 2 file \"shape.bin\"\n",
                    &out, &error))
      << error;
  ASSERT_EQ(7u, out.resources.size());  // two bitmaps, icon, dialog, two rcdata, one string block
  // The pressed look directly follows its normal bitmap, before the icon.
  EXPECT_EQ(106, out.resources[1].id);
  // The pressed body is scaled to 6/10, 0x203040 becoming 0x131C26, so the images must differ.
  EXPECT_NE(out.resources[0].data, out.resources[1].data);
  EXPECT_EQ(u"RGN", out.resources[4].type_name);
  EXPECT_EQ(std::vector<uint8_t>({'a', 'b', 'c'}), out.resources[5].data);
  const rc::Resource& strings = out.resources[6];
  EXPECT_EQ(6, strings.type_id);
  EXPECT_EQ(1, strings.id);
  // Block 1 holds ids 0..15: id 5 is the sixth entry, after five empty ones.
  std::vector<uint8_t> want(10, 0);
  // The length 4 comes first; each escape in the script counts as one unit, stored low byte first.
  for (uint16_t c : {uint16_t(4), uint16_t('a'), uint16_t('\r'), uint16_t('\n'), uint16_t(0xE9)}) {
    want.push_back(uint8_t(c));
    want.push_back(uint8_t(c >> 8));
  }
  // Ids 6 to 15 are absent, ten zero lengths of two bytes, which makes 10 + 10 + 20 = 40 bytes in
  // all.
  want.resize(want.size() + 20, 0);
  EXPECT_EQ(want, strings.data);
  EXPECT_EQ(2u, out.inputs.size()) << "the script and the data file";
}

// The colour (0xRRGGBB) at (x, y) of a packed 8-bit bottom-up DIB.
uint32_t PixelAt(const std::vector<uint8_t>& dib, int x, int y) {
  int32_t w, h;
  uint32_t used;
  // Offsets 4, 8 and 32 in the 40-byte BITMAPINFOHEADER are biWidth, biHeight and biClrUsed; the
  // colour table and then the rows follow it.
  memcpy(&w, dib.data() + 4, 4);
  memcpy(&h, dib.data() + 8, 4);
  memcpy(&used, dib.data() + 32, 4);
  const uint8_t* table = dib.data() + 40;
  const uint8_t* rows = table + used * 4;
  // Rows are padded to four bytes, so at width 99 each takes 100: pixel (10, 4) of a 99x109 image
  // is at (109 - 1 - 4) * 100 + 10 = 10410.
  uint8_t i = rows[static_cast<size_t>(h - 1 - y) * ((w + 3) & ~3) + x];
  // A table entry is stored blue, green, red, so red is shifted up to the top.
  return table[i * 4] | table[i * 4 + 1] << 8 | table[i * 4 + 2] << 16;
}

TEST(ResourceScript, KeyColoursAndLevelBars) {
  rc::Script out;
  std::string error;
  ASSERT_TRUE(Build("bitmap 1 16x40 \"\" transparent color 202838\n"
                    "bitmap 2 16x40 \"\" transparent key 090909 color 202838\n"
                    "bitmap 3 99x109 \"\" bars 15 color 30E030\n"
                    "bitmap 4 99x109 \"\" bars 15 color 204020\n",
                    &out, &error))
      << error;
  ASSERT_EQ(4u, out.resources.size());
  // Corners in the key colour, the body inside.
  EXPECT_EQ(0xFF00FFu, PixelAt(out.resources[0].data, 0, 0));
  EXPECT_EQ(0x090909u, PixelAt(out.resources[1].data, 0, 0));
  EXPECT_EQ(0x090909u, PixelAt(out.resources[1].data, 15, 39));
  EXPECT_EQ(0x202838u, PixelAt(out.resources[1].data, 8, 20));
  // Bar k covers rows 110 - 7k to 114 - 7k in both images, so that the
  // lit rows from 110 - 7k on light exactly k whole bars.
  for (int k = 1; k <= 15; k++) {
    // Bar 1 fills rows 103 to 107 and bar 15 rows 5 to 9.
    int top = 110 - 7 * k;
    for (auto [res, colour] : {std::pair{2, 0x30E030u}, {3, 0x204020u}}) {
      const auto& dib = out.resources[static_cast<size_t>(res)].data;
      // Column 10 meets every bar: they start at 99 / 16 = 6, and the narrowest ends before 6 + 43
      // * 16 / 30 = 28. The widest ends before 49, so column 60 below stays black.
      for (int y = top; y < top + 5; y++) EXPECT_EQ(colour, PixelAt(dib, 10, y)) << k << " " << y;
      EXPECT_EQ(0u, PixelAt(dib, 10, top + 5)) << k;
      EXPECT_EQ(0u, PixelAt(dib, 10, top - 1)) << k;
      EXPECT_EQ(0u, PixelAt(dib, 60, top)) << "the right half stays clear for the mute box";
    }
  }
  EXPECT_EQ(0u, PixelAt(out.resources[2].data, 10, 4));
}

TEST(ResourceScript, RisingColumnsAtASevenPixelPitch) {
  rc::Script out;
  std::string error;
  ASSERT_TRUE(Build("bitmap 1 25x21 \"\" rising 4 color 30E040\n", &out, &error)) << error;
  const auto& dib = out.resources[0].data;
  // Column k spans x 7k - 7 .. 7k - 4 and rises to k quarters of 21 rows;
  // the 3-pixel gaps stay black, so a strip 7k - 3 wide shows k columns.
  const int tops[4] = {16, 11, 6, 0};
  for (int k = 1; k <= 4; k++) {
    // The tops are 21 - 21 * k / 4 in whole numbers: for k = 1, 21 / 4 is 5 and the top 16; for k
    // = 3, 63 / 4 is 15 and the top 6.
    int x0 = 7 * (k - 1), top = tops[k - 1];
    for (int x = x0; x < x0 + 4; x++) {
      EXPECT_EQ(0x30E040u, PixelAt(dib, x, 20)) << k;
      EXPECT_EQ(0x30E040u, PixelAt(dib, x, top)) << k;
      // Column 4 reaches row 0 and has no row above it to test.
      if (top > 0) {
        EXPECT_EQ(0u, PixelAt(dib, x, top - 1)) << k;
      }
    }
    // The last column ends at the image's edge, x = 24, so no gap follows it.
    for (int x = x0 + 4; x < x0 + 7 && k < 4; x++) EXPECT_EQ(0u, PixelAt(dib, x, 20)) << k;
  }
}

TEST(ResourceScript, ErrorsNameTheLine) {
  // Each text must fail with a message that contains the fragment in says. A fragment that starts
  // with a colon and a number also pins the line; a dialog without end is found only after the
  // last line and has no number.
  struct Case {
    const char* text;
    const char* says;
  } cases[] = {
      {"bitmap 1 10x10 \"a\"\nbitmap 1 10x10 \"b\"\n", ":2: resource 1 is defined twice"},
      {"frobnicate 3\n", ":1: unknown statement"},
      {"string 1 \"open\n", ":1: unterminated text"},
      {"dialog 1 0 0 10 10\n control button 1 \"a\" 0 0 1 1\n", "dialog without end"},
      {"bitmap 1 0x10 \"a\"\n", ":1: a size"},
      {"bitmap 1 10x10 \"a\" sparkly\n", "unknown bitmap option"},
      {"bitmap 1 99x100 \"\" bars 15\n", ":1: 15 bars need a height of 104"},
      {"bitmap 1 10x10 \"\" transparent key red\n", ":1:"},
      {"bitmap 1 24x21 \"\" rising 4\n", ":1: 4 rising columns need a width of 25"},
      {"rcdata RGN 1 file \"missing.bin\"\n", "cannot read"},
      {"rcdata RGN 1 region 0 0 1\n", "four numbers"},
      {"string 1 \"a\"\nstring 1 \"b\"\n", ":2: string 1 is defined twice"},
  };
  for (const Case& c : cases) {
    rc::Script out;
    std::string error;
    EXPECT_FALSE(Build(c.text, &out, &error)) << c.text;
    // Only a part is compared, because the message starts with the temporary path, which changes
    // from run to run.
    EXPECT_NE(std::string::npos, error.find(c.says)) << error;
  }
}

}  // namespace
