/*
 * Formats a printf-style message into 512 bytes, cutting longer ones, and logs it.
 */
#include "RdsLog.h"

#include <stdarg.h>
#include <stdio.h>

#include "core/log.h"

void RdsLog(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  if (n < 0) return;
  hu::LogText(line);
}
