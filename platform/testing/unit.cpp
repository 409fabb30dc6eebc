#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/client.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/unit.h"
#include "core/wait.h"
#include "hu/testing.h"
#include "protocol/session.h"
#include "server/server.h"
#include "win/mmtimer.h"

extern char** environ;


namespace hu::test {

struct Unit::Impl {
  std::unique_ptr<server::Server> server;
  std::thread thread;
  bool manual = false;
  bool keep = false;  // the folder was given: it outlives the unit
  mutable std::mutex log_lock;
  std::vector<std::string> log;
  std::thread stepper;
  std::atomic<bool> stepping{false};
};

namespace {

// Steps the manual clock whenever no thread that takes part runs: to the
// earliest deadline of the sleepers and of the server (waits, timers).
void StepWhenQuiet(const std::atomic<bool>& on) {
  while (on.load()) {
    uint64_t quiet_since = 0;
    if (!ClockWaitQuiet(20, &quiet_since)) continue;
    WireMessage r = ServerCall(op::kNextDeadline, WireWriter());
    uint64_t next = std::min(r.reader().Take<uint64_t>(), ClockSleepersNextDeadline());
    // Multimedia timers run on a thread of the process that takes no part
    // (it outlives every unit): their deadlines count too, and a step
    // waits until what fell due has run.
    next = std::min(next, win::MmTimersNextDeadline());
    uint64_t now = NowMs();
    if (next == kForever) {
      // Everything waits for something other than time: a thread of the
      // test's own, or a real-time peer, is to move first.
      usleep(200);
      continue;
    }
    // A thread the server woke while it answered this question runs
    // first: the answer may no longer be the next deadline.
    if (!AdvanceManualClockIfQuiet(next > now ? next - now : 0, quiet_since)) continue;
    win::MmTimersSettle();
    // A deadline that was due already wakes its waiter at once; one that
    // is left there belongs to a waiter not yet back on its token.
    if (next <= now) usleep(100);
  }
}

}  // namespace

Unit::Unit() : Unit(Options()) {}

Unit::Unit(Options opts) : impl_(std::make_unique<Impl>()) {
  if (opts.root.empty()) {
    char tmpl[] = "/tmp/hu-unit-XXXXXX";
    char* dir = mkdtemp(tmpl);
    if (!dir) abort();
    root_ = dir;
  } else {
    root_ = opts.root;
    impl_->keep = true;
  }
  std::filesystem::create_directories(root_ + "/fs/NAND Flash");
  std::filesystem::create_directories(root_ + "/fs/SDMMC Card");
  std::filesystem::create_directories(root_ + "/fs/Windows");

  impl_->manual = opts.manual_clock;
  if (opts.manual_clock) {
    UseManualClock(opts.start_ms);
    SetSleepAdvancesClock(opts.sleep_advances_clock);
  } else {
    SetSleepAdvancesClock(false);
  }
  SetUnitRoot(root_);
  SetLogCapture([impl = impl_.get()](std::string_view text) {
    std::lock_guard<std::mutex> g(impl->log_lock);
    impl->log.emplace_back(text);
  });

  server::Server::Options so;
  so.unit_root = root_;
  so.manual_clock = opts.manual_clock;
  impl_->server = std::make_unique<server::Server>(so);
  if (!impl_->server->Start()) abort();
  if (!opts.manual_clock) UseRealClock(impl_->server->epoch_ns());
  impl_->thread = std::thread([s = impl_->server.get()] { s->Run(); });
  if (opts.manual_clock && opts.steps_when_quiet) {
    SetClockStepsWhenQuiet(true);
    ClockTakePart();
    impl_->stepping = true;
    impl_->stepper = std::thread([impl = impl_.get()] { StepWhenQuiet(impl->stepping); });
  }
}

Unit::~Unit() {
  if (impl_->stepper.joinable()) {
    impl_->stepping = false;
    impl_->stepper.join();
    ClockLeave();
    SetClockStepsWhenQuiet(false);
  }
  SetLogCapture(nullptr);
  ServerThreadExit(0);
  impl_->server->Stop();
  impl_->thread.join();
  impl_->server.reset();
  if (!impl_->keep) {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  SetUnitRoot("");
  SetSleepAdvancesClock(false);
  UseRealClock(MonotonicNs());
}

void Unit::Advance(uint64_t ms) {
  uint64_t target = NowMs() + ms;
  for (;;) {
    WireMessage r = ServerCall(op::kNextDeadline, WireWriter());
    uint64_t next = r.reader().Take<uint64_t>();
    uint64_t now = NowMs();
    // A thread whose Sleep advances the clock may have taken it past the
    // target already: the clock never runs backwards.
    if (now >= target) return;
    if (next == kForever || next > target) {
      AdvanceManualClock(target - now);
      return;
    }
    AdvanceManualClock(next > now ? next - now : 0);
  }
}

uint64_t Unit::NextDeadline() const {
  WireMessage r = ServerCall(op::kNextDeadline, WireWriter());
  return r.reader().Take<uint64_t>();
}

bool Unit::WaitForDeadline() const {
  for (int i = 0; i < 1000; i++) {
    if (NextDeadline() != kForever) return true;
    usleep(5000);
  }
  return false;
}

std::vector<std::string> Unit::LogLines() const {
  std::lock_guard<std::mutex> g(impl_->log_lock);
  return impl_->log;
}

std::vector<std::string> Unit::LogLinesFrom(size_t first) const {
  std::lock_guard<std::mutex> g(impl_->log_lock);
  if (first >= impl_->log.size()) return {};
  return std::vector<std::string>(impl_->log.begin() + static_cast<long>(first), impl_->log.end());
}

std::vector<std::string> Unit::ChildEnv() const {
  std::vector<std::string> env;
  for (char** e = environ; *e; e++) {
    if (strncmp(*e, "HU_UNIT=", 8) != 0) env.emplace_back(*e);
  }
  env.push_back("HU_UNIT=" + root_);
  return env;
}

std::string BuildPath(const std::string& relative) {
  const char* b = getenv("HU_BUILD_DIR");
  if (b && *b) return std::string(b) + "/" + relative;
  // Run by hand from anywhere: the build tree is the nearest folder above
  // this executable that holds the tree's cache.
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  for (; !ec && !dir.empty(); dir = dir.parent_path()) {
    if (std::filesystem::exists(dir / "CMakeCache.txt", ec)) return (dir / relative).string();
    if (dir == dir.root_path()) break;
  }
  return "./" + relative;
}

HuRun RunHu(const std::string& unit, const std::string& args) {
  return RunShell("'" + BuildPath("tools/hu/hu") + "' --unit '" + unit + "' " + args);
}

HuRun RunShell(const std::string& command) {
  const std::string cmd = command + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {-1, ""};
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  const int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

ToolUnit::ToolUnit() {
  char tmpl[] = "/tmp/hu-tool-XXXXXX";
  path_ = mkdtemp(tmpl) ? tmpl : "";
}

ToolUnit::~ToolUnit() {
  if (path_.empty()) return;
  SetUnitRoot("");
  Hu("stop");
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

int ToolUnit::Hu(const std::string& args) const {
  std::string cmd = BuildPath("tools/hu/hu") + " --unit " + path_ + " " + args + " >/dev/null 2>&1";
  return system(cmd.c_str());
}

int SpawnChild(const std::string& path, const std::vector<std::string>& args) {
  // A program that is not there (or cannot run) is not started: the caller
  // hears -1 rather than a child that exits 127.
  if (access(path.c_str(), X_OK) != 0) return -1;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

int WaitChild(int pid, int timeout_ms) {
  if (pid <= 0) return -1;  // none was started (waitpid would take any child)
  for (int waited = 0;; waited += 5) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (r < 0) return -1;
    if (waited >= timeout_ms) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    usleep(5000);
  }
}

}  // namespace hu::test
