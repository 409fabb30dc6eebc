// BMP files as SHLoadDIBitmap reads them from the unit's file system.
#include <stddef.h>
#include <stdint.h>
#include <windows.h>

#include "fuzz/fuzz_unit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hu::fuzz::PutFile("x.bmp", data, size);
  HBITMAP b = SHLoadDIBitmap(TEXT("\\x.bmp"));
  if (b) {
    BITMAP bm;
    GetObject(b, sizeof(bm), &bm);
    DeleteObject(b);
  }
  return 0;
}
