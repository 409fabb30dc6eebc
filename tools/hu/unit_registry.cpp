// Keys and values a unit's registry holds from its first start, as the
// device's image held them: written into registry.txt before the server
// reads it, never over what the unit already has.
#include <strings.h>

#include "core/text_lines.h"
#include "tools/hu/launcher.h"

namespace hu::launcher {

void EnsureRegistryKey(const std::string& unit, const std::string& key, const std::string& values) {
  const std::string header = "[" + key + "]";
  std::string reg = ReadUnitText(unit + "/registry.txt");
  for (std::string_view l : TextLines(reg))
    if (l.size() == header.size() && strncasecmp(l.data(), header.data(), l.size()) == 0) return;
  if (!reg.empty() && reg.back() != '\n') reg += "\n";
  // The server saves the file through the same temporary name.
  SaveHostFile(unit + "/registry.txt", reg + header + "\n" + values, 0600, ".tmp");
}

void PrepareRearMediaUnit(const std::string& unit) {
  // The AVI demultiplexer's failure value: 0 on a new unit, so the rear
  // movie player's first read of it succeeds.
  EnsureRegistryKey(unit,
                    "HKEY_LOCAL_MACHINE\\SOFTWARE\\MagicEyes Digital\\DirectShow Filters\\MES AVI Demuxer Filter",
                    "\"Last Error Code\"=dword:00000000\n");
}

}  // namespace hu::launcher
