// The micom boot loader's flash-programming frames: command and data frames
// the updater sends, and the answer frames it waits for. SUM is the two's
// complement of the 8-bit sum of the bytes it covers.
#pragma once

#include <windows.h>

#define MCU_SOH 0x01  // command frame
#define MCU_STX 0x02  // data and answer frames
#define MCU_ETX 0x03  // end of a command frame and of the last data block
#define MCU_ETB 0x17  // end of any other data block
#define MCU_ACK 0x06

#define MCU_CMD_RESET 0x00
#define MCU_CMD_FREQUENCY 0x90  // with 4 data bytes
#define MCU_CMD_BLANK_CHECK 0x90  // with 6 data bytes: the address range
#define MCU_CMD_SIGNATURE 0xC0
#define MCU_CMD_CHIP_ERASE 0x20
#define MCU_CMD_PROGRAM 0x40
#define MCU_CMD_VERIFY 0x13

#define MCU_BLOCK_SIZE 256
#define MCU_FRAME_MAX (MCU_BLOCK_SIZE + 4)
#define MCU_VENDOR 0x10
#define MCU_SIGNATURE_MIN 17  // data bytes used of the signature frame

BYTE McuSum(const BYTE* bytes, int count);
// A command frame into `out` (room for MCU_FRAME_MAX); its length.
int BuildCommandFrame(BYTE command, const BYTE* data, int count, BYTE* out);
// The command frames with an address range 0..lastAddress (blank check,
// program, verify).
int BuildRangeFrame(BYTE command, DWORD lastAddress, BYTE* out);
// A data frame of 1-256 bytes; `last` ends it with ETX.
int BuildDataFrame(const BYTE* data, int count, BOOL last, BYTE* out);

// The length of the answer frame at the start of `buf` when it is whole and
// acknowledges (first status byte ACK, sum right); 0 otherwise (the caller
// keeps waiting).
int AcceptedAnswer(const BYTE* buf, int count);

typedef struct {
  BYTE bVendor;
  BYTE bId;
  BYTE bElectrical;
  DWORD dwLastAddress;
  char szDevice[11];
} MCU_SIGNATURE;

// The signature data frame at the start of `buf` (after the acknowledge):
// TRUE when it is whole with a right sum and at least the bytes used.
BOOL ParseSignature(const BYTE* buf, int count, MCU_SIGNATURE* sig);
