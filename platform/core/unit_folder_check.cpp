#include "core/unit_folder_check.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hu {
namespace {

std::string Mode(mode_t mode) {
  char buf[16];
  snprintf(buf, sizeof(buf), "%04o", static_cast<unsigned>(mode & 07777));
  return buf;
}

std::string Parent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

}  // namespace

std::string UnitFolderProblem(const std::string& name) {
  const uid_t me = geteuid();
  std::string folder = name;
  if (char* resolved = realpath(name.c_str(), nullptr)) {
    folder = resolved;
    free(resolved);
  }
  bool unit = true;
  for (std::string at = folder;; at = Parent(at)) {
    struct stat st;
    // What is not there yet is made by this user; what is no folder is
    // the OS's to refuse when the unit is made.
    if (lstat(at.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      const std::string owner = " is owned by another user (uid " + std::to_string(st.st_uid) + ")";
      if (unit && st.st_uid != me) return "the unit folder " + at + owner + ": a unit runs only in its own user's folder";
      if (unit && (st.st_mode & (S_IWGRP | S_IWOTH)))
        return "the unit folder " + at + " may be written by other users (mode " + Mode(st.st_mode) +
               "): a unit runs only in a folder its user alone may change (chmod go-w)";
      if (!unit && st.st_uid != me && st.st_uid != 0)
        return at + ", above the unit folder," + owner + ": a unit runs only below folders of its user or root";
      if (!unit && (st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX))
        return at + ", above the unit folder, may be written by other users (mode " + Mode(st.st_mode) +
               ", without the sticky bit): they could put another folder in the unit's place";
    }
    unit = false;
    if (at == "/") return "";
  }
}

}  // namespace hu
