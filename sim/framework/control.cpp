#include "sim/framework/control.h"

#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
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
std::vector<std::shared_ptr<Simulator>>& Registry() {
  static std::vector<std::shared_ptr<Simulator>> v;
  return v;
}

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

std::vector<std::shared_ptr<Simulator>> Simulators() {
  std::lock_guard<std::mutex> g(g_lock);
  return Registry();
}

void ClearSimulators() {
  std::lock_guard<std::mutex> g(g_lock);
  Registry().clear();
}

ControlServer::~ControlServer() { Stop(); }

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

void ControlServer::Loop() {
  for (;;) {
    std::vector<pollfd> p;
    for (int fd : fds_) p.push_back({fd, POLLIN, 0});
    p.push_back({stop_fd_, POLLIN, 0});
    if (poll(p.data(), p.size(), -1) < 0 && errno != EINTR) return;
    if (p.back().revents) return;
    for (size_t i = 0; i < fds_.size(); i++) {
      if (!(p[i].revents & POLLIN)) continue;
      int c = accept4(fds_[i], nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      // A command line that stalls must not hold the simulators up.
      timeval tv = {2, 0};
      setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
      setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
      WireMessage m;
      std::vector<std::string> args;
      bool ok = WireRecv(c, m) && m.hdr.op == kOpCommand;
      if (ok) {
        WireReader r = m.reader();
        uint32_t argc = r.Take<uint32_t>();
        ok = argc <= kMaxArgs;
        for (uint32_t a = 0; ok && a < argc; a++) {
          std::string s;
          ok = r.GetStr8(s, kMaxArg);
          args.push_back(s);
        }
        ok = ok && r.AtEnd();
      }
      m.CloseFds();
      std::string reply = "malformed request";
      bool done = ok && sims_[i]->Command(args, &reply);
      if (!ok) done = false;
      WireWriter w;
      w.PutStr8(reply);
      WireHeader h{static_cast<uint32_t>(w.size()), kOpCommand, 0, 0, done ? 0 : 1};
      WireSend(c, h, w.bytes().data(), nullptr, 0);
      close(c);
    }
  }
}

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
  timeval tv = {10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  WireWriter w;
  w.Put(static_cast<uint32_t>(args.size()));
  for (const std::string& a : args) w.PutStr8(a);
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

std::vector<std::string> ListSimulators(const std::string& unit_root) {
  std::vector<std::string> names;
  DIR* d = opendir((unit_root + "/run/sim").c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n.size() > 5 && n.compare(n.size() - 5, 5, ".sock") == 0) names.push_back(n.substr(0, n.size() - 5));
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace hu::sim
