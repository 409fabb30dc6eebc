// UTF-8 <-> UTF-16 for the platform's own use (paths, names, log lines).
// Invalid input becomes U+FFFD; nothing is dropped silently.
#pragma once

#include <string>
#include <string_view>

namespace hu {

std::string ToUtf8(std::u16string_view s);
std::u16string ToUtf16(std::string_view s);
// Length of a NUL-terminated UTF-16 string; 0 for nullptr.
size_t Str16Len(const char16_t* s);
std::u16string Str16(const char16_t* s);  // nullptr gives ""

}  // namespace hu
