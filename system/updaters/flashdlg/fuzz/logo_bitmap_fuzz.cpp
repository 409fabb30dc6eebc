// A bitmap picked on the card: header checks and row access stay inside it.
#include <stdint.h>
#include <stdlib.h>

#include "logo_bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LogoBitmapInfo info;
  const DWORD n = static_cast<DWORD>(size);
  if (ReadLogoBitmapHeader(data, n, &info) != LOGO_BMP_OK) return 0;
  unsigned sum = 0;
  for (int r = 0; r < LOGO_HEIGHT; r++) {
    const BYTE* row = LogoBitmapRow(data, n, info, r);
    if (!row) break;
    if (row < data || row + LOGO_ROW_BYTES > data + size) abort();
    sum += row[0] + row[LOGO_ROW_BYTES - 1];
  }
  return static_cast<int>(sum & 0);
}
