#include "devices/com_lines.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/unit.h"

namespace hu {

static_assert(sizeof(ComLines) <= kComLinesSize, "lines block");

ComLines* MapComLines(const std::string& path, bool create) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      (create ? ftruncate(fd, kComLinesSize) != 0 : st.st_size != static_cast<off_t>(kComLinesSize))) {
    close(fd);
    return nullptr;
  }
  void* p = mmap(nullptr, kComLinesSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (p == MAP_FAILED) return nullptr;
  auto* lines = static_cast<ComLines*>(p);
  if (create) {
    lines->dtr.store(0);
    lines->rts.store(0);
    lines->brk.store(0);
    lines->opens.store(0);
    lines->is_open.store(0);
    lines->magic.store(kComLinesMagic);
  } else if (lines->magic.load() != kComLinesMagic) {
    munmap(p, kComLinesSize);
    return nullptr;
  }
  return lines;
}

void UnmapComLines(ComLines* lines) {
  if (lines) munmap(lines, kComLinesSize);
}

std::string ComLinkPath(int port) { return UnitRunDir() + "/com/COM" + std::to_string(port); }

}  // namespace hu
