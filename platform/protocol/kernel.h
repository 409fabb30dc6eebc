// Kernel objects: handles, events, mutexes, semaphores, waits, threads.
// Strings are UTF-16 (WireWriter::PutStr); an empty name is an unnamed object.
// Create replies: u32 handle, u32 last_error (ERROR_ALREADY_EXISTS when a
// named object existed; the call still succeeds).
#pragma once

#include "protocol/ops.h"

namespace hu::op {

constexpr uint32_t kMaxObjectName = 260;  // characters
constexpr uint32_t kMaxWaitObjects = 64;  // MAXIMUM_WAIT_OBJECTS

// CloseHandle: u32 handle.
constexpr uint16_t kCloseHandle = kKernelFirst + 0x00;
// DuplicateHandle: u32 handle, u32 target process id (0: this process).
// Reply: u32 new handle (in the target process).
constexpr uint16_t kDuplicateHandle = kKernelFirst + 0x01;

// CreateEvent: u8 manual_reset, u8 initial_state, str name.
constexpr uint16_t kCreateEvent = kKernelFirst + 0x10;
// OpenEvent / OpenMutex / OpenSemaphore: str name. Reply: u32 handle.
constexpr uint16_t kOpenEvent = kKernelFirst + 0x11;
// EventSet: u32 handle, u8 action (kEventSet, kEventReset, kEventPulse).
constexpr uint16_t kEventSet = kKernelFirst + 0x12;
constexpr uint8_t kEventActionSet = 0;
constexpr uint8_t kEventActionReset = 1;
constexpr uint8_t kEventActionPulse = 2;

// CreateMutex: u8 initial_owner, str name.
constexpr uint16_t kCreateMutex = kKernelFirst + 0x20;
constexpr uint16_t kOpenMutex = kKernelFirst + 0x21;
// ReleaseMutex: u32 handle. Error ERROR_NOT_OWNER when the caller does not own it.
constexpr uint16_t kReleaseMutex = kKernelFirst + 0x22;

// CreateSemaphore: i32 initial, i32 maximum, str name.
constexpr uint16_t kCreateSemaphore = kKernelFirst + 0x30;
constexpr uint16_t kOpenSemaphore = kKernelFirst + 0x31;
// ReleaseSemaphore: u32 handle, i32 count. Reply: i32 previous count.
constexpr uint16_t kReleaseSemaphore = kKernelFirst + 0x32;

// Wait: u32 count, u32 handles[count], u8 wait_all, u32 timeout_ms
//       (0xFFFFFFFF: none), u32 wake_mask (non-zero: also wake when this
//       thread's message queue has input of these QS_ kinds).
// Reply: u32 result (WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i, WAIT_TIMEOUT,
//        or WAIT_OBJECT_0 + count for queue input); status set on failure.
constexpr uint16_t kWait = kKernelFirst + 0x40;

// ThreadCreate: (none). Reply: u32 handle, u32 thread id; the new thread
// introduces itself with that id in its Hello.
constexpr uint16_t kThreadCreate = kKernelFirst + 0x50;
// GetExitCode: u32 handle (thread or process). Reply: u32 code
// (STILL_ACTIVE while it runs).
constexpr uint16_t kGetExitCode = kKernelFirst + 0x51;
// HandleInfo: u32 handle. Reply: u8 type (ObjectType), u32 id (thread or
// process id for those types, else 0).
constexpr uint16_t kHandleInfo = kKernelFirst + 0x52;

enum class ObjectType : uint8_t {
  kNone = 0,
  kEvent = 1,
  kMutex = 2,
  kSemaphore = 3,
  kThread = 4,
  kProcess = 5,
  kMsgQueue = 6,
  kMapping = 7,
};

}  // namespace hu::op
