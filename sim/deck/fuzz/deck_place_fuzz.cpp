// The deck's kept place on any text: a place it takes is one a disc could
// have.
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "sim/deck/deck_place.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  hu::sim::TrayPlace place;
  if (hu::sim::ParseTrayPlace(text, &place) && (place.folder < 0 || place.item < 1)) abort();
  hu::sim::TitlePlace title;
  if (hu::sim::ParseTitlePlace(text, &title)) {
    if (title.title < 1 || title.chapter < 1 || title.seconds < 0) abort();
    // What it writes it reads back the same.
    hu::sim::TitlePlace again;
    if (!hu::sim::ParseTitlePlace(hu::sim::TitlePlaceText(title), &again) || again.title != title.title ||
        again.chapter != title.chapter || again.seconds != title.seconds)
      abort();
  }
  return 0;
}
