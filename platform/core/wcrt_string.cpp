// The wide C library's string and character functions for WCHAR.
#include <windows.h>

#include "core/unicode_ctype.h"

namespace {

// The terminator is never a member, since the loop ends before comparing it.
bool InSet(WCHAR c, const WCHAR* set) {
  for (; *set; set++)
    if (*set == c) return true;
  return false;
}

}  // namespace

size_t wcslen(const WCHAR* s) {
  const WCHAR* p = s;
  while (*p) p++;
  return static_cast<size_t>(p - s);
}

size_t wcsnlen(const WCHAR* s, size_t max) {
  size_t n = 0;
  while (n < max && s[n]) n++;
  return n;
}

WCHAR* wcscpy(WCHAR* dst, const WCHAR* src) {
  WCHAR* d = dst;
  while ((*d++ = *src++)) {
  }
  return dst;
}

// Fills exactly `n` units: a short source is padded with zeros, but one of `n` or more characters
// leaves `dst` without a terminator.
WCHAR* wcsncpy(WCHAR* dst, const WCHAR* src, size_t n) {
  size_t i = 0;
  for (; i < n && src[i]; i++) dst[i] = src[i];
  for (; i < n; i++) dst[i] = 0;
  return dst;
}

WCHAR* wcscat(WCHAR* dst, const WCHAR* src) {
  wcscpy(dst + wcslen(dst), src);
  return dst;
}

// Unlike wcsncpy this always terminates, so `dst` needs room for its own text, up to `n` more
// characters and the terminator.
WCHAR* wcsncat(WCHAR* dst, const WCHAR* src, size_t n) {
  WCHAR* d = dst + wcslen(dst);
  size_t i = 0;
  for (; i < n && src[i]; i++) d[i] = src[i];
  d[i] = 0;
  return dst;
}

int wcscmp(const WCHAR* a, const WCHAR* b) {
  while (*a && *a == *b) {
    a++;
    b++;
  }
  // Units compare by unsigned value, not by code point: surrogates sort below U+E000 to U+FFFF.
  return *a == *b ? 0 : (*a < *b ? -1 : 1);
}

int wcsncmp(const WCHAR* a, const WCHAR* b, size_t n) {
  for (size_t i = 0; i < n; i++) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (!a[i]) return 0;
  }
  return 0;
}

// SIZE_MAX leaves the terminator as the only practical end.
int _wcsicmp(const WCHAR* a, const WCHAR* b) { return _wcsnicmp(a, b, SIZE_MAX); }

int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t n) {
  for (size_t i = 0; i < n; i++) {
    // Folding to lower case also decides the order: "_" (0x5F) sorts before "A", which is compared
    // as "a" (0x61).
    WCHAR x = hu::ToLower16(a[i]), y = hu::ToLower16(b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
  return 0;
}

const WCHAR* wcschr(const WCHAR* s, WCHAR c) {
  for (;; s++) {
    // Compared before the end test, so searching for 0 finds the terminator rather than giving
    // null.
    if (*s == c) return s;
    if (!*s) return nullptr;
  }
}
WCHAR* wcschr(WCHAR* s, WCHAR c) { return const_cast<WCHAR*>(wcschr(static_cast<const WCHAR*>(s), c)); }

const WCHAR* wcsrchr(const WCHAR* s, WCHAR c) {
  const WCHAR* found = nullptr;
  for (;; s++) {
    // The terminator takes part here as well, so a search for 0 returns the end of the string.
    if (*s == c) found = s;
    if (!*s) return found;
  }
}
WCHAR* wcsrchr(WCHAR* s, WCHAR c) { return const_cast<WCHAR*>(wcsrchr(static_cast<const WCHAR*>(s), c)); }

const WCHAR* wcsstr(const WCHAR* s, const WCHAR* sub) {
  size_t n = wcslen(sub);
  // An empty `sub` matches at the start, even in an empty string.
  if (!n) return s;
  for (; *s; s++)
    if (*s == *sub && wcsncmp(s, sub, n) == 0) return s;
  return nullptr;
}
WCHAR* wcsstr(WCHAR* s, const WCHAR* sub) { return const_cast<WCHAR*>(wcsstr(static_cast<const WCHAR*>(s), sub)); }

const WCHAR* wcspbrk(const WCHAR* s, const WCHAR* set) {
  for (; *s; s++)
    if (InSet(*s, set)) return s;
  return nullptr;
}
WCHAR* wcspbrk(WCHAR* s, const WCHAR* set) { return const_cast<WCHAR*>(wcspbrk(static_cast<const WCHAR*>(s), set)); }

size_t wcsspn(const WCHAR* s, const WCHAR* set) {
  size_t n = 0;
  while (s[n] && InSet(s[n], set)) n++;
  return n;
}

size_t wcscspn(const WCHAR* s, const WCHAR* set) {
  size_t n = 0;
  while (s[n] && !InSet(s[n], set)) n++;
  return n;
}

// Cuts tokens in place by writing zeros into the string, so it must be writable. Runs of
// delimiters count as one: "a,,b" with "," gives "a", then "b", then null.
WCHAR* wcstok(WCHAR* s, const WCHAR* delim, WCHAR** context) {
  if (!s) s = *context;
  if (!s) return nullptr;
  s += wcsspn(s, delim);
  if (!*s) {
    *context = s;
    return nullptr;
  }
  WCHAR* end = s + wcscspn(s, delim);
  // Steps past the delimiter only when there is one. At the end of the text the context stays on
  // the terminator, so the next call returns null instead of reading beyond it.
  if (*end) *end++ = 0;
  *context = end;
  return s;
}

WCHAR* wcstok(WCHAR* s, const WCHAR* delim) {
  // One saved position per thread: starting on a second string loses the place in the first.
  // Nested scans need the overload with a caller's context.
  thread_local WCHAR* context = nullptr;
  return wcstok(s, delim, &context);
}

// The copy comes from malloc, so the caller releases it with free; null when memory runs out.
WCHAR* _wcsdup(const WCHAR* s) {
  size_t n = (wcslen(s) + 1) * sizeof(WCHAR);
  WCHAR* copy = static_cast<WCHAR*>(malloc(n));
  if (copy) memcpy(copy, s, n);
  return copy;
}

WCHAR* _wcslwr(WCHAR* s) {
  for (WCHAR* p = s; *p; p++) *p = hu::ToLower16(*p);
  return s;
}

WCHAR* _wcsupr(WCHAR* s) {
  for (WCHAR* p = s; *p; p++) *p = hu::ToUpper16(*p);
  return s;
}

WCHAR* wmemcpy(WCHAR* dst, const WCHAR* src, size_t n) {
  // A zero count skips memcpy, which may not be given null pointers even for no bytes.
  if (n) memcpy(dst, src, n * sizeof(WCHAR));
  return dst;
}

WCHAR* wmemmove(WCHAR* dst, const WCHAR* src, size_t n) {
  if (n) memmove(dst, src, n * sizeof(WCHAR));
  return dst;
}

WCHAR* wmemset(WCHAR* dst, WCHAR c, size_t n) {
  for (size_t i = 0; i < n; i++) dst[i] = c;
  return dst;
}

// Zeros do not end the comparison, unlike wcsncmp, and the order is that of whole units, not of
// their bytes in memory.
int wmemcmp(const WCHAR* a, const WCHAR* b, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

WCHAR towlower(WCHAR c) { return hu::ToLower16(c); }
WCHAR towupper(WCHAR c) { return hu::ToUpper16(c); }
int iswdigit(WCHAR c) { return c >= u'0' && c <= u'9'; }
// Setting bit 0x20 maps "A" to "F" onto "a" to "f". The high bits are kept, so characters beyond
// ASCII cannot match.
int iswxdigit(WCHAR c) { return iswdigit(c) || ((c | 0x20) >= u'a' && (c | 0x20) <= u'f'); }
int iswspace(WCHAR c) { return hu::IsSpace16(c); }
int iswalpha(WCHAR c) { return hu::IsAlpha16(c); }
int iswalnum(WCHAR c) { return iswdigit(c) || hu::IsAlpha16(c); }
int iswupper(WCHAR c) { return hu::IsUpper16(c); }
int iswlower(WCHAR c) { return hu::IsLower16(c); }
int iswpunct(WCHAR c) { return hu::IsPunct16(c); }
