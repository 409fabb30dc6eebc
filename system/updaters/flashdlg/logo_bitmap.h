// The boot logo from a bitmap: an 800 x 480, 24-bit, bottom-up BMP becomes
// the raw logo, 2400-byte rows of blue, green, red from top to bottom.
#pragma once

#include <windows.h>

#include <vector>

#define LOGO_WIDTH 800
#define LOGO_HEIGHT 480
#define LOGO_ROW_BYTES (LOGO_WIDTH * 3)
#define LOGO_BYTES (LOGO_ROW_BYTES * LOGO_HEIGHT)

enum LogoBitmapResult { LOGO_BMP_OK = 0, LOGO_BMP_NOT_BMP, LOGO_BMP_SIZE, LOGO_BMP_SHORT };

struct LogoBitmapInfo {
  LONG width;
  LONG height;
  WORD bitCount;
  DWORD pixelOffset;
};

// Reads the 14-byte file header and the 40-byte information header.
LogoBitmapResult ReadLogoBitmapHeader(const BYTE* file, DWORD size, LogoBitmapInfo* info);

// Row r of the picture as stored (bottom row first), or NULL when the file
// does not hold it.
const BYTE* LogoBitmapRow(const BYTE* file, DWORD size, const LogoBitmapInfo& info, int r);
