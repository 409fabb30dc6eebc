// Where a file disc in the deck's tray was playing, as the deck keeps it
// beside the tray (UNIT/deck.place): one line, the folder (its entry) and
// the item in that folder.
#pragma once

#include <string>

namespace hu::sim {

struct TrayPlace {
  int folder = 0;
  int item = 1;
};

// The place `text` holds: two decimal numbers on its first line and nothing
// else there, the folder from 0 and the item from 1. False for anything
// else; `place` is then left as it was.
bool ParseTrayPlace(const std::string& text, TrayPlace* place);

}  // namespace hu::sim
