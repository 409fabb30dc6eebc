// The editions the system knows (its edition table), for `hu start
// --edition` and `hu editions`.
#pragma once

#include <string>
#include <vector>

namespace hu::launcher {

struct Edition {
  std::string name;
  unsigned region = 0;
  std::string features;  // what sets it apart, e.g. "satellite radio, VOXA"; "-" for none
};

std::vector<Edition> Editions();
// The edition a unit runs when none is named: the table's first.
std::string DefaultEdition();
bool IsEdition(const std::string& name);

}  // namespace hu::launcher
