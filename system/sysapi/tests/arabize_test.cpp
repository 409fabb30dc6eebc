// Arabize on Arabic and Hebrew samples, with digits and mixed runs. The
// expected strings were worked out by hand: joined forms from the shaping
// table, each right-to-left run mirrored, numbers kept left to right.
#include <gtest/gtest.h>

#include "edition_file.h"
#include "sysapi.h"

namespace {

std::u16string Arabized(const std::u16string& text) {
  LPWSTR out = Arabize(text.c_str());
  EXPECT_NE(nullptr, out);
  if (!out) return u"";
  std::u16string s(out);
  free(out);
  return s;
}

class ArabizeTest : public ::testing::Test {
 protected:
  void Region(DWORD region) { sysapitest::WriteEdition(unit_, sysapitest::EditionOfRegion(region)); }
  hu::test::Unit unit_;
};

struct Sample {
  const char* what;
  std::u16string in, out;
};

TEST_F(ArabizeTest, ArabicTakesItsJoinedFormsWordByWord) {
  Region(7);
  const Sample samples[] = {
      {"beh alone", u"\u0628", u"\uFE8F"},
      {"beh alef", u"\u0628\u0627", u"\uFE8E\uFE91"},
      {"alef beh: alef does not join forward", u"\u0627\u0628", u"\uFE8F\uFE8D"},
      // seen lam alef meem: initial, medial, final (alef's medial), isolated.
      {"salaam", u"\u0633\u0644\u0627\u0645", u"\uFEE1\uFE8E\uFEE0\uFEB3"},
      // Two words: each mirrored in place, the words keep their order.
      {"min huna", u"\u0645\u0646 \u0647\u0646\u0627", u"\uFEE6\uFEE3 \uFE8E\uFEE8\uFEEB"},
      // Digits beside Arabic are not part of its run.
      {"marhaba 2024", u"\u0645\u0631\u062D\u0628\u0627 2024", u"\uFE8E\uFE92\uFEA3\uFEAE\uFEE3 2024"},
      {"beh 12", u"\u0628" u"12", u"\uFE8F" u"12"},
      // Hamza joins to nothing and takes its one form.
      {"hamza", u"\u0621\u0628", u"\uFE8F\uFE80"},
      // Tatweel has no forms: it stays, inside the run, and breaks the joining.
      {"tatweel", u"\u0628\u0640\u0628", u"\uFE8F\u0640\uFE8F"},
      // A mark after the Arabic range ends the run.
      {"fatha", u"\u0628\u064E\u0628", u"\uFE8F\u064E\uFE8F"},
      {"latin around", u"A \u0628\u0627 B", u"A \uFE8E\uFE91 B"},
  };
  for (const Sample& s : samples) EXPECT_EQ(s.out, Arabized(s.in)) << s.what;
}

TEST_F(ArabizeTest, HebrewPhrasesMirrorWholeWithTheirNumbersLeftToRight) {
  Region(8);
  const Sample samples[] = {
      {"shalom olam", u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD",
       u"\u05DD\u05DC\u05D5\u05E2 \u05DD\u05D5\u05DC\u05E9"},
      {"digits between letters", u"\u05D0" u"12\u05D1", u"\u05D1" u"12\u05D0"},
      {"a space, then a number", u"\u05D0\u05D1 12", u" \u05D1\u05D0" u"12"},
      {"latin before", u"CD \u05E9\u05D9\u05E8", u"CD\u05E8\u05D9\u05E9 "},
      // A number with spaces around touches no letter: it splits the phrase.
      {"number inside a phrase", u"\u05E9\u05D9\u05E8 1234 \u05D0", u" \u05E8\u05D9\u05E9" u"1234\u05D0 "},
      {"punctuation", u"\u05D0.\u05D1!", u"!\u05D1.\u05D0"},
      // A number that only partly touches the letter: no digit is lost or
      // repeated; the touching digit moves with the run.
      {"letter then 12", u"\u05D0" u"12", u"1\u05D0" u"2"},
      {"12, letter, 3", u"12\u05D0" u"3", u"13\u05D0" u"2"},
      {"letter then 123", u"\u05D0" u"123", u"1\u05D0" u"23"},
      {"456 then letter", u"456\u05D0", u"45\u05D0" u"6"},
  };
  for (const Sample& s : samples) EXPECT_EQ(s.out, Arabized(s.in)) << s.what;
}

TEST_F(ArabizeTest, ArabicAndHebrewInOneText) {
  Region(7);
  // Hebrew and Arabic letters side by side form one run; the Arabic letter
  // is shaped from its own neighbours.
  EXPECT_EQ(u"\uFE8F\u05D0", Arabized(u"\u05D0\u0628"));
  EXPECT_EQ(u"\uFE8E\uFE91 \u05D1 \u05D0", Arabized(u"\u05D0 \u05D1 \u0628\u0627"));
}

TEST_F(ArabizeTest, OtherRegionsAndTextsWithoutRightToLeftStayAsTheyAre) {
  const std::u16string mixed = u"\u05D0" u"12 \u0628\u0627";
  for (DWORD region : {0u, 1u, 5u, 9u, 21u}) {
    Region(region);
    EXPECT_EQ(mixed, Arabized(mixed)) << region;
  }
  std::filesystem::remove(sysapitest::EditionPath(unit_));
  EXPECT_EQ(mixed, Arabized(mixed));  // no edition: region 0

  Region(7);
  EXPECT_EQ(u"Track 12 - abc", Arabized(u"Track 12 - abc"));
  EXPECT_EQ(u"", Arabized(u""));
  EXPECT_EQ(nullptr, Arabize(NULL));
}

TEST_F(ArabizeTest, EveryRunOfALongTextIsMirroredInPlace) {
  Region(8);
  std::u16string in, want;
  for (int i = 0; i < 150; i++) {
    in += u"\u05D0\u05D1\u00E9";  // é belongs to no run
    want += u"\u05D1\u05D0\u00E9";
  }
  std::u16string got = Arabized(in);
  EXPECT_EQ(in.size(), got.size());
  EXPECT_EQ(want, got);
}

}  // namespace
