// The card's plan files on any bytes: the edition file, every version
// file and the unit's note of an unfinished edition change. The edition is a known row or EDITION_UNKNOWN; only components the
// edition allows are planned. The plan reads registry values: the unit
// runs a server.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "buyercode.h"
#include "core/unit.h"
#include "fuzz/fuzz_unit.h"
#include "hu/testing.h"
#include "update_plan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks which file gets the rest, so that each is reached.
  static hu::test::Unit unit({.manual_clock = true});
  if (size == 0) return 0;
  static const char* const kFiles[] = {
      "SDMMC Card/Update/APP/BuyerCode.kvo", "SDMMC Card/update/APBootVer.bin", "SDMMC Card/update/APOsVer.bin",
      "SDMMC Card/update/AppVer.bin",       "SDMMC Card/update/BTVer.bin",     "SDMMC Card/update/MicomVer.bin",
      "NAND Flash/OSVersion.dat",           "NAND Flash/EditionChange.dat",
  };
  hu::fuzz::PutFileIn(hu::UnitRoot(), kFiles[data[0] % 8], data + 1, size - 1);
  const DWORD index = GetEditionFromCard(TRUE);
  const DWORD code = GetEditionFromCard(FALSE);
  if (index != EDITION_UNKNOWN && (index >= BUYERCODE_COUNT || code != BUYERCODE_CODES[index])) abort();
  if (index == EDITION_UNKNOWN && code != EDITION_UNKNOWN) abort();
  const PLAN_EDITION edition = {index, code, TRUE};
  CString text;
  const BYTE needed = CheckVersions(FALSE, edition, &text);
  if ((needed & UPDATE_BT) && (code & BUYERCODE_BIT_VOXA)) abort();
  if ((needed & UPDATE_DVBT) && EditionTvKind(index) != TV_KIND_DVBT) abort();
  if (needed & UPDATE_FORMAT) abort();
  return 0;
}
