// LoaderPassword.cfg (and the leftover a cut may leave) as the disc player
// and setup read it: whatever the bytes, a four-digit password or the default
// (a registry value: the unit runs a server).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "core/unit.h"
#include "fuzz/fuzz_unit.h"
#include "hu/testing.h"
#include "parentalpw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static hu::test::Unit unit({.manual_clock = true});
  size_t half = size / 2;
  hu::fuzz::PutFileIn(hu::UnitRoot(), "NAND Flash/APP/Appls/LoaderPassword.cfg", data, half);
  hu::fuzz::PutFileIn(hu::UnitRoot(), "NAND Flash/APP/Appls/LoaderPassword.new", data + half, size - half);
  DWORD password = GetLoaderPassword();
  GetLoaderLockMode();
  if (password > LOADER_PASSWORD_MAX) abort();
  return 0;
}
