/*
 * Checks a bitmap held in memory and hands out pointers to its rows, with the header read first
 * because row lookup relies on the pixel offset it stores.
 */
#include "logo_bitmap.h"

#include "reserved_area.h"

LogoBitmapResult ReadLogoBitmapHeader(const BYTE* file, DWORD size, LogoBitmapInfo* info) {
  if (size < 2 || file[0] != 'B' || file[1] != 'M') return LOGO_BMP_NOT_BMP;
  if (size < 14 + 40) return LOGO_BMP_SHORT;
  info->pixelOffset = LeDword(file + 10);
  info->width = static_cast<LONG>(LeDword(file + 14 + 4));
  info->height = static_cast<LONG>(LeDword(file + 14 + 8));
  info->bitCount = static_cast<WORD>(file[14 + 14] | (file[14 + 15] << 8));
  // A top-down bitmap (negative height) does not qualify.
  if (info->width != LOGO_WIDTH || info->height != LOGO_HEIGHT || info->bitCount != 24) return LOGO_BMP_SIZE;
  return LOGO_BMP_OK;
}

const BYTE* LogoBitmapRow(const BYTE* file, DWORD size, const LogoBitmapInfo& info, int r) {
  if (r < 0 || r >= LOGO_HEIGHT) return NULL;
  // The sum is 64-bit so that a huge offset cannot wrap: 0xFFFFFFF0 + 2400 stays above any DWORD
  // size and gives NULL.
  const ULONGLONG at = static_cast<ULONGLONG>(info.pixelOffset) + static_cast<ULONGLONG>(r) * LOGO_ROW_BYTES;
  if (at + LOGO_ROW_BYTES > size) return NULL;
  return file + at;
}
