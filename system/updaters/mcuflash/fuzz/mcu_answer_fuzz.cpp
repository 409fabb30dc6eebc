// The boot loader's answers on any bytes: an accepted answer lies within
// the bytes and acknowledges; a signature's address fits 21 bits.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "mcu_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int n = size > 1000 ? 1000 : static_cast<int>(size);
  const int len = AcceptedAnswer(data, n);
  if (len < 0 || len > n || (len > 0 && data[2] != MCU_ACK)) abort();
  MCU_SIGNATURE sig;
  if (ParseSignature(data + len, n - len, &sig) && (sig.dwLastAddress >= (1u << 21) || sig.szDevice[10] != 0)) abort();
  return 0;
}
