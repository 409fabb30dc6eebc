#include "DebugLog.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

AM_DEBUG_LOG* CAmDebugLog::s_pLog = NULL;

void CAmDebugLog::Append(const char* fmt, ...) {
  AM_DEBUG_LOG* log = s_pLog;
  if (!log) return;
  char entry[AM_DEBUG_ENTRY_MAX];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(entry, sizeof(entry), fmt, ap);
  va_end(ap);
  if (n < 0) return;
  if (n > AM_DEBUG_ENTRY_MAX - 1) n = AM_DEBUG_ENTRY_MAX - 1;
  LONG lineFeeds = 0;
  for (int i = 0; i < n; i++) lineFeeds += entry[i] == '\n';

  // Writers do not lock (entries of two threads may interleave), so the
  // length is checked here before it is used as an offset.
  LONG length = AmLoad(log->length);
  if (length < 0 || length >= AM_DEBUG_LOG_SIZE || length + n >= AM_DEBUG_LOG_SIZE) {
    // Start again with an empty log: nothing of the old text stays behind
    // the new one.
    memset(log->text, 0, sizeof(log->text));
    length = 0;
    AmStore(log->lineFeeds, 0);
  }
  memcpy(log->text + length, entry, static_cast<size_t>(n));
  AmStore(log->lineFeeds, AmLoad(log->lineFeeds) + lineFeeds);
  AmStore(log->length, length + n);
}

BOOL CAmDebugLog::Dump() {
  AM_DEBUG_LOG* log = s_pLog;
  if (!log) return FALSE;
  FILE* f = _wfopen(AM_DEBUG_DUMP_PATH, TEXT("w"));
  if (!f) return FALSE;
  LONG length = AmLoad(log->length);
  if (length < 0 || length > AM_DEBUG_LOG_SIZE) length = 0;
  // Text mode: each line feed becomes a carriage return and a line feed.
  fwrite(log->text, 1, static_cast<size_t>(length), f);
  fputs("[END]", f);
  fclose(f);
  return TRUE;
}
