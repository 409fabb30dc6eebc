#include "sim/framework/module_firmware.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <fstream>

#include "core/unit.h"

namespace hu::sim {
namespace {

bool Printable(const std::string& v, size_t max) {
  if (v.empty() || v.size() > max) return false;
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

// Whole or not at all, through a cut: the module's flash is the
// simulator's own, outside the system's files.
bool WriteWhole(const std::string& path, const std::string& text) {
  const std::string tmp = path + ".new";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
  close(fd);
  if (!written || rename(tmp.c_str(), path.c_str()) != 0) return false;
  int dir = open(path.substr(0, path.rfind('/')).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

}  // namespace

const ModuleFirmwareKind kBtModule = {"bt.firmware", kBtFactoryFirmware, ValidBt};
const ModuleFirmwareKind kDvbtModule = {"dvbt.firmware", kDvbtFactoryFirmware, ValidDvbt};

bool SplitDvbtFirmware(const std::string& version, std::string* name, uint8_t numbers[3]) {
  const size_t dash = version.rfind('-');
  if (dash == std::string::npos || !Printable(version.substr(0, dash), kDvbtNameMax)) return false;
  unsigned n[3];
  char tail;
  if (sscanf(version.c_str() + dash + 1, "%3u.%3u.%3u%c", &n[0], &n[1], &n[2], &tail) != 3) return false;
  if (n[0] > 255 || n[1] > 255 || n[2] > 255) return false;
  *name = version.substr(0, dash);
  for (int i = 0; i < 3; i++) numbers[i] = static_cast<uint8_t>(n[i]);
  // As backstage writes it from the report, byte for byte.
  return *name + "-" + std::to_string(n[0]) + "." + std::to_string(n[1]) + "." + std::to_string(n[2]) == version;
}

std::string ModuleFirmware(const ModuleFirmwareKind& kind) {
  std::ifstream in(Path(kind), std::ios::binary);
  std::string v;
  std::getline(in, v);
  return kind.valid(v) ? v : kind.factory;
}

bool SetModuleFirmware(const ModuleFirmwareKind& kind, const std::string& version) {
  return kind.valid(version) && WriteWhole(Path(kind), version + "\n");
}

}  // namespace hu::sim
