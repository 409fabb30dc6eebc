// The reserved area at the start of the NAND: where each image goes, and
// the checks a card's image must pass before anything is erased.
//
//   block 0, bytes 0..511      first-stage boot loader
//   block 0, bytes 512..2047   boot arguments (BOOT_CFG)
//   block 0 from byte 2048     MBOOT, continued from block 1 (good blocks)
//   0x60000 / 0x48000          boot logo (large / small page)
//   0x220000 / 0x200000        OS image, up to ReservedSizeUnitMB MB
//
// Each image keeps to its region, which ends where the next one starts.
#pragma once

#include <windows.h>

// Image kinds of WriteImage.
#define IMAGE_BOOTLOADER 0
#define IMAGE_MBOOT 1
#define IMAGE_LOGO 2
#define IMAGE_OS 3

#define BOOTLOADER_FILE_OFFSET 4096
#define BOOTLOADER_SIZE 512
#define BOOTCFG_OFFSET 512
#define BOOTCFG_SIZE 1536
#define MBOOT_BLOCK0_OFFSET 2048
#define NB0_HEADER_POINTER 0x48
#define LOGO_FILE_SIZE 1152000

// BOOT_CFG words, as offsets from the start of block 0.
#define BOOTCFG_LAUNCH_ADDRESS 540
#define BOOTCFG_IMAGE_START 544
#define BOOTCFG_IMAGE_LENGTH 548
#define BOOTCFG_RESERVED_MB 552

// Little-endian words of images and boot arguments.
inline DWORD LeDword(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24); }
inline void PutLeDword(BYTE* p, DWORD v) {
  for (int i = 0; i < 4; i++) p[i] = static_cast<BYTE>(v >> (8 * i));
}

struct ReservedArea {
  DWORD dwPageSize;
  DWORD dwPagesPerBlock;
  DWORD dwBlocks;
  DWORD dwBlockSize() const { return dwPageSize * dwPagesPerBlock; }
  DWORD dwLogoStart() const { return dwPageSize == 2048 ? 0x60000 : 0x48000; }
  DWORD dwOsStart() const { return dwPageSize == 2048 ? 0x220000 : 0x200000; }
  // Bytes of the flash: the end of the last region at most.
  DWORD dwFlashSize() const { return dwBlockSize() * dwBlocks; }
};

// Where an image's bytes come from (a file on the card; memory in tests).
class ImageSource {
 public:
  virtual ~ImageSource() = default;
  virtual DWORD Size() = 0;
  // FALSE unless all n bytes at `offset` were read.
  virtual BOOL ReadAt(DWORD offset, void* buf, DWORD n) = 0;
};

enum ImageCheck {
  IMAGE_OK = 0,
  IMAGE_SHORT,             // the file cannot hold what is read from it
  IMAGE_HEADER_BROKEN,     // header past the end, addresses reversed, length over the file
  IMAGE_TOO_BIG,           // more pages than its region holds
  IMAGE_OS_TOO_BIG,        // the OS image past ReservedSizeUnitMB
  IMAGE_BAD_RESERVED_SIZE, // ReservedSizeUnitMB leaves no room for the OS or passes the flash
  IMAGE_BAD_LOGO_SIZE,     // a logo is exactly 800 x 480 x 3 bytes
};

struct ImagePlan {
  DWORD dwHeaderOffset;  // .nb0: the ROM header's file offset
  DWORD dwImageStart;    // .nb0: first physical address
  DWORD dwImageLength;   // bytes of the image
  DWORD dwPages;         // pages of the image
  DWORD dwFirstPage;     // where its page loop starts
  DWORD dwDonePages;     // pages already placed in block 0 (MBOOT)
  DWORD dwRegionEnd;     // first page past its region
};

// Checks the image of `kind` against the area; `dwReservedMB` is the
// boot arguments' value (used by the OS image only). Fills *plan on
// IMAGE_OK.
ImageCheck CheckImage(int kind, ImageSource& src, const ReservedArea& area, DWORD dwReservedMB, ImagePlan* plan);

// The message shown for a failed check.
LPCTSTR ImageCheckMessage(ImageCheck check);
