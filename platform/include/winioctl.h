// I/O control codes. DeviceIoControl itself is declared with the file calls
// (fileapi.h).
#pragma once

#include <windef.h>

// CTL_CODE(0x22, 1, METHOD_NEITHER, FILE_ANY_ACCESS) gives 0x00220000 | 4 | 3 = 0x00220007.
// Function has 12 bits; a larger number would run into the access bits.
#define CTL_CODE(DeviceType, Function, Method, Access) \
  (((DWORD)(DeviceType) << 16) | ((DWORD)(Access) << 14) | ((DWORD)(Function) << 2) | (DWORD)(Method))

#define DEVICE_TYPE_FROM_CTL_CODE(code) (((DWORD)(code)&0xFFFF0000) >> 16)
#define METHOD_FROM_CTL_CODE(code) ((DWORD)(code)&3)
// Drops the two method bits, then masks off access and device: 0x00220007 gives 1.
#define FUNCTION_FROM_CTL_CODE(code) (((DWORD)(code) >> 2) & 0xFFF)

#define METHOD_BUFFERED 0
#define METHOD_IN_DIRECT 1
#define METHOD_OUT_DIRECT 2
#define METHOD_NEITHER 3

#define FILE_ANY_ACCESS 0
#define FILE_READ_ACCESS 0x0001
#define FILE_WRITE_ACCESS 0x0002

#define FILE_DEVICE_UNKNOWN 0x00000022
#define FILE_DEVICE_HAL 0x00000101
#define FILE_DEVICE_SERIAL_PORT 0x0000001b
#define FILE_DEVICE_VIDEO 0x00000023
