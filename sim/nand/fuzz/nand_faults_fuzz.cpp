// A faults file of the unit's NAND, as the driving process reads it: any
// text leaves a chip whose knobs stay inside it.
#include <stdint.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "sim/nand/nand_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("nand", 0);
  hu::sim::NandChip chip(fd, hu::sim::NandGeometry::Small(), nullptr);
  hu::sim::ApplyFaults(chip, std::string(reinterpret_cast<const char*>(data), size));
  chip.Faults();
  return 0;
}
