#include "tools/hu/power_cut.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "tools/hu/launcher.h"

namespace hu::launcher {
namespace {

std::string CutPath(const std::string& unit) { return unit + "/run/power.cut"; }
std::string OffPath(const std::string& unit) { return unit + "/run/power.off"; }
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

[[noreturn]] void Watch(const std::string& unit) {
  for (;;) {
    if (Exists(OffPath(unit))) {
      CutPower(unit);
      unlink(CutPath(unit).c_str());
      _exit(0);
    }
    // Disarmed, or the unit stopped or started again meanwhile.
    if (!Exists(CutPath(unit)) || !Exists(unit + "/run/server.sock")) _exit(0);
    usleep(5000);
  }
}

}  // namespace

void ArmPowerCut(const std::string& unit, long writes, const std::string& kind) {
  unlink(OffPath(unit).c_str());
  SaveHostFile(CutPath(unit), std::to_string(writes) + (kind.empty() ? "" : " " + kind) + "\n");
  // The watcher outlives this command: a grandchild in a session of its own.
  pid_t child = fork();
  if (child < 0) throw Failure{"cannot start the power watcher"};
  if (child == 0) {
    setsid();
    if (fork() != 0) _exit(0);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    Watch(unit);
  }
  waitpid(child, nullptr, 0);
}

void DisarmPowerCut(const std::string& unit) { unlink(CutPath(unit).c_str()); }

bool IsPowerCutKind(const std::string& kind) { return kind == "nand" || kind == "micom" || kind == "save"; }

std::string PowerState(const std::string& unit) {
  if (Exists(OffPath(unit))) return "cut";
  int fd = open(CutPath(unit).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "on";
  // Read under the lock the counted writes take: a count they rewrite is
  // empty for a moment, which is no "on".
  flock(fd, LOCK_SH);
  char buf[32] = {};
  const ssize_t n = pread(fd, buf, sizeof(buf) - 1, 0);
  flock(fd, LOCK_UN);
  close(fd);
  char* end = buf;
  const long left = n > 0 ? strtol(buf, &end, 10) : 0;
  std::string kind(end + strspn(end, " "));
  kind.erase(std::min(kind.find('\n'), kind.size()));
  if (left > 0) return "armed: " + std::to_string(left) + (kind.empty() ? "" : " " + kind) + " writes left";
  // The last write was counted: the power goes at it, before the watcher
  // has seen it go.
  return n > 0 ? "cut" : "on";
}

}  // namespace hu::launcher
