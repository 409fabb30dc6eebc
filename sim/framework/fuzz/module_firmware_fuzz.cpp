// A module version line as a card's version file may hold it: only one the
// module can report is taken, and a DVB-T one splits back into the text it
// came from.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "sim/framework/module_firmware.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  hu::sim::kBtModule.valid(line);
  std::string name;
  uint8_t numbers[3];
  if (hu::sim::SplitDvbtFirmware(line, &name, numbers)) {
    if (name.empty() || name.size() > hu::sim::kDvbtNameMax) abort();
    const std::string again = name + "-" + std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." +
                              std::to_string(numbers[2]);
    if (again != line) abort();
  }
  return 0;
}
