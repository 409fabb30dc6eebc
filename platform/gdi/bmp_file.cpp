// BMP files on the unit's file system.
#include <stdio.h>
#include <string.h>

#include <vector>

#include "core/paths.h"
#include "core/utf.h"
#include "gdi/gdi.h"

using namespace hu::gdi;

// The file's picture as a DIB section of its own depth, so that the caller
// can read its bits as they were stored.
HBITMAP SHLoadDIBitmap(LPCWSTR szFileName) {
  std::string host;
  unsigned error = 0;
  if (!szFileName || !hu::CePathToHost(hu::Str16(szFileName), &host, &error)) {
    SetLastError(error ? error : ERROR_INVALID_PARAMETER);
    return NULL;
  }
  FILE* f = fopen(host.c_str(), "rb");
  if (!f) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return NULL;
  }
  std::vector<uint8_t> data;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0 && data.size() < (64u << 20)) data.insert(data.end(), buf, buf + n);
  fclose(f);
  BITMAPFILEHEADER fh;
  if (data.size() < sizeof(fh)) {
    SetLastError(ERROR_INVALID_DATA);
    return NULL;
  }
  memcpy(&fh, data.data(), sizeof(fh));
  // The info header follows the 14-byte file header: read from a copy of
  // its own, where its fields are aligned.
  std::vector<uint8_t> dib(data.begin() + sizeof(fh), data.end());
  size_t header = PackedDibHeaderBytes(dib.data(), dib.size());
  // The bits start where the file header says, inside the file.
  if (fh.bfType != 0x4D42 || !header || fh.bfOffBits < sizeof(fh) + header || fh.bfOffBits > data.size()) {
    SetLastError(ERROR_INVALID_DATA);
    return NULL;
  }
  std::lock_guard<std::recursive_mutex> g(Lock());
  const BITMAPINFO* bmi = reinterpret_cast<const BITMAPINFO*>(dib.data());
  auto b = NewDib(bmi, DIB_RGB_COLORS, nullptr);
  if (!b || data.size() - fh.bfOffBits < b->storage.size()) {
    SetLastError(ERROR_INVALID_DATA);
    return NULL;
  }
  memcpy(b->px.bits, data.data() + fh.bfOffBits, b->storage.size());
  return static_cast<HBITMAP>(AddObject(b));
}
