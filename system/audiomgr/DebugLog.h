// The audio manager's debug log: 1024 characters shared by every process,
// recording chip write errors, which CTL_DumpLog writes to the card.
#pragma once

#include <windows.h>

#include "AvManShared.h"

class CAmDebugLog {
 public:
  static void Attach(AM_DEBUG_LOG* pLog) { s_pLog = pLog; }
  // Appends one entry (at most AM_DEBUG_ENTRY_MAX - 1 characters); a full
  // log starts again from the beginning.
  static void Append(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
  // Writes the logged text and "[END]" to the card.
  static BOOL Dump();

 private:
  static AM_DEBUG_LOG* s_pLog;
};
