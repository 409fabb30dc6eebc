/*
 * Walks the unit's configuration lines in the order UnitConfLines returns them and acts on each as
 * it is read, so a plugin or line level is in place before a driver loads only if its line comes
 * first. A line that fails is logged and the walk goes on, so one bad entry does not hold back the
 * rest.
 */
#include "devhost/plugins.h"

#include <dlfcn.h>

#include <stdlib.h>

#include <string>

#include "core/log.h"
#include "core/unit.h"
#include "core/utf.h"
#include "devhost/device_host.h"

namespace hu::devhost {

void LoadUnitDrivers(DeviceHost& host) {
  for (const std::string& line : UnitConfLines()) {
    size_t eq = line.find('=');
    if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "plugin") {
      // RTLD_NOW makes an unresolved symbol fail here, not at a later call. A failed load leaves
      // `start` null and ends in the same log line as a missing entry point.
      void* lib = dlopen(value.c_str(), RTLD_NOW | RTLD_LOCAL);
      auto start = lib ? reinterpret_cast<int (*)()>(dlsym(lib, "HuDevhostPlugin")) : nullptr;
      if (!start || start() != 0) LogText("devhost: plugin " + value + " did not start");
      continue;
    }
    if (key.rfind("line.", 0) == 0) {
      // An input line's level at power-up, as the board's wiring holds it
      // (line.134=1: the NAND is writable).
      char* end = nullptr;
      unsigned long n = strtoul(key.c_str() + 5, &end, 10);
      // "line.134" gives n = 134; "line." has no digits, "line.13x" stops at the x and "line.256"
      // is out of range, so these are logged.
      if (!*end && end != key.c_str() + 5 && n < 256 && (value == "0" || value == "1"))
        host.board().SetLevel(Caller{0, "unit.conf"}, static_cast<uint32_t>(n), value == "1");
      else
        LogText("devhost: bad line setting " + line);
      continue;
    }
    if (key.rfind("driver.", 0) != 0) continue;
    std::string name = key.substr(7);  // "ADD1"
    // Three prefix characters and one digit: "ADD1" loads prefix "ADD" with index 1.
    if (name.size() != 4 || name[3] < '0' || name[3] > '9') {
      LogText("devhost: bad driver setting " + key);
      continue;
    }
    uint32_t error = 0;
    bool host_path = !value.empty() && value[0] == '/';
    if (!host.drivers().Load(ToUtf16(name.substr(0, 3)), static_cast<uint32_t>(name[3] - '0'), ToUtf16(value), u"",
                             nullptr, false, &error, host_path))
      LogText("devhost: driver " + name + " (" + value + ") did not load: error " + std::to_string(error));
  }
}

}  // namespace hu::devhost
