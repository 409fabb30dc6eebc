// Code pages: round trips, the size rules and unmappable characters.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>

#include "core/unit.h"
#include "hu/testing.h"

namespace {

// Converts text between code pages and UTF-16 in both directions and pins the counts, error codes
// and substitutions that come back. Two helpers ask for the size first and then convert into a
// string of just that size; the round-trip tests compare their results with fixed bytes or with
// the input. Other tests call the conversions directly, often with length -1, which makes the
// terminator part of the count. The last test joins a unit because the ANSI code page comes from
// that unit's settings.
std::u16string ToWide(UINT cp, const std::string& bytes) {
  int n = MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(n), u'\0');
  EXPECT_EQ(n, MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n));
  return out;
}

// The used flag must be null here for the UTF-8 row, since CP_UTF8 refuses a call that passes one.
std::string ToBytes(UINT cp, const std::u16string& text) {
  int n = WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  EXPECT_EQ(n, WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr));
  return out;
}

struct RoundTrip {
  UINT cp;
  std::u16string text;
  std::string bytes;
};

TEST(CodePages, TextsRoundTripWithTheirKnownBytes) {
  const RoundTrip rows[] = {
      {949, u"\uC548\uB155 ABC", "\xBE\xC8\xB3\xE7 ABC"},
      {949, u"\uAC00\uD79D", "\xB0\xA1\xC8\xFE"},
      {949, u"\uB620\uD7A3", "\x8C\x63\xC6\x52"},  // syllables beyond the old national set
      {1252, u"\u20ac \u00e9\u00fc\u00df", "\x80 \xE9\xFC\xDF"},
      {1256, u"\u0645\u0631\u062D\u0628\u0627", "\xE3\xD1\xCD\xC8\xC7"},
      {936, u"\u4E2D\u6587", "\xD6\xD0\xCE\xC4"},
      {874, u"\u0E44\u0E17\u0E22", "\xE4\xB7\xC2"},
      {1251, u"\u0414\u043E\u043C", "\xC4\xEE\xEC"},
      {1255, u"\u05E9\u05DC\u05D5\u05DD", "\xF9\xEC\xE5\xED"},
      {CP_UTF8, u"\uD55C \U0001F600", "\xED\x95\x9C \xF0\x9F\x98\x80"},
  };
  for (const RoundTrip& r : rows) {
    EXPECT_EQ(r.text, ToWide(r.cp, r.bytes)) << r.cp;
    EXPECT_EQ(r.bytes, ToBytes(r.cp, r.text)) << r.cp;
  }
}

TEST(CodePages, EveryByteOfASingleBytePageSurvives) {
  std::string all;
  for (int b = 1; b < 256; b++) all.push_back(static_cast<char>(b));
  for (UINT cp : {874u, 1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1256u, 1257u, 1258u}) {
    std::u16string text = ToWide(cp, all);
    // 255 bytes must give 255 UTF-16 units, one for each byte; the way back then shows that no two
    // bytes share a character.
    EXPECT_EQ(all.size(), text.size()) << cp;
    EXPECT_EQ(all, ToBytes(cp, text)) << cp;
  }
  // 1252's unused bytes stand for the C1 controls, as on the platform.
  EXPECT_EQ(u"\u0081", ToWide(1252, "\x81"));
}

TEST(CodePages, SizeRules) {
  // -1 converts and counts the terminator.
  EXPECT_EQ(3, MultiByteToWideChar(949, 0, "\xB0\xA1\x41", -1, nullptr, 0));
  WCHAR out[8];
  // 0xB0 0xA1 is one syllable and 0x41 is A, so three units are needed with the terminator. Room
  // for two gives 0, not a partial count.
  EXPECT_EQ(3, MultiByteToWideChar(949, 0, "\xB0\xA1\x41", -1, out, 8));
  EXPECT_EQ(u"\uAC00A", std::u16string(out));
  SetLastError(0);
  EXPECT_EQ(0, MultiByteToWideChar(949, 0, "\xB0\xA1\x41", -1, out, 2));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  // A source length of 0 is an error, whereas a destination size of 0 only asks for the size.
  EXPECT_EQ(0, MultiByteToWideChar(949, 0, "x", 0, out, 8));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  EXPECT_EQ(0, MultiByteToWideChar(12345, 0, "x", 1, out, 8));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());

  char bytes[8];
  EXPECT_EQ(5, WideCharToMultiByte(949, 0, u"\uAC00\uD79D", -1, nullptr, 0, nullptr, nullptr));
  // Two syllables take four bytes, but the terminator that -1 includes makes it five, so a buffer
  // of four fails.
  EXPECT_EQ(0, WideCharToMultiByte(949, 0, u"\uAC00\uD79D", -1, bytes, 4, nullptr, nullptr));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  EXPECT_EQ(5, WideCharToMultiByte(949, 0, u"\uAC00\uD79D", -1, bytes, 5, nullptr, nullptr));
  EXPECT_STREQ("\xB0\xA1\xC8\xFE", bytes);
}

TEST(CodePages, UnmappableCharactersBecomeTheDefault) {
  char bytes[16];
  BOOL used = FALSE;
  EXPECT_EQ(4, WideCharToMultiByte(1252, 0, u"a\u6F22b", -1, bytes, 16, nullptr, &used));
  EXPECT_STREQ("a?b", bytes);
  EXPECT_TRUE(used);
  EXPECT_EQ(4, WideCharToMultiByte(1256, 0, u"a\U0001F600b", -1, bytes, 16, "*", &used));
  EXPECT_STREQ("a*b", bytes);  // a surrogate pair is one character
  // The previous call left used TRUE, so FALSE here shows that the flag is written even when
  // nothing was replaced.
  EXPECT_EQ(3, WideCharToMultiByte(1256, 0, u"ab", -1, bytes, 16, nullptr, &used));
  EXPECT_FALSE(used);
  // UTF-8 has no default character to use.
  EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, 0, u"a", -1, bytes, 16, nullptr, &used));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());

  WCHAR out[8];
  EXPECT_EQ(2, MultiByteToWideChar(949, 0, "A\xB0", 2, out, 8));  // a lead byte without its trail
  EXPECT_EQ(0xFFFD, out[1]);
  EXPECT_EQ(0, MultiByteToWideChar(949, MB_ERR_INVALID_CHARS, "A\xB0", 2, out, 8));
  EXPECT_EQ(ERROR_NO_UNICODE_TRANSLATION, GetLastError());
  // 0xC0 0x80 is an overlong form of U+0000, which strict UTF-8 decoding rejects.
  EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xC0\x80", 2, out, 8));
}

TEST(CodePages, LeadBytes) {
  EXPECT_TRUE(IsDBCSLeadByteEx(949, 0xB0));
  EXPECT_FALSE(IsDBCSLeadByteEx(949, 0x41));
  EXPECT_TRUE(IsDBCSLeadByteEx(936, 0xD6));
  EXPECT_FALSE(IsDBCSLeadByteEx(1252, 0xB0));
  // 0xE0 starts a three-byte UTF-8 sequence, yet UTF-8 has no DBCS lead bytes.
  EXPECT_FALSE(IsDBCSLeadByteEx(CP_UTF8, 0xE0));
}

TEST(CodePages, AnsiCodePageIsTheUnitsSetting) {
  hu::test::Unit unit;
  EXPECT_EQ(1252u, GetACP());
  // The temporary stream closes at the end of this statement, so the setting is on disk before the
  // unit is joined again.
  std::ofstream(unit.root() + "/unit.conf") << "ansi_codepage=949\n";
  hu::SetUnitRoot(unit.root());  // settings are read when a unit is joined
  EXPECT_EQ(949u, GetACP());
  EXPECT_EQ(949u, GetOEMCP());
  EXPECT_TRUE(IsDBCSLeadByte(0xB0));
  WCHAR out[4];
  EXPECT_EQ(2, MultiByteToWideChar(CP_ACP, 0, "\xB0\xA1", -1, out, 4));
  EXPECT_EQ(u'\uAC00', out[0]);
  WCHAR line[32];
  swprintf(line, u"[%S]", "\xB0\xA1");  // the formatter's narrow texts too
  EXPECT_EQ(u"[\uAC00]", std::u16string(line));
}

}  // namespace
