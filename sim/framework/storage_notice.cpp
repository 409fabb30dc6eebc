/*
 * Makes or removes a volume's folder first and posts the device change only if that worked, so a
 * window acting on the message finds the folder already changed.
 */
#include "sim/framework/storage_notice.h"

#include <windows.h>

#include <filesystem>
#include <system_error>

#include "core/unit.h"

namespace hu::sim {

bool SetStorageVolume(const std::string& name, bool present, std::string* why) {
  // An empty name or "." would make `dir` the root itself, and remove_all would then delete every
  // volume.
  if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == "." ||
      name == "..") {
    *why = "not a volume name: " + name;
    return false;
  }
  std::filesystem::path dir = std::filesystem::path(UnitFsRoot()) / name;
  std::error_code ec;
  if (present) {
    std::filesystem::create_directories(dir, ec);
  } else {
    std::filesystem::remove_all(dir, ec);
  }
  // A folder already there, or already gone, sets no error, so repeating a call posts its message
  // again.
  if (ec) {
    *why = dir.string() + ": " + ec.message();
    return false;
  }
  PostMessage(HWND_BROADCAST, WM_DEVICECHANGE, present ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE, 0);
  return true;
}

}  // namespace hu::sim
