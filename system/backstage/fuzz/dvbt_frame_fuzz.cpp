// The DVB-T module's receive buffer on any bytes: every reply taken has a
// length its frame held.
#include <stdint.h>
#include <stdlib.h>

#include <memory>

#include "DvbtFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto buffer = std::make_unique<CDvbtReceiveBuffer>();
  buffer->Reset();
  size_t half = size / 3;
  buffer->Append(data, static_cast<DWORD>(half));
  DVBT_REPLY reply;
  while (buffer->Next(&reply)) {
  }
  buffer->Append(data + half, static_cast<DWORD>(size - half));
  while (buffer->Next(&reply))
    if (reply.length + 8u > size) abort();
  return 0;
}
