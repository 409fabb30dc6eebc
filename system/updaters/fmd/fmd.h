// The flash media driver of the updaters: the raw NAND behind the
// controller's register window, one page per sector, with a 3-byte ECC per
// 512 data bytes in the spare area.
#pragma once

#include <windows.h>

#include "nand_ecc.h"

#define NAND_REGISTER_PHYS 0x9C000000
#define NAND_REGISTER_SIZE 32

// Board lines: the geometry (input) and "the NAND is being written" (output).
#define NAND_GEOMETRY_LINE 19
#define NAND_BUSY_LINE 134

typedef DWORD SECTOR_ADDR;
typedef DWORD BLOCK_ID;

#pragma pack(push, 1)
typedef struct _SectorInfo {
  DWORD dwReserved1;   // logical sector, not interpreted here
  BYTE bOEMReserved;   // bit 0 clear: reserved block; bit 1 clear: read-only
  BYTE bBadBlock;      // not 0xFF in the first page of a block: bad block
  WORD wReserved2;
} SectorInfo, *PSectorInfo;
#pragma pack(pop)
static_assert(sizeof(SectorInfo) == 8, "SectorInfo is the first 8 spare bytes");

typedef enum _FLASH_TYPE { NAND = 0, NOR = 1 } FLASH_TYPE;

typedef struct _FlashInfo {
  FLASH_TYPE flashType;
  DWORD dwNumBlocks;
  DWORD dwBytesPerBlock;
  WORD wSectorsPerBlock;
  WORD wDataBytesPerSector;
} FlashInfo, *PFlashInfo;

#define BLOCK_STATUS_UNKNOWN 0x01
#define BLOCK_STATUS_BAD 0x02
#define BLOCK_STATUS_READONLY 0x04
#define BLOCK_STATUS_RESERVED 0x08

#define OEM_BLOCK_RESERVED 0x01
#define OEM_BLOCK_READONLY 0x02

// A wait for the chip gives up after this many status reads.
#define NAND_READY_READS 1000000

// The register window, or NULL.
PVOID FMD_Init(LPCTSTR lpActiveReg, PVOID pRegIn, PVOID pRegOut);
BOOL FMD_GetInfo(PFlashInfo pFlashInfo);
BOOL FMD_ReadSector(SECTOR_ADDR startSectorAddr, LPBYTE pSectorBuff, PSectorInfo pSectorInfoBuff, DWORD dwNumSectors);
BOOL FMD_WriteSector(SECTOR_ADDR startSectorAddr, LPBYTE pSectorBuff, PSectorInfo pSectorInfoBuff, DWORD dwNumSectors);
BOOL FMD_EraseBlock(BLOCK_ID blockID);
DWORD FMD_GetBlockStatus(BLOCK_ID blockID);
BOOL FMD_SetBlockStatus(BLOCK_ID blockID, DWORD dwStatus);

// The one lock of the raw NAND, a named mutex shared by every program that
// drives it: each FMD call holds it, and so does a caller for a series of
// calls that must not be interleaved (a block-0 rewrite). FALSE when it
// cannot be taken.
BOOL NandLock(void);
void NandUnlock(void);

// The lock for the length of a scope.
class CNandLock {
 public:
  CNandLock() : m_bLocked(NandLock()) {}
  ~CNandLock() {
    if (m_bLocked) NandUnlock();
  }
  CNandLock(const CNandLock&) = delete;
  CNandLock& operator=(const CNandLock&) = delete;
  BOOL Locked() const { return m_bLocked; }

 private:
  BOOL m_bLocked;
};
