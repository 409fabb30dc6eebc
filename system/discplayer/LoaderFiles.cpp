/*
 * Reads and writes two fixed-size records as the raw bytes of their structs through the cut-safe
 * helpers, and each reader turns a failed load into zeros.
 */
#include "LoaderFiles.h"

#include <string.h>

#include <vector>

#include "hu/cut_safe_save.h"

namespace {

template <class T>
bool Load(LPCWSTR path, T* record) {
  std::vector<BYTE> bytes;
  // The exact size is demanded before the memcpy, so a shorter or longer file is refused and never
  // half fills or overruns the record.
  if (!hu::LoadFileCutSafe(path, &bytes, [](const BYTE*, DWORD size) { return size == sizeof(T); })) return false;
  memcpy(record, bytes.data(), sizeof(T));
  return true;
}

}  // namespace

void ReadLoaderSettings(DWORD* modeA, DWORD* modeB) {
  *modeA = *modeB = 0;
  LOADER_SETTINGS s;
  if (!Load(LOADER_SETTINGS_FILE, &s) || s.magic != MP_MAGIC) return;
  *modeA = s.modeA == 1;
  *modeB = s.modeB == 1;
}

BOOL WriteLoaderSettings(DWORD modeA, DWORD modeB) {
  LOADER_SETTINGS s = {MP_MAGIC, 0, modeA, modeB};
  return hu::SaveFileCutSafe(LOADER_SETTINGS_FILE, &s, sizeof(s));
}

LOADER_RESUME ReadLoaderResume(void) {
  LOADER_RESUME r = {0, 0};
  if (!Load(LOADER_RESUME_FILE, &r)) return {0, 0};
  return r;
}

BOOL WriteLoaderResume(DWORD seconds, DWORD item) {
  LOADER_RESUME r = {seconds, item};
  return hu::SaveFileCutSafe(LOADER_RESUME_FILE, &r, sizeof(r));
}
