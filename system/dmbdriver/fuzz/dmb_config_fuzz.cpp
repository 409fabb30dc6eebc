// Any bytes as dmb_cfg.env: records found without a read past them, and a
// path taken from them always terminated inside its field.
#include <stddef.h>
#include <stdint.h>

#include "dmb_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DmbConfigVersionOk(data, size);
  WCHAR path[DMB_PATH_CHARS + 1];
  path[DMB_PATH_CHARS] = 0x5A5A;
  for (int k = 0; k < DMB_CFG_RECORDS + 1; k++) {
    if (DmbConfigPath(data, size, k, path)) {
      bool ended = false;
      for (int i = 0; i < DMB_PATH_CHARS; i++) ended = ended || path[i] == 0;
      if (!ended || path[DMB_PATH_CHARS] != 0x5A5A) __builtin_trap();
    }
  }
  return 0;
}
