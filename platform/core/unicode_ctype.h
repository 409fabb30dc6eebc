// Case mapping and character classes of UTF-16 units, the same for every
// process whatever the host's locale: the wide C library, case-insensitive
// comparisons and the CE path look-up all use these.
#pragma once

#include <string_view>

namespace hu {

char16_t ToLower16(char16_t c);
char16_t ToUpper16(char16_t c);
// <0, 0, >0 comparing lower-cased units, as _wcsicmp does.
int CompareNoCase16(std::u16string_view a, std::u16string_view b);
inline bool EqualNoCase16(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && CompareNoCase16(a, b) == 0;
}

bool IsSpace16(char16_t c);
bool IsAlpha16(char16_t c);
bool IsUpper16(char16_t c);
bool IsLower16(char16_t c);
bool IsPunct16(char16_t c);

}  // namespace hu
