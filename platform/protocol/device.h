// The device host's wire (UNIT/run/devhost.sock): stream drivers, the board
// (lines, PWM, system interrupts, the access record), physical windows and
// the video decoder. Same framing as the unit server's (wire.h); each
// client thread has its own connection, strictly request/reply. Strings are
// UTF-16 (PutStr) unless marked str8. Replies carry a Win32 error in the
// header's status when the call failed.
#pragma once

#include <stdint.h>

#include <atomic>

#include "protocol/ops.h"

namespace hu::op {

constexpr uint32_t kMaxDeviceIo = 1u << 20;  // bytes of one read, write or I/O-control buffer
constexpr uint32_t kMaxDevicePath = 260;     // characters

// DevHello: u32 pid, str8 process name. Reply: u32 host pid (the target of
// handle duplication for interrupt events).
constexpr uint16_t kDevHello = kDeviceFirst + 0x00;

// DevOpen: str name ("DMB0:"), u32 access, u32 share. Reply: u32 open id.
constexpr uint16_t kDevOpen = kDeviceFirst + 0x10;
// DevClose: u32 open id.
constexpr uint16_t kDevClose = kDeviceFirst + 0x11;
// DevRead: u32 open id, u32 count. Reply: u32 result (the driver's DWORD),
// bytes data. A result of 0xFFFFFFFF comes with status = the driver's error.
constexpr uint16_t kDevRead = kDeviceFirst + 0x12;
// DevWrite: u32 open id, bytes data. Reply: u32 result (as DevRead).
constexpr uint16_t kDevWrite = kDeviceFirst + 0x13;
// DevSeek: u32 open id, i32 amount, u32 move method (passed on unchecked).
// Reply: u32 result.
constexpr uint16_t kDevSeek = kDeviceFirst + 0x14;
// DevIoControl: u32 open id, u32 code, u8 has_in, bytes in, u8 has_out,
// bytes out (the caller's buffer as it is: the driver sees its contents),
// u8 has_returned, u32 returned (the caller's value).
// Reply: u32 result (BOOL), bytes out (as the driver left it), u32 returned
// (unchanged unless the driver wrote it). Status: the driver's error when
// the result is FALSE.
constexpr uint16_t kDevIoControl = kDeviceFirst + 0x15;
// DevInfo: u32 open id. Reply: u32 device handle, str legacy name, str key,
// str device name.
constexpr uint16_t kDevInfo = kDeviceFirst + 0x16;

// DevRegister: str prefix, u32 index, str dll (CE path), u32 context.
// Reply: u32 device handle.
constexpr uint16_t kDevRegister = kDeviceFirst + 0x20;
// DevDeregister / DevDeactivate: u32 device handle.
constexpr uint16_t kDevDeregister = kDeviceFirst + 0x21;
// DevActivate: str key (under HKEY_LOCAL_MACHINE, holding the values
// Prefix, Dll and Index). Reply: u32 device handle.
constexpr uint16_t kDevActivate = kDeviceFirst + 0x22;
constexpr uint16_t kDevDeactivate = kDeviceFirst + 0x23;
// DevList: Reply: u32 n, n x {u32 handle, u32 active number, str legacy
// name, str dll, str key, u32 open count}.
constexpr uint16_t kDevList = kDeviceFirst + 0x24;

// KernelIo: u32 code, u8 has_in, bytes in, u8 has_out, bytes out (the
// caller's buffer as it is). Reply: u32 result (BOOL), bytes out (as the
// board left it), u32 returned. Status: the error when the result is FALSE.
constexpr uint16_t kKernelIo = kDeviceFirst + 0x30;
// IntInit: u32 sysintr, u32 event handle (in the host's process, duplicated
// there by the caller through the unit server). Reply: empty.
constexpr uint16_t kIntInit = kDeviceFirst + 0x31;
// IntDone / IntDisable: u32 sysintr.
constexpr uint16_t kIntDone = kDeviceFirst + 0x32;
constexpr uint16_t kIntDisable = kDeviceFirst + 0x33;

// MapPhysical: u64 physical address, u32 size. Reply: one memfd and u64
// offset of the address in it. ERROR_INVALID_ADDRESS when no shared window
// covers the range.
constexpr uint16_t kMapPhysical = kDeviceFirst + 0x40;

// Board control from tests and the command line (recorded as "control").
// LineSet: u32 line, u8 what (kLine*), i32 value.
constexpr uint16_t kLineSet = kDeviceFirst + 0x50;
constexpr uint8_t kLineLevel = 0;   // drive the input level (edges fire interrupts)
constexpr uint8_t kLinePower = 1;   // the power status of the line
constexpr uint8_t kLineLag = 2;     // ms before a written level reads back
constexpr uint8_t kLineStick = 3;   // -1: free; 0/1: reads stuck at that level
constexpr uint8_t kLinePulse = 4;   // value = ms: the level goes high, then low after value ms
// LineGet: u32 line. Reply: u8 level, u8 output, u8 int_enabled, u32 edge,
// u8 pending, u8 power.
constexpr uint16_t kLineGet = kDeviceFirst + 0x51;
// BoardRecord: u64 first sequence number. Reply: u32 n, n x {u64 seq,
// u64 time ms, u32 pid, str8 process, str8 text}.
constexpr uint16_t kBoardRecord = kDeviceFirst + 0x52;
// IrqSet: u32 irq, u8 kind (0 pulse, 1 assert, 2 deassert).
constexpr uint16_t kIrqSet = kDeviceFirst + 0x53;
// PwmGet: Reply: 4 x {u32 period, u32 duty, u32 divider, u32 enable}.
constexpr uint16_t kPwmGet = kDeviceFirst + 0x54;
// BoardWatch: no arguments. Reply: one descriptor beside it, readable
// whenever the board record has grown (drain it, then read the record);
// it hangs up when the device host ends.
constexpr uint16_t kBoardWatch = kDeviceFirst + 0x55;
// BoardLines: no arguments. Reply: two descriptors beside it: the board's
// lines as a read-only sealed block (BoardLinesBlock), and a socket that
// hangs up when the device host ends (the block then tells nothing more).
constexpr uint16_t kBoardLines = kDeviceFirst + 0x56;

// VideoSet: u32 port (1-3), u8 locked, u8 pal. VideoSetRaw: u32 port, u32 status word.
constexpr uint16_t kVideoSet = kDeviceFirst + 0x60;
constexpr uint16_t kVideoSetRaw = kDeviceFirst + 0x61;
// VideoGet: u32 port. Reply: u32 status word (lock bits 0x0E, PAL 0x20).
constexpr uint16_t kVideoGet = kDeviceFirst + 0x62;

}  // namespace hu::op

namespace hu {

// The board's lines as the device host keeps them, for line reads without a
// round trip. The host rewrites it under a sequence counter (odd while it
// writes); a reader copies a line and keeps the copy only when the counter
// was even and unchanged around it.
struct BoardLinesBlock {
  static constexpr uint32_t kMagic = 0x454E494C;  // "LINE"
  static constexpr uint32_t kLines = 256;
  // Bits of a line's word.
  static constexpr uint32_t kLevel = 1u << 0;  // what a read returns, when kSettled
  static constexpr uint32_t kOutput = 1u << 1;
  static constexpr uint32_t kIntEnabled = 1u << 2;
  static constexpr uint32_t kPending = 1u << 3;
  static constexpr uint32_t kPower = 1u << 4;
  // The level read does not hang on the time (no lag set, or stuck): only
  // then does kLevel answer; otherwise the host is asked.
  static constexpr uint32_t kSettled = 1u << 5;
  struct Line {
    std::atomic<uint32_t> bits;
    std::atomic<uint32_t> edge;
  };
  // The video decoder's status words, by port (1-3; 0 unused): a source
  // that shows a port reads it at every frame.
  static constexpr uint32_t kVideoPorts = 4;
  std::atomic<uint32_t> magic;
  std::atomic<uint32_t> seq;
  Line lines[kLines];
  std::atomic<uint32_t> video[kVideoPorts];
};
static_assert(sizeof(BoardLinesBlock) == 8 + 256 * 8 + 4 * 4, "board lines block");
static_assert(std::atomic<uint32_t>::is_always_lock_free, "a shared block needs lock-free words");

}  // namespace hu
