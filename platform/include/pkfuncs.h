// Kernel services of the board: KernelIoControl, physical mappings by
// VirtualCopy, kernel mode.
#pragma once

#include <windef.h>
#include <winioctl.h>

// System-interrupt requests (in: the IRQ as a DWORD; out: the SYSINTR as a
// DWORD) and their release (in: the SYSINTR).
#define IOCTL_HAL_REQUEST_SYSINTR CTL_CODE(FILE_DEVICE_HAL, 38, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define IOCTL_HAL_RELEASE_SYSINTR CTL_CODE(FILE_DEVICE_HAL, 54, METHOD_BUFFERED, FILE_ANY_ACCESS)

// Calls the board's kernel I/O control `dwIoControlCode`. The board lines,
// PWM channels and system interrupts are one model shared by every process
// of the unit (kept by the device host), and every call is recorded there.
BOOL KernelIoControl(DWORD dwIoControlCode, LPVOID lpInBuf, DWORD nInBufSize, LPVOID lpOutBuf,
                     DWORD nOutBufSize, LPDWORD lpBytesReturned);

#include <memoryapi.h>

#ifndef MEM_COMMIT
#define MEM_COMMIT 0x00001000
#endif
#ifndef MEM_RESERVE
#define MEM_RESERVE 0x00002000
#endif
#ifndef MEM_DECOMMIT
#define MEM_DECOMMIT 0x00004000
#endif
#ifndef MEM_RELEASE
#define MEM_RELEASE 0x00008000
#endif
#ifndef PAGE_GUARD
#define PAGE_GUARD 0x100
#endif
#ifndef PAGE_NOCACHE
#define PAGE_NOCACHE 0x200
#endif
#define PAGE_PHYSICAL 0x400

// Reserves (MEM_RESERVE) or commits address space. Reserved space is the
// usual target of VirtualCopy.
LPVOID VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect);
BOOL VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType);
// With PAGE_PHYSICAL, lpvSrc is the physical address shifted right by 8,
// and the physical window is mapped at lpvDest (which VirtualAlloc reserved).
BOOL VirtualCopy(LPVOID lpvDest, LPVOID lpvSrc, DWORD cbSize, DWORD fdwProtect);
// Kernel mode has no meaning here: every mapping is reachable.
BOOL SetKMode(BOOL fMode);
