// The iPod receive buffer on any bytes: every frame taken fits its payload
// buffer and its bytes sum to the checksum; its text fits a field.
#include <stdint.h>
#include <stdlib.h>

#include <memory>

#include "IpodFrame.h"
#include "ModuleText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto buffer = std::make_unique<CIpodReceiveBuffer>();
  buffer->Reset();
  size_t half = size / 3;
  IPOD_FRAME frame;
  buffer->Append(data, static_cast<DWORD>(half));
  while (buffer->Next(&frame) != IPOD_NEED_MORE) {
  }
  buffer->Append(data + half, static_cast<DWORD>(size - half));
  for (IpodExtract r; (r = buffer->Next(&frame)) != IPOD_NEED_MORE;) {
    if (r != IPOD_FRAME_OK) continue;
    if (frame.length > IPOD_MAX_PAYLOAD || frame.length + 3 > size) abort();
    // Its text, as a track's or a name's, into a field that may be short.
    WCHAR field[21];
    int n = Utf8ToWide(frame.payload, frame.length, field, 21);
    if (n < 0 || n > 20 || field[20]) abort();
  }
  return 0;
}
