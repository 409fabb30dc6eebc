// The unit server as a process of its own (hu-unitd), and the processes
// that flood it, for the tests of its limits and bounds: its memory,
// descriptors and CPU time are then its own to measure.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "../common/raw_client.h"
#include "hello.h"
#include "hu/testing.h"
#include "protocol/device.h"
#include "protocol/window.h"
#include "protocol/wire.h"

namespace hu::test {

using Clock = std::chrono::steady_clock;

// A number field of /proc/PID/status ("VmRSS:", "Threads:"); -1: none.
inline long StatusOf(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return atol(line.c_str() + strlen(field));
  return -1;
}

// Under a sanitizer a daemon's resident memory is mostly the sanitizer's:
// shadow memory grows with every byte a daemon touches, and the address
// sanitizer keeps freed blocks in its quarantine (256 MiB by default) and in
// a cache per thread of the device host. The memory bounds are the plain
// build's.
// And the server's own work (a registry it loads before its first Hello)
// takes up to ten times as long.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kBoundsMemory = false;
constexpr int kSlowdown = 10;
#else
constexpr bool kBoundsMemory = true;
constexpr int kSlowdown = 1;
#endif

// hu-unitd on a temporary unit (or on the unit folder `root`, removed at
// the end too), with `max_fds` descriptors.
class ServerProcess {
 public:
  explicit ServerProcess(rlim_t max_fds, const std::string& root = "") {
    char tmpl[] = "/tmp/hu-limits-XXXXXX";
    root_ = root.empty() ? std::string(mkdtemp(tmpl)) : root;
    std::string exe = hu::test::BuildPath("platform/hu-unitd");
    pid_ = fork();
    if (pid_ == 0) {
      rlimit lim = {max_fds, max_fds};
      setrlimit(RLIMIT_NOFILE, &lim);
      execl(exe.c_str(), exe.c_str(), root_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Up once it answers Hello.
    for (int i = 0; i < 500 * kSlowdown && !ready_; i++) {
      hu::test::RawClient probe(root_);
      ready_ = probe.hello_ok();
      if (!ready_) usleep(10000);
    }
  }
  ~ServerProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove_all(root_);
  }
  bool ready() const { return ready_; }
  const std::string& root() const { return root_; }

  long RssKb() const { return StatusOf(pid_, "VmRSS:"); }
  pid_t pid() const { return pid_; }
  // User and system time so far, in clock ticks.
  long CpuTicks() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), {});
    std::istringstream fields(all.substr(all.rfind(')') + 2));
    std::string f;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> f; i++) {
      if (i == 14) utime = atol(f.c_str());
      if (i == 15) {
        stime = atol(f.c_str());
        break;
      }
    }
    return utime + stime;
  }
  std::string Log() const {
    std::ifstream in(root_ + "/unit.log");
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

 private:
  std::string root_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

inline void RaiseOwnDescriptorLimit(rlim_t want) {
  rlimit lim;
  getrlimit(RLIMIT_NOFILE, &lim);
  lim.rlim_cur = std::min(want, lim.rlim_max);
  setrlimit(RLIMIT_NOFILE, &lim);
}

// `exe ARGS...` with `env` added, its input and output on pipes.
struct Child {
  pid_t pid = -1;
  int in = -1;   // closing it ends a flood child
  int out = -1;
};

inline Child Start(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  int to[2], from[2];
  if (pipe2(to, O_CLOEXEC) != 0 || pipe2(from, O_CLOEXEC) != 0) return {};
  Child c;
  c.pid = fork();
  if (c.pid == 0) {
    dup2(to[0], 0);
    dup2(from[1], 1);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(to[0]);
  close(from[1]);
  c.in = to[1];
  c.out = from[0];
  return c;
}

// The next line a child writes (without its end).
inline std::string Line(const Child& c) {
  std::string line;
  char ch;
  while (read(c.out, &ch, 1) == 1 && ch != '\n') line += ch;
  return line;
}

// The number a flood child reports once its connections are made.
inline int Ready(const Child& c) {
  const std::string line = Line(c);
  return line.rfind("ready ", 0) == 0 ? atoi(line.c_str() + 6) : -1;
}

inline int End(Child& c) {
  if (c.in >= 0) close(c.in);
  if (c.out >= 0) close(c.out);
  int status = -1;
  waitpid(c.pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A connection that said Hello before the flood, timing one call.
class Caller {
 public:
  Caller(const std::string& path, bool server) : server_(server) {
    fd_ = hu::WireConnect(path);
    timeval tv = {10, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    hu::WireMessage reply;
    ok_ = Send(hu::test::HelloOp(server), hu::test::HelloBody(server, "caller")) && hu::WireRecv(fd_, reply) &&
          reply.hdr.status == 0;
  }
  ~Caller() { close(fd_); }
  bool ok() const { return ok_; }
  // A window list (server) or a board line (device host): the time it
  // took, or -1 when it failed.
  double CallMs() {
    hu::WireWriter w;
    w.Put(server_ ? 0u : 1u);
    auto start = Clock::now();
    hu::WireMessage reply;
    if (!Send(server_ ? hu::op::kEnumWindows : hu::op::kLineGet, w) || !hu::WireRecv(fd_, reply)) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }

 private:
  bool Send(uint16_t op, const hu::WireWriter& w) {
    hu::WireHeader h{static_cast<uint32_t>(w.size()), op, 0, 0, 0};
    return hu::WireSend(fd_, h, w.bytes().data(), nullptr, 0);
  }
  int fd_ = -1;
  bool server_;
  bool ok_ = false;
};

}  // namespace hu::test
