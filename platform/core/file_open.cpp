/*
 * Opens a host file for a CE path in a fixed order: resolve the path, check the disposition and
 * read-only attribute, open the descriptor, claim the share mode, and only then change contents or
 * attributes. Share claims live in the kernel as locks on the file, so unrelated processes see
 * each other's without any shared memory here. FileInUse reads one of the same locks to answer for
 * deletes and renames.
 */
#include "core/file_open.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include "core/file_attributes.h"
#include "core/file_ops.h"
#include "core/paths.h"

namespace hu {
namespace {

// Share modes are open-file-description locks on bytes far beyond any
// file's end: every handle holds a shared lock on the bytes that say what it
// does and what it refuses to others, and an opener tests the bytes that
// would conflict with it. The kernel drops them when the handle closes,
// also when its process dies.
constexpr off_t kShareBase = 0x7FFFFFFF00000000LL;
// Each value is the offset of a lock byte from kShareBase, so every process of the unit must agree
// on the order.
enum ShareSlot { kAccessRead, kAccessWrite, kDenyRead, kDenyWrite, kDenyDelete };

struct flock SlotLock(ShareSlot slot, short type) {
  struct flock l = {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = kShareBase + slot;
  l.l_len = 1;
  return l;
}

bool Held(int fd, ShareSlot slot) {
  // The query asks for an exclusive lock because holders have shared ones, which only an exclusive
  // request conflicts with. It takes nothing, and locks made through the same open file
  // description are not reported.
  struct flock l = SlotLock(slot, F_WRLCK);
  if (fcntl(fd, F_OFD_GETLK, &l) != 0) return false;  // a file system without locks shares freely
  return l.l_type != F_UNLCK;
}

void Hold(int fd, ShareSlot slot) {
  struct flock l = SlotLock(slot, F_RDLCK);
  (void)fcntl(fd, F_OFD_SETLK, &l);
}

bool TakeShare(int fd, bool read, bool write, DWORD share) {
  // The check and the taking are one step for every opener of the file.
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  // Conflicts are tested both ways: what this opener does against what others refuse, and what it
  // refuses against what others do. A reader that shares only reading holds kAccessRead,
  // kDenyWrite and kDenyDelete, so a later writer finds kDenyWrite held and fails.
  bool conflict = (read && Held(fd, kDenyRead)) || (write && Held(fd, kDenyWrite)) ||
                  (!(share & FILE_SHARE_READ) && Held(fd, kAccessRead)) ||
                  (!(share & FILE_SHARE_WRITE) && Held(fd, kAccessWrite));
  if (!conflict) {
    if (read) Hold(fd, kAccessRead);
    if (write) Hold(fd, kAccessWrite);
    if (!(share & FILE_SHARE_READ)) Hold(fd, kDenyRead);
    if (!(share & FILE_SHARE_WRITE)) Hold(fd, kDenyWrite);
    if (!(share & FILE_SHARE_DELETE)) Hold(fd, kDenyDelete);
  }
  flock(fd, LOCK_UN);
  return !conflict;
}

}  // namespace

// EEXIST becomes ERROR_ALREADY_EXISTS here, while OpenCeFile reports its own as ERROR_FILE_EXISTS.
// Codes without a case become ERROR_GEN_FAILURE.
DWORD Win32ErrorFromErrno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EBUSY: return ERROR_BUSY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    default: return ERROR_GEN_FAILURE;
  }
}

bool OpenCeFile(std::u16string_view ce_path, const FileOpenRequest& request, OpenedFile* out, DWORD* error) {
  CePath path;
  unsigned path_error = 0;
  if (!ResolveCePath(ce_path, &path, &path_error)) {
    *error = path_error;
    return false;
  }
  if (path.leaf.empty()) {
    *error = ERROR_ACCESS_DENIED;  // the root folder
    return false;
  }
  if (!path.parent_exists) {
    *error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  const DWORD access = request.access;
  bool read = access & (GENERIC_READ | GENERIC_ALL | 0x0001);
  bool write = access & (GENERIC_WRITE | GENERIC_ALL | 0x0002 | 0x0004);
  struct stat st;
  // `st` is filled only when `exists` is true, so each later use of it must depend on that.
  bool exists = path.exists && stat(path.host.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    *error = ERROR_ACCESS_DENIED;
    return false;
  }
  switch (request.disposition) {
    case CREATE_NEW:
      if (exists) {
        *error = ERROR_FILE_EXISTS;
        return false;
      }
      break;
    case TRUNCATE_EXISTING:
      if (!write) {
        *error = ERROR_INVALID_PARAMETER;
        return false;
      }
      [[fallthrough]];
    case OPEN_EXISTING:
      if (!exists) {
        *error = ERROR_FILE_NOT_FOUND;
        return false;
      }
      break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
      break;
    default:
      *error = ERROR_INVALID_PARAMETER;
      return false;
  }
  // CREATE_ALWAYS may truncate with read access alone; the descriptor is then opened O_RDWR for
  // ftruncate, though out->writable stays false.
  bool truncate = exists && (request.disposition == CREATE_ALWAYS || request.disposition == TRUNCATE_EXISTING);
  if (exists && (write || truncate) && IsReadOnlyMode(st.st_mode)) {
    *error = ERROR_ACCESS_DENIED;
    return false;
  }

  // Writable handles are opened for reading too: the share locks need it.
  int flags = O_CLOEXEC | (write || truncate ? O_RDWR : O_RDONLY) | (request.append ? O_APPEND : 0);
  // The file may have appeared since the stat above; O_EXCL makes open fail then, so `existed`
  // false means that this call created it.
  if (!exists) flags |= O_CREAT | O_EXCL;
  int fd = open(path.host.c_str(), flags, 0644);
  if (fd < 0) {
    *error = errno == EEXIST ? ERROR_FILE_EXISTS : Win32ErrorFromErrno(errno);
    return false;
  }
  if (!TakeShare(fd, read, write, request.share)) {
    close(fd);
    *error = ERROR_SHARING_VIOLATION;
    return false;
  }
  if (!exists) {
    DWORD attrs = (request.attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) |
                  FILE_ATTRIBUTE_ARCHIVE;
    (void)fchmod(fd, ModeWithAttributes(S_IFREG | 0644, attrs));
  } else if (truncate) {
    // Emptying waits until the share check has passed; O_TRUNC in open would wipe a file whose
    // holder then refuses this opener.
    if (ftruncate(fd, 0) != 0) {
      *error = Win32ErrorFromErrno(errno);
      close(fd);
      return false;
    }
    (void)fchmod(fd, ModeWithAttributes(st.st_mode, AttributesFromMode(st.st_mode) | FILE_ATTRIBUTE_ARCHIVE));
  }
  if (!exists || truncate) NoteFileOp(FileOp::kCreate, fd, path.host);
  // The descriptor now belongs to the caller, who must close it; that also ends its share claims.
  // On failure `out` is left untouched.
  out->fd = fd;
  out->existed = exists;
  out->readable = read;
  out->writable = write;
  out->host = path.host;
  return true;
}

bool FileInUse(const std::string& host_path) {
  int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  // A file that cannot be opened, a missing one included, counts as not in use.
  if (fd < 0) return false;
  bool held = Held(fd, kDenyDelete);
  close(fd);
  return held;
}

}  // namespace hu
