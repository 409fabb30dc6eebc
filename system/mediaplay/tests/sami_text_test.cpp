// CSamiText over .smi files written by the tests: what the parser makes of
// each kind of line, the code pages, and the lookup and pick sequences the
// subtitle tick drives.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SamiText.h"
#include "edition_file.h"
#include "hu/testing.h"

namespace {

struct Entry {
  INT32 start;
  std::u16string text;
  bool operator==(const Entry& o) const { return start == o.start && text == o.text; }
};

std::ostream& operator<<(std::ostream& os, const Entry& e) {
  os << "{" << e.start << ", \"";
  for (char16_t c : e.text) {
    if (c == u'\n')
      os << "\\n";
    else if (c >= 0x20 && c < 0x7F)
      os << static_cast<char>(c);
    else
      os << "\\u" << std::hex << static_cast<int>(c) << std::dec;
  }
  return os << "\"}";
}

class SamiTextTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(unit_.fs() + "/NAND Flash/movies"); }
  LPCWSTR Path() const { return TEXT("\\NAND Flash\\movies\\film.smi"); }
  void Write(const std::string& bytes) {
    std::ofstream(unit_.fs() + "/NAND Flash/movies/film.smi", std::ios::binary | std::ios::trunc) << bytes;
  }
  void Region(DWORD region) { sysapitest::WriteEdition(unit_, sysapitest::EditionOfRegion(region)); }
  std::vector<Entry> Entries(const CSamiText& sami) {
    std::vector<Entry> v;
    for (int i = 0; i < sami.GetCount(); i++) v.push_back({sami.GetEntry(i)->nStart, sami.GetEntry(i)->szText});
    return v;
  }
  std::vector<Entry> Parse(const std::string& bytes) {
    Write(bytes);
    CSamiText sami;
    EXPECT_TRUE(sami.Load(Path(), NULL));
    return Entries(sami);
  }
  // Entries with the given starts and texts, loaded from a file built of them.
  void LoadEntries(CSamiText& sami, const std::vector<std::pair<int, std::string>>& entries) {
    std::string file = "<SAMI><BODY>\n";
    for (const auto& [start, text] : entries)
      file += "<SYNC Start=" + std::to_string(start) + "><P Class=KRCC>" + (text.empty() ? "&nbsp;" : text) + "\n";
    Write(file + "</BODY></SAMI>\n");
    ASSERT_TRUE(sami.Load(Path(), NULL));
    ASSERT_EQ(static_cast<int>(entries.size()), sami.GetCount());
  }

  bool LogHas(const std::string& part) const {
    for (const std::string& line : unit_.LogLines())
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  hu::test::Unit unit_;
};

TEST_F(SamiTextTest, WhatEachKindOfLineMakes) {
  const std::string long_a(200, 'a');
  struct Case {
    const char* what;
    std::string file;
    std::vector<Entry> entries;
  } cases[] = {
      {"a text and a blank", "<SYNC Start=1000><P>Hello world\n<SYNC Start=3500><P>&nbsp;\n",
       {{1000, u"Hello world"}, {3500, u""}}},
      {"a space after the tag drops the rest of the line", "<SYNC Start=2000><P> word\n", {{2000, u""}}},
      {"a line break", "<SYNC Start=10><P>two<br>words\n", {{10, u"two\nwords"}}},
      {"a line break in any case, with attributes", "<sync start=10><p>two<BR />words\n", {{10, u"two\nwords"}}},
      {"text over two lines", "<SYNC Start=10><P>first\nsecond\n", {{10, u"firstsecond"}}},
      {"a space inside the text is kept", "<SYNC Start=1><P>a b  c\n", {{1, u"a b  c"}}},
      {"nbsp without its semicolon", "<SYNC Start=1><P>a&NBSPb\n", {{1, u"ab"}}},
      {"a sync after text is an ordinary tag", "<SYNC Start=1><P>text<SYNC Start=2><P>more\n",
       {{1, u"textmore"}, {0, u""}}},
      {"a negative start", "<SYNC Start=-500><P>x\n", {{-500, u"x"}}},
      {"starts beyond 32 bits saturate", "<SYNC Start=99999999999><P>x\n<SYNC Start=-99999999999><P>y\n",
       {{INT_MAX, u"x"}, {INT_MIN, u"y"}}},
      {"a start ends at the first non-digit", "<SYNC Start=12ab34><P>x\n", {{12, u"x"}}},
      {"a sync without a start fills nothing", "<SYNC><P>lost\n<SYNC Start=5><P>kept\n", {{5, u"kept"}, {0, u""}}},
      {"text and breaks before the first start are dropped", "<br>stray<br>\n<SYNC Start=5><P>ok\n", {{5, u"ok"}}},
      {"breaks with no sync at all", "<br><br>text<br>\n", {}},
      {"carriage returns go with the line end", "<SYNC Start=7><P>crlf\r\n", {{7, u"crlf"}}},
      {"a NUL ends the line", std::string("<SYNC Start=7><P>A\0B\n", 21), {{7, u"A"}}},
      {"an empty file", "", {}},
      {"a text holds 259 characters",
       "<SYNC Start=1><P>\n" + long_a + "\n" + long_a + "\n<SYNC Start=2><P>b\n",
       {{1, std::u16string(259, u'a')}, {2, u"b"}}},
      {"line breaks count toward 259", "<SYNC Start=1><P>\n" + long_a + "\n" + std::string(58, 'a') +
                                           "<br>x<br>y\n",
       {{1, std::u16string(258, u'a') + u"\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.entries, Parse(c.file));
  }
}

TEST_F(SamiTextTest, TextsComeFromTheRegionsCodePage) {
  struct Case {
    const char* what;
    DWORD region;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"Korean", 1, "\xBE\xC8\xB3\xE7", u"\uC548\uB155"},
      {"Western", 0, "caf\xE9 \x80", u"caf\u00E9 \u20AC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Region(c.region);
    EXPECT_EQ(std::vector<Entry>({{1, c.text}}), Parse("<SYNC Start=1><P>" + c.bytes + "\n"));
  }
}

TEST_F(SamiTextTest, InvalidBytesAndForeignEncodingsNeverLeaveTheEntries) {
  struct Case {
    const char* what;
    DWORD region;
    std::string file;
    int count;
  } cases[] = {
      {"a lone Korean lead byte", 1, "<SYNC Start=1><P>ok\xBE\n<SYNC Start=2><P>\xFF\xFF\xC8\n", 2},
      {"a lead byte at the end of a full line", 1, "<SYNC Start=1><P>" + std::string(241, 'x') + "\xBE\xC8\n", 1},
      {"undefined Western bytes", 0, "<SYNC Start=1><P>\x81\x8D\x8F\x90\x9D\n", 1},
      {"UTF-16 with a byte-order mark", 0,
       std::string("\xFF\xFE<\0S\0Y\0N\0C\0 \0S\0t\0a\0r\0t\0=\0001\0>\0h\0i\0\n\0", 36), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Region(c.region);
    Write(c.file);
    CSamiText sami;
    EXPECT_TRUE(sami.Load(Path(), NULL));
    EXPECT_EQ(c.count, sami.GetCount());
    for (int i = 0; i < sami.GetCount(); i++) EXPECT_LT(wcslen(sami.GetEntry(i)->szText), 260u);
    for (LONGLONG p = 0; p < 3000; p += 100)
      if (sami.Lookup(p, 200)) {
        EXPECT_NE(nullptr, sami.PickText());
      }
  }
}

TEST_F(SamiTextTest, LoadAnswersZeroForAMissingOrOversizedFile) {
  CSamiText sami;
  EXPECT_FALSE(sami.Load(TEXT("\\NAND Flash\\movies\\none.smi"), NULL));
  EXPECT_EQ(0, sami.GetCount());

  LoadEntries(sami, {{1000, "kept"}});
  std::string many;
  for (int i = 0; i <= SAMI_MAX_ENTRIES; i++) many += "<SYNC Start=" + std::to_string(i) + ">\n";
  Write(many);
  EXPECT_FALSE(sami.Load(Path(), NULL));
  EXPECT_EQ(0, sami.GetCount());
  EXPECT_FALSE(sami.Lookup(5, 200));
  EXPECT_EQ(nullptr, sami.PickText());
  EXPECT_TRUE(LogHas("entries, not loaded"));

  // The most a file may hold still loads.
  many.clear();
  for (int i = 0; i < SAMI_MAX_ENTRIES; i++) many += "<SYNC Start=" + std::to_string(i) + ">\n";
  Write(many);
  EXPECT_TRUE(sami.Load(Path(), NULL));
  EXPECT_EQ(SAMI_MAX_ENTRIES, sami.GetCount());
}

TEST_F(SamiTextTest, LookupFollowsThePlayPosition) {
  CSamiText sami;
  LoadEntries(sami, {{1000, "one"}, {3500, "two"}, {6000, "three"}});
  struct Step {
    LONGLONG pos;
    BOOL shown;
    int current;
  } steps[] = {
      {900, 0, 0},    // before the first entry, outside half the window
      {1050, 1, 0},   // the first lookup near the first entry
      {1100, 0, 0},   // the same entry is not shown twice
      {1500, 0, 0},
      {3299, 0, 0},   // 201 ms before the next: not yet
      {3400, 1, 1},   // within the window
      {3450, 0, 1},
      {6100, 1, 2},
      {7000, 0, 2},
      {2000, 0, 2},   // a seek back between two entries: nothing
      {3000, 0, 2},
      {3400, 1, 1},   // until an entry start is within the window
      {9000, 0, 2},   // past the last: it stays current
      {-50, 0, 0},    // back before the first: the first entry is current again
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.pos);
    EXPECT_EQ(s.shown, sami.Lookup(s.pos, 200));
    EXPECT_EQ(s.current, sami.GetCurrentIndex());
    if (s.shown) sami.PickText();
  }
}

TEST_F(SamiTextTest, LookupReachesStartsBeyond32BitPositions) {
  CSamiText sami;
  LoadEntries(sami, {{0, "zero"}, {INT_MAX, "last"}});
  EXPECT_TRUE(sami.Lookup(0, 200));
  EXPECT_TRUE(sami.Lookup(static_cast<LONGLONG>(INT_MAX) + 50, 200));
  EXPECT_EQ(1, sami.GetCurrentIndex());
  EXPECT_FALSE(sami.Lookup(static_cast<LONGLONG>(INT_MAX) * 4, 200));
  EXPECT_EQ(1, sami.GetCurrentIndex());
}

TEST_F(SamiTextTest, PickSkipsShortBlanksAndShowsLongOnes) {
  // Texts at even indexes, blanks at odd ones; the seeks land two entries on
  // (pairs mode), then on short and long blanks, then on the closing blank.
  CSamiText sami;
  LoadEntries(sami, {{1000, "A"}, {2000, ""}, {2300, "B"}, {3000, ""}, {3300, "C"}, {4000, ""}, {4300, "D"},
                     {5000, ""}, {9000, "E"}, {9500, ""}});
  struct Step {
    LONGLONG pos;
    const char16_t* text;  // nullptr: the lookup answers 0
    int current;
  } steps[] = {
      {1000, u"A", 0},
      {2300, u"B", 2},  // over the blank: pairs mode on
      {3300, u"C", 4},
      {4000, u"D", 6},  // a short blank shows the next text
      {4300, nullptr, 6},
      {5000, u"", 7},   // a blank before a gap of 4 s is shown
      {9000, u"E", 8},
      {9500, u"", 9},   // the last entry's gap counts as long
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.pos);
    BOOL shown = sami.Lookup(s.pos, 200);
    EXPECT_EQ(s.text != nullptr, shown);
    if (shown) {
      EXPECT_EQ(std::u16string(s.text), std::u16string(sami.PickText()));
    }
    EXPECT_EQ(s.current, sami.GetCurrentIndex());
  }
  EXPECT_EQ(1u, sami.m_bPairsMode);
}

TEST_F(SamiTextTest, PairsModeNeverMovesPastTheLastEntry) {
  CSamiText sami;
  LoadEntries(sami, {{1000, "A"}, {1100, ""}});
  sami.m_bPairsMode = 1;
  ASSERT_TRUE(sami.Lookup(1000, 200));
  sami.PickText();
  ASSERT_TRUE(sami.Lookup(1100 + 100, 200) || sami.GetCurrentIndex() == 1);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(std::u16string(u""), std::u16string(sami.PickText()));
    EXPECT_EQ(1, sami.GetCurrentIndex());
  }
}

TEST_F(SamiTextTest, ResetEmptiesTheStoreForTheNextFile) {
  CSamiText sami;
  LoadEntries(sami, {{1000, "A"}, {2000, "B"}});
  ASSERT_TRUE(sami.Lookup(2000, 200));
  sami.Reset();
  EXPECT_EQ(0, sami.GetCount());
  EXPECT_FALSE(sami.Lookup(2000, 200));
  EXPECT_EQ(nullptr, sami.PickText());
  LoadEntries(sami, {{500, "next film"}});
  EXPECT_TRUE(sami.Lookup(500, 200));
  EXPECT_EQ(std::u16string(u"next film"), std::u16string(sami.PickText()));
}

}  // namespace
