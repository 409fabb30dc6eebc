// The unit's system time and time zone, kept by the server: the unit's
// clock is its own, never the host's.
#pragma once

#include "protocol/ops.h"

namespace hu::op {

constexpr uint32_t kTimeZoneSize = 172;  // TIME_ZONE_INFORMATION

// TimeGet: (none). Reply: i64 system time (ms since 1970-01-01 UTC),
// TIME_ZONE_INFORMATION (172 raw bytes).
constexpr uint16_t kTimeGet = kTimeFirst + 0x00;
// TimeSetSystem: i64 system time (ms since 1970-01-01 UTC).
constexpr uint16_t kTimeSetSystem = kTimeFirst + 0x01;
// TimeSetZone: TIME_ZONE_INFORMATION (172 raw bytes).
constexpr uint16_t kTimeSetZone = kTimeFirst + 0x02;

}  // namespace hu::op
