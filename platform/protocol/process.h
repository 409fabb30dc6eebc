// The unit's processes: starting programs by CE path, opening, ending and
// listing them. A unit process id is the Linux pid.
#pragma once

#include "protocol/ops.h"

namespace hu::op {

constexpr uint32_t kMaxCommandLine = 32767;  // characters
constexpr uint32_t kMaxCePath = 260;         // characters

// ProcessCreate: str CE path of the program, str command line, u8 shown
// (1: started to be shown, by ShellExecuteEx; 0: in the background, by
// CreateProcess; a request without it is a background start), u8 the show
// command its WinMain gets (without it: SW_SHOW).
// Reply: u32 process handle, u32 thread handle, u32 pid, u32 tid.
// Errors: ERROR_FILE_NOT_FOUND (no such file), ERROR_PATH_NOT_FOUND,
// ERROR_ACCESS_DENIED (a folder, or outside the unit), ERROR_BAD_EXE_FORMAT
// (not an executable).
constexpr uint16_t kProcessCreate = kProcessFirst + 0x00;
// ProcessOpen: u32 pid. Reply: u32 handle.
constexpr uint16_t kProcessOpen = kProcessFirst + 0x01;
// ProcessTerminate: u32 process handle, u32 exit code.
constexpr uint16_t kProcessTerminate = kProcessFirst + 0x02;
// ProcessExiting: u32 exit code. The caller's process is about to end with
// this code (the full 32 bits, which a Linux exit status cannot carry).
constexpr uint16_t kProcessExiting = kProcessFirst + 0x03;
// ProcessList: (none). Reply: u32 count, then per process: u32 pid,
// u32 parent pid (0: not started by a unit process), u32 threads,
// str8 executable name as stored.
constexpr uint16_t kProcessList = kProcessFirst + 0x04;
// ProcessDied: (none). Reply: u32 count, then per program of the unit that
// ended by a signal or with an exit code other than 0 while the unit was
// not stopping (oldest first, at most kMaxDied): u32 pid, str8 executable
// name, str8 how it ended.
constexpr uint16_t kProcessDied = kProcessFirst + 0x05;
constexpr uint32_t kMaxDied = 64;

}  // namespace hu::op
