/*
 * Puts an image file into the NAND in two parts: the bytes belonging to block 0 are merged into a
 * RAM copy of that block and written back whole, the rest go out page by page. ReadNandInfo and
 * then AllocBlockBuffer must succeed before WriteImage or CheckImages will work. WriteImage opens
 * the file, takes the NAND lock and hands over to WriteImageFrom, which checks the image, rewrites
 * block 0 where needed and ends in WritePages. The page buffers and the two copies of block 0 are
 * shared by these methods, so one object serves one call at a time.
 */
#include "image_writer.h"

#include <string.h>

#include "fmd.h"

namespace {

// Borrows the handle: WriteImage and CheckImages open the file and close it, so a FileSource must
// not outlive their use of it.
class FileSource : public ImageSource {
 public:
  explicit FileSource(HANDLE h) : h_(h) {}
  DWORD Size() override { return GetFileSize(h_, NULL); }
  BOOL ReadAt(DWORD offset, void* buf, DWORD n) override {
    if (SetFilePointer(h_, static_cast<LONG>(offset), NULL, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return FALSE;
    DWORD got = 0;
    // At the end of a file ReadFile succeeds with fewer bytes, so the count is compared too;
    // otherwise a truncated image would pass as a full read.
    return ReadFile(h_, buf, n, &got, NULL) && got == n;
  }

 private:
  HANDLE h_;
};

}  // namespace

CImageWriter::CImageWriter(ImageWriterHost* host)
    : m_bFail(FALSE),
      m_uSectorSize(0),
      m_ulBlockSize(0),
      m_nlNumBlocks(0),
      m_ulSectorsPerBlock(0),
      m_ulPhysicalSector(0),
      m_ulImageLengthSectors(0),
      m_pHost(host),
      m_pBlockBuffer(NULL),
      m_pBlock0Old(NULL),
      m_pPage(NULL),
      m_pPageRead(NULL),
      m_pPattern(NULL) {
  memset(m_szSource, 0, sizeof(m_szSource));
}

CImageWriter::~CImageWriter() { FreeBlockBuffer(); }

BOOL CImageWriter::Fail(LPCTSTR message) {
  m_pHost->ShowMessage(message);
  return FALSE;
}

BOOL CImageWriter::ReadNandInfo() {
  if (!FMD_Init(NULL, NULL, NULL)) return Fail(TEXT("\r\nERROR : Failed to initialize NAND Flash."));
  FlashInfo fi;
  if (!FMD_GetInfo(&fi)) return Fail(TEXT("\r\nERROR : FMD_GetInfo FAILED"));
  m_nlNumBlocks = static_cast<LONG>(fi.dwNumBlocks);
  m_uSectorSize = fi.wDataBytesPerSector;
  m_ulBlockSize = fi.dwBytesPerBlock;
  // For example, 131072-byte blocks with 2048-byte sectors give 64. A sector size of 0 gives 0
  // instead of a division fault, and AllocBlockBuffer then refuses to go on.
  m_ulSectorsPerBlock = m_uSectorSize ? m_ulBlockSize / m_uSectorSize : 0;
  RETAILMSG(1, (TEXT("NAND Flsh Info ==============\r\n")));
  RETAILMSG(1, (TEXT("  m_nlNumBlocks       = %d\r\n"), m_nlNumBlocks));
  RETAILMSG(1, (TEXT("  m_uSectorSize       = %d\r\n"), m_uSectorSize));
  RETAILMSG(1, (TEXT("  m_ulBlockSize       = %d\r\n"), m_ulBlockSize));
  RETAILMSG(1, (TEXT("  m_ulSectorsPerBlock = %d\r\n"), m_ulSectorsPerBlock));
  RETAILMSG(1, (TEXT("NAND Flsh Info ==============\r\n")));
  return TRUE;
}

// Old buffers go first, so this can be called again after the geometry is read anew. A non-null
// m_pBlockBuffer is what WriteImage and CheckImages take as proof that the NAND is ready.
BOOL CImageWriter::AllocBlockBuffer() {
  FreeBlockBuffer();
  if (!m_ulBlockSize || !m_uSectorSize) return FALSE;
  m_pBlockBuffer = new BYTE[m_ulBlockSize];
  m_pBlock0Old = new BYTE[m_ulBlockSize];
  m_pPage = new BYTE[m_uSectorSize];
  m_pPageRead = new BYTE[m_uSectorSize];
  m_pPattern = new BYTE[m_uSectorSize];
  return TRUE;
}

void CImageWriter::FreeBlockBuffer() {
  delete[] m_pBlockBuffer;
  delete[] m_pBlock0Old;
  delete[] m_pPage;
  delete[] m_pPageRead;
  delete[] m_pPattern;
  // The nulls make a second call harmless, such as the destructor's after an explicit one, and
  // make WriteImage refuse to run without buffers.
  m_pBlockBuffer = m_pBlock0Old = m_pPage = m_pPageRead = m_pPattern = NULL;
}

ReservedArea CImageWriter::Area() const {
  ReservedArea a = {m_uSectorSize, m_ulSectorsPerBlock, static_cast<DWORD>(m_nlNumBlocks)};
  return a;
}

void CImageWriter::WriteImage(int kind) {
  // Failure is assumed from the start, so each early return below reports it; only the end of the
  // method clears the flag.
  m_bFail = TRUE;
  if (kind < IMAGE_BOOTLOADER || kind > IMAGE_OS) return;
  if (!m_pBlockBuffer) {
    Fail(TEXT("\r\nERROR : Failed to initialize NAND Flash."));
    return;
  }
  HANDLE file = CreateFile(m_szSource[kind], GENERIC_READ, FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
  if (file == INVALID_HANDLE_VALUE) {
    Fail(TEXT("\r\nERROR : CreateFile Failed"));
    return;
  }
  // One image at a time, across programs: the lock is held for the whole
  // image, the FMD calls inside only nest in it.
  BOOL ok = FALSE;
  {
    struct FileCloser {
      HANDLE h;
      ~FileCloser() { CloseHandle(h); }
    } closer = {file};
    // Declared after the closer, so it is destroyed first: the lock is released, then the file is
    // closed, whichever way the scope ends.
    CNandLock lock;
    if (lock.Locked()) ok = WriteImageFrom(kind, file);
    else Fail(TEXT("\r\nERROR : NAND is in use"));
  }
  if (!ok) return;
  m_bFail = FALSE;
  m_pHost->SetProgressPos(0);
}

BOOL CImageWriter::CheckImages(const int* kinds, int count) {
  m_bFail = TRUE;
  if (!m_pBlockBuffer) return Fail(TEXT("\r\nERROR : Failed to initialize NAND Flash."));
  for (int i = 0; i < count; i++) {
    const int kind = kinds[i];
    if (kind < IMAGE_BOOTLOADER || kind > IMAGE_OS) return FALSE;
    HANDLE file = CreateFile(m_szSource[kind], GENERIC_READ, FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return Fail(TEXT("\r\nERROR : CreateFile Failed"));
    FileSource src(file);
    DWORD reservedMB = 0;
    BOOL ok = TRUE;
    if (kind == IMAGE_OS) {
      // The OS limit depends on the reserved size in block 0, so that block must be read first. If
      // the read fails, ReadBlock0 has shown its message; the check is skipped and FALSE is
      // returned once the file is closed.
      ok = ReadBlock0();
      reservedMB = LeDword(m_pBlockBuffer + BOOTCFG_RESERVED_MB);
    }
    const ImageCheck check = ok ? CheckImage(kind, src, Area(), reservedMB, NULL) : IMAGE_OK;
    CloseHandle(file);
    if (!ok) return FALSE;
    if (check != IMAGE_OK) {
      RETAILMSG(1, (TEXT("Image check failed: %s\r\n"), m_szSource[kind]));
      return Fail(ImageCheckMessage(check));
    }
  }
  m_bFail = FALSE;
  return TRUE;
}

// Leaves two equal copies: callers edit m_pBlockBuffer, and RewriteBlock0 compares it with
// m_pBlock0Old to see whether anything changed.
BOOL CImageWriter::ReadBlock0() {
  if (!FMD_ReadSector(0, m_pBlockBuffer, NULL, m_ulSectorsPerBlock))
    return Fail(TEXT("\r\nERROR : FMD_ReadSector FAILED"));
  memcpy(m_pBlock0Old, m_pBlockBuffer, m_ulBlockSize);
  return TRUE;
}

// Block 0 has a single copy: it is erased only when its bytes change, and
// what was written is read back (once more from the buffer on a
// difference), all under the NAND lock.
BOOL CImageWriter::RewriteBlock0() {
  CNandLock lock;
  if (!lock.Locked()) return Fail(TEXT("\r\nERROR : NAND is in use"));
  BOOL ok = TRUE;
  if (memcmp(m_pBlockBuffer, m_pBlock0Old, m_ulBlockSize) != 0) {
    ok = FALSE;
    // A failed or differing read-back gets one more round, starting with a new erase because
    // programming can only clear bits. A failed erase or write returns at once. The read-back
    // reuses m_pBlock0Old, whose old contents have served their purpose by then.
    for (int attempt = 0; attempt < 2 && !ok; attempt++) {
      if (!FMD_EraseBlock(0)) return Fail(TEXT("\r\nERROR : FMD_EraseBlock FAILED"));
      if (!FMD_WriteSector(0, m_pBlockBuffer, NULL, m_ulSectorsPerBlock))
        return Fail(TEXT("\r\nERROR : FMD_WriteSector FAILED"));
      ok = FMD_ReadSector(0, m_pBlock0Old, NULL, m_ulSectorsPerBlock) &&
           memcmp(m_pBlockBuffer, m_pBlock0Old, m_ulBlockSize) == 0;
      if (!ok) RETAILMSG(1, (TEXT("Block 0 differs after writing (attempt %d)\r\n"), attempt + 1));
    }
  }
  // Also reached when the bytes were equal, so an unmarked block 0 still gets its mark, while a
  // marked one costs no further write.
  if (ok && !(FMD_GetBlockStatus(0) & BLOCK_STATUS_RESERVED) && !FMD_SetBlockStatus(0, BLOCK_STATUS_RESERVED))
    return Fail(TEXT("\r\nERROR : FMD_WriteSector FAILED"));
  memcpy(m_pBlock0Old, m_pBlockBuffer, m_ulBlockSize);
  return ok ? TRUE : Fail(TEXT("\r\nERROR : Update Streams are Crash!!"));
}

BOOL CImageWriter::WriteImageFrom(int kind, HANDLE file) {
  FileSource src(file);
  ImagePlan plan = {};
  DWORD reservedMB = 0;
  // The logo has no bytes in block 0. The other kinds start from the block's present contents, so
  // whatever they do not replace is written back as it was.
  if (kind != IMAGE_LOGO) {
    if (!ReadBlock0()) return FALSE;
    reservedMB = LeDword(m_pBlockBuffer + BOOTCFG_RESERVED_MB);
  }
  // Everything the card's file decides is checked before the first erase.
  ImageCheck check = CheckImage(kind, src, Area(), reservedMB, &plan);
  if (kind == IMAGE_MBOOT || kind == IMAGE_OS) RETAILMSG(1, (TEXT("NB0 Offset:%x\r\n"), plan.dwHeaderOffset));
  if (kind == IMAGE_OS) RETAILMSG(1, (TEXT("pBootCfg->ReservedSizeUnitMB = %d\r\n"), reservedMB));
  if (check != IMAGE_OK) return Fail(ImageCheckMessage(check));
  m_ulImageLengthSectors = plan.dwPages;

  DWORD fileOffset = 0;
  switch (kind) {
    case IMAGE_BOOTLOADER:
      if (!src.ReadAt(BOOTLOADER_FILE_OFFSET, m_pBlockBuffer, BOOTLOADER_SIZE))
        return Fail(ImageCheckMessage(IMAGE_SHORT));
      return RewriteBlock0();
    case IMAGE_MBOOT: {
      RETAILMSG(1, (TEXT("MBOOT.nb0:dwImageLength:%x\r\n"), plan.dwImageLength));
      // With 131072-byte blocks the room is 129024 bytes. A 3000-byte MBOOT gives a head of 3000,
      // and the rest of the room stays 0xFF, so nothing of a longer, earlier MBOOT remains behind
      // it.
      const DWORD room = m_ulBlockSize - MBOOT_BLOCK0_OFFSET;
      const DWORD head = plan.dwImageLength < room ? plan.dwImageLength : room;
      memset(m_pBlockBuffer + MBOOT_BLOCK0_OFFSET, 0xFF, room);
      if (!src.ReadAt(0, m_pBlockBuffer + MBOOT_BLOCK0_OFFSET, head)) return Fail(ImageCheckMessage(IMAGE_SHORT));
      if (!RewriteBlock0()) return FALSE;
      m_pHost->SetProgressRange(0, 10);
      m_pHost->SetProgressPos(10);
      // Must agree with plan.dwDonePages: 129024 bytes are 63 pages of 2048, so the page loop
      // takes up the file exactly where block 0 stopped.
      fileOffset = room;
      break;
    }
    case IMAGE_OS:
      RETAILMSG(1, (TEXT("NK.nb0:LaunchAddress:%x\r\n"), plan.dwImageStart));
      RETAILMSG(1, (TEXT("NK.nb0:dwImageStart :%x\r\n"), plan.dwImageStart));
      RETAILMSG(1, (TEXT("NK.nb0:dwImageLength:%x\r\n"), plan.dwImageLength));
      // Only these three words change. The reserved size next to them stays as read, and it is the
      // limit the image has just been checked against.
      PutLeDword(m_pBlockBuffer + BOOTCFG_LAUNCH_ADDRESS, plan.dwImageStart);
      PutLeDword(m_pBlockBuffer + BOOTCFG_IMAGE_START, plan.dwImageStart);
      PutLeDword(m_pBlockBuffer + BOOTCFG_IMAGE_LENGTH, plan.dwImageLength);
      RETAILMSG(1, (TEXT("LaunchAddress:%x\r\n"), plan.dwImageStart));
      RETAILMSG(1, (TEXT("dwImageStart :%x\r\n"), plan.dwImageStart));
      RETAILMSG(1, (TEXT("dwImageLength:%x\r\n"), plan.dwImageLength));
      if (!RewriteBlock0()) return FALSE;
      break;
    default:
      break;
  }
  return WritePages(file, fileOffset, plan);
}

// Keeps two counters: `done` counts pages of the image, `page` is the place on the chip. A skipped
// block of 64 pages adds 64 to `page` and nothing to `done`, so file data is never lost to a bad
// block.
BOOL CImageWriter::WritePages(HANDLE file, DWORD fileOffset, const ImagePlan& plan) {
  FileSource src(file);
  const DWORD start = GetTickCount();
  DWORD page = plan.dwFirstPage;
  DWORD done = plan.dwDonePages;
  m_ulPhysicalSector = page;
  RETAILMSG(1, (TEXT("Start----------------------------\r\n")));
  RETAILMSG(1, (TEXT("m_ulPhysicalSector = %d\r\n"), m_ulPhysicalSector));
  RETAILMSG(1, (TEXT("m_ulImageLengthSectors = %d\r\n"), m_ulImageLengthSectors));
  m_pHost->SetProgressRange(0, static_cast<int>(plan.dwPages));
  m_pHost->SetProgressPos(static_cast<int>(done));
  // Tested before each page: an MBOOT that fits in block 0 writes none here.
  while (done < plan.dwPages) {
    // Only the last page can be short. A logo of 1152000 bytes fills 562 pages of 2048 and leaves
    // 1024 bytes; the rest of that page keeps the 0xFF set below.
    const DWORD want = plan.dwImageLength - done * m_uSectorSize < m_uSectorSize
                           ? plan.dwImageLength - done * m_uSectorSize
                           : m_uSectorSize;
    memset(m_pPage, 0xFF, m_uSectorSize);
    if (!src.ReadAt(fileOffset, m_pPage, want)) return Fail(ImageCheckMessage(IMAGE_SHORT));
    // Entered only at a block's first page, since TestBlock erases the block and would destroy
    // pages already written to it. Each skip lands on the next block's first page, so the loop
    // runs until a block is usable or the region ends.
    while (page % m_ulSectorsPerBlock == 0) {
      // Bad blocks shift the image, never past its region.
      if (page >= plan.dwRegionEnd) return Fail(TEXT("\r\nERROR : Too many bad blocks in the image area"));
      const DWORD block = page / m_ulSectorsPerBlock;
      if (FMD_GetBlockStatus(block) & BLOCK_STATUS_BAD) {
        RETAILMSG(1, (TEXT("ERROR: %x block is Bad.\r\n"), block));
        page += m_ulSectorsPerBlock;
        continue;
      }
      if (!TestBlock(block)) {
        RETAILMSG(1, (TEXT("ERROR: %x block is Bad.\r\n"), block));
        FMD_SetBlockStatus(block, BLOCK_STATUS_BAD);
        page += m_ulSectorsPerBlock;
        continue;
      }
      if (!FMD_SetBlockStatus(block, BLOCK_STATUS_RESERVED)) return Fail(TEXT("\r\nERROR : FMD_WriteSector FAILED"));
      break;
    }
    // Covers a region end that is not a block's first page, where the loop above is not entered.
    if (page >= plan.dwRegionEnd) return Fail(TEXT("\r\nERROR : Too many bad blocks in the image area"));
    m_ulPhysicalSector = page;
    if (!FMD_WriteSector(page, m_pPage, NULL, 1)) return Fail(TEXT("\r\nERROR : FMD_WriteSector FAILED"));
    if (!FMD_ReadSector(page, m_pPageRead, NULL, 1)) return Fail(TEXT("\r\nERROR : FMD_ReadSector FAILED"));
    for (DWORD i = 0; i < m_uSectorSize; i++) {
      if (m_pPage[i] != m_pPageRead[i]) {
        RETAILMSG(1, (TEXT("OSImageBuffer[i] = %d OSImageBufferRead[i] = %d\r\n"), m_pPage[i], m_pPageRead[i]));
        return Fail(TEXT("\r\nERROR : Update Streams are Crash!!"));
      }
    }
    page++;
    done++;
    fileOffset += m_uSectorSize;
    m_pHost->SetProgressPos(static_cast<int>(done));
  }
  RETAILMSG(1, (TEXT("Done-----------------------------\r\n")));
  RETAILMSG(1, (TEXT("Elapsed time is %10.3f sec\r\n"), (GetTickCount() - start) * 0.001));
  return TRUE;
}

// Destroys the block's contents. 0xAA and 0x55 are complements, so each data bit is programmed to
// 0 once and left at 1 once. On TRUE the block is erased and ready for image pages.
BOOL CImageWriter::TestBlock(DWORD block) {
  const DWORD first = block * m_ulSectorsPerBlock;
  static const BYTE kPatterns[2] = {0xAA, 0x55};
  for (BYTE pattern : kPatterns) {
    if (!FMD_EraseBlock(block)) return FALSE;
    // The pattern has its own buffer because WritePages has already loaded m_pPage with the next
    // image page. m_pPageRead can be shared, as WritePages fills it only after the test.
    memset(m_pPattern, pattern, m_uSectorSize);
    for (DWORD p = 0; p < m_ulSectorsPerBlock; p++) {
      if (!FMD_WriteSector(first + p, m_pPattern, NULL, 1)) return FALSE;
      if (!FMD_ReadSector(first + p, m_pPageRead, NULL, 1)) return FALSE;
      if (memcmp(m_pPattern, m_pPageRead, m_uSectorSize) != 0) return FALSE;
    }
  }
  return FMD_EraseBlock(block);
}
