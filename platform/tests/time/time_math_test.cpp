// Calendar and daylight-saving arithmetic.
#include <gtest/gtest.h>
#include <windows.h>

#include "core/time_math.h"
#include "server/time_zones.h"
#include "test_times.h"

namespace {

// For valid times only: a refused one fails the test but still returns 0, and the caller carries
// on.
int64_t Ms(const SYSTEMTIME& st) {
  int64_t ms = 0;
  EXPECT_TRUE(hu::time::ToMs(st, ms));
  return ms;
}

TEST(TimeMath, DatesRoundTripWithTheirWeekday) {
  struct Case {
    SYSTEMTIME st;
    // Counted from Sunday as 0.
    WORD weekday;
  } cases[] = {
      {St(1601, 1, 1), 1},                        // the first FILETIME day, a Monday
      {St(1970, 1, 1), 4},
      {St(2008, 1, 1, 12, 0, 0, 0), 2},
      {St(2000, 2, 29, 23, 59, 59, 999), 2},
      {St(1969, 12, 31, 23, 59, 59, 999), 3},
      {St(30827, 12, 31, 23, 59, 59, 999), 5},
  };
  for (const Case& c : cases) {
    SYSTEMTIME back = {};
    // The cases leave wDayOfWeek at 0, so the weekday checked below has to come from the
    // millisecond count.
    hu::time::FromMs(Ms(c.st), back);
    EXPECT_EQ(c.st.wYear, back.wYear);
    EXPECT_EQ(c.st.wMonth, back.wMonth);
    EXPECT_EQ(c.st.wDay, back.wDay);
    EXPECT_EQ(c.st.wHour, back.wHour);
    EXPECT_EQ(c.st.wMilliseconds, back.wMilliseconds);
    EXPECT_EQ(c.weekday, back.wDayOfWeek) << c.st.wYear;
  }
  // The public conversions agree with FILETIME's own count.
  SYSTEMTIME st = St(2008, 1, 1);
  FILETIME ft = {};
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  // 1 January 2008 is 148653 days after 1 January 1601. At 864000000000 units of 100 ns a day that
  // makes 128436192000000000, which splits into these two halves.
  EXPECT_EQ(29903881u, ft.dwHighDateTime);
  EXPECT_EQ(1081524224u, ft.dwLowDateTime);
  SYSTEMTIME back = {};
  ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
  EXPECT_EQ(2u, back.wDayOfWeek);
  FILETIME later = ft;
  // One unit of 100 ns later; the low half is far from its maximum, so nothing carries into the
  // high half.
  later.dwLowDateTime++;
  EXPECT_EQ(-1, CompareFileTime(&ft, &later));
  EXPECT_EQ(1, CompareFileTime(&later, &ft));
  EXPECT_EQ(0, CompareFileTime(&ft, &ft));
  // The low half comes first in the initializer. The top bit of the high half is set, which makes
  // the count negative as a signed 64-bit number.
  FILETIME too_big = {0, 0x80000000u};
  EXPECT_FALSE(FileTimeToSystemTime(&too_big, &back));
}

TEST(TimeMath, OutOfRangeFieldsAreRefused) {
  // Most entries are one step past a limit: 2009 is no leap year, April has 30 days, and the last
  // is the day before FILETIME's first.
  SYSTEMTIME bad[] = {St(2009, 2, 29), St(2008, 13, 1), St(2008, 0, 1), St(2008, 4, 31), St(2008, 1, 1, 24),
                      St(2008, 1, 1, 0, 60),  St(2008, 1, 1, 0, 0, 60), St(2008, 1, 1, 0, 0, 0, 1000),
                      St(1600, 12, 31)};
  for (const SYSTEMTIME& st : bad) {
    int64_t ms;
    EXPECT_FALSE(hu::time::ToMs(st, ms)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
    FILETIME ft;
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  }
}

// Most rows sit on or just before a change, given in UTC. W. Europe goes to daylight time at 02:00
// local with bias -60, which is 01:00 UTC, and back at 03:00 local with bias -120, again 01:00
// UTC. Zones without daylight time report TIME_ZONE_ID_UNKNOWN.
TEST(TimeMath, DaylightSavingRules) {
  struct Case {
    const char16_t* zone;
    SYSTEMTIME utc;
    // Minutes to add to local time to get UTC, so zones east of Greenwich are negative.
    LONG bias;
    DWORD id;
  } cases[] = {
      {u"W. Europe Standard Time", St(2024, 3, 31, 0, 59, 59, 999), -60, TIME_ZONE_ID_STANDARD},
      {u"W. Europe Standard Time", St(2024, 3, 31, 1, 0), -120, TIME_ZONE_ID_DAYLIGHT},
      {u"W. Europe Standard Time", St(2024, 10, 27, 0, 59, 59, 999), -120, TIME_ZONE_ID_DAYLIGHT},
      {u"W. Europe Standard Time", St(2024, 10, 27, 1, 0), -60, TIME_ZONE_ID_STANDARD},
      {u"GMT Standard Time", St(2025, 3, 30, 1, 0), -60, TIME_ZONE_ID_DAYLIGHT},
      {u"Pacific Standard Time", St(2024, 3, 10, 9, 59), 480, TIME_ZONE_ID_STANDARD},
      {u"Pacific Standard Time", St(2024, 3, 10, 10, 0), 420, TIME_ZONE_ID_DAYLIGHT},
      {u"Pacific Standard Time", St(2024, 11, 3, 9, 0), 480, TIME_ZONE_ID_STANDARD},
      // Southern hemisphere: daylight time spans the turn of the year.
      {u"AUS Eastern Standard Time", St(2024, 7, 1), -600, TIME_ZONE_ID_STANDARD},
      {u"AUS Eastern Standard Time", St(2024, 12, 25), -660, TIME_ZONE_ID_DAYLIGHT},
      {u"AUS Eastern Standard Time", St(2024, 1, 15), -660, TIME_ZONE_ID_DAYLIGHT},
      {u"Korea Standard Time", St(2024, 7, 1), -540, TIME_ZONE_ID_UNKNOWN},
      // Israel: from the Friday before March's last Sunday, 02:00, to
      // October's last Sunday, 02:00.
      {u"Israel Standard Time", St(2025, 3, 27, 23, 59, 59, 999), -120, TIME_ZONE_ID_STANDARD},
      {u"Israel Standard Time", St(2025, 3, 28, 0, 0), -180, TIME_ZONE_ID_DAYLIGHT},
      {u"Israel Standard Time", St(2026, 3, 27, 0, 0), -180, TIME_ZONE_ID_DAYLIGHT},
      {u"Israel Standard Time", St(2025, 10, 25, 22, 59, 59, 999), -180, TIME_ZONE_ID_DAYLIGHT},
      {u"Israel Standard Time", St(2025, 10, 25, 23, 0), -120, TIME_ZONE_ID_STANDARD},
      {u"Central Standard Time (Mexico)", St(2024, 7, 1), 360, TIME_ZONE_ID_UNKNOWN},
  };
  for (const Case& c : cases) {
    TIME_ZONE_INFORMATION tz;
    ASSERT_TRUE(hu::server::KnownTimeZone(c.zone, tz));
    ASSERT_TRUE(hu::time::ZoneValid(tz));
    // Matches no zone id, so an id that BiasAt failed to write would show.
    DWORD id = 99;
    EXPECT_EQ(c.bias, hu::time::BiasAt(tz, Ms(c.utc), &id))
        << c.utc.wYear << "-" << c.utc.wMonth << "-" << c.utc.wDay << " " << c.utc.wHour;
    EXPECT_EQ(c.id, id);
    // Local time maps back to the same instant (away from the hour that repeats).
    int64_t local = Ms(c.utc) - c.bias * 60000LL;
    // When clocks go back, one local hour happens twice and its UTC time is ambiguous: on 27
    // October 2024, 02:30 in W. Europe is both 00:30 and 01:30 UTC. All rows of October and
    // November are left out for this. In spring the way back is clear: 01:00 UTC on 31 March is
    // 03:00 local, and returns to 01:00.
    if (c.utc.wMonth != 10 && c.utc.wMonth != 11) {
      EXPECT_EQ(Ms(c.utc), hu::time::LocalToUtc(tz, local));
    }
  }
}

}  // namespace
