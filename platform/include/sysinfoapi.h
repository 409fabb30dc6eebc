#pragma once

#include <windef.h>

// Milliseconds since the unit started; wraps after 49.7 days like the device's.
DWORD GetTickCount(void);

// The device's division of its memory between the object store and
// programs. Here it is a number kept for whoever reads it back; the answer
// of a change is always SYSMEM_CHANGED. C names, so that GetProcAddress on
// "coredll.dll" finds them.
#define SYSMEM_CHANGED 0
#define SYSMEM_MUSTREBOOT 1
#define SYSMEM_REBOOTPENDING 2
#define SYSMEM_FAILED 3
extern "C" BOOL GetSystemMemoryDivision(LPDWORD lpdwStorePages, LPDWORD lpdwRamPages, LPDWORD lpdwPageSize);
extern "C" DWORD SetSystemMemoryDivision(DWORD dwStorePages);
