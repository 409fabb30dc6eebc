// The image writer: puts the boot loader, MBOOT, the boot logo or the OS
// image into the NAND's reserved area through the flash media driver. Every
// block is pattern-tested before it takes image pages and every page is
// read back; block 0 (boot loader, boot arguments, MBOOT's start) is
// rewritten whole, and only when its bytes change.
#pragma once

#include <windows.h>

#include "reserved_area.h"

// What the writer tells the program around it.
class ImageWriterHost {
 public:
  virtual ~ImageWriterHost() = default;
  virtual void ShowMessage(LPCTSTR text) = 0;
  virtual void SetProgressRange(int lo, int hi) = 0;
  virtual void SetProgressPos(int pos) = 0;
};

class CImageWriter {
 public:
  explicit CImageWriter(ImageWriterHost* host);
  ~CImageWriter();

  // Source files of each kind, set by the program.
  TCHAR m_szSource[4][MAX_PATH];

  // FMD_Init and FMD_GetInfo; the geometry. FALSE (with the message shown)
  // when the NAND cannot be used.
  BOOL ReadNandInfo();
  // The one-block buffer, after ReadNandInfo.
  BOOL AllocBlockBuffer();
  void FreeBlockBuffer();

  // Writes one image; the outcome is m_bFail (0 success, 1 failure).
  void WriteImage(int kind);
  // Checks the images of `kinds` as WriteImage does, all of them before the
  // first is written: a card whose second image is broken must not leave
  // its first in the flash. FALSE (m_bFail set, the message shown) at the
  // first that fails; nothing is erased or written.
  BOOL CheckImages(const int* kinds, int count);
  BOOL TestBlock(DWORD block);

  BOOL m_bFail;
  UINT m_uSectorSize;
  ULONG m_ulBlockSize;
  LONG m_nlNumBlocks;
  ULONG m_ulSectorsPerBlock;
  ULONG m_ulPhysicalSector;
  ULONG m_ulImageLengthSectors;

 private:
  BOOL Fail(LPCTSTR message);
  BOOL WriteImageFrom(int kind, HANDLE file);
  BOOL ReadBlock0();
  BOOL RewriteBlock0();
  BOOL WritePages(HANDLE file, DWORD fileOffset, const ImagePlan& plan);
  ReservedArea Area() const;

  ImageWriterHost* m_pHost;
  BYTE* m_pBlockBuffer;
  BYTE* m_pBlock0Old;
  BYTE* m_pPage;
  BYTE* m_pPageRead;
  BYTE* m_pPattern;
};
