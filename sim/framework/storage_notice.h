// A storage volume coming and going, as the unit's file system and its
// windows see it: the volume's folder under the unit's "\" appears or goes,
// and every top-level window is posted WM_DEVICECHANGE (DBT_DEVICEARRIVAL or
// DBT_DEVICEREMOVECOMPLETE).
#pragma once

#include <string>

namespace hu::sim {

// `name` is one folder name under "\" (no separators). False with the
// reason in *why when the folder cannot be made or removed.
bool SetStorageVolume(const std::string& name, bool present, std::string* why);

}  // namespace hu::sim
