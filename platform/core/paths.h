// CE paths on the unit's file system. "\" of every CE path is the unit's
// fs/ folder; components match case-insensitively against what exists, "\"
// and "/" both separate, and nothing may lead outside fs/.
#pragma once

#include <string>
#include <string_view>

namespace hu {

// Maps a CE path to its host path. Each existing component is matched
// case-insensitively (its stored spelling is used); components that do not
// exist yet are kept as given, so the result can name a file to create.
// Returns false, with the Win32 error in *error, when the path is empty,
// malformed, or would leave the unit's fs/ (ERROR_ACCESS_DENIED).
bool CePathToHost(std::u16string_view ce_path, std::string* host_path, unsigned* error = nullptr);

// The CE path of a host path inside the unit's fs/ ("\NAND Flash\APP\x.exe"),
// or "" for a path outside it.
std::u16string HostPathToCe(const std::string& host_path);

}  // namespace hu
