// Number conversions of the wide C library. LONG and ULONG are 32-bit here
// as on the platform, and results saturate at their limits.
#include <errno.h>
#include <stdint.h>
#include <windows.h>

#include <string>

#include "core/unicode_ctype.h"

namespace {

// A number as read, before any limit is applied. Keeping the sign apart from the magnitude lets
// one parse serve signed and unsigned results of 32 and 64 bits.
struct Parsed {
  uint64_t magnitude = 0;
  bool negative = false;
  bool overflow = false;
  // Just past the last digit, or the start of the string when there were no digits, which is how a
  // caller tells "0" from no number.
  const WCHAR* end = nullptr;
};

int DigitValue(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'z') return c - u'a' + 10;
  if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
  // Larger than any base, so the digit loop stops at other characters and at the terminator.
  return 99;
}

Parsed ParseInteger(const WCHAR* s, int base) {
  Parsed r;
  r.end = s;
  // An unsupported base yields 0 with `end` at the start; errno is not touched.
  if (base < 0 || base == 1 || base > 36) return r;
  const WCHAR* p = s;
  while (hu::IsSpace16(*p)) p++;
  if (*p == u'-' || *p == u'+') r.negative = *p++ == u'-';
  // The prefix counts only when a hex digit follows. "0x1F" gives 31, but "0xg" gives 0 with `end`
  // at the "x", because only the "0" is a number.
  if ((base == 0 || base == 16) && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') && DigitValue(p[2]) < 16) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    base = *p == u'0' ? 8 : 10;
  }
  const WCHAR* digits = p;
  for (; DigitValue(*p) < base; p++) {
    uint64_t d = static_cast<uint64_t>(DigitValue(*p));
    // Tested by division before the multiplication can wrap. The loop goes on after an overflow so
    // that `end` still passes all the digits; the magnitude means nothing from then on, and the
    // flag decides.
    if (r.magnitude > (UINT64_MAX - d) / static_cast<uint64_t>(base)) r.overflow = true;
    r.magnitude = r.magnitude * static_cast<uint64_t>(base) + d;
  }
  if (p != digits) r.end = p;
  return r;
}

// The signed value clamped to [min, max].
int64_t Signed(const Parsed& r, int64_t min, int64_t max) {
  // Adding 1 before negating avoids overflow on the lowest value: for INT32_MIN the limit is
  // 2147483647 + 1. So "-2147483648" fits, while "2147483648" is clamped to 2147483647 with
  // ERANGE.
  uint64_t limit = r.negative ? static_cast<uint64_t>(-(min + 1)) + 1 : static_cast<uint64_t>(max);
  if (r.overflow || r.magnitude > limit) {
    errno = ERANGE;
    return r.negative ? min : max;
  }
  return r.negative ? static_cast<int64_t>(0 - r.magnitude) : static_cast<int64_t>(r.magnitude);
}

// As strtoul: a minus sign negates in the unsigned type.
uint64_t Unsigned(const Parsed& r, uint64_t max) {
  // The range is tested on the magnitude, before the sign. "-1" therefore passes and, with a
  // 32-bit `max`, becomes 4294967295 without ERANGE.
  if (r.overflow || r.magnitude > max) {
    errno = ERANGE;
    return max;
  }
  return r.negative ? (0 - r.magnitude) & max : r.magnitude;
}

void SetEnd(WCHAR** end, const Parsed& r) {
  if (end) *end = const_cast<WCHAR*>(r.end);
}

// `buf` has no size, so the caller must provide room: up to 64 digits in radix 2 plus the
// terminator.
WCHAR* ToText(uint64_t v, bool negative, WCHAR* buf, int radix) {
  if (radix < 2 || radix > 36) {
    buf[0] = 0;
    return buf;
  }
  WCHAR tmp[72];
  int n = 0;
  // Digits come out lowest first and are copied back in reverse. The body runs at least once, so 0
  // gives "0".
  do {
    int d = static_cast<int>(v % static_cast<unsigned>(radix));
    tmp[n++] = static_cast<WCHAR>(d < 10 ? u'0' + d : u'a' + d - 10);
    v /= static_cast<unsigned>(radix);
  } while (v);
  WCHAR* p = buf;
  if (negative) *p++ = u'-';
  while (n) *p++ = tmp[--n];
  *p = 0;
  return buf;
}

}  // namespace

LONG wcstol(const WCHAR* s, WCHAR** end, int base) {
  Parsed r = ParseInteger(s, base);
  SetEnd(end, r);
  return static_cast<LONG>(Signed(r, INT32_MIN, INT32_MAX));
}

ULONG wcstoul(const WCHAR* s, WCHAR** end, int base) {
  Parsed r = ParseInteger(s, base);
  SetEnd(end, r);
  return static_cast<ULONG>(Unsigned(r, UINT32_MAX));
}

LONGLONG _wcstoi64(const WCHAR* s, WCHAR** end, int base) {
  Parsed r = ParseInteger(s, base);
  SetEnd(end, r);
  return Signed(r, INT64_MIN, INT64_MAX);
}

ULONGLONG _wcstoui64(const WCHAR* s, WCHAR** end, int base) {
  Parsed r = ParseInteger(s, base);
  SetEnd(end, r);
  return Unsigned(r, UINT64_MAX);
}

// errno is still set to ERANGE on overflow, although the caller gets no end pointer.
int _wtoi(const WCHAR* s) { return static_cast<int>(Signed(ParseInteger(s, 10), INT32_MIN, INT32_MAX)); }
LONG _wtol(const WCHAR* s) { return static_cast<LONG>(Signed(ParseInteger(s, 10), INT32_MIN, INT32_MAX)); }
LONGLONG _wtoi64(const WCHAR* s) { return Signed(ParseInteger(s, 10), INT64_MIN, INT64_MAX); }

double wcstod(const WCHAR* s, WCHAR** end) {
  // The number's characters are ASCII; the C library parses a narrow copy
  // that stops at the first other character.
  const WCHAR* p = s;
  while (hu::IsSpace16(*p)) p++;
  std::string narrow;
  for (const WCHAR* q = p; *q && *q < 0x80; q++) narrow.push_back(static_cast<char>(*q));
  char* stop = nullptr;
  double v = strtod(narrow.c_str(), &stop);
  // The copy has one byte for each wide character, so the count maps straight back onto `p`. "
  // 2.5km" uses 3 characters and ends at "k"; with no number, `end` is the original start, before
  // the spaces.
  size_t used = static_cast<size_t>(stop - narrow.c_str());
  if (end) *end = const_cast<WCHAR*>(used ? p + used : s);
  return v;
}

double _wtof(const WCHAR* s) { return wcstod(s, nullptr); }

WCHAR* _itow(int value, WCHAR* buf, int radix) {
  // Widening before negation handles INT_MIN, whose magnitude does not fit an int. In other
  // radices the 32-bit pattern is printed unsigned: -1 in radix 16 is "ffffffff".
  if (radix == 10 && value < 0) return ToText(0 - static_cast<uint64_t>(static_cast<int64_t>(value)), true, buf, radix);
  return ToText(static_cast<uint32_t>(value), false, buf, radix);
}

WCHAR* _ltow(LONG value, WCHAR* buf, int radix) { return _itow(value, buf, radix); }
WCHAR* _ultow(ULONG value, WCHAR* buf, int radix) { return ToText(value, false, buf, radix); }

// As _itow but over 64 bits, so -1 in radix 16 gives sixteen "f".
WCHAR* _i64tow(LONGLONG value, WCHAR* buf, int radix) {
  if (radix == 10 && value < 0) return ToText(0 - static_cast<uint64_t>(value), true, buf, radix);
  return ToText(static_cast<uint64_t>(value), false, buf, radix);
}

WCHAR* _ui64tow(ULONGLONG value, WCHAR* buf, int radix) { return ToText(value, false, buf, radix); }
