/*
 * Turns the chip's three words into local time. The day number in w1 becomes a calendar date and
 * weekday, the offset in w0 is added to the UTC hour and minute in w2, and an hour outside 0 to 23
 * moves the date through MoveDay.
 */
#include "dmb_time.h"

namespace {

int MonthDays(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) return 29;
  return kDays[(month - 1) % 12];
}

// Works for a step of one day, d being 1 or -1: past a month's end it lands on the 1st, before its
// start on the last day of the month before.
void MoveDay(int d, int* year, int* month, int* day, int* weekday) {
  *day += d;
  if (*day > MonthDays(*year, *month)) {
    *day = 1;
    if (++*month > 12) {
      *month = 1;
      ++*year;
    }
  } else if (*day < 1) {
    if (--*month < 1) {
      *month = 12;
      if (*year > 0) --*year;
    }
    *day = MonthDays(*year, *month);
  }
  *weekday = (*weekday + d + 7) % 7;
}

}  // namespace

DMB_DATE_TIME DmbDecodeDateTime(DWORD w0, DWORD w1, DWORD w2) {
  // Fliegel and Van Flandern, from the Julian day.
  long long jd = static_cast<long long>(w1) + 2400001;
  long long l = jd + 68569;
  long long n = 4 * l / 146097;
  l = l - (146097 * n + 3) / 4;
  long long i = 4000 * (l + 1) / 1461001;
  l = l - 1461 * i / 4 + 31;
  long long j = 80 * l / 2447;
  int day = static_cast<int>(l - 2447 * j / 80);
  l = j / 11;
  int month = static_cast<int>(j + 2 - 12 * l);
  int year = static_cast<int>(100 * (n - 49) + i + l);
  int weekday = static_cast<int>((static_cast<long long>(w1) + 3) % 7);

  // Bit 5 is the sign, bits 1 to 4 the hours, bit 0 a half hour. With 0x27 (-3:30), 02:10 UTC
  // gives minute -20, so 40 with carry -1, and hour -2, so 22 the day before.
  DWORD x = (w0 >> 16) & 0x3F;
  int h = static_cast<int>((x >> 1) & 0xF);
  if (x & 0x20) h = -h;
  int m0 = (x & 1) ? (h < 0 || (x & 0x20) ? -30 : 30) : 0;
  int minute = m0 + static_cast<int>((w2 >> 16) & 0x3F);
  int carry = 0;
  if (minute < 0) {
    minute += 60;
    carry = -1;
  } else if (minute > 59) {
    minute -= 60;
    carry = 1;
  }
  int hour = h + static_cast<int>((w2 >> 22) & 0x1F) + carry;
  if (hour < 0) {
    hour += 24;
    MoveDay(-1, &year, &month, &day, &weekday);
  } else if (hour > 23) {
    hour -= 24;
    MoveDay(1, &year, &month, &day, &weekday);
  }
  DMB_DATE_TIME t;
  t.year = static_cast<WORD>(year);
  t.month = static_cast<BYTE>(month);
  t.day = static_cast<BYTE>(day);
  t.weekday = static_cast<BYTE>(weekday);
  t.hour = static_cast<BYTE>(hour);
  t.minute = static_cast<BYTE>(minute);
  t.second = static_cast<BYTE>((w2 & (1u << 27)) ? (w2 >> 10) & 0x3F : 0);
  return t;
}
