/*
 * Packs offset, day number and UTC words by hand, then checks every field DmbDecodeDateTime
 * returns. The cases shift local time across midnight, a leap day, a year's end and the weekday
 * wrap.
 */
#include <gtest/gtest.h>

#include "dmb_time.h"

namespace {

DWORD Offset(bool negative, int hours, bool half) {
  // Half hours sit in bit 16, whole hours above, the sign in bit 21: -5:30 gives 0x2B0000.
  return ((negative ? 0x20u : 0) | (static_cast<DWORD>(hours) << 1) | (half ? 1u : 0)) << 16;
}
DWORD Utc(int h, int m, int s = -1) {
  DWORD w = (static_cast<DWORD>(h) << 22) | (static_cast<DWORD>(m) << 16);
  // Bit 27 marks seconds as present; without them, the cases expect second 0.
  if (s >= 0) w |= (1u << 27) | (static_cast<DWORD>(s) << 10);
  return w;
}
// MJD of a date (the inverse, for readable cases).
DWORD Mjd(int y, int m, int d) {
  // January and February count as months 10 and 11 of the previous year, so the leap day falls
  // last.
  int a = (14 - m) / 12, yy = y + 4800 - a, mm = m + 12 * a - 3;
  long jdn = d + (153 * mm + 2) / 5 + 365L * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
  return static_cast<DWORD>(jdn - 2400001);
}

TEST(BroadcastTime, LocalDateAndTime) {
  struct Case {
    const char* name;
    DWORD w0, w1, w2;
    DMB_DATE_TIME want;
  } cases[] = {
      {"+1 h past midnight", Offset(false, 1, false), 51544, Utc(23, 30), {2000, 1, 2, 0, 0, 30, 0}},
      {"-5:30 back a day", Offset(true, 5, true), Mjd(2024, 3, 1), Utc(0, 15), {2024, 2, 29, 4, 18, 45, 0}},
      {"+9 h wraps Saturday", Offset(false, 9, false), Mjd(2022, 12, 31), Utc(15, 0, 7), {2023, 1, 1, 0, 0, 0, 7}},
      {"back from January 1st", Offset(true, 1, false), Mjd(2023, 1, 1), Utc(0, 0), {2022, 12, 31, 6, 23, 0, 0}},
      {"+9:30 half hour carries", Offset(false, 9, true), Mjd(2026, 12, 14), Utc(10, 45, 59),
       {2026, 12, 14, 1, 20, 15, 59}},
  };
  for (const Case& c : cases) {
    DMB_DATE_TIME t = DmbDecodeDateTime(c.w0, c.w1, c.w2);
    EXPECT_EQ(c.want.year, t.year) << c.name;
    EXPECT_EQ(c.want.month, t.month) << c.name;
    EXPECT_EQ(c.want.day, t.day) << c.name;
    // Weekday follows the local date, with Sunday as 0.
    EXPECT_EQ(c.want.weekday, t.weekday) << c.name;
    EXPECT_EQ(c.want.hour, t.hour) << c.name;
    EXPECT_EQ(c.want.minute, t.minute) << c.name;
    EXPECT_EQ(c.want.second, t.second) << c.name;
  }
}

}  // namespace
