// Debug output: every call is one record of the unit log, each of its lines
// prefixed with the process name ("conductor: ::CONDUCTOR:...").
#pragma once

#include <windef.h>

void OutputDebugString(LPCWSTR lpOutputString);
void OutputDebugStringA(LPCSTR lpOutputString);
// Formats with the platform's wide printf rules (see hu/wcrt.h).
void NKDbgPrintfW(LPCWSTR lpszFmt, ...);

#define OutputDebugStringW OutputDebugString

// RETAILMSG(cond, (TEXT("fmt"), args...)): prints when cond holds. DEBUGMSG
// prints as well: units are debug builds.
#define RETAILMSG(cond, printf_exp) ((void)((cond) ? (NKDbgPrintfW printf_exp), 1 : 0))
#define DEBUGMSG(cond, printf_exp) ((void)((cond) ? (NKDbgPrintfW printf_exp), 1 : 0))
#define RETAILLED(cond, parms) ((void)0)
#define DEBUGLED(cond, parms) ((void)0)

// ERRORMSG(cond, (fmt, args...)): one record "ERROR: FILE line N: text".
void HuErrorMsg(const char* file, int line, LPCWSTR lpszFmt, ...);
#define ERRORMSG(cond, printf_exp) ((void)((cond) ? (HuErrorMsg(__FILE__, __LINE__, HU_UNPAREN printf_exp), 1) : 0))
#define HU_UNPAREN(...) __VA_ARGS__

// A failed check writes "Unknown: DEBUGCHK failed in file F at line N \r\n"
// and the program goes on (there is no debugger to break into).
#define DEBUGCHK(exp)                                                                                \
  ((void)((exp) ? 1                                                                                   \
                : (NKDbgPrintfW(u"%s: DEBUGCHK failed in file %hs at line %d \r\n", u"Unknown", __FILE__, \
                                __LINE__),                                                            \
                   0)))
