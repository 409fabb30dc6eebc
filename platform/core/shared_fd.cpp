/*
 * Creates memory files of fixed size and opens those another process published, checking type,
 * seal and size before handing out the descriptor.
 */
#include "core/shared_fd.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hu {

int NewSharedMemory(const char* name, size_t size) {
  int fd = memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  // The size comes before the seals, which would refuse it afterwards.
  if (ftruncate(fd, static_cast<off_t>(size)) != 0 ||
      fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
    int e = errno;
    close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

int OpenSealedBlock(const std::string& path, size_t size) {
  // O_PATH finds the file without opening it for I/O. Reopening through /proc/self/fd then reaches
  // the very file that was checked, even if `path` changes meanwhile.
  int probe = open(path.c_str(), O_PATH | O_CLOEXEC);
  if (probe < 0) return -1;
  struct stat st;
  int fd = -1;
  if (fstat(probe, &st) == 0 && S_ISREG(st.st_mode))
    fd = open(("/proc/self/fd/" + std::to_string(probe)).c_str(), O_RDWR | O_CLOEXEC);
  close(probe);
  if (fd < 0) return -1;
  int seals = fcntl(fd, F_GET_SEALS);
  if (seals < 0 || !(seals & F_SEAL_SHRINK) || fstat(fd, &st) != 0 || st.st_size != static_cast<off_t>(size)) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace hu
