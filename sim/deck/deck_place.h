// Where the disc in the deck's tray was playing, as the deck keeps it beside
// the tray (UNIT/deck.place) so that the disc goes on there after the unit
// was off: for a file disc one line, the folder (its entry) and the item in
// that folder; for a titled disc (a DVD) one line "title", its title, its
// chapter and the seconds into the chapter, as a DVD deck keeps its resume
// point.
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

struct TitlePlace {
  int title = 1;
  int chapter = 1;
  int seconds = 0;
};

// The place of a titled disc `text` holds: "title" and three decimal
// numbers on its first line and nothing else there, the title and the
// chapter from 1, the seconds from 0. False for anything else; `place` is
// then left as it was.
bool ParseTitlePlace(const std::string& text, TitlePlace* place);
// The line ParseTitlePlace takes.
std::string TitlePlaceText(const TitlePlace& place);

}  // namespace hu::sim
