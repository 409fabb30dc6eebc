/*
 * Carries text commands to running simulators over one socket each in the unit's run/sim folder.
 * On the serving side, Start opens the sockets and a single thread in Loop accepts connections,
 * gathers each request, has Answer run it on the simulator and sends the reply back. On the
 * calling side, SendSimCommand makes one connection per command and ListSimulators finds the names
 * from the socket files. Stop wakes the thread through an event descriptor and joins it before
 * closing what it polls.
 */
#include "sim/framework/control.h"

#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "core/unit.h"
#include "protocol/wire.h"

namespace hu::sim {
namespace {

constexpr uint16_t kOpCommand = 1;
constexpr uint32_t kMaxArgs = 64;
constexpr uint32_t kMaxArg = 4096;

std::mutex g_lock;
// A function-local static exists from its first use, so simulators can register during static
// initialisation of other code. Callers hold `g_lock`.
std::vector<std::shared_ptr<Simulator>>& Registry() {
  static std::vector<std::shared_ptr<Simulator>> v;
  return v;
}

// The name becomes part of a socket path, so slashes and dots are refused.
bool NameOk(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  return true;
}

}  // namespace

void AddSimulator(std::shared_ptr<Simulator> s) {
  std::lock_guard<std::mutex> g(g_lock);
  Registry().push_back(std::move(s));
}

// Returns a copy, so the caller can walk it without the lock, and its shared pointers keep the
// simulators alive after ClearSimulators.
std::vector<std::shared_ptr<Simulator>> Simulators() {
  std::lock_guard<std::mutex> g(g_lock);
  return Registry();
}

void ClearSimulators() {
  std::lock_guard<std::mutex> g(g_lock);
  Registry().clear();
}

ControlServer::~ControlServer() { Stop(); }

// A failure part way leaves the sockets opened so far in `fds_` and `paths_`, where Stop or the
// destructor cleans them up.
bool ControlServer::Start(std::vector<std::shared_ptr<Simulator>> sims, std::string* why) {
  std::string dir = UnitRunDir() + "/sim";
  mkdir(UnitRunDir().c_str(), 0700);
  mkdir(dir.c_str(), 0700);
  for (const auto& s : sims) {
    if (!NameOk(s->name())) {
      *why = "bad simulator name: " + s->name();
      return false;
    }
    std::string path = dir + "/" + s->name() + ".sock";
    int fd = WireListen(path);
    if (fd < 0) {
      *why = "cannot listen on " + path + ": " + strerror(errno);
      return false;
    }
    fds_.push_back(fd);
    paths_.push_back(path);
  }
  // `sims_[i]` belongs to `fds_[i]`; Loop uses the listener's index to find the simulator.
  sims_ = std::move(sims);
  // Without it Stop could never end the thread.
  stop_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop_fd_ < 0) {
    *why = std::string("cannot make the stop event: ") + strerror(errno);
    return false;
  }
  thread_ = std::thread([this] { Loop(); });
  return true;
}

// The thread must end before the descriptors close, since it polls them. Calling this twice, or
// after a failed Start, is fine: what was never opened or is already cleared is skipped.
void ControlServer::Stop() {
  if (stop_fd_ >= 0) {
    uint64_t one = 1;
    ssize_t n = write(stop_fd_, &one, sizeof(one));
    (void)n;
  }
  if (thread_.joinable()) thread_.join();
  for (int fd : fds_) close(fd);
  for (const std::string& p : paths_) unlink(p.c_str());
  if (stop_fd_ >= 0) close(stop_fd_);
  fds_.clear();
  paths_.clear();
  stop_fd_ = -1;
}

namespace {

constexpr size_t kMaxPending = 32;       // connections in progress; the oldest goes first
constexpr uint64_t kStalledAfterMs = 2000;  // without a byte moving either way
// The count, then up to 64 arguments and the folder, each with a 4-byte length: 4 + 65 * 4100 =
// 266504 bytes.
constexpr uint32_t kMaxRequest = 4 + (kMaxArgs + 1) * (4 + kMaxArg);

// Monotonic, so setting the wall clock neither drops a connection nor keeps a stalled one.
uint64_t RealMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

// The reply to one whole request (`in`: header and body).
std::vector<uint8_t> Answer(Simulator& sim, const std::vector<uint8_t>& in) {
  // `in` must hold at least a header; Loop calls this only when header and body are complete.
  WireHeader h;
  memcpy(&h, in.data(), sizeof(h));
  WireReader r(in.data() + sizeof(h), in.size() - sizeof(h));
  std::vector<std::string> args;
  uint32_t argc = r.Take<uint32_t>();
  // The count is checked before the loop uses it, so a huge value reads no arguments.
  bool ok = h.op == kOpCommand && h.nfds == 0 && argc <= kMaxArgs;
  for (uint32_t a = 0; ok && a < argc; a++) {
    std::string s;
    ok = r.GetStr8(s, kMaxArg);
    args.push_back(s);
  }
  // The caller's working folder, which its relative file names are in.
  std::string folder;
  // The folder is optional, but when present it must be an absolute path and the last thing in the
  // request.
  if (ok && !r.AtEnd()) ok = r.GetStr8(folder, kMaxArg) && !folder.empty() && folder[0] == '/';
  ok = ok && r.AtEnd();
  std::string reply = "malformed request";
  bool done = ok && sim.Command(args, &reply, folder);
  WireWriter w;
  w.PutStr8(reply);
  // Status 0 means the command succeeded; SendSimCommand turns it into `*ok`.
  WireHeader rh{static_cast<uint32_t>(w.size()), kOpCommand, 0, 0, done ? 0 : 1};
  std::vector<uint8_t> out(reinterpret_cast<const uint8_t*>(&rh), reinterpret_cast<const uint8_t*>(&rh) + sizeof(rh));
  out.insert(out.end(), w.bytes().begin(), w.bytes().end());
  return out;
}

}  // namespace

// Every connection is served a step at a time, as its bytes come and go:
// one that stalls holds up neither the others nor the simulators' commands.
void ControlServer::Loop() {
  // A connection carries one request. While `out` is empty it is reading; once Answer fills `out`
  // it only sends, and it closes after the last byte.
  struct Conn {
    int fd;
    size_t sim;
    uint64_t moved_ms;  // when a byte last moved
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
    size_t sent = 0;
  };
  std::vector<Conn> conns;  // oldest first
  auto end = [&](size_t i) {
    close(conns[i].fd);
    conns.erase(conns.begin() + static_cast<long>(i));
  };
  for (;;) {
    std::vector<pollfd> p;
    // The order is listeners, stop event, connections, so connection i sits at fds_.size() + 1 +
    // i.
    for (int fd : fds_) p.push_back({fd, POLLIN, 0});
    p.push_back({stop_fd_, POLLIN, 0});
    uint64_t now = RealMs(), next = ~0ull;
    for (const Conn& c : conns) {
      p.push_back({c.fd, static_cast<short>(c.out.empty() ? POLLIN : POLLOUT), 0});
      next = std::min(next, c.moved_ms + kStalledAfterMs);
    }
    // Sleeps until the earliest stall deadline, or without limit when there are no connections.
    // Last byte at 10000 and now 10500 gives 1500 ms.
    int timeout = next == ~0ull ? -1 : next <= now ? 0 : static_cast<int>(next - now);
    if (poll(p.data(), p.size(), timeout) < 0 && errno != EINTR) return;
    if (p[fds_.size()].revents) return;
    now = RealMs();
    // Connections first: a new one may push the oldest out.
    for (size_t i = conns.size(); i-- > 0;) {
      // Going from the last to the first lets end(i) erase an entry without shifting those still
      // to visit, so they keep matching `p`.
      const pollfd& q = p[fds_.size() + 1 + i];
      Conn& c = conns[i];
      bool gone = false;
      if (q.revents & POLLOUT) {
        ssize_t n = send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
        if (n > 0) {
          c.sent += static_cast<size_t>(n);
          c.moved_ms = now;
        }
        gone = (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || c.sent == c.out.size();
      } else if (q.revents & (POLLIN | POLLHUP | POLLERR)) {
        // Asks for the header first and then exactly the rest of the body, so a read never goes
        // past the request.
        size_t need = sizeof(WireHeader);
        if (c.in.size() >= need) {
          WireHeader h;
          memcpy(&h, c.in.data(), sizeof(h));
          need += h.size;
        }
        uint8_t chunk[16384];
        ssize_t n = WireRecvSome(c.fd, chunk, std::min(sizeof(chunk), need - c.in.size()), nullptr);
        if (n > 0) {
          c.in.insert(c.in.end(), chunk, chunk + n);
          c.moved_ms = now;
          WireHeader h;
          if (c.in.size() >= sizeof(h)) {
            memcpy(&h, c.in.data(), sizeof(h));
            // An oversized request is dropped as soon as its header is in, before its body is
            // collected.
            if (h.size > kMaxRequest) gone = true;
            else if (c.in.size() == sizeof(h) + h.size) c.out = Answer(*sims_[c.sim], c.in);
          }
        } else {
          // Zero means the peer closed. When no data is ready the connection stays, until the
          // stall limit ends it.
          gone = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        }
      }
      // Must stay last in the loop body: end(i) erases the element `c` refers to.
      if (gone || now - c.moved_ms >= kStalledAfterMs) end(i);
    }
    for (size_t i = 0; i < fds_.size(); i++) {
      if (!(p[i].revents & POLLIN)) continue;
      // Non-blocking, because one thread serves all connections and must not wait on a single one.
      int fd = accept4(fds_[i], nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) continue;
      if (conns.size() >= kMaxPending) end(0);
      conns.push_back({fd, i, now, {}, {}, 0});
    }
  }
}

// The return value tells whether an answer came, and `*ok` whether the command succeeded. A
// refused command thus returns true with `*ok` false and the reason in `*reply`.
bool SendSimCommand(const std::string& unit_root, const std::string& name, const std::vector<std::string>& args,
                    std::string* reply, bool* ok) {
  *ok = false;
  if (!NameOk(name)) {
    *reply = "no simulator named " + name;
    return false;
  }
  int fd = WireConnect(unit_root + "/run/sim/" + name + ".sock");
  if (fd < 0) {
    *reply = "no simulator named " + name + " is running";
    return false;
  }
  // Without a receive limit, a simulator that never answers would hang the caller; it is 10
  // seconds.
  timeval tv = {10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  WireWriter w;
  w.Put(static_cast<uint32_t>(args.size()));
  for (const std::string& a : args) w.PutStr8(a);
  // A file the command names is the caller's: the simulator, which runs
  // in the folder the unit was started from, reads it relative to this.
  char cwd[4096];
  // If the folder cannot be had as an absolute path it is left out, which Answer accepts.
  if (getcwd(cwd, sizeof(cwd)) && cwd[0] == '/') w.PutStr8(cwd);
  WireHeader h{static_cast<uint32_t>(w.size()), kOpCommand, 0, 0, 0};
  WireMessage m;
  bool sent = WireSend(fd, h, w.bytes().data(), nullptr, 0) && WireRecv(fd, m);
  close(fd);
  if (!sent) {
    *reply = "simulator " + name + " did not answer";
    return false;
  }
  m.CloseFds();
  WireReader r = m.reader();
  r.GetStr8(*reply, 1u << 22);
  *ok = m.hdr.status == 0;
  return true;
}

// Looks only at file names and connects to nothing, so a name means that a socket file exists. A
// missing folder gives an empty list.
std::vector<std::string> ListSimulators(const std::string& unit_root) {
  std::vector<std::string> names;
  DIR* d = opendir((unit_root + "/run/sim").c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    // The size test keeps a bare ".sock" from yielding an empty name.
    if (n.size() > 5 && n.compare(n.size() - 5, 5, ".sock") == 0) names.push_back(n.substr(0, n.size() - 5));
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace hu::sim
