// Code pages: MultiByteToWideChar, WideCharToMultiByte and the ANSI code page.
//
// CP_ACP (and CP_OEMCP, CP_THREAD_ACP) is the unit's setting "ansi_codepage"
// (default 1252). Supported: CP_UTF8, 874, 936, 949 and 1250-1258, converted
// with tables built from the C library's converters. Bytes a single-byte code
// page leaves undefined decode to U+0080-U+009F (as 1252's gaps do) or to
// private-use U+F7A0-U+F7FF, so that every byte survives a round trip.
// Characters a code page cannot hold become the default character ('?'),
// without best-fit substitutes.
#pragma once

#include <windef.h>

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_UTF7 65000
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_COMPOSITECHECK 0x00000200
#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_NO_BEST_FIT_CHARS 0x00000400

// cbMultiByte / cchWideChar of -1: the source ends at its terminator, which is
// converted and counted. A zero output size returns the size needed; an output
// too small fails with ERROR_INSUFFICIENT_BUFFER.
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar);
// For CP_UTF8, lpDefaultChar and lpUsedDefaultChar must be NULL.
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar);

UINT GetACP(void);
UINT GetOEMCP(void);
BOOL IsValidCodePage(UINT CodePage);
BOOL IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar);
BOOL IsDBCSLeadByte(BYTE TestChar);
