// Session operations: the first request of every connection, its end, and
// the manual clock of in-process tests.
#pragma once

#include "protocol/ops.h"

namespace hu::op {

// Hello: u32 pid, u32 thread_token (0, or the id CreateThread reserved),
//        str8 process name, str CE path of the executable.
// Reply: u32 process_id, u32 thread_id, u64 unit start (CLOCK_MONOTONIC ns),
//        u8 manual_clock.
constexpr uint16_t kHello = kSessionFirst + 0;
// Bye: u32 exit_code. Sent by a thread that ends. No reply.
constexpr uint16_t kBye = kSessionFirst + 1;
// ClockTick: the manual clock moved; fire what fell due. Reply: empty.
constexpr uint16_t kClockTick = kSessionFirst + 2;
// NextDeadline: Reply: u64 next deadline in unit ms, or ~0 when none.
constexpr uint16_t kNextDeadline = kSessionFirst + 3;

}  // namespace hu::op
