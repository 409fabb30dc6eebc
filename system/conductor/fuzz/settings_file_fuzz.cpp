// The settings file reader on any file contents: defaults or whole values,
// every index in range afterwards.
#include <stddef.h>
#include <stdint.h>

#include <stdlib.h>

#include "MainFrm.h"
#include "hu/cut_safe_save.h"
#include "hu/testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static hu::test::Unit unit({.manual_clock = true});
  CreateDirectory(TEXT("\\NAND Flash\\App\\"), NULL);
  CreateDirectory(TEXT("\\NAND Flash\\App\\appls\\"), NULL);
  hu::SaveFileCutSafe(MAIN_SETTING_FILE, data, static_cast<DWORD>(size));
  g_MainFrm.ReadSettings();
  const LAST_SOURCE& l = g_MainFrm.m_LastSource;
  if (l.nAVSrc < 0 || l.nAVSrc >= SRC_COUNT || l.nForeWnd < -1 || l.nForeWnd >= SRC_COUNT) abort();
  return 0;
}
