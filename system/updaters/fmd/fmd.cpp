/*
 * Drives the raw NAND by putting command, address and data bytes into a mapped register window.
 * FMD_Init comes first: it maps the window into g_pRegs, without which reads, writes, erases and
 * block status calls fail. These take the lock and kernel mode through Call, and the lock nests,
 * so the block status functions can call the sector functions. Page geometry is shared state:
 * init, info, read and write refresh it from a board line, while erase and block addressing use
 * the last values. Writes store a code per 512-byte chunk after the sector info; reads recompute,
 * compare and correct.
 */
#include "fmd.h"

#include <ceddk.h>
#include <pkfuncs.h>
#include <string.h>

#include "gpio.h"

namespace {

const BYTE kCmdRead = 0x00;
const BYTE kCmdReadSpare = 0x50;  // small page
const BYTE kCmdReadStart = 0x30;  // large page
const BYTE kCmdRandomOut = 0x05;
const BYTE kCmdRandomOutStart = 0xE0;
const BYTE kCmdProgram = 0x80;
const BYTE kCmdRandomIn = 0x85;
const BYTE kCmdProgramStart = 0x10;
const BYTE kCmdErase = 0x60;
const BYTE kCmdEraseStart = 0xD0;
const BYTE kCmdStatus = 0x70;
const BYTE kCmdReset = 0xFF;
const BYTE kStatusReady = 0x40;
const BYTE kStatusFail = 0x01;

const DWORD kRegData = 0x00;
const DWORD kRegCommand = 0x10;
const DWORD kRegAddress = 0x18;

const DWORD kBlockOffset = 0;
const DWORD kSectorOffset = 0;

// NULL until FMD_Init maps the window; Call::ok() tests it before the chip is touched.
volatile BYTE* g_pRegs = NULL;
DWORD g_dwPageSize = 2048;
DWORD g_dwPagesPerBlock = 64;
DWORD g_dwBlocks = 1024;
// Open only while g_nLockDepth is above zero.
HANDLE g_hLock = NULL;
int g_nLockDepth = 0;

bool LargePage() { return g_dwPageSize == 2048; }
// 4 chunks on a 2048-byte page, 1 on a 512-byte page. At 3 code bytes each that is 12 at most, the
// size of the ECC arrays below.
DWORD Chunks() { return g_dwPageSize / NAND_ECC_CHUNK; }

// A high line selects 2048 x 64 x 1024 (128 MB), a low one 512 x 32 x 4096 (64 MB).
void RefreshGeometry() {
  if (GetGpioInput(NAND_GEOMETRY_LINE)) {
    g_dwPageSize = 2048;
    g_dwPagesPerBlock = 64;
    g_dwBlocks = 1024;
  } else {
    g_dwPageSize = 512;
    g_dwPagesPerBlock = 32;
    g_dwBlocks = 4096;
  }
}

void Command(BYTE c) { WRITE_REGISTER_UCHAR(g_pRegs + kRegCommand, c); }
void Address(BYTE a) { WRITE_REGISTER_UCHAR(g_pRegs + kRegAddress, a); }
BYTE ReadData8() { return READ_REGISTER_UCHAR(g_pRegs + kRegData); }
void WriteData8(BYTE v) { WRITE_REGISTER_UCHAR(g_pRegs + kRegData, v); }

void ReadData(BYTE* p, DWORD n) {
  // Word access needs both an aligned buffer and a length divisible by 4; otherwise the bytes go
  // one at a time. The port address stays fixed because the chip advances its own position.
  if ((reinterpret_cast<UINT_PTR>(p) & 3) == 0 && (n & 3) == 0) {
    volatile ULONG* port = reinterpret_cast<volatile ULONG*>(g_pRegs + kRegData);
    for (DWORD i = 0; i < n; i += 4) {
      ULONG v = READ_REGISTER_ULONG(port);
      memcpy(p + i, &v, 4);
    }
  } else {
    for (DWORD i = 0; i < n; i++) p[i] = ReadData8();
  }
}

void WriteData(const BYTE* p, DWORD n) {
  if ((reinterpret_cast<UINT_PTR>(p) & 3) == 0 && (n & 3) == 0) {
    volatile ULONG* port = reinterpret_cast<volatile ULONG*>(g_pRegs + kRegData);
    for (DWORD i = 0; i < n; i += 4) {
      ULONG v;
      memcpy(&v, p + i, 4);
      WRITE_REGISTER_ULONG(port, v);
    }
  } else {
    for (DWORD i = 0; i < n; i++) WriteData8(p[i]);
  }
}

void Column(DWORD column) {
  Address(static_cast<BYTE>(column));
  // A large page needs two column cycles: 1536 (0x600) goes out as 00, 06. Callers pass 0 for a
  // small page, so one cycle is enough.
  if (LargePage()) Address(static_cast<BYTE>(column >> 8));
}

void Row(DWORD row) {
  Address(static_cast<BYTE>(row));
  Address(static_cast<BYTE>(row >> 8));
  // Large-page rows end at 1024 * 64 - 1 = 65535 and fit two cycles. Small-page rows reach 4096 *
  // 32 - 1 = 131071, which needs a third.
  if (!LargePage()) Address(static_cast<BYTE>(row >> 16));
}

// A chip that never becomes ready fails the operation rather than hanging
// the updater with the busy line high.
BOOL WaitReady() {
  // After this command the data port returns status, not page data. Passed() relies on that to
  // read the result without a new command, and the read paths must send kCmdRead before fetching
  // data.
  Command(kCmdStatus);
  for (DWORD i = 0; i < NAND_READY_READS; i++)
    if (ReadData8() & kStatusReady) return TRUE;
  RETAILMSG(1, (TEXT("FMD: ERROR - NAND not ready\r\n")));
  SetGpioOutput(NAND_BUSY_LINE, 0);
  return FALSE;
}

// The status of the operation just waited for.
BOOL Passed() { return (ReadData8() & kStatusFail) == 0; }

// Kernel mode and the lock for the length of one FMD call.
class Call {
 public:
  // locked_ is declared before mode_, so the lock is taken before the mode changes; the destructor
  // undoes them in reverse. Kernel mode is entered even if the lock fails, so callers must check
  // ok().
  Call() : locked_(NandLock()), mode_(SetKMode(TRUE)) {}
  ~Call() {
    SetKMode(mode_);
    if (locked_) NandUnlock();
  }
  bool ok() const { return locked_ && g_pRegs != NULL; }

 private:
  BOOL locked_;
  BOOL mode_;
};

// Programs one page. With pData the data, info and codes are written; without it only the 8 info
// bytes are, and pInfo must then be non-null, which FMD_WriteSector ensures.
BOOL WriteOneSector(DWORD page, const BYTE* pData, const SectorInfo* pInfo) {
  BYTE ecc[12];
  if (pData) {
    // On a small page this points the chip at the data area; an earlier spare access would have
    // left it at the spare.
    if (!LargePage()) Command(kCmdRead);
    Command(kCmdProgram);
    Column(0);
    Row(page);
    for (DWORD k = 0; k < Chunks(); k++) {
      WriteData(pData + k * NAND_ECC_CHUNK, NAND_ECC_CHUNK);
      NandEccCompute(pData + k * NAND_ECC_CHUNK, ecc + k * NAND_ECC_BYTES);
      if (LargePage()) {
        // Moves to the next chunk's column: 512, 1024, 1536, and after the last chunk 2048, where
        // the spare begins.
        Command(kCmdRandomIn);
        Column((k + 1) * NAND_ECC_CHUNK);
      }
    }
    if (LargePage()) {
      Command(kCmdRandomIn);
      Column(g_dwPageSize);
    }
    // Programming can only clear bits, so 0xFF leaves these spare bytes erased while still
    // advancing to the codes at spare offset 8.
    static const BYTE kNoInfo[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    WriteData(pInfo ? reinterpret_cast<const BYTE*>(pInfo) : kNoInfo, sizeof(SectorInfo));
    WriteData(ecc, Chunks() * NAND_ECC_BYTES);
  } else {
    if (LargePage()) {
      Command(kCmdProgram);
      Column(g_dwPageSize);
    } else {
      // Selects the spare area for the program that follows, so column 0 means its first byte.
      Command(kCmdReadSpare);
      Command(kCmdProgram);
      Column(0);
    }
    Row(page);
    WriteData(reinterpret_cast<const BYTE*>(pInfo), sizeof(SectorInfo));
  }
  Command(kCmdProgramStart);
  if (!WaitReady()) return FALSE;
  // A program the chip reports failed is a failed write, not a success
  // for the caller to discover later.
  if (!Passed()) {
    RETAILMSG(1, (TEXT("FMD: ERROR - program failed (sector 0x%x)\r\n"), page));
    return FALSE;
  }
  return TRUE;
}

}  // namespace

// The mutex is opened for the outermost lock and closed with it, so no
// handle outlives the unit that gave it.
BOOL NandLock(void) {
  if (g_nLockDepth == 0) {
    g_hLock = CreateMutex(NULL, FALSE, TEXT("HU_RAW_NAND"));
    if (!g_hLock) return FALSE;
    DWORD r = WaitForSingleObject(g_hLock, INFINITE);
    // An abandoned mutex still passes ownership to the waiter, so it counts as taken.
    if (r != WAIT_OBJECT_0 && r != WAIT_ABANDONED) {
      CloseHandle(g_hLock);
      g_hLock = NULL;
      return FALSE;
    }
  }
  g_nLockDepth++;
  return TRUE;
}

void NandUnlock(void) {
  // Unlocking at depth zero does nothing, and inner unlocks only lower the count.
  if (g_nLockDepth == 0 || --g_nLockDepth > 0) return;
  ReleaseMutex(g_hLock);
  CloseHandle(g_hLock);
  g_hLock = NULL;
}

PVOID FMD_Init(LPCTSTR lpActiveReg, PVOID pRegIn, PVOID pRegOut) {
  (void)lpActiveReg;
  (void)pRegIn;
  (void)pRegOut;
  // Call cannot be used here, since its ok() requires the mapping this function creates.
  CNandLock lock;
  if (!lock.Locked()) return NULL;
  BOOL mode = SetKMode(TRUE);
  RefreshGeometry();
  // The mapping lives until the process ends; a second init reuses it.
  if (!g_pRegs) {
    // VirtualCopy works on whole pages, so the base is rounded down and the size up: offset 0 and
    // 32 bytes give one 4096-byte page.
    const DWORD offset = NAND_REGISTER_PHYS & (0x1000 - 1);
    const DWORD size = (offset + NAND_REGISTER_SIZE + 0xFFF) & ~0xFFFu;
    PVOID space = VirtualAlloc(NULL, size, MEM_RESERVE, PAGE_NOACCESS);
    if (space) {
      // With PAGE_PHYSICAL the source is the physical address divided by 256, hence the shift by
      // 8. PAGE_NOCACHE makes each access reach the controller.
      if (VirtualCopy(space, reinterpret_cast<LPVOID>((NAND_REGISTER_PHYS - offset) >> 8), size,
                      PAGE_READWRITE | PAGE_NOCACHE | PAGE_PHYSICAL)) {
        g_pRegs = static_cast<volatile BYTE*>(space) + offset;
      } else {
        // g_pRegs stays NULL, so a later init tries the mapping again.
        VirtualFree(space, 0, MEM_RELEASE);
      }
    }
  }
  PVOID result = NULL;
  if (g_pRegs) {
    Command(kCmdReset);
    if (WaitReady()) result = const_cast<BYTE*>(g_pRegs);
  }
  SetKMode(mode);
  return result;
}

// Needs neither the lock nor the register window, so it also works before FMD_Init.
BOOL FMD_GetInfo(PFlashInfo pFlashInfo) {
  if (!pFlashInfo) return FALSE;
  RefreshGeometry();
  pFlashInfo->flashType = NAND;
  pFlashInfo->dwNumBlocks = g_dwBlocks - kBlockOffset;
  pFlashInfo->dwBytesPerBlock = g_dwPageSize * g_dwPagesPerBlock;
  pFlashInfo->wSectorsPerBlock = static_cast<WORD>(g_dwPagesPerBlock);
  pFlashInfo->wDataBytesPerSector = static_cast<WORD>(g_dwPageSize);
  return TRUE;
}

// Either buffer may be NULL. Data is packed page after page without spare bytes. A failure ends
// the call at once, leaving the sectors already read in the buffers.
BOOL FMD_ReadSector(SECTOR_ADDR startSectorAddr, LPBYTE pSectorBuff, PSectorInfo pSectorInfoBuff,
                    DWORD dwNumSectors) {
  Call call;
  if (!call.ok()) return FALSE;
  RefreshGeometry();
  BYTE* pInfo = reinterpret_cast<BYTE*>(pSectorInfoBuff);
  for (DWORD n = 0; n < dwNumSectors; n++) {
    const DWORD page = startSectorAddr + kSectorOffset + n;
    BYTE* pData = pSectorBuff ? pSectorBuff + n * g_dwPageSize : NULL;
    BYTE computed[12];
    for (DWORD k = 0; k < Chunks(); k++) {
      if (!WaitReady()) return FALSE;
      if (!pData) continue;
      Command(kCmdRead);
      // Each large-page chunk is a page read of its own, starting at column 0, 512, 1024 or 1536.
      Column(LargePage() ? k * NAND_ECC_CHUNK : 0);
      Row(page);
      if (LargePage()) Command(kCmdReadStart);
      if (!WaitReady()) return FALSE;
      // Switches the port from status back to data without starting another page read.
      Command(kCmdRead);
      ReadData(pData + k * NAND_ECC_CHUNK, NAND_ECC_CHUNK);
      NandEccCompute(pData + k * NAND_ECC_CHUNK, computed + k * NAND_ECC_BYTES);
    }
    if (LargePage()) {
      if (pData) {
        // The page is still in the chip's register, so only the column moves to the spare.
        Command(kCmdRandomOut);
        Column(g_dwPageSize);
        Command(kCmdRandomOutStart);
      } else {
        Command(kCmdRead);
        Column(g_dwPageSize);
        Row(page);
        Command(kCmdReadStart);
        if (!WaitReady()) return FALSE;
        Command(kCmdRead);
      }
    } else if (!pData) {
      // Needed only without data: after 512 data bytes a small page runs straight on into its
      // spare.
      Command(kCmdReadSpare);
      Column(0);
      Row(page);
      if (!WaitReady()) return FALSE;
      Command(kCmdRead);
    }
    if (pInfo) {
      ReadData(pInfo, sizeof(SectorInfo));
      pInfo += sizeof(SectorInfo);
    } else if (pData) {
      // The info bytes must be read off even when unwanted, because the codes follow them.
      BYTE drop[sizeof(SectorInfo)];
      ReadData(drop, sizeof(drop));
    }
    if (!pData) continue;
    BYTE stored[12];
    const DWORD eccBytes = Chunks() * NAND_ECC_BYTES;
    ReadData(stored, eccBytes);
    bool differ = false;
    for (DWORD i = 0; i < eccBytes; i++) {
      if (computed[i] == stored[i]) continue;
      RETAILMSG(1, (TEXT("FMD: ERROR - ECC Values are different! pbECC = 0x%x wData= 0x%x \n"), computed[i],
                    stored[i]));
      differ = true;
    }
    if (!differ) continue;
    // Chunks whose codes agree return NAND_ECC_NO_ERROR and stay untouched. A single wrong data
    // bit is flipped back in the caller's buffer; a one-bit difference in the code itself fails
    // the read.
    for (DWORD k = 0; k < Chunks(); k++) {
      int r = NandEccCorrect(computed + k * NAND_ECC_BYTES, stored + k * NAND_ECC_BYTES,
                             pData + k * NAND_ECC_CHUNK, NULL, NULL);
      if (r == NAND_ECC_CODE_ERROR || r == NAND_ECC_UNCORRECTABLE) {
        RETAILMSG(1, (TEXT("FMD: ERROR - Sector data (sector 0x%x) Unable to correct invalid data!\r\n"), page));
        return FALSE;
      }
    }
  }
  return TRUE;
}

BOOL FMD_WriteSector(SECTOR_ADDR startSectorAddr, LPBYTE pSectorBuff, PSectorInfo pSectorInfoBuff,
                     DWORD dwNumSectors) {
  if (!pSectorBuff && !pSectorInfoBuff) return FALSE;
  Call call;
  if (!call.ok()) return FALSE;
  RefreshGeometry();
  SetGpioOutput(NAND_BUSY_LINE, 1);
  BOOL ok = TRUE;
  // Stops at the first failed page; pages before it stay programmed.
  for (DWORD n = 0; n < dwNumSectors && ok; n++) {
    const BYTE* pData = pSectorBuff ? pSectorBuff + n * g_dwPageSize : NULL;
    const SectorInfo* pInfo = pSectorInfoBuff ? pSectorInfoBuff + n : NULL;
    ok = WriteOneSector(startSectorAddr + kSectorOffset + n, pData, pInfo);
  }
  SetGpioOutput(NAND_BUSY_LINE, 0);
  return ok;
}

BOOL FMD_EraseBlock(BLOCK_ID blockID) {
  Call call;
  if (!call.ok()) return FALSE;
  SetGpioOutput(NAND_BUSY_LINE, 1);
  // An erase takes the row of the block's first page and no column: block 3 with 64 pages gives
  // row 192 (0xC0).
  const DWORD row = (blockID + kBlockOffset) * g_dwPagesPerBlock;
  Command(kCmdErase);
  Row(row);
  Command(kCmdEraseStart);
  // The pass bit is examined only once the chip is ready.
  BOOL ok = WaitReady() && Passed();
  SetGpioOutput(NAND_BUSY_LINE, 0);
  return ok;
}

DWORD FMD_GetBlockStatus(BLOCK_ID blockID) {
  Call call;
  if (!call.ok()) return BLOCK_STATUS_UNKNOWN;
  Command(kCmdReset);
  if (!WaitReady()) return BLOCK_STATUS_UNKNOWN;
  const SECTOR_ADDR first = blockID * g_dwPagesPerBlock;
  SectorInfo si;
  if (!FMD_ReadSector(first, NULL, &si, 1)) return BLOCK_STATUS_UNKNOWN;
  // The bad mark wins over the flags below and is returned alone.
  if (si.bBadBlock != 0xFF) return BLOCK_STATUS_BAD;
  if (!FMD_ReadSector(first, NULL, &si, 1)) return BLOCK_STATUS_UNKNOWN;
  DWORD status = 0;
  // The flags are active low: 0xFE has bit 0 clear and reports reserved, 0xFD reports read-only.
  if (!(si.bOEMReserved & OEM_BLOCK_READONLY)) status |= BLOCK_STATUS_READONLY;
  if (!(si.bOEMReserved & OEM_BLOCK_RESERVED)) status |= BLOCK_STATUS_RESERVED;
  return status;
}

BOOL FMD_SetBlockStatus(BLOCK_ID blockID, DWORD dwStatus) {
  Call call;
  if (!call.ok()) return FALSE;
  const SECTOR_ADDR first = blockID * g_dwPagesPerBlock;
  if (dwStatus & BLOCK_STATUS_BAD) {
    Command(kCmdReset);
    if (!WaitReady()) return FALSE;
    SectorInfo bad;
    // The 0xFF fields program nothing, so only the bad mark changes.
    memset(&bad, 0xFF, sizeof(bad));
    bad.bBadBlock = 0;
    if (!FMD_WriteSector(first, NULL, &bad, 1)) return FALSE;
  }
  if (!(dwStatus & (BLOCK_STATUS_READONLY | BLOCK_STATUS_RESERVED))) return TRUE;
  SectorInfo si;
  // Reading first keeps the other info fields and flags. The masks only clear bits, so 0xFF
  // becomes 0xFE for reserved; a flag cannot be withdrawn through this function.
  if (!FMD_ReadSector(first, NULL, &si, 1)) return FALSE;
  if (dwStatus & BLOCK_STATUS_READONLY) si.bOEMReserved &= static_cast<BYTE>(~OEM_BLOCK_READONLY);
  if (dwStatus & BLOCK_STATUS_RESERVED) si.bOEMReserved &= static_cast<BYTE>(~OEM_BLOCK_RESERVED);
  return FMD_WriteSector(first, NULL, &si, 1);
}
