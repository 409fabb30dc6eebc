// The wide formatter against the platform's rules, one row per rule.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

// Formats through _vsnwprintf into 512 units. A result that does not fit returns -1 and fails the
// check here, though the test goes on with whatever the buffer holds.
std::u16string Fmt(const WCHAR* fmt, ...) {
  WCHAR buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = _vsnwprintf(buf, 512, fmt, ap);
  va_end(ap);
  EXPECT_GE(n, 0);
  return buf;
}

// Keeps just the low byte of each unit, so it suits ASCII results; rows with other characters
// compare the UTF-16 string itself.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

#define ROW(expected, ...) EXPECT_EQ(std::string(expected), Narrow(Fmt(__VA_ARGS__))) << #__VA_ARGS__

TEST(WideFormat, Integers) {
  ROW("42", u"%d", 42);
  ROW("-42", u"%i", -42);
  ROW("07", u"%02d", 7);
  // The sign counts towards the width: "-7" already fills two columns, and at width 3 a single
  // zero goes between sign and digit.
  ROW("-7", u"%02d", -7);
  ROW("-07", u"%03d", -7);
  ROW("  7", u"%3d", 7);
  ROW("7  |", u"%-3d|", 7);
  ROW("+7", u"%+d", 7);
  ROW(" 7", u"% d", 7);
  ROW("00042", u"%.5d", 42);
  // Precision sets the least number of digits and width pads the outcome: 42 becomes "042", then
  // two spaces bring it to five.
  ROW("  042", u"%5.3d", 42);
  ROW("", u"%.0d", 0);
  ROW("4294967295", u"%u", -1);
  ROW("ffffffff", u"%x", -1);
  ROW("FFFFFFFF", u"%X", -1);
  ROW("0A", u"%02X", 10);
  ROW("0x1f", u"%#x", 31);
  ROW("0X1F", u"%#X", 31);
  ROW("0", u"%#x", 0);
  ROW("017", u"%#o", 15);
  ROW("17", u"%o", 15);
  ROW("    1f", u"%*x", 6, 31);
  // A negative width taken from the arguments means left-justified at its absolute value, here 6.
  ROW("1f    |", u"%*x|", -6, 31);
  ROW("007", u"%.*d", 3, 7);
}

TEST(WideFormat, SizesFollowThePlatform) {
  // l is 32-bit: a LONG or DWORD, whatever the host's long is.
  LONG l = -5;
  DWORD d = 0xFFFFFFFF;
  ROW("-5", u"%ld", l);
  ROW("4294967295", u"%lu", d);
  ROW("0000abcd", u"%08lx", 0xABCDu);
  // The h sizes cut the argument before printing: 0xFFFF as a signed 16-bit value is -1, and 0x1FF
  // keeps its low byte, 255.
  ROW("-1", u"%hd", 0xFFFF);
  ROW("255", u"%hhu", 0x1FF);
  ROW("-9000000000", u"%I64d", -9000000000LL);
  ROW("9000000000", u"%lld", 9000000000LL);
  ROW("123456789abc", u"%I64x", 0x123456789ABCULL);
  ROW("12", u"%I32d", 12);
  ROW("18446744073709551615", u"%Iu", static_cast<size_t>(-1));
  ROW("5", u"%zu", static_cast<size_t>(5));
}

TEST(WideFormat, StringsAndCharacters) {
  const char* narrow = "abc";
  ROW("abc", u"%s", u"abc");
  ROW("abc", u"%S", narrow);
  ROW("abc", u"%hs", narrow);
  ROW("abc", u"%ls", u"abc");
  ROW("abc", u"%ws", u"abc");
  ROW("(null)", u"%s", static_cast<const WCHAR*>(nullptr));
  ROW("(null)", u"%S", static_cast<const char*>(nullptr));
  ROW("ab", u"%.2s", u"abc");
  ROW("ab      |", u"%-8s|", u"ab");
  ROW("      ab", u"%8s", u"ab");
  // The zero flag pads strings as well as numbers.
  ROW("000ab", u"%05s", u"ab");
  ROW("x", u"%c", u'x');
  ROW("y", u"%C", 'y');
  ROW("z", u"%hc", 'z');
  ROW("  x", u"%3c", u'x');
  ROW("100%", u"%d%%", 100);
  // Byte 0xE9 becomes U+00E9 and 0x80 becomes U+20AC; Narrow would lose the high byte of the
  // second.
  EXPECT_EQ(u"\u00e9\u20ac", Fmt(u"%S", "\xe9\x80"));  // narrow text goes through code page 1252
  EXPECT_EQ(u"\uAC00", Fmt(u"%c", u'\uAC00'));
}

TEST(WideFormat, FloatingPoint) {
  ROW("3.141593", u"%f", 3.14159265);
  ROW("3.1", u"%2.1f", 3.14159);
  ROW("    12.346", u"%10.3f", 12.3456);
  ROW("-0012.50", u"%08.2f", -12.5);
  ROW("+1.50", u"%+.2f", 1.5);
  ROW("50.0%", u"%2.1f%%", 50.0);
  // The exponent has at least three digits, where standard C prints at least two.
  ROW("1.500000e+003", u"%e", 1500.0);
  ROW("1.5E-007", u"%.1E", 1.5e-7);
  // With %g's default precision of 6, exponent 10 is too large for plain notation, while 0.0001,
  // at exponent -4, still gets it.
  ROW("1e+010", u"%g", 1e10);
  ROW("0.0001", u"%g", 0.0001);
  ROW("2", u"%.0f", 2.4);
  ROW(" 1.0e+100", u"%9.1e", 1e100);
}

TEST(WideFormat, PointersAndOddDirectives) {
  ROW("00000000DEADBEEF", u"%p", reinterpret_cast<void*>(0xDEADBEEFu));
  ROW("0000000000000000", u"%p", static_cast<void*>(nullptr));
  // Starts at 7 so that a stored count, which would be 1 after the "a", could not pass unnoticed.
  int target = 7;
  ROW("ab", u"a%nb", &target);
  EXPECT_EQ(7, target);  // %n writes nothing
  ROW("%y", u"%y");
  ROW("x%", u"x%");
}

TEST(WideFormat, CountedFormsTruncateAndTerminate) {
  WCHAR buf[8];
  // The filler shows which units a call left alone.
  wmemset(buf, u'#', 8);
  // The count includes the terminator: 5 leaves room for "abcd" and its zero, and the cut is told
  // by -1. By the same rule "123" needs a count of 4.
  EXPECT_EQ(-1, _snwprintf(buf, 5, u"%s", u"abcdefgh"));
  EXPECT_EQ(u"abcd", std::u16string(buf));
  EXPECT_EQ(u'#', buf[5]);
  EXPECT_EQ(3, _snwprintf(buf, 4, u"%d", 123));
  EXPECT_EQ(u"123", std::u16string(buf));
  EXPECT_EQ(-1, _snwprintf(buf, 3, u"%d", 123));
  EXPECT_EQ(u"12", std::u16string(buf));
  EXPECT_EQ(-1, swprintf(buf, 2, u"%d", 123));
  EXPECT_EQ(u"1", std::u16string(buf));
  EXPECT_EQ(0, _snwprintf(buf, 0, u""));
  EXPECT_EQ(-1, _snwprintf(buf, 0, u"x"));

  // The platform's swprintf has no count.
  WCHAR big[64];
  EXPECT_EQ(11, swprintf(big, u"%s:%d", u"Volume", 1234));
  EXPECT_EQ(u"Volume:1234", std::u16string(big));
  EXPECT_EQ(5, wsprintf(big, u"%05d", 42));
  EXPECT_EQ(u"00042", std::u16string(big));
  EXPECT_EQ(6, _scwprintf(u"%d-%d", 100, 20));
}

TEST(WideFormat, WsprintfStopsAt1024Characters) {
  std::u16string longer(2000, u'a');
  // Larger than the limit, so a write past it lands inside the buffer and shows as a changed '#'.
  // The 1023 characters and their zero fill exactly 1024 units.
  std::u16string out(2048, u'#');
  EXPECT_EQ(1023, wsprintf(out.data(), u"%s", longer.c_str()));
  EXPECT_EQ(0, out[1023]);
  EXPECT_EQ(u'#', out[1024]);
}

TEST(WideScan, ReadsByThePlatformsRules) {
  WCHAR name[16];
  int a = 0, b = 0, c = 0;
  EXPECT_EQ(4, swscanf(u"DB_VER : 00.07.00", u"%s : %02x.%02x.%02x", name, &a, &b, &c));
  EXPECT_EQ(u"DB_VER", std::u16string(name));
  EXPECT_EQ(0, a);
  EXPECT_EQ(7, b);
  EXPECT_EQ(0, c);

  char narrow[16];
  LONG l = 0;
  double dbl = 0;
  float flt = 0;
  // %ld must store 32 bits, the size of LONG here; a host-sized long would write past l.
  EXPECT_EQ(4, swscanf(u"abc -12 2.5 0.25", u"%S %ld %lf %f", narrow, &l, &dbl, &flt));
  EXPECT_STREQ("abc", narrow);
  EXPECT_EQ(-12, l);
  EXPECT_EQ(2.5, dbl);
  EXPECT_EQ(0.25f, flt);

  WCHAR set[16];
  unsigned short s = 0;
  int consumed = 0;
  // The set stops at '=', %hx takes the 0x prefix, and %n stores the 8 units read so far without
  // adding to the returned count of 2.
  EXPECT_EQ(2, swscanf(u"key=0x1F rest", u"%[a-z]=%hx%n", set, &s, &consumed));
  EXPECT_EQ(u"key", std::u16string(set));
  EXPECT_EQ(0x1F, s);
  EXPECT_EQ(8, consumed);

  EXPECT_EQ(1, swscanf(u"12 x", u"%d %d", &a, &b));  // a matching failure keeps what was read
  EXPECT_EQ(-1, swscanf(u"", u"%d", &a));             // an empty input is EOF
  EXPECT_EQ(0, swscanf(u"x", u"%d", &a));
  EXPECT_EQ(1, swscanf(u"1234", u"%2d", &a));
  EXPECT_EQ(12, a);
}

}  // namespace
