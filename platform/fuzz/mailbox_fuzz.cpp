// A thread's mailbox block as another process may have written it: read
// as a message only when its flags and size are one's.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>

#include "protocol/window.h"
#include "win/mailbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hu::op::Mailbox box;
  memset(&box, 0, sizeof(box));
  memcpy(&box, data, std::min(size, sizeof(box)));
  hu::win::HandedOff h;
  if (hu::win::ReadHandedOff(box, &h) && h.data.size() > hu::op::kMailboxData) __builtin_trap();
  return 0;
}
