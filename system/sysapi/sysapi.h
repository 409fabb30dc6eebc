// sysapi: the edition code, platform commands, the navigation window and
// Arabic/Hebrew text shaping, for every program of the unit.
#pragma once

#include <windows.h>

#include "sysapidef.h"

#define SYSAPI_API EXTERN_C DLLEXPORT

// The edition index (wantIndex non-zero) or the edition code, read from the
// edition file at every call; 0 when the edition cannot be determined.
SYSAPI_API DWORD GetBuyerCode(int wantIndex);
// The region number of the edition: bits 8-15 of its code.
SYSAPI_API DWORD GetLCIDNumber(void);

// Performs platform command `dwCommand` (MM_CMD_...) and writes the value
// the command reports to *pOut. 1 when the argument was in range and the
// action could be made; a clamped argument is still applied.
SYSAPI_API int CmdIssueMM(DWORD dwCommand, int nArgument, int* pOut);

// The navigation program's top-level window: the one titled `pszTitle`, else
// the first of NAVI_WINDOW_TITLES that exists; NULL when there is none.
SYSAPI_API HWND FindNAVIWindow(LPCWSTR pszTitle);

// A copy of `pszText` (same length; free() it) in visual order with Arabic
// letters in their joined forms, on editions of regions 7 and 8; an
// unchanged copy elsewhere.
SYSAPI_API LPWSTR Arabize(LPCWSTR pszText);
