// The text of the debug functions: formatted into a 256-character work
// buffer (a longer text is cut), shown or written from a cleared
// 1024-character one.
#pragma once

#include <stdarg.h>

#include "common.h"

constexpr int kDebugFormatChars = 256;
constexpr int kDebugOutputChars = 1024;

// `out` holds kDebugOutputChars characters. The narrow form formats with
// the C library's rules and converts through the ANSI code page.
void FormatDebugText(WCHAR* out, const char* fmt, va_list ap);
void FormatDebugText(WCHAR* out, LPCWSTR fmt, va_list ap);
