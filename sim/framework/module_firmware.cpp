/*
 * Keeps a module's version as one line of text in the unit's folder. Reading and writing go
 * through the same check of the kind, so a text that one refuses the other refuses too, and a
 * refused read gives the factory version. The DVB-T check is the splitter itself with its parts
 * thrown away.
 */
#include "sim/framework/module_firmware.h"

#include <stdio.h>

#include <fstream>

#include "core/file_ops.h"
#include "core/unit.h"

namespace hu::sim {
namespace {

bool Printable(const std::string& v, size_t max) {
  if (v.empty() || v.size() > max) return false;
  // Refusing control characters also keeps a newline out of a version, which would cut it short
  // when read back.
  for (char c : v)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

bool ValidBt(const std::string& v) { return Printable(v, kBtFirmwareMax); }

bool ValidDvbt(const std::string& v) {
  std::string name;
  uint8_t numbers[3];
  return SplitDvbtFirmware(v, &name, numbers);
}

std::string Path(const ModuleFirmwareKind& kind) { return UnitRoot() + "/" + kind.file; }

}  // namespace

const ModuleFirmwareKind kBtModule = {"bt.firmware", kBtFactoryFirmware, ValidBt};
const ModuleFirmwareKind kDvbtModule = {"dvbt.firmware", kDvbtFactoryFirmware, ValidDvbt};

bool SplitDvbtFirmware(const std::string& version, std::string* name, uint8_t numbers[3]) {
  // The last dash, as the name may hold dashes itself: "DVBT-MOD-1.4.2" gives the name "DVBT-MOD".
  const size_t dash = version.rfind('-');
  if (dash == std::string::npos || !Printable(version.substr(0, dash), kDvbtNameMax)) return false;
  unsigned n[3];
  char tail;
  // A fourth conversion means text after the third number, so exactly 3 must match. Leading zeros
  // still pass here: "X-1.04.2" reads as 1, 4, 2, and is refused below because it rebuilds as
  // "X-1.4.2".
  if (sscanf(version.c_str() + dash + 1, "%3u.%3u.%3u%c", &n[0], &n[1], &n[2], &tail) != 3) return false;
  if (n[0] > 255 || n[1] > 255 || n[2] > 255) return false;
  *name = version.substr(0, dash);
  // The outputs are filled before the last comparison, so they mean something only when the result
  // is true.
  for (int i = 0; i < 3; i++) numbers[i] = static_cast<uint8_t>(n[i]);
  // As backstage writes it from the report, byte for byte.
  return *name + "-" + std::to_string(n[0]) + "." + std::to_string(n[1]) + "." + std::to_string(n[2]) == version;
}

std::string ModuleFirmware(const ModuleFirmwareKind& kind) {
  std::string text;
  ReadUnitFile(Path(kind), &text);  // none read: the factory's
  const std::string v = text.substr(0, text.find('\n'));
  return kind.valid(v) ? v : kind.factory;
}

bool SetModuleFirmware(const ModuleFirmwareKind& kind, const std::string& version) {
  // Whole or not at all, through a cut: the module's flash is the
  // simulator's own, outside the system's files.
  const std::string text = version + "\n";
  return kind.valid(version) && ReplaceHostFile(Path(kind), Path(kind) + ".new", text.data(), text.size(), 0644) == 0;
}

}  // namespace hu::sim
