// What lies in the deck's tray, kept with the unit (UNIT/deck.tray) so that
// a disc is still in the deck when the unit is started again: the disc's
// text in the disc-file form, or nothing.
#pragma once

#include <string>

namespace hu::sim {

// The disc text in the tray; "" when it is empty or nothing was kept.
std::string TrayDisc();
// Keeps `text` ("" for an empty tray), whole or not at all through a power
// cut. False when it could not be written.
bool SetTrayDisc(const std::string& text);

// Where a file disc in the tray was playing: the folder (its entry) and
// the item in that folder. The deck keeps it with the disc, so that a kept
// disc comes back at that file (UNIT/deck.place).
struct TrayPlace {
  int folder = 0;
  int item = 1;
};
// False when none is kept or what is kept is no place.
bool TrayPlaceOf(TrayPlace* place);
// Keeps `place`, whole or not at all; nullptr forgets it.
bool SetTrayPlace(const TrayPlace* place);

}  // namespace hu::sim
