// Physical windows: what MmMapIoSpace and VirtualCopy map.
//
// A simulated peripheral registers its physical range in the process where
// its simulator runs:
//   - a register window: every access through the READ_REGISTER_ /
//     WRITE_REGISTER_ accessors calls the handler (the SPI controller, the
//     NAND controller). Only this process can map it.
//   - a shared window: plain memory (a memfd) that any process of the unit
//     maps; other processes get it from the device host (the RDS ring).
#pragma once

#include <stdint.h>

namespace hu {

class MmioHandler {
 public:
  virtual ~MmioHandler() = default;
  // `offset` from the window's physical base; `width` 1, 2 or 4 bytes.
  virtual uint32_t MmioRead(uint32_t offset, int width) = 0;
  virtual void MmioWrite(uint32_t offset, int width, uint32_t value) = 0;
};

// False when the range overlaps a window already registered. The handler
// must outlive the registration.
bool RegisterMmioWindow(uint64_t phys_base, uint32_t size, MmioHandler* handler);
// Creates a shared window; returns its memory in this process (zeroed), or
// nullptr.
void* RegisterSharedWindow(uint64_t phys_base, uint32_t size);
// Removes a window of either kind. Mappings already made stay usable for a
// shared window; accesses to a removed register window read 0.
void UnregisterWindow(uint64_t phys_base);

// For the device host: a descriptor of the memfd of a shared window
// covering [phys, phys + size) and the offset in it. The caller owns (and
// closes) the descriptor: the window may be removed meanwhile.
bool FindSharedWindow(uint64_t phys, uint32_t size, int* fd, uint64_t* offset);

}  // namespace hu
