// RDS group files (the tuner simulator's input), parsed and written back.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "group_file.h"

using hu::sim::RdsGroup;
using hu::sim::FormatGroup;
using hu::sim::ParseGroupText;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<RdsGroup> groups;
  std::string error;
  if (ParseGroupText(std::string_view(reinterpret_cast<const char*>(data), size), &groups, &error)) {
    for (const RdsGroup& g : groups) FormatGroup(g);
  }
  return 0;
}
