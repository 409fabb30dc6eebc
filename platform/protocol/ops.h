// Operation numbers of the unit server, one range per area. Each area
// declares its own operations and their request/reply layouts in its header
// here (session.h, kernel.h, ...), inside its range.
#pragma once

#include <stdint.h>

namespace hu::op {

constexpr uint16_t kSessionFirst = 0x0001;   // session.h: hello, bye, clock
constexpr uint16_t kKernelFirst = 0x0100;    // kernel.h: handles, events, mutexes, waits, threads
constexpr uint16_t kProcessFirst = 0x0200;   // process.h: process table, spawning, snapshots
constexpr uint16_t kQueueFirst = 0x0280;     // msgqueue.h: point-to-point message queues
constexpr uint16_t kSharedFirst = 0x02C0;    // shared.h: file mappings and shared sections
constexpr uint16_t kRegistryFirst = 0x0300;  // registry.h
constexpr uint16_t kTimeFirst = 0x0380;      // time.h: system time and time zone
constexpr uint16_t kWindowFirst = 0x0400;    // window.h: windows, messages, timers, input (to 0x05FF)
constexpr uint16_t kDisplayFirst = 0x0600;   // display.h: surfaces, composition, screen
constexpr uint16_t kDeviceFirst = 0x0700;    // device.h: device host
constexpr uint16_t kUnitFirst = 0x0800;      // unit.h: launcher and command-line control
constexpr uint16_t kLimit = 0x1000;

}  // namespace hu::op
