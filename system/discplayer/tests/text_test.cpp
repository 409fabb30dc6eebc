// The deck's name bytes as texts, and the genre list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DiscText.h"
#include "LoaderDef.h"
#include "hu/testing.h"

namespace {

using Bytes = std::vector<uint8_t>;

class DiscTextTest : public ::testing::Test {
 protected:
  // The code pages come from the unit's platform.
  hu::test::Unit unit_{hu::test::Unit::Options{.manual_clock = true}};
};

TEST_F(DiscTextTest, WideNamesByTable) {
  struct Case {
    const char* what;
    Bytes bytes;
    BOOL extension;
    std::u16string text;
  } cases[] = {
      {"extension in single bytes", {0, 'A', 0, 'B', '.', 'm', 'p', '3'}, TRUE, u"AB.mp3"},
      {"without the flag all pairs", {0, 'A', 0, 'B', '.', 'm', 'p', '3'}, FALSE, u"AB\u2E6D\u7033"},
      {"trailing spaces dropped", {0, 'A', 0, 'B', ' ', ' ', ' '}, FALSE, u"AB"},
      {"a 0 pair ends the name", {0, 'A', 0, 0, 0, 'B'}, FALSE, u"A"},
      {"a Korean character", {0xD5, 0x5C, 0xAE, 0x00}, FALSE, u"\uD55C\uAE00"},
      {"no dot: all pairs", {0, 'X', 0, 'Y'}, TRUE, u"XY"},
      // 中文丮: the last character's low byte is the dot's byte.
      {"a dot's byte inside a character", {0x4E, 0x2D, 0x65, 0x87, 0x4E, 0x2E}, TRUE, u"\u4E2D\u6587\u4E2E"},
      {"such a character before the extension", {0x4E, 0x2E, 0, 'A', '.', 'm', 'p', '3'}, TRUE, u"\u4E2EA.mp3"},
      {"a 16-bit dot in the name, then the extension", {0, 'a', 0, '.', 0, 'b', '.', 'm', 'p', '3'}, TRUE,
       u"a.b.mp3"},
      // ⺀ (U+2E80): a character whose high byte is the dot's byte, in a
      // name without an extension and in one with it.
      {"a dot's byte as a character's high half", {0, 'A', 0x2E, 0x80, 0, 'B'}, TRUE, u"A\u2E80B"},
      {"the high-half character before the extension", {0x2E, 0x80, 0, 'A', '.', 'm', 'p', '3'}, TRUE, u"\u2E80A.mp3"},
      {"such a character last", {0, 'A', 0x2E, 0x80}, TRUE, u"A\u2E80"},
      {"a lone last byte pairs with 0", {0, 'A', 0x41}, FALSE, u"A\u4100"},
      {"empty", {}, TRUE, u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.text, DecodeWideName(c.bytes.data(), static_cast<int>(c.bytes.size()), c.extension)) << c.what;
  EXPECT_EQ(u"", DecodeWideName(nullptr, 5, TRUE));
  EXPECT_EQ(u"", DecodeWideName(Bytes{0, 'A'}.data(), -3, TRUE));
}

TEST_F(DiscTextTest, LongNamesAreCutTo260Bytes) {
  Bytes wide;
  for (int i = 0; i < 200; i++) {
    wide.push_back(0);
    wide.push_back('a');
  }
  EXPECT_EQ(130u, DecodeWideName(wide.data(), static_cast<int>(wide.size()), FALSE).size());

  // 300 single-byte characters in the code page: at most 259 characters, so
  // that a text of 260 units always ends in its terminator.
  Bytes ansi(300, 'b');
  std::u16string text = DecodeCodePageName(ansi.data(), static_cast<int>(ansi.size()), 1252);
  EXPECT_EQ(std::u16string(DISC_NAME_MAX - 1, u'b'), text);
}

TEST_F(DiscTextTest, CodePageNamesByTable) {
  struct Case {
    const char* what;
    Bytes bytes;
    UINT cp;
    std::u16string text;
  } cases[] = {
      {"a two-byte pair of 949 is one character", {0xC7, 0xD1, 0xB1, 0xDB}, 949, u"\uD55C\uAE00"},
      {"up to the first 0", {'a', 'b', 0, 'c'}, 1252, u"ab"},
      {"trailing spaces dropped", {'a', 'b', ' ', ' '}, 1252, u"ab"},
      {"1252's upper half", {0xE9}, 1252, u"\u00E9"},
      {"nothing", {0, 0}, 949, u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.text, DecodeCodePageName(c.bytes.data(), static_cast<int>(c.bytes.size()), c.cp)) << c.what;
}

TEST_F(DiscTextTest, Genres) {
  EXPECT_EQ(std::u16string(u"Blues"), GenreName(0));
  EXPECT_EQ(std::u16string(u"Rock"), GenreName(17));
  EXPECT_EQ(std::u16string(u"Progessive Rock"), GenreName(92));
  EXPECT_EQ(std::u16string(u"Trash Metal"), GenreName(144));
  EXPECT_EQ(std::u16string(u"Synthpop"), GenreName(147));
  EXPECT_EQ(std::u16string(u""), GenreName(148));
  EXPECT_EQ(std::u16string(u""), GenreName(255));
}

}  // namespace
