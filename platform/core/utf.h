// UTF-8 <-> UTF-16 for the platform's own use (paths, names, log lines).
// Invalid input becomes U+FFFD; nothing is dropped silently.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

namespace hu {

std::string ToUtf8(std::u16string_view s);
std::u16string ToUtf16(std::string_view s);

// Decodes the UTF-8 sequence at s[*i] into *cp and moves *i past it. False,
// leaving *i, when it is not valid UTF-8: a bad or cut-off sequence, an
// overlong form, a surrogate, a code point beyond U+10FFFF.
bool DecodeUtf8(std::string_view s, size_t* i, uint32_t* cp);
// Appends `cp` as one UTF-16 unit or a surrogate pair.
void AppendUtf16(std::u16string* out, uint32_t cp);
// Length of a NUL-terminated UTF-16 string; 0 for nullptr.
size_t Str16Len(const char16_t* s);
std::u16string Str16(const char16_t* s);  // nullptr gives ""

}  // namespace hu
