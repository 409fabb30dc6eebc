/*
 * Works on the raw flash beneath the file system: one entry sets the reserved size stored in block
 * 0, the other erases the blocks behind that reserved area. Both start the flash driver, then take
 * the NAND lock, which they hold until they return, and read block 0 to find the size. The
 * upgrader calls the first while its dialog opens and the second after it has asked the running
 * programs to close.
 */
#include "nand_format.h"

#include <string.h>

#include <vector>

#include "fmd.h"
#include "reserved_area.h"

namespace {

// Reads the whole block and not just the size field: an erase takes all of block 0, so
// CheckReservedSize has to write everything else in it back.
BOOL ReadBlock0(const FlashInfo& info, std::vector<BYTE>* block) {
  block->resize(info.dwBytesPerBlock);
  return FMD_ReadSector(0, block->data(), NULL, info.wSectorsPerBlock);
}

}  // namespace

BOOL CheckReservedSize() {
  FlashInfo info;
  if (!FMD_Init(NULL, NULL, NULL) || !FMD_GetInfo(&info)) return FALSE;
  CNandLock lock;
  if (!lock.Locked()) return FALSE;
  std::vector<BYTE> block;
  if (!ReadBlock0(info, &block)) {
    RETAILMSG(1, (TEXT("#### Fail!!::FMD_ReadSector \r\n")));
    return FALSE;
  }
  const DWORD reserved = LeDword(block.data() + BOOTCFG_RESERVED_MB);
  RETAILMSG(1, (TEXT("pBootCfg->ReservedSizeUnitMB = %d\r\n"), reserved));
  // Block 0 holds the first loader and the boot arguments in one copy: it
  // is erased only for a change.
  if (reserved == RESERVED_SIZE_MB) return FALSE;
  PutLeDword(block.data() + BOOTCFG_RESERVED_MB, RESERVED_SIZE_MB);
  RETAILMSG(1, (TEXT("#### NOTICE!!::ReservedSize is not 28MB \r\n")));
  std::vector<BYTE> back(block.size());
  // block holds the wanted contents throughout, so the second round writes from memory and not
  // from the flash that read back wrong. Only a mismatch earns that round; a failed erase or write
  // ends at once.
  for (int attempt = 0; attempt < 2; attempt++) {
    if (!FMD_EraseBlock(0)) {
      RETAILMSG(1, (TEXT("#### Fail!!::FMD_EraseBlock \r\n")));
      return FALSE;
    }
    if (!FMD_WriteSector(0, block.data(), NULL, info.wSectorsPerBlock)) {
      RETAILMSG(1, (TEXT("#### Fail!!::FMD_WriteSector \r\n")));
      return FALSE;
    }
    if (FMD_ReadSector(0, back.data(), NULL, info.wSectorsPerBlock) && back == block) {
      FMD_SetBlockStatus(0, BLOCK_STATUS_RESERVED);
      return TRUE;
    }
    RETAILMSG(1, (TEXT("#### Fail!!::Block 0 differs after writing \r\n")));
  }
  return FALSE;
}

BOOL FormatNANDFlash(CString* text) {
  if (!FMD_Init(NULL, NULL, NULL)) {
    *text = TEXT("\r\n Format Flash :: ERROR: Initialize!! \r\n");
    return FALSE;
  }
  FlashInfo info;
  if (!FMD_GetInfo(&info)) {
    RETAILMSG(1, (TEXT("########## FormatNANDFlash :: ERROR: Unable to get NAND flash information.\r\n")));
    *text = TEXT("\r\n Format Flash :: ERROR: Unable to get NAND flash information \r\n");
    return FALSE;
  }
  CNandLock lock;
  std::vector<BYTE> block;
  if (!lock.Locked() || !ReadBlock0(info, &block)) {
    RETAILMSG(1, (TEXT("########## FormatNANDFlash :: ERROR: Unable to read Sector Information. \r\n")));
    *text = TEXT("\r\n Format Flash :: ERROR: Unable to read Sector Information. \r\n");
    return FALSE;
  }
  const DWORD reservedMB = LeDword(block.data() + BOOTCFG_RESERVED_MB);
  // Below 28 MB the boot loader, the logo or the OS image would be erased.
  if (reservedMB < RESERVED_SIZE_MB) {
    RETAILMSG(1, (TEXT("########## FormatNANDFlash :: ERROR: Reserved size %d MB is below %d MB.\r\n"), reservedMB,
                  RESERVED_SIZE_MB));
    text->Format(TEXT("\r\n Format Flash :: ERROR: Reserved size %d MB is below %d MB. \r\n"), reservedMB,
                 RESERVED_SIZE_MB);
    return FALSE;
  }
  // Megabytes to blocks: 28 MB is 29360128 bytes, which is 224 blocks of 128 KB. The shift is done
  // in 64 bits because 4096 MB or more would overflow a DWORD.
  const DWORD reserved = static_cast<DWORD>((static_cast<unsigned long long>(reservedMB) << 20) / info.dwBytesPerBlock);
  if (info.dwNumBlocks <= reserved) {
    RETAILMSG(1, (TEXT("########## FormatNANDFlash :: INFO: Reserved block[%d] is large than flash block[%d].\r\n"),
                  reserved, info.dwNumBlocks + 1));
    text->Format(TEXT("\r\n Format Flash :: INFO: Reserved block[%d] is large than flash block[%d]. \r\n"), reserved,
                 info.dwNumBlocks + 1);
    return FALSE;
  }
  *text = TEXT("\r\n\r\n ######### Initialize System : Please wait.. ######### \r\n\r\n");
  // Starts at the first block behind the reserved area, so block 0 is not touched. A block that
  // will not erase is marked bad and the loop goes on; the result is still TRUE.
  for (DWORD b = reserved; b < info.dwNumBlocks; b++) {
    // A bad block keeps its mark: erasing it would hand it out again.
    if (FMD_GetBlockStatus(b) & BLOCK_STATUS_BAD) continue;
    if (FMD_EraseBlock(b)) continue;
    RETAILMSG(1, (TEXT("########## FormatNANDFlash :: ERROR: Unable to erase NAND Flash block 0x%x. : Set BAD \r\n"), b));
    text->AppendFormat(TEXT("FORMAT::INFO:Unable to erase NAND Flash block 0x%x. : Set BAD \r\n"), b);
    FMD_SetBlockStatus(b, BLOCK_STATUS_BAD);
  }
  *text += TEXT("\r\n\r\n ################### SUCCESS ################### \r\n\r\n");
  return TRUE;
}
