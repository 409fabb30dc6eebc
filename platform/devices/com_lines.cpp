#include "devices/com_lines.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "core/shared_fd.h"
#include "core/unit.h"

namespace hu {

static_assert(sizeof(ComLines) <= kComLinesSize, "lines block");

namespace {

// The blocks this process published, with the memfd that their link names.
std::mutex g_published_lock;
// Never destroyed: a thread left running may still use it while exit()
// destroys static objects.
std::map<const ComLines*, int>& Published() {
  static auto* published = new std::map<const ComLines*, int>();
  return *published;
}

}  // namespace

ComLines* MapComLines(const std::string& path, bool create) {
  int fd = create ? NewSharedMemory("COM lines", kComLinesSize) : OpenSealedBlock(path, kComLinesSize);
  if (fd < 0) return nullptr;
  void* p = mmap(nullptr, kComLinesSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  auto* lines = static_cast<ComLines*>(p);
  if (!create) {
    close(fd);
    if (lines->magic.load() != kComLinesMagic) {
      munmap(p, kComLinesSize);
      return nullptr;
    }
    return lines;
  }
  lines->magic.store(kComLinesMagic);
  // The link stays good while this process keeps the descriptor open.
  std::string target = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd);
  unlink(path.c_str());
  if (symlink(target.c_str(), path.c_str()) != 0) {
    munmap(p, kComLinesSize);
    close(fd);
    return nullptr;
  }
  std::lock_guard<std::mutex> g(g_published_lock);
  Published()[lines] = fd;
  return lines;
}

void UnmapComLines(ComLines* lines) {
  if (!lines) return;
  {
    // Forgotten before the address can be given to another block.
    std::lock_guard<std::mutex> g(g_published_lock);
    auto it = Published().find(lines);
    if (it != Published().end()) {
      close(it->second);
      Published().erase(it);
    }
  }
  munmap(lines, kComLinesSize);
}

std::string ComLinkPath(int port) { return UnitRunDir() + "/com/COM" + std::to_string(port); }

}  // namespace hu
