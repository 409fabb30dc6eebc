// The deck's kept place on any text: a place it takes is one a disc could
// have.
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "sim/deck/deck_place.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hu::sim::TrayPlace place;
  if (!hu::sim::ParseTrayPlace(std::string(reinterpret_cast<const char*>(data), size), &place)) return 0;
  if (place.folder < 0 || place.item < 1) abort();
  return 0;
}
