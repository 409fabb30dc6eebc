#include "core/log.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <mutex>

#include "core/unit.h"

namespace hu {
namespace {

// Never destroyed: a thread left running may still log while exit()
// destroys static objects.
struct Capture {
  std::mutex lock;
  std::function<void(std::string_view)> sink;
};
Capture& TheCapture() {
  static Capture* capture = new Capture();
  return *capture;
}

// Opens the log to append a record, first moving a full one aside. Every
// process of the unit writes here: the one that moves it holds a lock on
// it and checks that the name still means the full file, so that two
// writers never move the new file over the old one. A link in the log's
// place is not followed: the unit's processes may run as root, and would
// append wherever it points.
// Nor is what is no file: a FIFO there would hold every process of the
// unit at its first record, which goes to its own output instead.
constexpr int kLogFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
int OpenLog(const std::string& path) {
  int fd = open(path.c_str(), kLogFlags, 0600);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    return -1;
  }
  if (fd < 0 || static_cast<size_t>(st.st_size) < kLogRotateBytes) return fd;
  if (flock(fd, LOCK_EX) == 0) {
    struct stat now;
    if (stat(path.c_str(), &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev)
      rename(path.c_str(), (path + ".1").c_str());
    flock(fd, LOCK_UN);
  }
  close(fd);
  return open(path.c_str(), kLogFlags, 0600);
}

}  // namespace

void LogWrite(std::string_view who, std::string_view text) {
  std::string out;
  out.reserve(text.size() + who.size() + 8);
  bool line_start = true;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (line_start) {
      out.append(who);
      out.append(": ");
      line_start = false;
    }
    out.push_back(c);
    if (c == '\n') line_start = true;
  }
  if (out.empty() || out.back() != '\n') {
    if (line_start) {
      out.append(who);
      out.append(": ");
    }
    out.push_back('\n');
  }

  std::string root = UnitRoot();
  bool logged = false;
  if (!root.empty()) {
    // One write per record with O_APPEND keeps records of concurrent
    // processes whole.
    int fd = OpenLog(UnitLogPath());
    if (fd >= 0) {
      ssize_t w = write(fd, out.data(), out.size());
      (void)w;
      close(fd);
      logged = true;
    }
  }
  // A log that cannot be opened loses no record: it goes to the process's
  // own output (a daemon's run/NAME.out).
  const char* echo = getenv("HU_LOG_STDERR");
  if (!logged || (echo && *echo == '1')) {
    ssize_t w = write(2, out.data(), out.size());
    (void)w;
  }
}

void LogText(std::string_view text) {
  {
    Capture& c = TheCapture();
    std::lock_guard<std::mutex> g(c.lock);
    if (c.sink) c.sink(text);
  }
  LogWrite(ProcessName(), text);
}

void SetLogCapture(std::function<void(std::string_view)> sink) {
  Capture& c = TheCapture();
  std::lock_guard<std::mutex> g(c.lock);
  c.sink = std::move(sink);
}

}  // namespace hu
