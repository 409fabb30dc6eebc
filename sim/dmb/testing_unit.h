// For tests that run DMB0: over the simulated chip in their own device host:
// the unit's files as a DMB edition's unit holds them, and the simulator
// loaded as unit.conf's plugin line loads it.
#pragma once

#include <dlfcn.h>
#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "boot_image.h"
#include "core/utf.h"
#include "devhost/device_host.h"
#include "hu/testing.h"

namespace dmbsim {

// The folders, the driver's registry key and the stand-in boot image; with
// `database`, the scanned database of the default air (`source_dir`: the
// source tree).
inline void PrepareUnit(const hu::test::Unit& unit, bool database, const std::string& source_dir) {
  CreateDirectory(TEXT("\\NAND Flash"), nullptr);
  CreateDirectory(TEXT("\\NAND Flash\\APP"), nullptr);
  CreateDirectory(TEXT("\\NAND Flash\\APP\\Appls"), nullptr);
  HKEY key;
  DWORD disp;
  RegCreateKeyEx(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\KVO\\DMB"), 0, nullptr, 0, 0, nullptr, &key, &disp);
  RegCloseKey(key);
  std::vector<uint8_t> img = StandinImage();
  std::ofstream(unit.fs() + "/NAND Flash/APP/dv_dmb.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
  if (!database) return;
  std::ifstream db(source_dir + "/sim/dmb/data/dmb_db.dmb", std::ios::binary);
  std::ofstream(unit.fs() + "/NAND Flash/APP/Appls/dmb_db.dmb", std::ios::binary) << db.rdbuf();
}

// The simulator started in this process; nullptr when it did not start.
inline void* StartPlugin() {
  void* lib = dlopen(hu::test::BuildPath("sim/dmb/libsim_dmb.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  auto start = lib ? reinterpret_cast<int (*)()>(dlsym(lib, "HuDevhostPlugin")) : nullptr;
  return start && start() == 0 ? lib : nullptr;
}

inline void StopPlugin(void* lib) {
  auto stop = lib ? reinterpret_cast<void (*)()>(dlsym(lib, "HuDevhostPluginStop")) : nullptr;
  if (stop) stop();
}

// The simulator, then DMB0: loaded by name from the build into `host`;
// false when either did not start.
inline bool StartWithDriver(hu::devhost::DeviceHost* host, void** lib) {
  *lib = StartPlugin();
  if (!*lib) return false;
  uint32_t error = 0;
  std::string path = hu::test::BuildPath("system/dmbdriver/libdmbdriver.so");
  return host->drivers().Load(u"DMB", 0, hu::ToUtf16(path), u"", nullptr, false, &error, true) != 0;
}

}  // namespace dmbsim
