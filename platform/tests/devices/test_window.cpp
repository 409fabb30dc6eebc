// A register window simulated in the process that maps it: reads return
// 0xA500 plus the offset; the attach fails while the file named by
// HU_TEST_WINDOW_BUSY exists (its state in use elsewhere).
#include <stdlib.h>
#include <sys/stat.h>

#include "devices/mmio.h"

namespace {

class Window : public hu::MmioHandler {
 public:
  uint32_t MmioRead(uint32_t offset, int) override { return 0xA500 + offset; }
  void MmioWrite(uint32_t, int, uint32_t) override {}
};

}  // namespace

extern "C" __attribute__((visibility("default"))) bool HuAttachMmio(uint64_t base) {
  const char* busy = getenv("HU_TEST_WINDOW_BUSY");
  struct stat st;
  if (busy && stat(busy, &st) == 0) return false;
  static Window window;
  return hu::RegisterMmioWindow(base, 32, &window);
}
