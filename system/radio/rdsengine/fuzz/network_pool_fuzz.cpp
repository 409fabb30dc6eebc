// Rds.DB as the RDS engine loads it, then every record handed to a live list.
#include <stddef.h>
#include <stdint.h>

#include "AfList.h"
#include "NetworkPool.h"
#include "fuzz/fuzz_unit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hu::fuzz::PutFile("NAND Flash/App/appls/Rds.DB", data, size);
  CNetworkPool pool(2, 6);
  if (pool.Load()) {
    CAfList list;
    DWORD freq = 0;
    char name[8];
    for (DWORD i = 0; i < pool.Bands(); i++) pool.BandToLive(i, &list, &freq, name);
    for (DWORD i = 0; i < pool.Presets(); i++) pool.PresetToLive(i, &list, &freq, name);
  }
  return 0;
}
