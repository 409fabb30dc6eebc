/*
 * Maps the case of single UTF-16 units and sorts them into classes. ASCII is decided by plain
 * comparisons, and the C library's locale is asked only from 0x80 on. Half of a surrogate pair
 * maps to itself and is in no class, so characters beyond 0xFFFF pass through unchanged.
 */
#include "core/unicode_ctype.h"

#include <locale.h>
#include <wctype.h>

namespace hu {
namespace {

// The C library's Unicode tables, through a locale of our own so that a
// program's setlocale() cannot change them. Without C.UTF-8 only ASCII maps.
locale_t UnicodeLocale() {
  // Made once, at the first call from any thread, and never freed. It is null when the locale is
  // missing, which each caller tests.
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

bool Surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace

char16_t ToLower16(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  locale_t loc = UnicodeLocale();
  if (!loc || Surrogate(c)) return c;
  wint_t r = towlower_l(c, loc);
  // A mapping that does not fit one unit is dropped and the unit kept, so a string's length never
  // changes.
  return r <= 0xFFFF ? static_cast<char16_t>(r) : c;
}

char16_t ToUpper16(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  locale_t loc = UnicodeLocale();
  if (!loc || Surrogate(c)) return c;
  wint_t r = towupper_l(c, loc);
  return r <= 0xFFFF ? static_cast<char16_t>(r) : c;
}

int CompareNoCase16(std::u16string_view a, std::u16string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; i++) {
    char16_t x = ToLower16(a[i]), y = ToLower16(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // With equal beginnings the shorter comes first: "ab" before "ABC".
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool IsSpace16(char16_t c) {
  if (c < 0x80) return c == u' ' || (c >= 0x09 && c <= 0x0D);
  locale_t loc = UnicodeLocale();
  // The no-break spaces are named because iswspace may leave them out.
  return loc && !Surrogate(c) && (iswspace_l(c, loc) || c == 0xA0 || c == 0x202F || c == 0xFEFF);
}

bool IsAlpha16(char16_t c) {
  // Setting bit 0x20 folds capitals onto small letters: 0x41 becomes 0x61, while '@' becomes 0x60,
  // just below the range.
  if (c < 0x80) return (c | 0x20) >= u'a' && (c | 0x20) <= u'z';
  locale_t loc = UnicodeLocale();
  return loc && !Surrogate(c) && iswalpha_l(c, loc);
}

bool IsUpper16(char16_t c) {
  if (c < 0x80) return c >= u'A' && c <= u'Z';
  locale_t loc = UnicodeLocale();
  return loc && !Surrogate(c) && iswupper_l(c, loc);
}

bool IsLower16(char16_t c) {
  if (c < 0x80) return c >= u'a' && c <= u'z';
  locale_t loc = UnicodeLocale();
  return loc && !Surrogate(c) && iswlower_l(c, loc);
}

bool IsPunct16(char16_t c) {
  if (c < 0x80) return c > 0x20 && c < 0x7F && !IsAlpha16(c) && !(c >= u'0' && c <= u'9');
  locale_t loc = UnicodeLocale();
  return loc && !Surrogate(c) && iswpunct_l(c, loc);
}

}  // namespace hu
