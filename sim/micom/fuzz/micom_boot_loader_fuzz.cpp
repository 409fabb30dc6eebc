// The micom's boot loader on any bytes from the host: frames split as they
// arrive and acted on in programming mode, on a small flash in memory.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "sim/micom/micom_boot_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hu::sim::MicomBootLoader loader;
  loader.MakeFactory(1024);
  loader.Enter();
  std::vector<uint8_t> rx(data, data + size);
  size_t at = 0;
  while (at < rx.size()) {
    const long n = hu::sim::MicomBootLoader::Split(rx.data() + at, rx.size() - at);
    if (n == 0) break;
    if (n < 0) {
      at += static_cast<size_t>(-n);
      continue;
    }
    loader.OnFrame(std::vector<uint8_t>(rx.begin() + static_cast<long>(at), rx.begin() + static_cast<long>(at) + n));
    at += static_cast<size_t>(n);
  }
  loader.TakeNotes();
  return 0;
}
