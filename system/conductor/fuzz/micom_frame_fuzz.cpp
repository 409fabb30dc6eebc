// The micom link's extractor and dispatcher on any byte stream, in two
// appends: frames are taken whole or skipped, and acted on without reading
// past them.
#include <stddef.h>
#include <stdint.h>

#include "GhostAVCom.h"
#include "hu/testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static hu::test::Unit unit({.manual_clock = true});
  static RECEIVE_RING ring;
  ring.Clear();
  size_t half = size / 2;
  ring.Append(data, static_cast<DWORD>(half > SERIAL_RING_SIZE ? SERIAL_RING_SIZE : half));
  CGhostAVCom::Extract(&ring, &g_GhostAVCom);
  ring.Append(data + half, static_cast<DWORD>(size - half > SERIAL_RING_SIZE ? SERIAL_RING_SIZE : size - half));
  CGhostAVCom::Extract(&ring, &g_GhostAVCom);
  return 0;
}
