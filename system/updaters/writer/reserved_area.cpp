/*
 * Decides whether an image fits its region and works out where its pages go, without touching the
 * flash. CheckImage takes the length from the .nb0 header or from a fixed size, turns it into
 * pages and compares them with the region; the writer follows the resulting plan. Bad blocks are
 * not counted here, so an image that passes can still run out of room while it is written.
 */
#include "reserved_area.h"

namespace {

// Rounds up: 1152000 bytes in 2048-byte pages are 562 and a rest, so 563. Adding the remainder's
// page after the division cannot overflow, unlike adding page - 1 before it.
DWORD Pages(DWORD bytes, DWORD page) { return bytes / page + (bytes % page ? 1 : 0); }

// The .nb0's ROM header: its offset at 0x48, the first and last physical
// address at +8 and +12. The whole image must be in the file.
ImageCheck ReadNb0(ImageSource& src, ImagePlan* plan) {
  const DWORD size = src.Size();
  BYTE word[4];
  if (size < NB0_HEADER_POINTER + 4 || !src.ReadAt(NB0_HEADER_POINTER, word, 4)) return IMAGE_SHORT;
  const DWORD header = LeDword(word);
  BYTE rom[16];
  // The order matters: size - header is unsigned and would wrap if header were past the end.
  if (header > size || size - header < sizeof(rom) || !src.ReadAt(header, rom, sizeof(rom)))
    return IMAGE_HEADER_BROKEN;
  const DWORD first = LeDword(rom + 8);
  const DWORD last = LeDword(rom + 12);
  if (last <= first || last - first > size) return IMAGE_HEADER_BROKEN;
  plan->dwHeaderOffset = header;
  plan->dwImageStart = first;
  plan->dwImageLength = last - first;
  return IMAGE_OK;
}

}  // namespace

ImageCheck CheckImage(int kind, ImageSource& src, const ReservedArea& area, DWORD dwReservedMB, ImagePlan* plan) {
  ImagePlan p = {};
  const DWORD page = area.dwPageSize;
  // Both values divide or scale what follows, here and in the writer.
  if (page == 0 || area.dwPagesPerBlock == 0) return IMAGE_TOO_BIG;
  const DWORD ppb = area.dwPagesPerBlock;
  switch (kind) {
    case IMAGE_BOOTLOADER:
      if (src.Size() < BOOTLOADER_FILE_OFFSET + BOOTLOADER_SIZE) return IMAGE_SHORT;
      p.dwImageLength = BOOTLOADER_SIZE;
      break;
    case IMAGE_MBOOT: {
      ImageCheck c = ReadNb0(src, &p);
      if (c != IMAGE_OK) return c;
      p.dwPages = Pages(p.dwImageLength, page);
      // With 64 pages of 2048 bytes per block this is 63. MBOOT's region ends at page 192, so
      // blocks 1 and 2 add 128 pages and the limit is 191.
      p.dwDonePages = (area.dwBlockSize() - MBOOT_BLOCK0_OFFSET) / page;
      p.dwFirstPage = ppb;
      p.dwRegionEnd = area.dwLogoStart() / page;
      if (p.dwPages > p.dwDonePages + (p.dwRegionEnd - p.dwFirstPage)) return IMAGE_TOO_BIG;
      break;
    }
    case IMAGE_LOGO:
      if (src.Size() != LOGO_FILE_SIZE) return IMAGE_BAD_LOGO_SIZE;
      p.dwImageLength = LOGO_FILE_SIZE;
      p.dwPages = Pages(LOGO_FILE_SIZE, page);
      p.dwFirstPage = area.dwLogoStart() / page;
      p.dwRegionEnd = area.dwOsStart() / page;
      if (p.dwPages > p.dwRegionEnd - p.dwFirstPage) return IMAGE_TOO_BIG;
      break;
    case IMAGE_OS: {
      // The reserved size must leave the OS region some room and stay
      // within the flash; the image must end inside it.
      if (dwReservedMB == 0 || dwReservedMB > area.dwFlashSize() / 0x100000 ||
          dwReservedMB * 0x100000 <= area.dwOsStart())
        return IMAGE_BAD_RESERVED_SIZE;
      ImageCheck c = ReadNb0(src, &p);
      if (c != IMAGE_OK) return c;
      // The tests above keep this from wrapping or going negative. For 4 MB and large pages it is
      // 4194304 - 2228224 = 1966080 bytes, and the region ends at page 4 * 512 = 2048.
      const DWORD room = dwReservedMB * 0x100000 - area.dwOsStart();
      if (p.dwImageLength > room) return IMAGE_OS_TOO_BIG;
      p.dwPages = Pages(p.dwImageLength, page);
      p.dwFirstPage = area.dwOsStart() / page;
      p.dwRegionEnd = dwReservedMB * (0x100000 / page);
      break;
    }
    default:
      return IMAGE_TOO_BIG;
  }
  // CheckImages passes NULL, as it wants only the verdict. A failed check leaves the caller's plan
  // as it was.
  if (plan) *plan = p;
  return IMAGE_OK;
}

LPCTSTR ImageCheckMessage(ImageCheck check) {
  switch (check) {
    case IMAGE_OK:
      return TEXT("");
    case IMAGE_SHORT:
      return TEXT("\r\nERROR : Image file is too short");
    case IMAGE_HEADER_BROKEN:
      return TEXT("\r\nERROR : Image header is broken");
    case IMAGE_TOO_BIG:
      return TEXT("\r\nERROR : Too big image for its area");
    case IMAGE_OS_TOO_BIG:
      return TEXT("\r\nERROR : Too big wince image than reserved size");
    case IMAGE_BAD_RESERVED_SIZE:
      return TEXT("\r\nERROR : Reserved size is invalid");
    case IMAGE_BAD_LOGO_SIZE:
      return TEXT("\r\nERROR : Logo file must be 1152000 bytes");
  }
  return TEXT("");
}
