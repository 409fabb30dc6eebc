// A unit at rest on its home screen costs its machine almost nothing: over
// ten seconds of real time, all its processes together wake fewer than 20
// times a second. Wake-ups are the threads' voluntary context switches
// (each is one sleep that ended), read from /proc per thread; the shell's
// own status timers count.
//
// Not yet held, so not run by default (run it with
// --gtest_also_run_disabled_tests; scripts/wakeups.sh lists a running
// unit's threads): a unit at rest still wakes about 140 times a second on
// a loaded machine, nearly all of it the programs' own periodic timers
// (the shell's deck set-up every 300 ms with its frame to the deck and
// back, the status and deck timers every second, backstage's reverse
// watch and iPod set-up), each tick waking the unit server that fires it and costing
// round trips through it for waits and events that never leave their
// process. Those ticks alone, at one wake-up per hop, come to more than 20
// a second (README, Performance).
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/unit.h"
#include "hu/testing.h"

namespace {

// Voluntary switches of every thread of `pid`, by thread id.
void AddThreads(pid_t pid, std::map<long, long>* out) {
  std::string task = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(task.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(task + "/" + e->d_name + "/status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) (*out)[atol(e->d_name)] = atol(line.c_str() + 24);
  }
  closedir(d);
}

class UnitIdleTest : public ::testing::Test {
 protected:
  int Hu(const std::string& args) { return tool_.Hu(args); }
  // The unit's processes: its programs (the server's process table) and
  // its daemons (their pid files).
  std::set<pid_t> Processes() {
    std::set<pid_t> pids;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 pe = {};
    pe.dwSize = sizeof(pe);
    for (BOOL ok = Process32First(snap, &pe); ok; ok = Process32Next(snap, &pe)) pids.insert(pe.th32ProcessID);
    CloseToolhelp32Snapshot(snap);
    for (const auto& f : std::filesystem::directory_iterator(unit_ + "/run")) {
      if (f.path().extension() != ".pid") continue;
      std::ifstream in(f.path());
      pid_t pid = 0;
      if (in >> pid && pid > 0) pids.insert(pid);
    }
    pids.erase(getpid());
    return pids;
  }
  std::map<long, long> Switches(const std::set<pid_t>& pids) {
    std::map<long, long> all;
    for (pid_t p : pids) AddThreads(p, &all);
    return all;
  }
  hu::test::ToolUnit tool_;
  const std::string unit_ = tool_.path();
};

TEST_F(UnitIdleTest, DISABLED_AUnitAtRestOnItsHomeScreenWakesFewerThan20TimesASecond) {
  ASSERT_EQ(0, Hu("start --edition BUYERCODE_04_EUROPE_KVO_TV"));
  hu::SetUnitRoot(unit_);
  bool home = false;
  for (int i = 0; i < 1000 && !home; i++) {
    home = FindWindow(u"KVO_Conductor", u"KVO_Conductor") != NULL && FindWindow(NULL, u"KVO_Radio") != NULL;
    if (!home) usleep(10000);
  }
  ASSERT_TRUE(home);
  // Start-up work (programs loading, the first paints) settles first.
  std::this_thread::sleep_for(std::chrono::seconds(3));

  const std::set<pid_t> pids = Processes();
  ASSERT_GE(pids.size(), 4u);
  const std::map<long, long> before = Switches(pids);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::map<long, long> after = Switches(pids);

  // Every thread that woke, busiest first, named by its process and its
  // own name: the failure says where to look.
  long wakes = 0;
  std::vector<std::pair<long, std::string>> wakers;
  for (const auto& [tid, n] : after) {
    auto it = before.find(tid);
    long d = n - (it == before.end() ? 0 : it->second);
    if (d <= 0) continue;
    wakes += d;
    std::string comm;
    std::ifstream(std::string("/proc/") + std::to_string(tid) + "/comm") >> comm;
    std::string process;
    std::ifstream status(std::string("/proc/") + std::to_string(tid) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("Tgid:", 0) != 0) continue;
      std::ifstream(std::string("/proc/") + std::to_string(atol(line.c_str() + 5)) + "/comm") >> process;
      break;
    }
    wakers.push_back({d, process + "/" + comm + " (" + std::to_string(tid) + ")"});
  }
  std::sort(wakers.rbegin(), wakers.rend());
  std::string list;
  for (size_t i = 0; i < wakers.size() && i < 12; i++)
    list += "\n  " + std::to_string(wakers[i].first) + " " + wakers[i].second;
  EXPECT_LT(wakes / seconds, 20.0) << wakes << " wake-ups in " << seconds << " s over " << pids.size()
                                   << " processes; the busiest threads:" << list;
}

}  // namespace
