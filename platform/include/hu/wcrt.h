// The wide C library for char16_t text, with the platform's printf rules.
//
// These are C++ overloads beside the C library's wchar_t functions (wchar_t
// is 32-bit here and never holds the system's text).
//
// Wide formatting (swprintf, wsprintf, _snwprintf, NKDbgPrintfW, fwprintf,
// ...) follows the platform, not ISO C:
//   %s   WCHAR string; %S and %hs narrow string; %ls and %ws wide string.
//   %c   WCHAR; %C and %hc narrow char.
//   l    is 32-bit (LONG, DWORD); ll and I64 64-bit; I32 32-bit; I, z, t and
//        j pointer-sized; h short; hh char.
//   %p   the pointer in uppercase hex, zero-padded to 16 digits.
//   %e   three exponent digits ("1.500000e+003"); %g likewise.
//   0    pads strings and characters with zeros too.
//   A NULL string prints "(null)"; %n writes nothing.
// Narrow strings in a wide format convert through the ANSI code page.
// Counted forms always terminate their output; when it does not fit they
// keep what fits and return -1. wsprintf and wvsprintf stop at 1024
// characters as the platform's do.
//
// Narrow printf (sprintf, fprintf) is the C library's: there `l` is 64-bit,
// so the system formats LONG and DWORD with %d, %u and %x.
//
// File streams: _wfopen, and fopen on CE paths (below), open the unit's files.
// Text mode ("r", "w", "a" without "b") writes LF as CR LF and reads CR LF as
// LF; wide calls on a text stream convert through the ANSI code page, except
// that a text stream whose file starts with FF FE (skipped) or whose second
// byte is 0 holds UTF-16LE text (the edition file). Binary mode moves raw
// UTF-16LE units. fgetws keeps the line end in the buffer.
#pragma once

#include <windef.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>

// The C++ library's own wide functions (std::stol on a wstring, ...) take
// the addresses of wcstol and friends: they must see them before the
// overloads below join the name.
#include <cwchar>
#include <cwctype>
#include <string>

// Strings.
size_t wcslen(const WCHAR* s);
size_t wcsnlen(const WCHAR* s, size_t max);
WCHAR* wcscpy(WCHAR* dst, const WCHAR* src);
WCHAR* wcsncpy(WCHAR* dst, const WCHAR* src, size_t n);  // pads with zeros up to n
WCHAR* wcscat(WCHAR* dst, const WCHAR* src);
WCHAR* wcsncat(WCHAR* dst, const WCHAR* src, size_t n);  // always terminates
int wcscmp(const WCHAR* a, const WCHAR* b);
int wcsncmp(const WCHAR* a, const WCHAR* b, size_t n);
int _wcsicmp(const WCHAR* a, const WCHAR* b);  // compares lower-cased units
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t n);
const WCHAR* wcschr(const WCHAR* s, WCHAR c);
WCHAR* wcschr(WCHAR* s, WCHAR c);
const WCHAR* wcsrchr(const WCHAR* s, WCHAR c);
WCHAR* wcsrchr(WCHAR* s, WCHAR c);
const WCHAR* wcsstr(const WCHAR* s, const WCHAR* sub);
WCHAR* wcsstr(WCHAR* s, const WCHAR* sub);
const WCHAR* wcspbrk(const WCHAR* s, const WCHAR* set);
WCHAR* wcspbrk(WCHAR* s, const WCHAR* set);
size_t wcsspn(const WCHAR* s, const WCHAR* set);
size_t wcscspn(const WCHAR* s, const WCHAR* set);
WCHAR* wcstok(WCHAR* s, const WCHAR* delim);  // the platform's form: one position per thread
WCHAR* wcstok(WCHAR* s, const WCHAR* delim, WCHAR** context);
WCHAR* _wcsdup(const WCHAR* s);  // free() it
WCHAR* _wcslwr(WCHAR* s);
WCHAR* _wcsupr(WCHAR* s);
WCHAR* wmemcpy(WCHAR* dst, const WCHAR* src, size_t n);
WCHAR* wmemmove(WCHAR* dst, const WCHAR* src, size_t n);
WCHAR* wmemset(WCHAR* dst, WCHAR c, size_t n);
int wmemcmp(const WCHAR* a, const WCHAR* b, size_t n);

// Characters (Unicode simple case mapping and classes). They take WCHAR; an
// int argument is ambiguous with the C library's wint_t forms on purpose:
// cast it to WCHAR.
WCHAR towlower(WCHAR c);
WCHAR towupper(WCHAR c);
int iswdigit(WCHAR c);  // '0'-'9'
int iswxdigit(WCHAR c);
int iswspace(WCHAR c);
int iswalpha(WCHAR c);
int iswalnum(WCHAR c);
int iswupper(WCHAR c);
int iswlower(WCHAR c);
int iswpunct(WCHAR c);

// Numbers. LONG and ULONG results are 32-bit and saturate as the platform's do.
int _wtoi(const WCHAR* s);
LONG _wtol(const WCHAR* s);
LONGLONG _wtoi64(const WCHAR* s);
double _wtof(const WCHAR* s);
LONG wcstol(const WCHAR* s, WCHAR** end, int base);
ULONG wcstoul(const WCHAR* s, WCHAR** end, int base);
LONGLONG _wcstoi64(const WCHAR* s, WCHAR** end, int base);
ULONGLONG _wcstoui64(const WCHAR* s, WCHAR** end, int base);
double wcstod(const WCHAR* s, WCHAR** end);
WCHAR* _itow(int value, WCHAR* buf, int radix);
WCHAR* _ltow(LONG value, WCHAR* buf, int radix);
WCHAR* _ultow(ULONG value, WCHAR* buf, int radix);
WCHAR* _i64tow(LONGLONG value, WCHAR* buf, int radix);
WCHAR* _ui64tow(ULONGLONG value, WCHAR* buf, int radix);

// Formatting (the rules above).
int swprintf(WCHAR* buf, const WCHAR* fmt, ...);               // the platform's form: no count
int swprintf(WCHAR* buf, size_t count, const WCHAR* fmt, ...);  // counted
int vswprintf(WCHAR* buf, const WCHAR* fmt, va_list ap);
int vswprintf(WCHAR* buf, size_t count, const WCHAR* fmt, va_list ap);
int _snwprintf(WCHAR* buf, size_t count, const WCHAR* fmt, ...);
int _vsnwprintf(WCHAR* buf, size_t count, const WCHAR* fmt, va_list ap);
int wsprintf(LPWSTR buf, LPCWSTR fmt, ...);
int wvsprintf(LPWSTR buf, LPCWSTR fmt, va_list ap);
int _scwprintf(const WCHAR* fmt, ...);  // the length the output would have
int swscanf(const WCHAR* input, const WCHAR* fmt, ...);
int vswscanf(const WCHAR* input, const WCHAR* fmt, va_list ap);
#define wsprintfW wsprintf
#define wvsprintfW wvsprintf

// File streams on CE paths. Modes r, w, a, r+, w+, a+, each with b or t.
FILE* _wfopen(const WCHAR* path, const WCHAR* mode);
// fopen with a narrow CE path ("/NAND Flash/APP/Appls/AvMan.cfg").
FILE* hu_fopen(const char* path, const char* mode);
WCHAR* fgetws(WCHAR* buf, int n, FILE* f);
int fputws(const WCHAR* s, FILE* f);
int fwprintf(FILE* f, const WCHAR* fmt, ...);
int vfwprintf(FILE* f, const WCHAR* fmt, va_list ap);
int _wremove(const WCHAR* path);
int _wrename(const WCHAR* from, const WCHAR* to);

// The system's code calls fopen on CE paths. Code that opens host files
// (the platform itself, tools, tests) defines HU_HOST_FOPEN before including
// <windows.h>, or writes (fopen)(...), which this function-like macro leaves
// alone. Targets linking platform_internal (the platform and its own tests)
// get HU_PLATFORM_INTERNAL.
#if !defined(HU_HOST_FOPEN) && !defined(HU_PLATFORM_INTERNAL)
#define fopen(path, mode) hu_fopen(path, mode)
#endif
