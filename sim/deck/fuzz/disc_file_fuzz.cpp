// The disc file parser on any text: every entry it keeps hangs under a
// folder that exists.
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "sim/deck/disc_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hu::sim::Disc disc;
  std::string why;
  if (!hu::sim::ParseDisc(std::string(reinterpret_cast<const char*>(data), size), &disc, &why)) return 0;
  for (size_t i = 1; i < disc.entries.size(); i++) {
    int p = disc.entries[i].parent;
    if (p < 0 || static_cast<size_t>(p) >= disc.entries.size() || !disc.entries[p].folder) abort();
  }
  if (disc.titles.size() > 99 || disc.tracks.size() > 99) abort();
  return 0;
}
