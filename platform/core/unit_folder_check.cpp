/*
 * Judges a unit folder in two separate passes: one looks at the folder itself and climbs its
 * parents to the root, the other opens the folder and walks everything below it. The climb stops
 * at the first fault, while the walk carries one FilesWalk through its recursion, keeps the first
 * refusal and counts the rest. Both answer with text, and empty text means that nothing was
 * refused. The two functions at the end act on the mode bits these passes look at: one creates
 * folders as 0700, the other clears write bits throughout a tree.
 */
#include "core/unit_folder_check.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace hu {
namespace {

std::string Mode(mode_t mode) {
  char buf[16];
  snprintf(buf, sizeof(buf), "%04o", static_cast<unsigned>(mode & 07777));
  return buf;
}

// "/srv/hu" gives "/srv", "/srv" gives "/", and "/" gives itself, so a climb by repeated calls
// ends at the root.
std::string Parent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

}  // namespace

std::string UnitFolderProblem(const std::string& name) {
  const uid_t me = geteuid();
  std::string folder = name;
  // realpath fails for a folder that does not exist yet. The name is then climbed as written, and
  // the lstat below passes over its missing levels.
  if (char* resolved = realpath(name.c_str(), nullptr)) {
    folder = resolved;
    free(resolved);
  }
  // True for the first round only. The folder itself must belong to this user with no write access
  // for others, while a parent may also be root's and may be writable if sticky: a root-owned /tmp
  // of mode 1777 passes as a parent.
  bool unit = true;
  for (std::string at = folder;; at = Parent(at)) {
    struct stat st;
    // What is not there yet is made by this user; what is no folder is
    // the OS's to refuse when the unit is made.
    if (lstat(at.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      const std::string owner = " is owned by another user (uid " + std::to_string(st.st_uid) + ")";
      if (unit && st.st_uid != me)
        return "the unit folder " + at + owner +
               ": a unit runs only in its own user's folder (give --unit or HU_UNIT a folder of yours)";
      if (unit && (st.st_mode & (S_IWGRP | S_IWOTH)))
        return "the unit folder " + at + " may be written by other users (mode " + Mode(st.st_mode) +
               "): a unit runs only in a folder its user alone may change (chmod go-w '" + at +
               "'; the start then refuses what others may have left in it)";
      if (!unit && st.st_uid != me && st.st_uid != 0)
        return at + ", above the unit folder," + owner +
               ": a unit runs only below folders of its user or root (give --unit or HU_UNIT a folder elsewhere)";
      if (!unit && (st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX))
        return at + ", above the unit folder, may be written by other users (mode " + Mode(st.st_mode) +
               ", without the sticky bit): they could put another folder in the unit's place (chmod go-w '" + at +
               "', or give --unit or HU_UNIT a folder elsewhere)";
    }
    // Cleared even when the unit folder was missing, so the nearest existing level is judged by
    // the rule for parents. The test for "/" comes after the checks, so the root is judged too.
    unit = false;
    if (at == "/") return "";
  }
}

namespace {

struct FilesWalk {
  uid_t me = 0;
  std::string first;  // the first entry refused, why and the remedy
  size_t more = 0;    // the others refused
};

void Refuse(FilesWalk& w, const std::string& path, const std::string& why) {
  if (w.first.empty()) w.first = path + " in the unit " + why;
  else w.more++;
}

// What no other user could have written: its user's, not writable by
// others (for a link the mode means nothing, for a socket only its folder
// does), and a file, a folder, a link or a socket.
void CheckEntry(FilesWalk& w, const std::string& path, const struct stat& st) {
  // Each refusal returns at once, so an entry with several faults is counted once.
  if (st.st_uid != w.me)
    return Refuse(w, path,
                  "is owned by another user (uid " + std::to_string(st.st_uid) +
                      "), who may have put it there, and the unit would read or run it as its own: remove it");
  if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
    return Refuse(w, path, "is not a regular file (a FIFO or a device), which would hold the unit's reader: remove it");
  if ((S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) && (st.st_mode & (S_IWGRP | S_IWOTH)))
    Refuse(w, path,
           "may be written by other users (mode " + Mode(st.st_mode) +
               "): chmod go-w it if what it holds is yours, else remove it");
}

// Each level keeps its folder open while its subfolders are walked, so this bounds open
// descriptors and stack as well: depths 0 to 64 make at most 65 folders open at a time.
constexpr int kMaxDepth = 64;

// Takes over `dir`: the stream owns it after fdopendir and closedir closes it, so only the failure
// path closes it by hand. Callers must not use the descriptor afterwards.
void WalkFolder(FilesWalk& w, int dir, const std::string& path, int depth) {
  DIR* d = fdopendir(dir);
  if (!d) {
    close(dir);
    return Refuse(w, path, std::string("cannot be read: ") + strerror(errno));
  }
  // In the order of their names: the same folder is told the same way.
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string at = path + "/" + name;
    struct stat st;
    if (fstatat(dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // An entry deleted since the names were read leaves nothing to judge; other errors count as
      // refusals.
      if (errno != ENOENT) Refuse(w, at, std::string("cannot be read: ") + strerror(errno));
      continue;
    }
    CheckEntry(w, at, st);
    // Another user's folder has been refused by CheckEntry already, so its contents are neither
    // walked nor added to the count.
    if (!S_ISDIR(st.st_mode) || st.st_uid != w.me) continue;
    if (depth >= kMaxDepth) {
      Refuse(w, at, "lies too deep to be checked: remove it");
      continue;
    }
    // Opened relative to the parent already held open and without following a link, so an entry
    // replaced by a link since fstatat makes the open fail instead of leading the walk out of the
    // unit.
    const int sub = openat(dirfd(d), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) Refuse(w, at, std::string("cannot be read: ") + strerror(errno));
    else WalkFolder(w, sub, at, depth + 1);
  }
  closedir(d);
}

}  // namespace

std::string UnitFilesProblem(const std::string& folder) {
  FilesWalk w;
  w.me = geteuid();
  // Only the entries below are checked here; the owner and mode of `folder` itself are left to
  // UnitFolderProblem. A link as the last part of the path is not followed, so the caller passes a
  // resolved path.
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // A folder that does not exist holds nothing to refuse.
  if (dir < 0) return errno == ENOENT ? "" : "the unit folder " + folder + " cannot be read: " + strerror(errno);
  WalkFolder(w, dir, folder, 0);
  // `more` leaves out the first refusal, so three refused entries end in "(and 2 more".
  if (w.first.empty() || !w.more) return w.first;
  return w.first + " (and " + std::to_string(w.more) + " more: find '" + folder + "' ! -user " +
         std::to_string(w.me) + " -o \\( -type f -o -type d \\) -perm /022 -o -type p -o -type b -o -type c " +
         "lists them)";
}

int MakePrivateFolders(const std::string& path) {
  if (path.empty() || path == "/") return 0;
  struct stat st;
  // stat follows links, so a link to a folder counts as one. Folders that already exist keep their
  // mode.
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  // Recurses up to the nearest existing folder and creates on the way back: with only /a present,
  // /a/b/c makes /a/b first, then /a/b/c.
  if (int err = MakePrivateFolders(Parent(path))) return err;
  // EEXIST means that something else made the entry after the stat above; it is accepted as it
  // stands, without the chmod.
  if (mkdir(path.c_str(), 0700) != 0) return errno == EEXIST ? 0 : errno;
  // An umask that takes the user's own access too does not hold here.
  (void)chmod(path.c_str(), 0700);
  return 0;
}

void DenyOthersWrite(const std::string& tree) {
  nftw(
      tree.c_str(),
      [](const char* path, const struct stat* st, int type, FTW*) {
        // Links are skipped because chmod would change their target, perhaps outside the tree. The
        // other mode bits stay: 02775 becomes 02755.
        if (type != FTW_SL && type != FTW_SLN && (st->st_mode & (S_IWGRP | S_IWOTH)))
          (void)chmod(path, st->st_mode & 07777 & ~static_cast<mode_t>(S_IWGRP | S_IWOTH));
        // Zero tells nftw to go on, so one failed chmod does not end the walk.
        return 0;
      },
      16, FTW_PHYS);
}

}  // namespace hu
