// Kernel objects: handles, events, mutexes, semaphores, waits, threads.
// Strings are UTF-16 (WireWriter::PutStr); an empty name is an unnamed object.
// Create replies: u32 handle, u32 last_error (ERROR_ALREADY_EXISTS when a
// named object existed; the call still succeeds).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "protocol/ops.h"

namespace hu::op {

constexpr uint32_t kMaxObjectName = 260;  // characters
constexpr uint32_t kMaxWaitObjects = 64;  // MAXIMUM_WAIT_OBJECTS

// CloseHandle: u32 handle.
constexpr uint16_t kCloseHandle = kKernelFirst + 0x00;
// DuplicateHandle: u32 handle, u32 target process id (0: this process).
// Reply: u32 new handle (in the target process), then an event's slot as
// CreateEvent's.
constexpr uint16_t kDuplicateHandle = kKernelFirst + 0x01;

// An event's state lives in a block of shared memory the server makes, so
// that setting an event nobody waits on, and a wait on an event already set,
// ask the server nothing. Slot i of the block is an EventSlot. `state` is
// the slot's key (its generation, even) plus 1 while the event is set; the
// server moves the key on when the event ends, so a handle closed under a
// thread still using it finds a key that is not its own. `waiters` counts
// the waits the server holds on the event: a thread that sets the event
// while it is not 0 rings the server (EventWake).
//
// A wait on events alone, wait-any, on the real clock, blocks in its own
// process on the kernel's futex, on `seq`. `sleepers` holds in bits 0-15
// how many such waits there are, in bits 16-31 how many of them an
// auto-reset set was handed to (grants), and in bits 32-63 the process
// they are all in: a set while threads sleep gives the event to one of
// them, as a set gives it to a wait held, and leaves the state clear; the
// grants never outnumber the sleepers, and a sleeper that leaves when every
// one left is owed takes its grant. The threads of one process at a time
// sleep on a slot (the others' waits are the server's), so that when that
// process ends the server takes its sleepers off and gives the event back
// the sets handed to them that none took. A set of a manual-reset event
// while threads sleep first writes `pulse_seq` (the `seq` it moves to): a
// sleeper that read an earlier `seq` was waiting then and is released, even
// if the event was reset at once. Whoever sets moves `seq` on afterwards and
// wakes the sleepers; a sleeper reads `seq` and counts itself before it
// looks, so one of the two sees the other.
struct EventSlot {
  uint32_t state;
  uint32_t waiters;
  uint32_t seq;
  uint32_t pulse_seq;
  uint64_t sleepers;
};
constexpr uint64_t kSleeperOne = 1;
constexpr uint64_t kSleeperGrant = 1u << 16;
constexpr uint32_t kSleeperMask = 0xFFFF;
inline uint32_t SleeperCount(uint64_t w) { return static_cast<uint32_t>(w) & kSleeperMask; }
inline uint32_t SleeperGrants(uint64_t w) { return static_cast<uint32_t>(w) >> 16; }
inline uint32_t SleeperProcess(uint64_t w) { return static_cast<uint32_t>(w >> 32); }
static_assert(sizeof(EventSlot) == 24, "event slot layout");
static_assert(offsetof(EventSlot, sleepers) % 8 == 0, "sleepers are changed in one 64-bit step");
constexpr uint32_t kEventSlots = 65536;
constexpr uint32_t kEventSignalled = 1;
constexpr uint32_t kNoEventSlot = 0xFFFFFFFFu;  // the block is full: the event lives in the server alone

// CreateEvent: u8 manual_reset, u8 initial_state, str name.
// Reply: u32 handle, u32 last_error, then the event's slot: u32 slot
// (kNoEventSlot: none), u32 key, u8 manual_reset.
constexpr uint16_t kCreateEvent = kKernelFirst + 0x10;
// OpenEvent / OpenMutex / OpenSemaphore: str name. Reply: u32 handle, then
// an event's slot as CreateEvent's.
constexpr uint16_t kOpenEvent = kKernelFirst + 0x11;
// EventSet: u32 handle, u8 action (kEventSet, kEventReset, kEventPulse).
constexpr uint16_t kEventSet = kKernelFirst + 0x12;
constexpr uint8_t kEventActionSet = 0;
constexpr uint8_t kEventActionReset = 1;
constexpr uint8_t kEventActionPulse = 2;
// EventBlock: (none). Reply: the block of event slots (kEventSlots of them)
// as one descriptor; ERROR_NOT_SUPPORTED when the server has none.
constexpr uint16_t kEventBlock = kKernelFirst + 0x13;
// EventWake: u32 handle. No reply. The caller set the event in its slot
// while the server held waits on it: the server hands it to them.
constexpr uint16_t kEventWake = kKernelFirst + 0x14;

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
//       thread's message queue has input of these QS_ kinds), u64 until
//       (the unit time the wait ends by itself at the latest, kForever:
//       never; a thread's own window timer falls due then).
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
