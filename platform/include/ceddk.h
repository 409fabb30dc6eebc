// Physical register access for drivers: MmMapIoSpace and the register
// accessors.
//
// A mapped physical range is either shared memory (plain loads and stores
// work) or a simulated peripheral's register window, whose addresses are
// reached only through the READ_REGISTER_ / WRITE_REGISTER_ accessors: each
// access calls the peripheral's simulator.
#pragma once

#include <windef.h>

typedef LARGE_INTEGER PHYSICAL_ADDRESS, *PPHYSICAL_ADDRESS;

PVOID MmMapIoSpace(PHYSICAL_ADDRESS PhysicalAddress, ULONG NumberOfBytes, BOOLEAN CacheEnable);
void MmUnmapIoSpace(PVOID BaseAddress, ULONG NumberOfBytes);

UCHAR READ_REGISTER_UCHAR(volatile UCHAR* Register);
USHORT READ_REGISTER_USHORT(volatile USHORT* Register);
ULONG READ_REGISTER_ULONG(volatile ULONG* Register);
void WRITE_REGISTER_UCHAR(volatile UCHAR* Register, UCHAR Value);
void WRITE_REGISTER_USHORT(volatile USHORT* Register, USHORT Value);
void WRITE_REGISTER_ULONG(volatile ULONG* Register, ULONG Value);
