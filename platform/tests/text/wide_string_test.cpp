// The wide string, character and number functions at their edges.
#include <errno.h>
#include <gtest/gtest.h>
#include <tchar.h>
#include <windows.h>

#include <string>

namespace {

TEST(WideString, CopyAndConcatenate) {
  WCHAR buf[16];
  wmemset(buf, u'#', 16);
  wcsncpy(buf, u"ab", 5);
  // Compared by count, since a string comparison would stop at the first zero and miss both the
  // padding and the untouched sixth unit.
  EXPECT_EQ(0, wmemcmp(buf, u"ab\0\0\0#", 6));  // padded with zeros up to n
  wcsncpy(buf, u"abcdef", 3);
  EXPECT_EQ(u'c', buf[2]);
  EXPECT_EQ(0, buf[3]);  // left from the padding above: wcsncpy does not terminate at n
  wcscpy(buf, u"ab");
  // At most two units are appended, and a terminator is written after them.
  wcsncat(buf, u"cdef", 2);
  EXPECT_EQ(u"abcd", std::u16string(buf));
  wcscat(buf, u"!");
  EXPECT_EQ(5u, wcslen(buf));
  EXPECT_EQ(3u, wcsnlen(buf, 3));
  WCHAR* copy = _wcsdup(buf);
  EXPECT_EQ(u"abcd!", std::u16string(copy));
  free(copy);
}

TEST(WideString, CompareAndSearch) {
  EXPECT_LT(wcscmp(u"abc", u"abd"), 0);
  // As a signed 16-bit value 0xAC00 would be negative and sort before 'a'.
  EXPECT_GT(wcscmp(u"\uAC00", u"a"), 0);  // units compare unsigned
  EXPECT_EQ(0, wcsncmp(u"abcX", u"abcY", 3));
  EXPECT_EQ(0, _wcsicmp(u"Movie.AVI", u"movie.avi"));
  EXPECT_EQ(0, _wcsicmp(u"\u00c4PFEL", u"\u00e4pfel"));
  EXPECT_EQ(0, _wcsicmp(u"\u0414\u041e\u041c", u"\u0434\u043e\u043c"));
  EXPECT_LT(_wcsicmp(u"abc", u"ABCD"), 0);
  // '_' is 0x5F, between 'A' (0x41) and 'a' (0x61), so comparing in upper case would turn this
  // result round.
  EXPECT_LT(_wcsicmp(u"_", u"A"), 0);  // the platform compares lower case: '_' < 'a'
  // Seven units cover "update\"; the strings differ only at the eighth.
  EXPECT_EQ(0, _wcsnicmp(u"UPDATE\\x", u"update\\y", 7));

  const WCHAR* path = u"\\SDMMC Card\\Update\\app.bin";
  EXPECT_EQ(path + 18, wcsrchr(path, u'\\'));
  EXPECT_EQ(path, wcschr(path, u'\\'));
  EXPECT_EQ(path + wcslen(path), wcschr(path, 0));  // the terminator is found too
  EXPECT_EQ(nullptr, wcschr(path, u'#'));
  EXPECT_EQ(path + 12, wcsstr(path, u"Update"));
  EXPECT_EQ(path, wcsstr(path, u""));
  EXPECT_EQ(nullptr, wcsstr(path, u"update"));
  // The result is the earliest unit of the path that is in the set: the space at 6 comes before
  // the dot.
  EXPECT_EQ(path + 6, wcspbrk(path, u" ."));
  EXPECT_EQ(3u, wcsspn(u"aabx", u"ab"));
  EXPECT_EQ(2u, wcscspn(u"ab,c", u",;"));
}

TEST(WideString, TokensAndCase) {
  // An array, not a pointer to a literal, because wcstok overwrites delimiters with zeros. Leading
  // and repeated delimiters are skipped, so no empty token appears.
  WCHAR text[] = u",a,,bc;d";
  std::u16string seen;
  for (WCHAR* t = wcstok(text, u",;"); t; t = wcstok(nullptr, u",;")) seen += std::u16string(t) + u"|";
  EXPECT_EQ(u"a|bc|d|", seen);

  WCHAR other[] = u"x y";
  WCHAR* context = nullptr;
  // This form keeps its position in the caller's context, which must be passed again with a null
  // string to go on.
  EXPECT_EQ(u"x", std::u16string(wcstok(other, u" ", &context)));
  EXPECT_EQ(u"y", std::u16string(wcstok(nullptr, u" ", &context)));
  EXPECT_EQ(nullptr, wcstok(nullptr, u" ", &context));

  WCHAR mixed[] = u"Stra\u00dfe \u00c41";
  // The capital of U+00DF would take two letters, so it stays as it is and the text keeps its
  // length.
  EXPECT_EQ(u"STRA\u00dfE \u00c41", std::u16string(_wcsupr(mixed)));  // one unit maps to one unit
  EXPECT_EQ(u"stra\u00dfe \u00e41", std::u16string(_wcslwr(mixed)));
  EXPECT_EQ(u'\u03b1', towlower(u'\u0391'));
  EXPECT_EQ(u'A', _totupper(u'a'));
  EXPECT_TRUE(iswdigit(u'7'));
  EXPECT_FALSE(iswdigit(u'\uff17'));
  EXPECT_TRUE(iswspace(u'\t'));
  EXPECT_TRUE(iswspace(u'\u3000'));
  EXPECT_TRUE(iswalpha(u'\uAC00'));
  EXPECT_FALSE(iswalpha(u'1'));
  EXPECT_TRUE(iswupper(u'\u00c4'));
  EXPECT_TRUE(iswlower(u'\u00e4'));
}

TEST(WideNumbers, ParseLikeThePlatform) {
  EXPECT_EQ(42, _wtoi(u"  42abc"));
  EXPECT_EQ(-17, _ttoi(u"-17"));
  EXPECT_EQ(0, _wtoi(u"x1"));
  // Values out of range stop at the nearest 32-bit limit instead of wrapping.
  EXPECT_EQ(2147483647, _wtoi(u"99999999999"));
  EXPECT_EQ(-2147483647 - 1, _wtol(u"-99999999999"));
  EXPECT_EQ(1234567890123LL, _wtoi64(u"1234567890123"));
  EXPECT_DOUBLE_EQ(2.5, _wtof(u" 2.5e0x"));

  WCHAR* end = nullptr;
  const WCHAR* hex = u"0x1Fz";
  EXPECT_EQ(31, wcstol(hex, &end, 16));
  EXPECT_EQ(hex + 4, end);
  // Base 0 reads the base from the prefix: 0x means 16 and a leading 0 means 8, so "010" is 8.
  EXPECT_EQ(31, wcstol(hex, &end, 0));
  EXPECT_EQ(8, wcstol(u"010", nullptr, 0));
  const WCHAR* none = u"  zz";
  // With no digits found, the end goes back before the blanks that were skipped, not after them.
  EXPECT_EQ(0, wcstol(none, &end, 10));
  EXPECT_EQ(none, end);  // nothing read: the end is the start
  // Cleared first, because a successful conversion does not reset it.
  errno = 0;
  EXPECT_EQ(0x7FFFFFFF, wcstol(u"4294967296", nullptr, 10));  // LONG is 32-bit
  EXPECT_EQ(ERANGE, errno);
  // The minus sign is applied in 32-bit unsigned arithmetic, giving the same value that the
  // overflow in the next row stops at.
  EXPECT_EQ(0xFFFFFFFFu, wcstoul(u"-1", nullptr, 10));
  EXPECT_EQ(0xFFFFFFFFu, wcstoul(u"99999999999", nullptr, 10));
  const WCHAR* real = u"1.5e3xyz";
  EXPECT_DOUBLE_EQ(1500.0, wcstod(real, &end));
  EXPECT_EQ(real + 5, end);
}

TEST(WideNumbers, ToText) {
  WCHAR buf[72];
  EXPECT_EQ(u"-123", std::u16string(_itow(-123, buf, 10)));
  EXPECT_EQ(u"ffffffff", std::u16string(_itow(-1, buf, 16)));  // other radixes are unsigned
  EXPECT_EQ(u"101", std::u16string(_ltow(5, buf, 2)));
  EXPECT_EQ(u"4294967295", std::u16string(_ultow(0xFFFFFFFFu, buf, 10)));
  EXPECT_EQ(u"-9000000000", std::u16string(_i64tow(-9000000000LL, buf, 10)));
  // Digits above 9 go on through the alphabet, so 35 is the last one, 'z'.
  EXPECT_EQ(u"z", std::u16string(_itow(35, buf, 36)));
}

TEST(LocalMemory, AllocSizeReallocFree) {
  BYTE* p = static_cast<BYTE*>(LocalAlloc(LPTR, 100));
  ASSERT_NE(nullptr, p);
  for (int i = 0; i < 100; i++) ASSERT_EQ(0, p[i]);
  EXPECT_EQ(100u, LocalSize(p));
  p[99] = 7;
  // The block may move, so only q is used from here on. The byte set at 99 shows that the contents
  // came along, and the zero at 4999 that the added part was cleared.
  BYTE* q = static_cast<BYTE*>(LocalReAlloc(p, 5000, LMEM_MOVEABLE | LMEM_ZEROINIT));
  ASSERT_NE(nullptr, q);
  EXPECT_EQ(5000u, LocalSize(q));
  EXPECT_EQ(7, q[99]);
  EXPECT_EQ(0, q[4999]);
  // A failed reallocation leaves the old block valid, so q still has to be freed below.
  EXPECT_EQ(nullptr, LocalReAlloc(q, 1 << 20, LMEM_FIXED));  // a fixed block cannot move
  EXPECT_EQ(ERROR_NOT_ENOUGH_MEMORY, GetLastError());
  // Null means success for LocalFree, and freeing null is accepted.
  EXPECT_EQ(nullptr, LocalFree(q));
  EXPECT_EQ(nullptr, LocalFree(nullptr));

  MEMORYSTATUS ms;
  GlobalMemoryStatus(&ms);
  EXPECT_EQ(sizeof(ms), ms.dwLength);
  EXPECT_LT(ms.dwAvailPhys, ms.dwTotalPhys);
  EXPECT_LE(ms.dwTotalPhys, 128u * 1024 * 1024);
}

}  // namespace
