// Any bytes as a channel file: parsed without a crash or a read past them,
// and a list that parsed whole writes back to bytes that parse the same.
#include <stddef.h>
#include <stdint.h>

#include "dmb_db_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DmbList list;
  int r = DmbParseDbFile(data, size, &list);
  if (r == DMB_DB_OK || r == DMB_DB_OLD_VERSION) {
    std::vector<BYTE> again = DmbBuildDbFile(list);
    DmbList back;
    if (DmbParseDbFile(again.data(), again.size(), &back) != DMB_DB_OK) __builtin_trap();
    if (back.esb.size() != list.esb.size()) __builtin_trap();
  }
  DmbRecount(&list);
  DmbTpegCount(&list);
  return 0;
}
