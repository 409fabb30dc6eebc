/*
 * Brings calendar fields, FILETIME ticks and local times to one form, milliseconds since 1970 in
 * UTC, and back. Dates pass through a day number: DaysFromCivil and CivilFromDays undo each other,
 * and ToMs and FromMs join or split off the time of day. BiasAt uses them to place a zone's two
 * changeovers in a year and pick the bias, and LocalToUtc relies on BiasAt. The changeover code
 * expects dates in range, so a zone has to pass ZoneValid before it is used here.
 */
#include "core/time_math.h"

namespace hu::time {
namespace {

constexpr int64_t kMsPerDay = 86400000;
constexpr int64_t kMsPerMinute = 60000;

// Rounds down where C++ rounds toward zero, which instants before 1970 need: -1 ms is day -1 at
// 23:59:59.999, not day 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(int64_t y, unsigned m) {
  static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  // Counts from 0000-03-01, in eras of 400 years or 146097 days. A year that starts in March has
  // its leap day last, so month lengths do not depend on it. Day 0 gives era 4, year 369 of it,
  // day 306, and so 1 January; the last line then moves 1969 to 1970.
  z += 719468;
  int64_t era = FloorDiv(z, 146097);
  unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365; the era's last day, 146096, gives 145999 / 365
  // = 399 and not 400.
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Five months from March on have 153 days, which gives the month without a table.
  unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) y++;
}

// 0 = Sunday.
unsigned WeekDay(int64_t days) {
  // The remainder keeps the sign: day -5 gives -1, which becomes 6, a Saturday.
  int64_t w = (days + 4) % 7;  // 1970-01-01 was a Thursday
  return static_cast<unsigned>(w < 0 ? w + 7 : w);
}

bool TransitionValid(const SYSTEMTIME& t) {
  // The other fields may hold anything: BiasAt reads neither date once one month is 0.
  if (t.wMonth == 0) return true;  // no transition
  if (t.wMonth > 12 || t.wDayOfWeek > 6 || t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59 ||
      t.wMilliseconds > 999)
    return false;
  if (t.wYear == 0) return t.wDay >= 1 && t.wDay <= 5;  // the n-th (5: last) weekday of the month
  return t.wDay >= 1 && t.wDay <= DaysInMonth(t.wYear, t.wMonth);
}

// The local instant of a transition in `year`, or false when the rule
// names another year.
bool TransitionIn(const SYSTEMTIME& t, int64_t year, int64_t& local_ms) {
  int64_t day;
  if (t.wYear != 0) {
    if (t.wYear != year) return false;
    day = DaysFromCivil(year, t.wMonth, t.wDay);
  } else {
    int64_t first = DaysFromCivil(year, t.wMonth, 1);
    // The first such weekday, then whole weeks on. For the last Sunday (wDay 5) of April 2024,
    // which began on a Monday: 1 + 6 + 28 = 35, past the 30 days, so the loop steps back to 28.
    unsigned n = 1 + (t.wDayOfWeek + 7 - WeekDay(first)) % 7 + (t.wDay - 1) * 7u;
    while (n > DaysInMonth(year, t.wMonth)) n -= 7;
    day = first + n - 1;
  }
  local_ms = day * kMsPerDay + ((t.wHour * 60 + t.wMinute) * 60 + t.wSecond) * 1000 + t.wMilliseconds;
  return true;
}

}  // namespace

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  int64_t era = FloorDiv(y, 400);
  unsigned yoe = static_cast<unsigned>(y - era * 400);
  unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool ToMs(const SYSTEMTIME& st, int64_t& ms) {
  if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
      st.wDay > DaysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 ||
      st.wMilliseconds > 999)
    return false;
  ms = DaysFromCivil(st.wYear, st.wMonth, st.wDay) * kMsPerDay +
       ((st.wHour * 60 + st.wMinute) * 60 + st.wSecond) * 1000 + st.wMilliseconds;
  return true;
}

void FromMs(int64_t ms, SYSTEMTIME& st) {
  int64_t days = FloorDiv(ms, kMsPerDay);
  int64_t rest = ms - days * kMsPerDay;
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(m);
  st.wDay = static_cast<WORD>(d);
  st.wDayOfWeek = static_cast<WORD>(WeekDay(days));
  st.wHour = static_cast<WORD>(rest / 3600000);
  st.wMinute = static_cast<WORD>(rest / 60000 % 60);
  st.wSecond = static_cast<WORD>(rest / 1000 % 60);
  st.wMilliseconds = static_cast<WORD>(rest % 1000);
}

bool FileTimeToMs(const FILETIME& ft, int64_t& ms) {
  uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  if (ticks >> 63) return false;
  // Ticks short of a millisecond are dropped: 19999 ticks count as 1 ms.
  ms = static_cast<int64_t>(ticks / kTicksPerMs) + kFileTimeEpochMs;
  return true;
}

bool MsToFileTime(int64_t ms, FILETIME& ft) {
  if (ms < kFileTimeEpochMs) return false;
  uint64_t ticks = static_cast<uint64_t>(ms - kFileTimeEpochMs) * kTicksPerMs;
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return true;
}

int32_t BiasAt(const TIME_ZONE_INFORMATION& tz, int64_t utc_ms, DWORD* zone_id) {
  int32_t standard = tz.Bias + tz.StandardBias;
  int32_t daylight = tz.Bias + tz.DaylightBias;
  if (tz.DaylightDate.wMonth == 0 || tz.StandardDate.wMonth == 0) {
    if (zone_id) *zone_id = TIME_ZONE_ID_UNKNOWN;
    return standard;
  }
  SYSTEMTIME local;
  // The year is taken in standard local time, as around New Year it can differ from the UTC year.
  FromMs(utc_ms - standard * kMsPerMinute, local);
  int64_t start, end;
  bool dst = false;
  // Daylight time begins at a standard local time and ends at a daylight one.
  if (TransitionIn(tz.DaylightDate, local.wYear, start) && TransitionIn(tz.StandardDate, local.wYear, end)) {
    // With a standard bias of -60 and a daylight bias of -120, a start at 02:00 and an end at
    // 03:00 both fall at 01:00 UTC.
    start += standard * kMsPerMinute;
    end += daylight * kMsPerMinute;
    // When the end comes first in the year, as in southern zones, daylight time runs across New
    // Year.
    dst = start < end ? (utc_ms >= start && utc_ms < end) : (utc_ms < end || utc_ms >= start);
  }
  if (zone_id) *zone_id = dst ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
  return dst ? daylight : standard;
}

int64_t LocalToUtc(const TIME_ZONE_INFORMATION& tz, int64_t local_ms) {
  // Tries the standard bias first and changes to the daylight one if that instant lies in daylight
  // time. An hour that occurs twice in autumn is thus read as standard time.
  int64_t utc = local_ms + static_cast<int64_t>(tz.Bias + tz.StandardBias) * kMsPerMinute;
  DWORD id = 0;
  BiasAt(tz, utc, &id);
  if (id == TIME_ZONE_ID_DAYLIGHT) utc = local_ms + static_cast<int64_t>(tz.Bias + tz.DaylightBias) * kMsPerMinute;
  return utc;
}

bool ZoneValid(const TIME_ZONE_INFORMATION& tz) {
  // The sums are made in 64 bits, so extreme fields cannot wrap into the range; BiasAt adds the
  // same fields in 32.
  auto minutes_ok = [](int64_t v) { return v >= -1440 && v <= 1440; };
  return minutes_ok(tz.Bias) && minutes_ok(static_cast<int64_t>(tz.Bias) + tz.StandardBias) &&
         minutes_ok(static_cast<int64_t>(tz.Bias) + tz.DaylightBias) && TransitionValid(tz.StandardDate) &&
         TransitionValid(tz.DaylightDate);
}

}  // namespace hu::time
