// What lies in the deck's tray, kept with the unit (UNIT/deck.tray) so that
// a disc is still in the deck when the unit is started again: the disc's
// text in the disc-file form, or nothing.
#pragma once

#include <string>

#include "sim/deck/deck_place.h"

namespace hu::sim {

// The disc text in the tray; "" when it is empty or nothing was kept.
std::string TrayDisc();
// Keeps `text` ("" for an empty tray), whole or not at all through a power
// cut. False when it could not be written.
bool SetTrayDisc(const std::string& text);

// The place kept with the disc in the tray; false when none is kept or
// what is kept is no place.
bool TrayPlaceOf(TrayPlace* place);
// Keeps `place`, whole or not at all; nullptr forgets it.
bool SetTrayPlace(const TrayPlace* place);
// The same for a titled disc's place, kept in the same file.
bool TitlePlaceOf(TitlePlace* place);
bool SetTitlePlace(const TitlePlace& place);

}  // namespace hu::sim
