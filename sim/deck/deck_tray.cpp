#include "sim/deck/deck_tray.h"

#include <errno.h>
#include <unistd.h>

#include "core/file_ops.h"
#include "core/unit.h"

namespace hu::sim {
namespace {

std::string Path() { return UnitRoot() + "/deck.tray"; }
std::string PlacePath() { return UnitRoot() + "/deck.place"; }

std::string PlaceText() {
  std::string text;
  ReadUnitFile(PlacePath(), &text);  // none read: no place kept
  return text;
}

}  // namespace

std::string TrayDisc() {
  std::string text;
  ReadUnitFile(Path(), &text);  // none read: an empty tray
  return text;
}

bool SetTrayDisc(const std::string& text) {
  // The tray is the deck's own, outside the system's files, and is saved
  // the way the unit saves every file.
  return ReplaceHostFile(Path(), Path() + ".new", text.data(), text.size(), 0644) == 0;
}

bool TrayPlaceOf(TrayPlace* place) { return ParseTrayPlace(PlaceText(), place); }

bool TitlePlaceOf(TitlePlace* place) { return ParseTitlePlace(PlaceText(), place); }

bool SetTitlePlace(const TitlePlace& place) {
  const std::string text = TitlePlaceText(place);
  return ReplaceHostFile(PlacePath(), PlacePath() + ".new", text.data(), text.size(), 0644) == 0;
}

bool SetTrayPlace(const TrayPlace* place) {
  if (!place) return unlink(PlacePath().c_str()) == 0 || errno == ENOENT;
  const std::string text = std::to_string(place->folder) + " " + std::to_string(place->item) + "\n";
  return ReplaceHostFile(PlacePath(), PlacePath() + ".new", text.data(), text.size(), 0644) == 0;
}

}  // namespace hu::sim
