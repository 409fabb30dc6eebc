// SYSTEMTIME values for the time tests, made and shown briefly.
#pragma once

#include <stdio.h>
#include <windows.h>

#include <string>

// Nothing is checked here, so tests can also build dates that do not exist, such as 30 February.
// The weekday stays 0 whatever the date; conversions have to work it out.
inline SYSTEMTIME St(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0) {
  SYSTEMTIME st = {};
  st.wYear = y;
  st.wMonth = mo;
  st.wDay = d;
  st.wHour = h;
  st.wMinute = mi;
  st.wSecond = s;
  st.wMilliseconds = ms;
  return st;
}

// "2008-01-01 12:00:00.000"
inline std::string Show(const SYSTEMTIME& st) {
  char buf[64];
  snprintf(buf, sizeof(buf), "%04u-%02u-%02u %02u:%02u:%02u.%03u", st.wYear, st.wMonth, st.wDay, st.wHour,
           st.wMinute, st.wSecond, st.wMilliseconds);
  return buf;
}
