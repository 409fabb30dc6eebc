/*
 * Three constant sets of file names, one picked by two line levels; the returned reference points
 * at static data and stays valid for the whole run.
 */
#include "board_files.h"

namespace {

const BoardFiles kNand128Mem128 = {TEXT("### NAND[128Mbyte], MEM[128Mbyte] ### \r\n"), TEXT("APNB128_NAND.bin"),
                                   TEXT("APEB128_NAND.bin"), TEXT("APOS128_Nand.bin")};
const BoardFiles kNand64Mem64 = {TEXT("### NAND[64Mbyte], MEM[64Mbyte] ### \r\n"), TEXT("APNB.bin"), TEXT("APEB.bin"),
                                 TEXT("APOS.bin")};
const BoardFiles kNand64Mem128 = {TEXT("### NAND[64Mbyte], MEM[128Mbyte] ### \r\n"), TEXT("APNB.bin"),
                                  TEXT("APEB128.bin"), TEXT("APOS128.bin")};

}  // namespace

const BoardFiles& BoardFilesFor(BOOL line19High, BOOL line58High) {
  if (line19High) return kNand128Mem128;
  return line58High ? kNand64Mem64 : kNand64Mem128;
}
