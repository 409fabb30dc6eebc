// nav_export.dll of our own: the navigation vendor's library as the
// conductor binds it, for the Wayfell navigation stand-in and the tests.
// It answers compatible, takes any system name, announces its status with
// the registered message "NAV_EXPORT_STATUS" and reports no position.
// Tests change its answers through NavExportSetAnswers; built with
// NAV_EXPORT_WITHOUT_APPNAME it lacks one entry point.
#include <string.h>
#include <windows.h>

#include "kvo_records.h"

namespace {

struct Answers {
  int compatible = 1;
  int sysName = 1;
  int statusMsg = 1;  // 0: GetNavStatusMsg answers 0
  int status = 1;
  GPS_POSITION position = {};  // fix 0: position not valid
};

Answers g_answers;
WCHAR g_sysName[64];

}  // namespace

extern "C" {

HU_EXPORT int IsVersionCompatible(const char* version) {
  return g_answers.compatible && version && strcmp(version, "Win32_v2.1") == 0;
}

HU_EXPORT int SetSysName(LPCWSTR name) {
  if (!name) return 0;
  size_t n = 0;
  while (name[n] && n + 1 < 64) {
    g_sysName[n] = name[n];
    n++;
  }
  g_sysName[n] = 0;
  return g_answers.sysName;
}

HU_EXPORT UINT GetNavStatusMsg() {
  return g_answers.statusMsg ? RegisterWindowMessage(TEXT("NAV_EXPORT_STATUS")) : 0;
}

// Fills the caller's status block: word 0 bit 0 position valid, the
// position words at byte 236.
HU_EXPORT int GetStatus(void* record) {
  if (!record || !g_answers.status) return 0;
  BYTE* r = static_cast<BYTE*>(record);
  DWORD word0 = g_answers.position.fix ? 1 : 0;
  memcpy(r, &word0, sizeof(word0));
  memcpy(r + 236, &g_answers.position, sizeof(g_answers.position));
  return 1;
}

#ifndef NAV_EXPORT_WITHOUT_APPNAME
HU_EXPORT LPCWSTR GetAppName() { return TEXT("Wayfell"); }
#endif

// Test hook: the next answers of the library in this process.
HU_EXPORT void NavExportSetAnswers(int compatible, int sysName, int statusMsg, int status, const GPS_POSITION* p) {
  g_answers.compatible = compatible;
  g_answers.sysName = sysName;
  g_answers.statusMsg = statusMsg;
  g_answers.status = status;
  g_answers.position = p ? *p : GPS_POSITION{};
}

HU_EXPORT LPCWSTR NavExportSysName() { return g_sysName; }

}  // extern "C"
