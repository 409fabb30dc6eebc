// AvMan.cfg as the audio manager checks it before use.
#include <stddef.h>
#include <stdint.h>

#include "AvMan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AVMAN_SETTINGS settings;
  CAvMan::CheckCfgFileValidity(data, static_cast<DWORD>(size), &settings);
  return 0;
}
