// The deck link's status handler on any frame: stored, relayed or dropped,
// never read or written past the record or the frame.
#include <stddef.h>
#include <stdint.h>

#include "GhostLoader.h"
#include "hu/testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static hu::test::Unit unit({.manual_clock = true});
  if (size > DECK_FRAME_MAX) return 0;
  g_GhostLoader.OnStatus(data, static_cast<DWORD>(size));
  return 0;
}
