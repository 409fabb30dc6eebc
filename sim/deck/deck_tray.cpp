#include "sim/deck/deck_tray.h"

#include <fstream>
#include <sstream>

#include "core/file_ops.h"
#include "core/unit.h"

namespace hu::sim {
namespace {

std::string Path() { return UnitRoot() + "/deck.tray"; }

}  // namespace

std::string TrayDisc() {
  std::ifstream in(Path(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool SetTrayDisc(const std::string& text) {
  // The tray is the deck's own, outside the system's files, and is saved
  // the way the unit saves every file.
  return ReplaceHostFile(Path(), Path() + ".new", text.data(), text.size(), 0644) == 0;
}

}  // namespace hu::sim
