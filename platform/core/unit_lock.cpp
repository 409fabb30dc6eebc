/*
 * Takes and probes write locks on whole files through fcntl, with the returned descriptor as the
 * only handle to a lock: closing it is how a caller lets go.
 */
#include "core/unit_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace hu {
namespace {

// Start and length stay zero, which covers byte 0 to whatever end the file has, so an empty file
// can be locked. l_pid must also be zero for the F_OFD commands.
struct flock WholeFile(short type) {
  struct flock l = {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  return l;
}

}  // namespace

int TakeUnitLock(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  struct flock l = WholeFile(F_WRLCK);
  if (fcntl(fd, F_OFD_SETLK, &l) != 0) {
    // A conflict may be reported as either errno; callers see only EAGAIN. The value is kept aside
    // because close may change errno.
    const int err = errno == EACCES ? EAGAIN : errno;
    close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

bool UnitLockHeld(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct flock l = WholeFile(F_WRLCK);
  // F_OFD_GETLK asks whether this write lock could be placed, and the kernel sets F_UNLCK when
  // nothing stands in its way. A file that cannot be opened counts as not held.
  const bool held = fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
  close(fd);
  return held;
}

std::string UnitServerLockPath(const std::string& unit) { return unit + "/run/unit.lock"; }

}  // namespace hu
