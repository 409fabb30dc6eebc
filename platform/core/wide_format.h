// The platform's wide printf and scanf rules (described in hu/wcrt.h), for
// every wide formatter of the layer.
#pragma once

#include <stdarg.h>

#include <string>

namespace hu {

// A size prefix of a printf or scanf directive as the platform reads it:
// l and I32 are 32-bit (LONG), ll, q and I64 64-bit, I, z, t and j
// pointer-sized, w wide.
enum class FormatSize { kDefault, kChar, kShort, kLong, kLongLong, kPointer, kLongDouble, kWide };
FormatSize ReadSizePrefix(const char16_t*& p);

// Appends the formatted text to *out.
void FormatWideV(std::u16string* out, const char16_t* fmt, va_list ap);
std::u16string FormatWide(const char16_t* fmt, ...);

// Reads `input` by `fmt`; the number of fields stored, or -1 when the input
// ends before the first conversion.
int ScanWideV(const char16_t* input, const char16_t* fmt, va_list ap);

}  // namespace hu
