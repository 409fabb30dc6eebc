// Win32 base types at their Win32 sizes on 64-bit Linux.
// Text is UTF-16 as on the original platform: WCHAR is char16_t and TEXT("x")
// is u"x". wchar_t is 32-bit here and is never used for the system's text.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifndef UNICODE
// The guard lets a build pass UNICODE itself. TCHAR and TEXT below are UTF-16 whether or not the
// macro is set, so it matters just to code that tests it.
#define UNICODE 1
#endif
#ifndef _UNICODE
#define _UNICODE 1
#endif

#define WINAPI
#define APIENTRY
#define CALLBACK
#define PASCAL
#define WINAPIV
#define STDMETHODCALLTYPE
#define __stdcall
#define __cdecl
#define _cdecl
#define FAR
#define NEAR
#define far
#define near
#define CONST const
#define VOID void
#define IN
#define OUT
#define OPTIONAL
#define UNALIGNED
// Expands to nothing, so dllexport, dllimport or align(16) written this way has no effect. A
// symbol that must be visible outside its library needs HU_EXPORT.
#define __declspec(x)
// Plain inline is no order to inline, but it still lets a function body in a header appear in
// several source files without a duplicate-symbol error.
#define __forceinline inline

#if defined(__cplusplus)
// Turns off C++ name mangling, so that a function can be found by its plain name at run time.
#define EXTERN_C extern "C"
#else
#define EXTERN_C extern
#endif

// Keeps the symbol exported even when the library is built with -fvisibility=hidden.
#define HU_EXPORT __attribute__((visibility("default")))
#define DLLEXPORT HU_EXPORT
#define DLLIMPORT

// A 32-bit integer, not bool: a nonzero value other than 1 is also true, so test against FALSE
// rather than for equality with TRUE.
typedef int32_t BOOL;
typedef uint8_t BOOLEAN;
typedef uint8_t BYTE;
typedef uint16_t WORD;
// Built on uint32_t because unsigned long has 8 bytes on 64-bit Linux. For the same reason printf
// needs %u here, not %lu.
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int INT;
typedef unsigned int UINT;
typedef char CHAR;
typedef unsigned char UCHAR;
// A distinct type in C++: neither wchar_t text such as L"x" nor a uint16_t pointer converts to it
// without a cast.
typedef char16_t WCHAR;
typedef WCHAR TCHAR;
typedef WCHAR TBYTE;
typedef float FLOAT;
typedef double DOUBLE;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef int64_t INT64;
typedef uint64_t UINT64;
typedef uint64_t DWORD64;
typedef int32_t INT32;
typedef uint32_t UINT32;
typedef int16_t INT16;
typedef uint16_t UINT16;
typedef int8_t INT8;
typedef uint8_t UINT8;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef ULONG_PTR SIZE_T;
typedef LONG_PTR SSIZE_T;
// Message parameters are 64 bits wide and can carry pointers. Keeping one in a UINT or DWORD on
// the way cuts off the upper half.
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
// Signed, because failure codes have the top bit set and are recognised as values below zero.
typedef int32_t HRESULT;
typedef DWORD COLORREF;
typedef WORD ATOM;
typedef DWORD LCID;
typedef WORD LANGID;
typedef DWORD ACCESS_MASK;
typedef ACCESS_MASK REGSAM;

typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BOOL* PBOOL;
typedef BOOL* LPBOOL;
typedef BYTE* PBYTE;
typedef BYTE* LPBYTE;
typedef WORD* PWORD;
typedef WORD* LPWORD;
typedef DWORD* PDWORD;
typedef DWORD* LPDWORD;
typedef LONG* PLONG;
typedef LONG* LPLONG;
typedef ULONG* PULONG;
typedef INT* PINT;
typedef INT* LPINT;
typedef UINT* PUINT;
typedef UINT* LPUINT;
typedef SHORT* PSHORT;
typedef USHORT* PUSHORT;
typedef UCHAR* PUCHAR;
typedef float* PFLOAT;
typedef ULONG_PTR* PULONG_PTR;
typedef DWORD_PTR* PDWORD_PTR;
typedef COLORREF* LPCOLORREF;

typedef CHAR* PSTR;
typedef CHAR* LPSTR;
typedef const CHAR* PCSTR;
typedef const CHAR* LPCSTR;
typedef WCHAR* PWSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* PCWSTR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* PWCHAR;
typedef WCHAR* LPWCH;
typedef TCHAR* PTSTR;
typedef TCHAR* LPTSTR;
typedef const TCHAR* PCTSTR;
typedef const TCHAR* LPCTSTR;
typedef TCHAR* PTCHAR;

// The ## pastes before its argument is expanded, so the argument must be a literal: TEXT("a")
// gives u"a", but TEXT(NAME) gives the identifier uNAME.
#define TEXT(s) u##s
#define __TEXT(s) u##s
#define _T(s) u##s
#define _TEXT(s) u##s

#ifndef FALSE
#define FALSE 0
#endif
#ifndef TRUE
#define TRUE 1
#endif
#ifndef NULL
#define NULL nullptr
#endif

// Counts the terminator, so a buffer of this size holds a path of up to 259 characters.
#define MAX_PATH 260

// Handles are distinct pointer types, as with STRICT. Window handles are
// unit-wide numbers below 2^32; the others are local to the process.
#define DECLARE_HANDLE(name) \
  struct name##__ {          \
    int unused;              \
  };                         \
  typedef struct name##__* name

// As void*, it accepts the typed handles below without a cast, but C++ needs a cast to go back
// from HANDLE to one of them.
typedef void* HANDLE;
typedef HANDLE* PHANDLE;
typedef HANDLE* LPHANDLE;
// Makes HWND a pointer to its own struct type, so that passing an HDC where an HWND is expected
// fails to compile.
DECLARE_HANDLE(HWND);
DECLARE_HANDLE(HINSTANCE);
DECLARE_HANDLE(HKEY);
DECLARE_HANDLE(HDC);
DECLARE_HANDLE(HBITMAP);
DECLARE_HANDLE(HBRUSH);
DECLARE_HANDLE(HPEN);
DECLARE_HANDLE(HFONT);
DECLARE_HANDLE(HRGN);
DECLARE_HANDLE(HPALETTE);
DECLARE_HANDLE(HICON);
DECLARE_HANDLE(HMENU);
DECLARE_HANDLE(HRSRC);
DECLARE_HANDLE(HMONITOR);
DECLARE_HANDLE(HDWP);
typedef HICON HCURSOR;
typedef HINSTANCE HMODULE;
typedef void* HGDIOBJ;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
typedef HKEY* PHKEY;
typedef HWND* LPHWND;

// void(void): the one function type GCC lets a cast turn into any other
// without a warning, as code does with what GetProcAddress returns.
typedef void(WINAPI* FARPROC)(void);
typedef void(WINAPI* NEARPROC)(void);
typedef void(WINAPI* PROC)(void);

// By Win32 convention right and bottom lie just outside the rectangle: width is right - left, with
// no + 1.
typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT, *PRECT, *LPRECT;
typedef const RECT* LPCRECT;
typedef RECT RECTL, *PRECTL, *LPRECTL;

typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT, *PPOINT, *LPPOINT;
typedef POINT POINTL, *PPOINTL;

typedef struct tagSIZE {
  LONG cx;
  LONG cy;
} SIZE, *PSIZE, *LPSIZE;
typedef SIZE SIZEL, *PSIZEL;

typedef struct tagPOINTS {
  SHORT x;
  SHORT y;
} POINTS, *PPOINTS;

// The halves overlay QuadPart, low half first, which relies on a little-endian machine: QuadPart
// 0x100000002 reads as HighPart 1 and LowPart 2.
typedef union _LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  };
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

typedef union _ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  };
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;

typedef struct _GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
#define HIBYTE(w) ((BYTE)((((DWORD_PTR)(w)) >> 8) & 0xff))
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
// Takes bits 16 to 31, even from a 64-bit argument; the upper 32 bits are dropped.
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define MAKEWORD(a, b) ((WORD)(((BYTE)(((DWORD_PTR)(a)) & 0xff)) | ((WORD)((BYTE)(((DWORD_PTR)(b)) & 0xff))) << 8))
#define MAKELONG(a, b) ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))
// The DWORD cast stops sign extension: MAKELONG(0, 0x8000) is a negative LONG, which would
// otherwise widen to 0xFFFFFFFF80000000 instead of 0x80000000.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKELRESULT(l, h) ((LRESULT)(DWORD)MAKELONG(l, h))
// Passing through short keeps the sign: a low word of 0xFFFF gives -1, not 65535.
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))
#define MAKEINTRESOURCE(i) ((LPTSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
// True for values below 0x10000, which tells a number made by MAKEINTRESOURCE from a pointer to a
// name.
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)

// Red sits in the lowest byte: RGB(254, 0, 255) is 0x00FF00FE. The BYTE casts keep the low 8 bits,
// so 256 becomes 0.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))

#if defined(__cplusplus) && !defined(NOMINMAX)
// Functions rather than the classic macros, so that the C++ library's
// std::min/std::max stay usable in the same file.
#include <type_traits>
// Returns by value in the common type of both arguments. Mixed signedness compares as unsigned:
// max(-1, 1u) gives 4294967295.
template <class A, class B>
inline constexpr std::common_type_t<A, B> max(A a, B b) {
  return (a > b) ? a : b;
}
template <class A, class B>
inline constexpr std::common_type_t<A, B> min(A a, B b) {
  return (a < b) ? a : b;
}
#endif

#define UNREFERENCED_PARAMETER(p) (void)(p)
// Works on true arrays. A pointer, such as an array parameter, compiles too but yields the
// pointer's size divided by the element's.
#define ARRAYSIZE(a) (sizeof(a) / sizeof((a)[0]))
#define _countof(a) (sizeof(a) / sizeof((a)[0]))
#define dim(a) (sizeof(a) / sizeof((a)[0]))
#define FIELD_OFFSET(type, field) ((LONG)offsetof(type, field))

static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(BOOL) == 4, "Win32 sizes");
static_assert(sizeof(WORD) == 2 && sizeof(WCHAR) == 2, "Win32 sizes");
// Pointers travel through message parameters, so a build where these widths differ must stop here.
static_assert(sizeof(WPARAM) == sizeof(void*) && sizeof(LPARAM) == sizeof(void*), "pointer-sized");
static_assert(sizeof(RECT) == 16 && sizeof(POINT) == 8, "Win32 sizes");
