// CE paths on the unit's file system. "\" of every CE path is the unit's
// fs/ folder; components match case-insensitively against what exists, "\"
// and "/" both separate, and nothing may lead outside fs/: neither ".." above
// the root nor a symbolic link whose target lies outside.
#pragma once

#include <string>
#include <string_view>

namespace hu {

// Maps a CE path to its host path. Each existing component is matched
// case-insensitively (its stored spelling is used); components that do not
// exist yet are kept as given, so the result can name a file to create.
// Returns false, with the Win32 error in *error, when the path is empty
// (ERROR_PATH_NOT_FOUND), holds a character names cannot have
// (ERROR_INVALID_NAME), has a component longer than 255 bytes
// (ERROR_FILENAME_EXCED_RANGE), or would leave the unit's fs/
// (ERROR_ACCESS_DENIED).
bool CePathToHost(std::u16string_view ce_path, std::string* host_path, unsigned* error = nullptr);

// What the file functions need to know beside the host path.
struct CePath {
  std::string host;           // as CePathToHost
  std::string parent;         // host path of the folder holding the last component
  std::string leaf;           // the last component as given (UTF-8); "" for "\"
  bool parent_exists = false;  // every component above the last exists and is a folder
  bool exists = false;         // the last component exists too
};
bool ResolveCePath(std::u16string_view ce_path, CePath* out, unsigned* error);

// The CE path of a host path inside the unit's fs/ ("\NAND Flash\APP\x.exe"),
// or "" for a path outside it.
std::u16string HostPathToCe(const std::string& host_path);

}  // namespace hu
