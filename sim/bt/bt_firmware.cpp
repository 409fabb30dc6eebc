/*
 * Keeps one version string in a file under the unit's root, checking it on reading and on writing,
 * with a factory version as the fallback.
 */
#include "sim/bt/bt_firmware.h"

#include <stdio.h>

#include <fstream>

#include "core/unit.h"

namespace hu::sim {
namespace {

bool Valid(const std::string& v) {
  if (v.empty() || v.size() > kBtFirmwareMax) return false;
  for (char c : v)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

std::string Path() { return UnitRoot() + "/bt.firmware"; }

}  // namespace

std::string BtFirmware() {
  std::ifstream in(Path(), std::ios::binary);
  std::string v;
  // A missing file leaves the string empty, which Valid refuses, so it also yields the factory
  // version.
  std::getline(in, v);
  return Valid(v) ? v : kBtFactoryFirmware;
}

bool SetBtFirmware(const std::string& version) {
  if (!Valid(version)) return false;
  // Whole or not at all: the module's flash is the simulator's to keep.
  const std::string tmp = Path() + ".new";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << version << "\n";
    // A failed write must show before the rename, or it would replace the good file.
    if (!out.flush()) return false;
  }
  return rename(tmp.c_str(), Path().c_str()) == 0;
}

}  // namespace hu::sim
