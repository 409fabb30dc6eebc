// Calendar arithmetic of the platform's time functions: SYSTEMTIME and
// FILETIME, and the daylight-saving rules of TIME_ZONE_INFORMATION.
// Instants are milliseconds since 1970-01-01 00:00 UTC (negative before).
#pragma once

#include <stdint.h>
#include <timezoneapi.h>

namespace hu::time {

// FILETIME counts 100 ns since 1601-01-01.
constexpr int64_t kFileTimeEpochMs = -11644473600000;  // 1601-01-01 in ms since 1970
constexpr int64_t kTicksPerMs = 10000;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day);

// A SYSTEMTIME's instant; false when a field is out of range (years
// 1601-30827, the day within its month). wDayOfWeek is not read.
bool ToMs(const SYSTEMTIME& st, int64_t& ms);
// The SYSTEMTIME of an instant, wDayOfWeek included (0 = Sunday).
void FromMs(int64_t ms, SYSTEMTIME& st);

bool FileTimeToMs(const FILETIME& ft, int64_t& ms);
bool MsToFileTime(int64_t ms, FILETIME& ft);

// The zone's bias in force at UTC instant `utc_ms` (minutes: UTC = local
// time + bias), and TIME_ZONE_ID_UNKNOWN (no daylight time),
// TIME_ZONE_ID_STANDARD or TIME_ZONE_ID_DAYLIGHT in *zone_id.
int32_t BiasAt(const TIME_ZONE_INFORMATION& tz, int64_t utc_ms, DWORD* zone_id = nullptr);
// The UTC instant of a local time of the zone.
int64_t LocalToUtc(const TIME_ZONE_INFORMATION& tz, int64_t local_ms);

// Whether a zone's fields are in range (biases, transition dates).
bool ZoneValid(const TIME_ZONE_INFORMATION& tz);

}  // namespace hu::time
