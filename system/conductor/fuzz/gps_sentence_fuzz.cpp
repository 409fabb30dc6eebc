// The GPS link's extractor and parser on any byte stream, in two appends.
#include <stddef.h>
#include <stdint.h>

#include "GhostNaviCom.h"
#include "hu/testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static hu::test::Unit unit({.manual_clock = true});
  static RECEIVE_RING ring;
  ring.Clear();
  size_t half = size / 2;
  ring.Append(data, static_cast<DWORD>(half));
  CGhostNaviCom::Extract(&ring, &g_GhostNaviCom);
  ring.Append(data + half, static_cast<DWORD>(size - half > SERIAL_RING_SIZE ? SERIAL_RING_SIZE : size - half));
  CGhostNaviCom::Extract(&ring, &g_GhostNaviCom);
  return 0;
}
