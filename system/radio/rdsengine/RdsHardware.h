// The radio bit buffer and its interrupt, as the engine reaches them: the
// kernel's system-interrupt request, InterruptInitialize/Done/Disable and
// the uncached mapping of PHYADDR_RDSBUFFER. One table of calls, so that a
// test can put an in-process ring and interrupt in place of the board's.
#pragma once

#include <windows.h>

struct RDS_HARDWARE {
  BOOL (*RequestSysIntr)(DWORD irq, DWORD* pSysIntr);
  BOOL (*ReleaseSysIntr)(DWORD sysIntr);
  BOOL (*InterruptInitialize)(DWORD sysIntr, HANDLE hEvent);
  void (*InterruptDone)(DWORD sysIntr);
  void (*InterruptDisable)(DWORD sysIntr);
  // The bit buffer: word 0 the write index, words 1-800 the ring.
  volatile WORD* (*MapBitBuffer)(void);
  void (*UnmapBitBuffer)(volatile WORD* buffer);
};

// The calls in use; NULL puts the platform's back.
void RdsSetHardware(const RDS_HARDWARE* hw);
const RDS_HARDWARE& RdsHardware();
