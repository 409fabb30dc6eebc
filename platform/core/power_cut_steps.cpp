/*
 * Counts simulated writes down in a file shared by the unit's processes and leaves the mark that
 * the power has gone. The count is read, lowered and written back under one exclusive lock.
 */
#include "core/power_cut_steps.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>

#include "core/log.h"
#include "core/unit.h"

namespace hu {

bool TakePowerCutStep(const char* kind) {
  if (UnitRoot().empty()) return false;
  int fd = open((UnitRunDir() + "/power.cut").c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  flock(fd, LOCK_EX);  // chips in several processes count down one number
  char buf[32] = {};
  ssize_t n = pread(fd, buf, sizeof(buf) - 1, 0);
  char* end = buf;
  long left = n > 0 ? strtol(buf, &end, 10) : 0;
  // "N" counts every write; "N KIND" only those of that kind.
  std::string only(end + strspn(end, " "));
  only.erase(std::min(only.find('\n'), only.size()));
  bool cut = false;
  // A count of 0 is spent: going from 1 to 0 cuts once, and later writes pass.
  if (left > 0 && (only.empty() || only == kind)) {
    left--;
    std::string s = std::to_string(left) + (only.empty() ? "" : " " + only) + "\n";
    // Truncating first keeps old digits from surviving when 10 becomes 9.
    if (ftruncate(fd, 0) != 0 || pwrite(fd, s.data(), s.size(), 0) < 0) LogText("power cut: cannot count a write");
    cut = left == 0;
  }
  flock(fd, LOCK_UN);
  close(fd);
  return cut;
}

void MarkPowerOff(const std::string& why) {
  FILE* f = fopen((UnitRunDir() + "/power.off").c_str(), "a");
  if (!f) return;
  fprintf(f, "%s\n", why.c_str());
  fclose(f);
}

}  // namespace hu
