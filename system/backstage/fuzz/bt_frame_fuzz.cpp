// The Bluetooth module's receive buffer on any bytes: every frame taken is
// 25 bytes with a length of at most 22 and zeros after its payload.
#include <stdint.h>
#include <stdlib.h>

#include <memory>

#include "BtFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto buffer = std::make_unique<CBtReceiveBuffer>();
  buffer->Reset();
  // Two appends, as two reads of the port.
  size_t half = size / 2;
  buffer->Append(data, static_cast<DWORD>(half));
  BYTE frame[BT_FRAME_SIZE];
  while (buffer->Pending() >= BT_FRAME_SIZE) buffer->Next(frame);
  buffer->Append(data + half, static_cast<DWORD>(size - half));
  while (buffer->Pending() >= BT_FRAME_SIZE) {
    if (!buffer->Next(frame)) continue;
    if (frame[0] != BT_FRAME_START || frame[2] > BT_MAX_PAYLOAD) abort();
    for (int i = 3 + frame[2]; i < BT_FRAME_SIZE; i++)
      if (frame[i]) abort();
  }
  return 0;
}
