// The unit server under a flood of connections: its memory stays bounded
// whatever sizes headers announce, connections that never say Hello are
// dropped, and out of descriptors it sheds new clients quickly instead of
// spinning. The server runs as its own process (hu-unitd), so that its
// memory and descriptors are its own.
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "../common/raw_client.h"
#include "hu/testing.h"
#include "protocol/kernel.h"
#include "protocol/registry.h"
#include "protocol/window.h"
#include "protocol/session.h"
#include "protocol/wire.h"
#include "server/server.h"

namespace {

using Clock = std::chrono::steady_clock;

// hu-unitd on a temporary unit, with `max_fds` descriptors.
class ServerProcess {
 public:
  explicit ServerProcess(rlim_t max_fds) {
    char tmpl[] = "/tmp/hu-limits-XXXXXX";
    root_ = mkdtemp(tmpl);
    std::string exe = hu::test::BuildPath("platform/hu-unitd");
    pid_ = fork();
    if (pid_ == 0) {
      rlimit lim = {max_fds, max_fds};
      setrlimit(RLIMIT_NOFILE, &lim);
      execl(exe.c_str(), exe.c_str(), root_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Up once it answers Hello.
    for (int i = 0; i < 500 && !ready_; i++) {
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

  long RssKb() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("VmRSS:", 0) == 0) return atol(line.c_str() + 6);
    return -1;
  }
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

void RaiseOwnDescriptorLimit(rlim_t want) {
  rlimit lim;
  getrlimit(RLIMIT_NOFILE, &lim);
  lim.rlim_cur = std::min(want, lim.rlim_max);
  setrlimit(RLIMIT_NOFILE, &lim);
}

// A header announcing `size` bytes, and one byte of them.
bool Announce(int fd, uint16_t op, uint32_t size) {
  hu::WireHeader h{size, op, 0, 0, 0};
  uint8_t one = 0;
  // The server may drop the connection after the header: no SIGPIPE.
  if (send(fd, &h, sizeof(h), MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof(h))) return false;
  send(fd, &one, 1, MSG_NOSIGNAL);
  return true;
}

// True when the server closed `fd` (waits up to 5 s for it).
bool ClosedByServer(int fd) {
  timeval tv = {5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  char c;
  ssize_t r = recv(fd, &c, 1, 0);
  // A close with our bytes unread arrives as a reset.
  return r == 0 || (r < 0 && (errno == ECONNRESET || errno == EPIPE));
}

TEST(ServerLimits, MemoryStaysBoundedWhenHeadersAnnounceLargeBodies) {
  RaiseOwnDescriptorLimit(4096);
  ServerProcess server(4096);
  ASSERT_TRUE(server.ready());
  const long before = server.RssKb();

  // Before Hello: 500 connections announce the largest body.
  std::vector<int> strangers;
  for (int i = 0; i < 500; i++) {
    int fd = hu::WireConnect(server.root() + "/run/server.sock");
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(Announce(fd, hu::op::kHello, hu::kWireMaxBody));
    strangers.push_back(fd);
  }
  // After Hello: 300 more do, for a request that would be served.
  std::vector<std::unique_ptr<hu::test::RawClient>> known;
  for (int i = 0; i < 300; i++) {
    known.push_back(std::make_unique<hu::test::RawClient>(server.root()));
    ASSERT_TRUE(known.back()->hello_ok());
    ASSERT_TRUE(Announce(known.back()->fd(), hu::op::kCreateEvent, hu::kWireMaxBody));
  }
  for (int i = 0; i < 3; i++) EXPECT_TRUE(hu::test::RawClient(server.root()).hello_ok());

  const long after = server.RssKb();
  EXPECT_LT(after - before, 64 * 1024) << "server RSS grew from " << before << " kB to " << after << " kB";
  // An announcement too large for a connection without Hello drops it.
  EXPECT_TRUE(ClosedByServer(strangers.front()));
  for (int fd : strangers) close(fd);
}

// True when the server still holds `fd` open after `ms` of real time with
// nothing more sent (it is waiting for the announced body).
bool StillOpen(int fd, int ms) {
  timeval tv = {0, ms * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  char c;
  return recv(fd, &c, 1, 0) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

TEST(ServerLimits, AfterHelloEachOpAnnouncesAtMostItsLargestRequest) {
  ServerProcess server(256);
  ASSERT_TRUE(server.ready());
  struct Case {
    const char* what;
    uint16_t op;
    uint32_t size;
    bool dropped;
  } cases[] = {
      {"an event announcing the wire's largest body", hu::op::kCreateEvent, hu::kWireMaxBody, true},
      {"an event just over the default request", hu::op::kCreateEvent, hu::server::kMaxRequestBody + 1, true},
      {"an op nobody handles, over the Hello size", 0x0FFF, hu::server::kMaxHelloBody + 1, true},
      {"an event at the default request", hu::op::kCreateEvent, hu::server::kMaxRequestBody, false},
      {"a registry import of the largest text", hu::op::kRegImport, hu::op::kRegMaxImport, false},
      {"copy data of the largest size", hu::op::kSendMessage, hu::op::kMaxCopyData, false},
  };
  for (const Case& k : cases) {
    hu::test::RawClient client(server.root());
    ASSERT_TRUE(client.hello_ok()) << k.what;
    ASSERT_TRUE(Announce(client.fd(), k.op, k.size)) << k.what;
    if (k.dropped) EXPECT_TRUE(ClosedByServer(client.fd())) << k.what;
    else EXPECT_TRUE(StillOpen(client.fd(), 200)) << k.what;
  }
  EXPECT_TRUE(hu::test::RawClient(server.root()).hello_ok());
}

TEST(ServerLimits, ConnectionsThatNeverSayHelloAreDroppedOldestFirst) {
  RaiseOwnDescriptorLimit(4096);
  ServerProcess server(4096);
  ASSERT_TRUE(server.ready());
  std::vector<int> silent;
  for (int i = 0; i < 300; i++) {
    int fd = hu::WireConnect(server.root() + "/run/server.sock");
    ASSERT_GE(fd, 0);
    silent.push_back(fd);
  }
  EXPECT_TRUE(hu::test::RawClient(server.root()).hello_ok());
  EXPECT_TRUE(ClosedByServer(silent.front()));
  EXPECT_NE(std::string::npos, server.Log().find("did not say Hello"));
  for (int fd : silent) close(fd);
}

TEST(ServerLimits, OutOfDescriptorsNewClientsFailQuicklyAndTheServerDoesNotSpin) {
  RaiseOwnDescriptorLimit(4096);
  ServerProcess server(48);
  ASSERT_TRUE(server.ready());
  std::vector<std::unique_ptr<hu::test::RawClient>> clients;
  int refused = 0;
  for (int i = 0; i < 80; i++) {
    auto start = Clock::now();
    auto c = std::make_unique<hu::test::RawClient>(server.root());
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_LT(took, hu::kWireHelloTimeoutMs + 1000) << "client " << i;
    if (!c->hello_ok()) refused++;
    clients.push_back(std::move(c));
  }
  EXPECT_GT(refused, 0);
  EXPECT_NE(std::string::npos, server.Log().find("out of descriptors"));

  // A client that keeps knocking gets shed each time; the server stays idle
  // otherwise. Spinning on the listening socket would burn the whole second.
  const long cpu_before = server.CpuTicks();
  auto start = Clock::now();
  while (Clock::now() - start < std::chrono::milliseconds(500)) {
    hu::test::RawClient knock(server.root());
    EXPECT_FALSE(knock.hello_ok());
    usleep(50000);
  }
  const long ticks_per_s = sysconf(_SC_CLK_TCK);
  EXPECT_LT(server.CpuTicks() - cpu_before, ticks_per_s / 5);

  // Once clients leave, new ones are served again.
  clients.clear();
  bool served = false;
  for (int i = 0; i < 100 && !served; i++) served = hu::test::RawClient(server.root()).hello_ok();
  EXPECT_TRUE(served);
}

}  // namespace
