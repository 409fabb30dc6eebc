// The edition file as every program reads it: whatever its bytes, an
// edition index in the table or 0, and a code of that edition.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "buyercode.h"
#include "fuzz/fuzz_unit.h"
#include "sysapi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hu::fuzz::PutFile("NAND Flash/APP/BuyerCode.kvo", data, size);
  DWORD index = GetBuyerCode(1);
  DWORD code = GetBuyerCode(0);
  if (index >= BUYERCODE_COUNT) abort();
  if (code != 0 && code != BUYERCODE_CODES[index]) abort();
  GetLCIDNumber();
  return 0;
}
