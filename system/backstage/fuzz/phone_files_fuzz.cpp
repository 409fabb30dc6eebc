// The phonebook and pairing file parsers, the name decoder and the caller
// lookup on any bytes.
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "PhoneFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<BYTE> bytes(data, data + size);
  LINE_LIST lines;
  BOOL converted = FALSE;
  int records = ParseListBytes(bytes, size % 2 ? 949 : 1252, &lines, &converted);
  if (records < 0 || lines.size() % 13 != 0 && !lines.empty() && lines[0] == u" ") abort();
  if (!lines.empty()) FindCaller(lines, lines[size % lines.size()]);
  LINE_LIST pair;
  ParsePairInfo(bytes, &pair);
  if (pair.size() != BT_PAIR_LINES) abort();
  std::u16string name = DecodeBtName(data, static_cast<int>(size), 1252);
  if (name.size() > 260) abort();
  // As it goes into a record: one line.
  for (char16_t c : ListLineText(name))
    if (c < 0x20) abort();
  return 0;
}
