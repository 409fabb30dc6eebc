// The iPod simulator's library file on any text: every list names tracks
// that exist.
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "ipod_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hu::sim::IpodLibrary lib;
  std::string why;
  if (!hu::sim::ParseIpodLibrary(std::string(reinterpret_cast<const char*>(data), size), "fuzz", &lib, &why)) return 0;
  for (const auto* lists : {&lib.playlists, &lib.audiobooks})
    for (const auto& l : *lists)
      for (uint32_t t : l.tracks)
        if (t >= lib.tracks.size()) abort();
  return 0;
}
