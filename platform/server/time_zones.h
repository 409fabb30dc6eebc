// The time zones the platform knows by their registry key names ("Korea
// Standard Time", ...), for units whose registry has no "Time Zones" entry
// for the zone they name.
#pragma once

#include <timezoneapi.h>

#include <string_view>

namespace hu::server {

bool KnownTimeZone(std::u16string_view key_name, TIME_ZONE_INFORMATION& tz);

}  // namespace hu::server
