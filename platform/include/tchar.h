// TCHAR forms of the C library. TCHAR is WCHAR, so each maps to the wide
// function of hu/wcrt.h. _T and _TEXT come from windef.h.
#pragma once

#include <windef.h>
#include <hu/wcrt.h>

// Maps the generic-text names onto wide types and functions by plain macro substitution, so code
// written with them has no narrow build. Lengths and counts are therefore in WCHAR units, not
// bytes.
typedef WCHAR _TCHAR;
// The signed and unsigned names are the same type as _TCHAR, so overloads that differ only in
// these collide.
typedef WCHAR _TSCHAR;
typedef WCHAR _TUCHAR;
typedef WCHAR _TXCHAR;
typedef WCHAR _TINT;

#define _TEOF WEOF

#define _tcslen wcslen
#define _tcsnlen wcsnlen
#define _tcscpy wcscpy
#define _tcsncpy wcsncpy
#define _tcscat wcscat
#define _tcsncat wcsncat
#define _tcscmp wcscmp
#define _tcsncmp wcsncmp
#define _tcsicmp _wcsicmp
#define _tcsnicmp _wcsnicmp
#define _tcschr wcschr
#define _tcsrchr wcsrchr
#define _tcsstr wcsstr
#define _tcspbrk wcspbrk
#define _tcsspn wcsspn
#define _tcscspn wcscspn
#define _tcstok wcstok
#define _tcsdup _wcsdup
#define _tcslwr _wcslwr
#define _tcsupr _wcsupr

#define _totlower towlower
#define _totupper towupper
#define _istdigit iswdigit
#define _istxdigit iswxdigit
#define _istspace iswspace
#define _istalpha iswalpha
#define _istalnum iswalnum
#define _istupper iswupper
#define _istlower iswlower
#define _istpunct iswpunct

#define _ttoi _wtoi
#define _ttol _wtol
#define _tstoi _wtoi
#define _tstol _wtol
#define _ttoi64 _wtoi64
#define _tstof _wtof
#define _tcstol wcstol
#define _tcstoul wcstoul
#define _tcstod wcstod
#define _itot _itow
#define _ltot _ltow
#define _ultot _ultow

#define _stprintf swprintf
// The count is in characters: WCHAR is two bytes, so a WCHAR[32] buffer occupies 64 bytes but
// takes a count of at most 32. Passing sizeof would permit writing past its end.
#define _sntprintf _snwprintf
#define _vstprintf vswprintf
#define _vsntprintf _vsnwprintf
#define _stscanf swscanf
#define _ftprintf fwprintf
#define _vftprintf vfwprintf
#define _fgetts fgetws
#define _fputts fputws
#define _tfopen _wfopen
#define _tremove _wremove
#define _trename _wrename
