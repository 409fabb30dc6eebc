// The platform's wide printf and scanf rules (described in hu/wcrt.h), for
// every wide formatter of the layer.
#pragma once

#include <stdarg.h>

#include <string>

namespace hu {

// Appends the formatted text to *out.
void FormatWideV(std::u16string* out, const char16_t* fmt, va_list ap);
std::u16string FormatWide(const char16_t* fmt, ...);

// Reads `input` by `fmt`; the number of fields stored, or -1 when the input
// ends before the first conversion.
int ScanWideV(const char16_t* input, const char16_t* fmt, va_list ap);

}  // namespace hu
