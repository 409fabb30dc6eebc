// The unit server under a flood of connections: its memory stays bounded
// whatever sizes headers announce, connections that never say Hello are
// dropped, and out of descriptors it sheds new clients quickly instead of
// spinning. The server runs as its own process (hu-unitd), so that its
// memory and descriptors are its own. Under a flood of strangers the
// unit's own programs and its operator (`hu`) keep their share, and the
// drops are told in the log as a summary.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "../common/raw_client.h"
#include "devhost/device_host.h"
#include "hello.h"
#include "hu/testing.h"
#include "protocol/device.h"
#include "protocol/kernel.h"
#include "protocol/registry.h"
#include "protocol/session.h"
#include "protocol/shared.h"
#include "protocol/window.h"
#include "protocol/wire.h"
#include "server/server.h"
#include "server_process.h"

namespace {

using namespace hu::test;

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

// On a unit where nothing else happens, a connection that never says Hello
// is dropped at its time: the loop wakes for the oldest one's deadline, as
// the device host does. It stayed until the next connection came (30 s and
// more on a quiet unit, against the 5 s allowed).
TEST(ServerLimits, AConnectionThatNeverSaysHelloIsDroppedOnAQuietUnit) {
  char tmpl[] = "/tmp/hu-limits-XXXXXX";
  const std::string root = mkdtemp(tmpl);
  hu::server::Server::Options opts;
  opts.unit_root = root;
  opts.hello_within_ms = 200;  // of real time: a short wait for the test
  {
    hu::server::Server server(opts);
    ASSERT_TRUE(server.Start());
    std::thread loop([&] { server.Run(); });
    const int silent = hu::WireConnect(root + "/run/server.sock");
    EXPECT_GE(silent, 0);
    EXPECT_TRUE(ClosedByServer(silent));  // within 5 s
    close(silent);
    server.Stop();
    loop.join();
  }
  std::filesystem::remove_all(root);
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

// Out of descriptors to the last one, with every connection past its
// Hello (none to drop to make room) and the last descriptor taken by a
// mapping, the server sheds a newcomer and goes back to its loop: the
// kernel refuses an accept for want of a descriptor whether a connection
// waits or not, and the server looped on accept for good, a core at 100%,
// answering nobody again.
TEST(ServerLimits, OutOfDescriptorsTheServerGoesOnServingWhoIsConnected) {
  RaiseOwnDescriptorLimit(4096);
  ServerProcess server(300);
  ASSERT_TRUE(server.ready());
  std::vector<std::unique_ptr<hu::test::RawClient>> clients;
  for (int i = 0; i < 400; i++) {
    auto c = std::make_unique<hu::test::RawClient>(server.root());
    if (!c->hello_ok()) break;
    clients.push_back(std::move(c));
  }
  ASSERT_GE(clients.size(), 2u);
  ASSERT_LT(clients.size(), 400u) << "the server's descriptors never ran out";
  // A descriptor the last refusal left free, if any, goes to a mapping.
  hu::WireWriter mapping;
  mapping.PutStr(u"LastDescriptor");
  mapping.Put(uint64_t{4096});
  hu::WireMessage made;
  ASSERT_TRUE(clients.front()->Call(hu::op::kMappingCreate, mapping, made));
  made.CloseFds();
  const long cpu_before = server.CpuTicks();
  const auto start = Clock::now();
  int answered = 0, calls = 0;
  while (Clock::now() - start < std::chrono::milliseconds(500)) {
    hu::test::RawClient knock(server.root());
    EXPECT_FALSE(knock.hello_ok());
    hu::WireWriter w;
    w.Put(0u);
    hu::WireMessage reply;
    calls++;
    if (clients[static_cast<size_t>(calls) % clients.size()]->Call(hu::op::kEnumWindows, w, reply)) answered++;
    usleep(50000);
  }
  EXPECT_EQ(calls, answered) << "the connected clients were not answered";
  EXPECT_LT(server.CpuTicks() - cpu_before, sysconf(_SC_CLK_TCK) / 5);
  clients.pop_back();
  bool served = false;
  for (int i = 0; i < 20 && !served; i++) served = hu::test::RawClient(server.root()).hello_ok();
  EXPECT_TRUE(served);
}

// ---- Floods from many processes ------------------------------------------------------------

// One of the unit's own programs (started by the unit: its environment says
// so) connecting and saying Hello: true when it was taken.
bool OwnProgramConnects(const std::string& root, const std::string& socket, const char* peer) {
  Child c = Start({hu::test::BuildPath("platform/tests/kernel/flood_child"), root + "/run/" + socket, peer, "once"},
                  {"HU_UNIT=" + root, "HU_CE_PATH=\\Windows\\own.exe"});
  return End(c) == 0;
}

// A device host of the unit at `root`, as its own process.
class DeviceHostProcess {
 public:
  explicit DeviceHostProcess(const std::string& root) {
    std::string exe = hu::test::BuildPath("platform/devhost/hu-devhost");
    pid_ = fork();
    if (pid_ == 0) {
      setenv("HU_UNIT", root.c_str(), 1);
      execl(exe.c_str(), exe.c_str(), root.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 1000 && access((root + "/run/devhost.ready").c_str(), F_OK) != 0; i++) usleep(10000);
    ready_ = access((root + "/run/devhost.ready").c_str(), F_OK) == 0;
  }
  ~DeviceHostProcess() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool ready() const { return ready_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

struct Flood {
  const char* mode;
  int per_process;  // connections of each of 20 processes
};

// Floods the daemon `pid` behind `socket` from 20 processes with each kind
// of flood in turn; meanwhile a caller connected before is answered, the
// daemon's memory stays within `max_growth_kb` and its threads within
// `max_threads`, and the unit's own programs still connect.
void CheckFloods(const std::string& root, const std::string& socket, bool server, pid_t pid,
                 const std::vector<Flood>& floods, long max_growth_kb, long max_threads) {
  const char* peer = server ? "server" : "devhost";
  Caller caller(root + "/run/" + socket, server);
  ASSERT_TRUE(caller.ok());
  const long rss_before = StatusOf(pid, "VmRSS:");
  for (const Flood& f : floods) {
    SCOPED_TRACE(f.mode);
    std::vector<Child> children;
    for (int i = 0; i < 20; i++)
      children.push_back(Start({hu::test::BuildPath("platform/tests/kernel/flood_child"), root + "/run/" + socket,
                                peer, f.mode, std::to_string(f.per_process)}));
    int kept = 0;
    for (Child& c : children) kept += std::max(0, Ready(c));
    const double ms = caller.CallMs();
    const long rss = StatusOf(pid, "VmRSS:"), threads = StatusOf(pid, "Threads:");
    const bool own = OwnProgramConnects(root, socket, peer);
    printf("[ flood    ] %s %s: %d of %d kept; a call took %.1f ms; +%ld kB; %ld threads; own program %s\n", peer,
           f.mode, kept, 20 * f.per_process, ms, rss - rss_before, threads, own ? "connected" : "REFUSED");
    EXPECT_GE(ms, 0) << "the caller was dropped";
    EXPECT_TRUE(own);
    if (kBoundsMemory) {
      EXPECT_LT(rss - rss_before, max_growth_kb);
    }
    EXPECT_LE(threads, max_threads);
    for (Child& c : children) EXPECT_EQ(0, End(c));
  }
  // What the floods took is given back once they end, not kept for the next.
  long after = 0;
  for (int i = 0; i < 200; i++) {
    after = StatusOf(pid, "VmRSS:");
    if (after - rss_before < 16 * 1024) break;
    usleep(20000);
  }
  printf("[ flood    ] %s after the floods: %+ld kB\n", peer, after - rss_before);
  if (kBoundsMemory) {
    EXPECT_LT(after - rss_before, 16 * 1024);
  }
}

TEST(ServerLimits, FloodsFromTwentyProcessesLeaveTheUnitsProgramsServed) {
  // Fewer descriptors than 20 processes' connections: without a reserve
  // the unit's programs would find none left.
  RaiseOwnDescriptorLimit(4096);
  ServerProcess server(2048);
  ASSERT_TRUE(server.ready());
  CheckFloods(server.root(), "server.sock", true, server.pid(), {{"silent", 50}, {"hello", 110}, {"half", 10}},
              (hu::server::kMaxBuffered >> 10) + 32 * 1024, 8);
  EXPECT_NE(std::string::npos, server.Log().find("too many connections"));
  EXPECT_NE(std::string::npos, server.Log().find("buffers full"));
}

TEST(DeviceHostLimits, FloodsFromTwentyProcessesLeaveTheUnitsProgramsServed) {
  RaiseOwnDescriptorLimit(4096);
  ServerProcess server(4096);
  ASSERT_TRUE(server.ready());
  DeviceHostProcess host(server.root());
  ASSERT_TRUE(host.ready());
  CheckFloods(server.root(), "devhost.sock", false, host.pid(), {{"silent", 20}, {"hello", 40}, {"half", 10}},
              (hu::devhost::kMaxBodiesInFlight >> 10) + 48 * 1024,
              static_cast<long>(hu::devhost::kMaxClients + hu::devhost::kMaxAwaitingHello) + 16);
  std::ifstream in(server.root() + "/unit.log");
  std::string log((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(std::string::npos, log.find("devhost: too many connections"));
}

// ---- The unit's share under a flood --------------------------------------------------------

using HuResult = hu::test::HuRun;
HuResult Hu(const std::string& unit, const std::string& args) { return hu::test::RunHu(unit, args); }

// 20 strangers' processes, each holding `per_process` connections of `mode`
// to the daemon behind `socket` of `unit`, until the object ends.
class StrangerFlood {
 public:
  StrangerFlood(const std::string& unit, const std::string& socket, bool server, const char* mode, int per_process) {
    for (int i = 0; i < 20; i++)
      children_.push_back(Start({hu::test::BuildPath("platform/tests/kernel/flood_child"), unit + "/run/" + socket,
                                 server ? "server" : "devhost", mode, std::to_string(per_process)}));
    for (Child& c : children_) kept_ += std::max(0, Ready(c));
  }
  ~StrangerFlood() {
    for (Child& c : children_) End(c);
  }
  int kept() const { return kept_; }

 private:
  std::vector<Child> children_;
  int kept_ = 0;
};

// A file under the unit's fs/, its path's parts matched without regard to
// case as the unit's file system does; its bytes, or "" when missing.
std::string UnitFile(const std::string& unit, const std::vector<std::string>& parts) {
  std::filesystem::path at = unit + "/fs";
  for (const std::string& p : parts) {
    std::filesystem::path found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(at, ec))
      if (strcasecmp(e.path().filename().c_str(), p.c_str()) == 0) found = e.path();
    if (found.empty()) return "";
    at = found;
  }
  std::ifstream in(at, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

uint32_t Word(const std::string& bytes, size_t at) {
  if (bytes.size() < at + 4) return 0xFFFFFFFF;
  uint32_t v = 0;
  memcpy(&v, bytes.data() + at, 4);
  return v;
}

// The unit's operator is one of its own: with strangers holding every
// connection they may (20 processes of 200 idle Hellos), `hu windows`,
// `hu tap`, `hu send` are served and `hu stop` powers the unit off, which
// saves what changed.
TEST(ServerLimits, TheUnitsOperatorIsServedUnderAStrangerFlood) {
  RaiseOwnDescriptorLimit(8192);
  char tmpl[] = "/tmp/hu-limits-XXXXXX";
  const std::string unit = std::string(mkdtemp(tmpl)) + "/unit";
  HuResult r = Hu(unit, "start");
  ASSERT_EQ(0, r.code) << r.out;
  {
    StrangerFlood flood(unit, "server.sock", true, "hello", 200);
    printf("[ flood    ] %d of 4000 strangers' Hellos kept\n", flood.kept());
    EXPECT_GE(flood.kept(), static_cast<int>(hu::server::kMaxConns - hu::server::kReservedConns) - 64);
    r = Hu(unit, "windows");
    EXPECT_EQ(0, r.code) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("title=\"KVO_Conductor\"")) << r.out;
    r = Hu(unit, "tap 400 240");
    EXPECT_EQ(0, r.code) << r.out;
    // The dimmer by day 10, at night 3: the shell saves it at the power-off.
    r = Hu(unit, "send KVO_Conductor WM_DIMMER_SET 0x0A03 0");
    EXPECT_EQ(0, r.code) << r.out;
    r = Hu(unit, "stop");
    EXPECT_EQ(0, r.code) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("stopped after its power-off")) << r.out;
  }
  const std::string cfg = UnitFile(unit, {"NAND Flash", "APP", "Appls", "MainSetting.cfg"});
  EXPECT_EQ(10u, Word(cfg, 4 + 136)) << "the dimmer by day was not saved";
  EXPECT_EQ(3u, Word(cfg, 4 + 140));
  Hu(unit, "stop --cut");
  std::filesystem::remove_all(std::filesystem::path(unit).parent_path());
}

// The tools a person runs on the unit (dmbcmd, rdsdump) are its operators
// too: with strangers holding every connection they may to the server and
// to the device host, each is served.
TEST(ServerLimits, TheUnitsToolsAreServedUnderAStrangerFlood) {
  RaiseOwnDescriptorLimit(8192);
  char tmpl[] = "/tmp/hu-limits-XXXXXX";
  const std::string unit = std::string(mkdtemp(tmpl)) + "/unit";
  HuResult r = Hu(unit, "start --bare --edition BUYERCODE_01_KOREA_KVO");
  ASSERT_EQ(0, r.code) << r.out;
  struct Case {
    const char* command;  // after the unit's HU_UNIT
    const char* prints;
  } cases[] = {
      {"tools/hu/dmbcmd status", "active list "},
      {"tools/rdsdump/rdsdump --tune 8930 --seconds 1", ""},
  };
  {
    StrangerFlood server_flood(unit, "server.sock", true, "hello", 200);
    StrangerFlood host_flood(unit, "devhost.sock", false, "hello", 40);
    printf("[ flood    ] %d of 4000 strangers' Hellos kept by the server, %d of 800 by the host\n",
           server_flood.kept(), host_flood.kept());
    for (const Case& k : cases) {
      SCOPED_TRACE(k.command);
      r = hu::test::RunShell("HU_UNIT='" + unit + "' " + hu::test::BuildPath(k.command));
      EXPECT_EQ(0, r.code) << r.out;
      EXPECT_NE(std::string::npos, r.out.find(k.prints)) << r.out;
    }
  }
  Hu(unit, "stop --cut");
  std::filesystem::remove_all(std::filesystem::path(unit).parent_path());
}

// Strangers' requests still arriving (80 writes of 1 MiB, all but their
// last byte sent) leave the unit's own programs their share of the host's
// buffers, and give their memory back once they end.
TEST(DeviceHostLimits, StrangersHalfSentWritesLeaveTheUnitsProgramsTheirShare) {
  RaiseOwnDescriptorLimit(4096);
  ServerProcess server(4096);
  ASSERT_TRUE(server.ready());
  DeviceHostProcess host(server.root());
  ASSERT_TRUE(host.ready());
  auto own_write = [&] {
    Child c = Start({hu::test::BuildPath("platform/tests/kernel/flood_child"), server.root() + "/run/devhost.sock",
                     "devhost", "write"},
                    {"HU_UNIT=" + server.root(), "HU_CE_PATH=\\NAND Flash\\APP\\Conductor.exe"});
    return End(c) == 0;
  };
  ASSERT_TRUE(own_write());
  const long before = StatusOf(host.pid(), "VmRSS:");
  {
    StrangerFlood flood(server.root(), "devhost.sock", false, "most", 4);
    const long during = StatusOf(host.pid(), "VmRSS:");
    const bool served = own_write();
    printf("[ flood    ] %d strangers' writes under way; +%ld kB; the unit's write %s\n", flood.kept(),
           during - before, served ? "served" : "REFUSED");
    EXPECT_TRUE(served);
  }
  // The strangers' bytes are given back: not kept for the next flood.
  long after = 0;
  for (int i = 0; i < 200; i++) {
    after = StatusOf(host.pid(), "VmRSS:");
    if (after - before < 16 * 1024) break;
    usleep(20000);
  }
  printf("[ flood    ] after the flood: +%ld kB\n", after - before);
  if (kBoundsMemory) {
    EXPECT_LT(after - before, 16 * 1024);
  }
  EXPECT_TRUE(own_write());
  // 80 MiB do not fit the strangers' 48: the writes refused are told.
  EXPECT_NE(std::string::npos, server.Log().find("devhost: a request over the host's buffers from flood; connection "
                                                 "dropped"))
      << server.Log();
}

// The pools bound what large bodies pin. An ordinary call of a stranger
// connected before a flood is read while strangers' half-sent writes fill
// their share to the byte, or overshoot it for a moment with a take that is
// given back: it was refused and its connection dropped.
TEST(DeviceHostLimits, ASmallRequestIsReadWhateverTheLargeOnesHold) {
  constexpr uint64_t kMax = 64u << 20, kShare = 48u << 20;
  struct Case {
    const char* what;
    uint64_t all, strangers;  // held by others when the request comes
    uint32_t size;
    bool read;
  } cases[] = {
      {"the strangers' share full", kShare, kShare, 4, true},
      {"the strangers' share overshot", kShare + 3, kShare + 3, 4, true},
      {"the whole pool full", kMax, kShare, hu::kWireSmallBody, true},
      {"a large body, the share full", kShare, kShare, hu::kWireSmallBody + 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int sv[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv));
    std::atomic<uint64_t> all{c.all}, strangers{c.strangers};
    hu::WireRecvLimits limits;
    limits.in_flight = &all;
    limits.max_in_flight = kMax;
    limits.share_in_flight = &strangers;
    limits.max_share_in_flight = kShare;
    std::vector<uint8_t> body(c.size, 0x5A);
    hu::WireHeader h{c.size, hu::op::kDevWrite, 0, 0, 0};
    std::thread writer([&] { hu::WireSend(sv[1], h, body.data(), nullptr, 0); });
    hu::WireMessage m;
    errno = 0;
    EXPECT_EQ(c.read, hu::WireRecv(sv[0], m, limits));
    if (c.read) EXPECT_EQ(c.size, m.body.size());
    else EXPECT_EQ(ENOBUFS, errno);
    EXPECT_EQ(c.all, all.load());
    EXPECT_EQ(c.strangers, strangers.load());
    close(sv[0]);
    writer.join();
    close(sv[1]);
  }
}

// A request the device host refuses before reading it (larger than its
// operation takes, or descriptors its header does not tell) drops the
// connection and says why, as the server does: a stranger's, at once or in
// the next second's summary.
TEST(DeviceHostLimits, ARequestItRefusesIsTold) {
  ServerProcess server(1024);
  ASSERT_TRUE(server.ready());
  DeviceHostProcess host(server.root());
  ASSERT_TRUE(host.ready());
  struct Case {
    hu::WireHeader header;
    const char* told;
  } cases[] = {
      {{13 + hu::op::kMaxDeviceIo, hu::op::kDevWrite, 0, 0, 0},
       "a request larger than its operation takes from caller; connection dropped"},
      {{4, hu::op::kDevWrite, 1, 0, 0},
       "a request whose descriptors did not come with it from caller; connection dropped"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.told);
    const int fd = hu::WireConnect(server.root() + "/run/devhost.sock");
    ASSERT_GE(fd, 0);
    timeval tv = {10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    hu::WireWriter hello = hu::test::HelloBody(false, "caller");
    hu::WireHeader h{static_cast<uint32_t>(hello.size()), hu::op::kDevHello, 0, 0, 0};
    hu::WireMessage reply;
    ASSERT_TRUE(hu::WireSend(fd, h, hello.bytes().data(), nullptr, 0) && hu::WireRecv(fd, reply));
    ASSERT_EQ(static_cast<ssize_t>(sizeof(k.header)), send(fd, &k.header, sizeof(k.header), MSG_NOSIGNAL));
    char c;
    EXPECT_EQ(0, recv(fd, &c, 1, 0)) << "the connection was kept";
    close(fd);
    bool told = false;
    for (int i = 0; i < 250 && !told; i++) {
      told = server.Log().find(k.told) != std::string::npos;
      if (!told) usleep(20000);
    }
    EXPECT_TRUE(told) << server.Log();
  }
}

// The log lines of `who` ("unitd: ") about dropped connections, and how
// many drops they tell: a `drop` line tells one, a summary its number.
struct DropLines {
  int lines = 0;
  long drops = 0;
};
DropLines CountDrops(const std::string& log, const std::string& who, const std::string& drop) {
  DropLines d;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find(who);
    if (at == std::string::npos) continue;
    char* end = nullptr;
    const long n = strtol(line.c_str() + at + who.size(), &end, 10);
    if (n > 0 && strncmp(end, " more connections dropped in the last ", 38) == 0) {
      d.lines++;
      d.drops += n;
    } else if (line.compare(at + who.size(), drop.size(), drop) == 0) {
      d.lines++;
      d.drops++;
    }
  }
  return d;
}

// A flood of connections the daemon drops (a Hello that claims another
// process) leaves the log's history: the drops are told at most once a
// second, all of them counted.
TEST(ServerLimits, DroppedConnectionsAreToldAsASummaryAtMostOnceASecond) {
  RaiseOwnDescriptorLimit(4096);
  ServerProcess server(4096);
  ASSERT_TRUE(server.ready());
  DeviceHostProcess host(server.root());
  ASSERT_TRUE(host.ready());
  struct Case {
    const char* socket;
    bool server;
    const char* who;
    const char* drop;  // what a line of one drop says
  } cases[] = {
      {"server.sock", true, "unitd: ", "dropping client ? (pid 0): Hello: pid does not match the peer"},
      {"devhost.sock", false, "hu-devhost: devhost: ", "a client claimed another process's id; connection dropped"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.socket);
    const auto start = Clock::now();
    { StrangerFlood flood(server.root(), k.socket, k.server, "liar", 25); }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The last summary follows its second.
    DropLines d;
    for (int i = 0; i < 300 && d.drops < 500; i++) {
      d = CountDrops(server.Log(), k.who, k.drop);
      usleep(20000);
    }
    printf("[ flood    ] %s: 500 drops in %.1f s told in %d lines\n", k.socket, seconds, d.lines);
    EXPECT_EQ(500, d.drops) << server.Log();
    EXPECT_LE(d.lines, static_cast<int>(seconds) + 3) << server.Log();
  }
}

}  // namespace
