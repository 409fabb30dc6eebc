// The unit's time: system time, local time and the time zone, from the unit
// server; the conversions between FILETIME and SYSTEMTIME.
#include <windows.h>

#include "core/client.h"
#include "core/server_reply.h"
#include "core/time_math.h"
#include "protocol/time.h"

namespace {

constexpr int64_t kMsPerMinute = 60000;

// The clock and the zone come from one reply, so a caller that needs both works out the bias from
// a matching pair.
struct UnitTime {
  int64_t utc_ms = 0;
  TIME_ZONE_INFORMATION tz = {};
};

// One round trip to the server for each call. The fields are read in the order of the reply, the
// instant first and then the zone, so the two reads cannot be swapped.
UnitTime Query() {
  UnitTime t;
  hu::WireMessage r = hu::ServerCall(hu::op::kTimeGet, hu::WireWriter());
  hu::WireReader rd = r.reader();
  rd.Get(t.utc_ms);
  rd.Get(t.tz);
  return t;
}

BOOL SetUtc(int64_t ms) {
  hu::WireWriter w;
  w.Put(ms);
  return hu::CallOk(hu::op::kTimeSetSystem, w) ? TRUE : FALSE;
}

BOOL Invalid() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// Moves a FILETIME by `minutes` (the zone's bias in force now).
BOOL Shift(const FILETIME* in, LPFILETIME out, int64_t minutes) {
  int64_t ms;
  if (!in || !out || !hu::time::FileTimeToMs(*in, ms)) return Invalid();
  // Whole 100 ns ticks are kept: only the bias moves.
  uint64_t ticks = (static_cast<uint64_t>(in->dwHighDateTime) << 32) | in->dwLowDateTime;
  // An hour's bias is 60 * 60000 * 10000 = 36,000,000,000 ticks, more than 32 bits hold, hence the
  // 64-bit `minutes`.
  int64_t delta = minutes * kMsPerMinute * hu::time::kTicksPerMs;
  // Tested before the sum: ticks are unsigned, so moving back past 1601 would wrap to a huge time.
  // The upper limit is the one FileTimeToMs keeps, the top bit clear.
  if ((delta < 0 && ticks < static_cast<uint64_t>(-delta)) ||
      (delta > 0 && ticks + static_cast<uint64_t>(delta) >= (1ull << 63)))
    return Invalid();
  // A negative delta becomes its 2^64 complement, and adding that subtracts; the test above has
  // ruled out a wrap.
  ticks += static_cast<uint64_t>(delta);
  out->dwLowDateTime = static_cast<DWORD>(ticks);
  out->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return TRUE;
}

}  // namespace

void GetSystemTime(LPSYSTEMTIME lpSystemTime) {
  if (lpSystemTime) hu::time::FromMs(Query().utc_ms, *lpSystemTime);
}

void GetLocalTime(LPSYSTEMTIME lpSystemTime) {
  if (!lpSystemTime) return;
  UnitTime t = Query();
  // Local time is UTC minus the bias: with a bias of -60, 11:00 UTC gives 12:00.
  hu::time::FromMs(t.utc_ms - hu::time::BiasAt(t.tz, t.utc_ms) * kMsPerMinute, *lpSystemTime);
}

BOOL SetSystemTime(const SYSTEMTIME* lpSystemTime) {
  int64_t ms;
  if (!lpSystemTime || !hu::time::ToMs(*lpSystemTime, ms)) return Invalid();
  return SetUtc(ms);
}

BOOL SetLocalTime(const SYSTEMTIME* lpSystemTime) {
  int64_t local;
  if (!lpSystemTime || !hu::time::ToMs(*lpSystemTime, local)) return Invalid();
  // The server keeps UTC, so the local time is converted first, by the zone it holds at this
  // moment.
  return SetUtc(hu::time::LocalToUtc(Query().tz, local));
}

void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
  if (lpSystemTimeAsFileTime) hu::time::MsToFileTime(Query().utc_ms, *lpSystemTimeAsFileTime);
}

BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
  int64_t ms;
  if (!lpFileTime || !lpSystemTime || !hu::time::FileTimeToMs(*lpFileTime, ms)) return Invalid();
  hu::time::FromMs(ms, *lpSystemTime);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime) {
  int64_t ms;
  if (!lpSystemTime || !lpFileTime || !hu::time::ToMs(*lpSystemTime, ms)) return Invalid();
  return hu::time::MsToFileTime(ms, *lpFileTime) ? TRUE : Invalid();
}

BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime) {
  UnitTime t = Query();
  // The bias is today's, not the one of the file's date: a January stamp converted in July moves
  // by the summer bias. LocalFileTimeToFileTime uses the opposite sign, so the two undo each other
  // while the bias stays the same.
  return Shift(lpFileTime, lpLocalFileTime, -hu::time::BiasAt(t.tz, t.utc_ms));
}

BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime) {
  UnitTime t = Query();
  return Shift(lpLocalFileTime, lpFileTime, hu::time::BiasAt(t.tz, t.utc_ms));
}

LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2) {
  // The halves are joined first, since the low one alone says nothing about order. Both pointers
  // must be valid.
  uint64_t a = (static_cast<uint64_t>(lpFileTime1->dwHighDateTime) << 32) | lpFileTime1->dwLowDateTime;
  uint64_t b = (static_cast<uint64_t>(lpFileTime2->dwHighDateTime) << 32) | lpFileTime2->dwLowDateTime;
  return a < b ? -1 : a > b ? 1 : 0;
}

DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION lpTimeZoneInformation) {
  if (!lpTimeZoneInformation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  UnitTime t = Query();
  *lpTimeZoneInformation = t.tz;
  DWORD id = TIME_ZONE_ID_UNKNOWN;
  // Called for the zone id alone; the bias it returns is not needed, as the caller gets the whole
  // zone.
  hu::time::BiasAt(t.tz, t.utc_ms, &id);
  return id;
}

BOOL SetTimeZoneInformation(const TIME_ZONE_INFORMATION* lpTimeZoneInformation) {
  if (!lpTimeZoneInformation || !hu::time::ZoneValid(*lpTimeZoneInformation)) return Invalid();
  hu::WireWriter w;
  w.Put(*lpTimeZoneInformation);
  return hu::CallOk(hu::op::kTimeSetZone, w) ? TRUE : FALSE;
}
