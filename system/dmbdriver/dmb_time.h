// The broadcast date and time: the chip's block (MJD, UTC and the
// ensemble's local offset) turned into the local date and time.
#pragma once

#include <windows.h>

#pragma pack(push, 1)
typedef struct {
  WORD year;
  BYTE month;    // 1..12
  BYTE day;      // 1..31
  BYTE weekday;  // 0 Sunday .. 6 Saturday
  BYTE hour;
  BYTE minute;
  BYTE second;   // 0 when the broadcast carries none
} DMB_DATE_TIME;
#pragma pack(pop)
static_assert(sizeof(DMB_DATE_TIME) == 8, "the date and time record is 8 bytes");

// The three little-endian words of the chip's block.
DMB_DATE_TIME DmbDecodeDateTime(DWORD w0, DWORD w1, DWORD w2);
