// The name decoders on any bytes: texts stay within their bounds.
#include <stdint.h>
#include <stdlib.h>

#include "DiscText.h"
#include "LoaderDef.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int len = static_cast<int>(size - 1);
  const BYTE* bytes = data + 1;
  if (DecodeWideName(bytes, len, data[0] & 1).size() > DISC_NAME_MAX) abort();
  static const UINT kPages[] = {949, 936, 1252, 874, 1251};
  if (DecodeCodePageName(bytes, len, kPages[data[0] % 5]).size() > DISC_NAME_MAX - 1) abort();
  GenreName(data[0]);
  return 0;
}
