// A storm of sends among the threads of several processes
// (send_storm_peer.cpp): every kind of send, nested three deep, answers
// given early with ReplyMessage, windows destroyed, threads ending and
// processes killed while their sends are on the way. Every answer is
// checked, every peer that lives must finish, and no send may be left with
// the server at the end.
//
// The seed is printed: HU_STORM_SEED repeats a storm's choices (the
// threads' order is the machine's). HU_STORM_OPS sets the sends each
// thread makes; HU_STORM_SECONDS runs storm after storm, each with the
// next seed, for that long.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <windows.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hu/testing.h"
#include "protocol/window.h"
#include "win/control.h"

namespace {

constexpr int kProcs = 4;
constexpr int kMortals = 2;  // the last is killed halfway, the one before ends itself
constexpr int kThreads = 3;
constexpr int kOps = 150;
// Far beyond a storm's time on a loaded machine under a sanitizer: a peer
// that has not finished by then hangs.
constexpr DWORD kHangMs = 180000;

uint64_t EnvNumber(const char* name, uint64_t fallback) {
  const char* v = getenv(name);
  return v && *v ? strtoull(v, nullptr, 10) : fallback;
}

HANDLE Named(const std::string& name) {
  std::u16string w(name.begin(), name.end());
  return CreateEvent(NULL, TRUE, FALSE, w.c_str());
}

std::map<std::string, uint64_t> ReadCounts(const std::string& path) {
  std::map<std::string, uint64_t> out;
  std::ifstream f(path);
  std::string key;
  uint64_t value = 0;
  while (f >> key >> value) out[key] = value;
  return out;
}

void RunStorm(uint64_t seed, int ops) {
  printf("send storm: seed %llu, %d processes of %d threads, %d sends a thread\n",
         static_cast<unsigned long long>(seed), kProcs, kThreads, ops);
  fflush(stdout);
  SCOPED_TRACE("seed " + std::to_string(seed));
  hu::test::Unit unit;
  const std::string peer = hu::test::BuildPath("platform/tests/windows/send_storm_peer");
  HANDLE go = Named("Storm.go");
  HANDLE stop = Named("Storm.stop");
  std::vector<int> pids;
  std::vector<HANDLE> ready, done;
  for (int p = 0; p < kProcs; p++) {
    ready.push_back(Named("Storm." + std::to_string(p) + ".ready"));
    done.push_back(Named("Storm." + std::to_string(p) + ".done"));
    pids.push_back(hu::test::SpawnChild(
        peer, {std::to_string(p), std::to_string(kProcs), std::to_string(kMortals), std::to_string(kThreads),
               std::to_string(ops), std::to_string(seed), unit.root() + "/storm." + std::to_string(p)}));
    ASSERT_GT(pids.back(), 0);
  }
  for (int p = 0; p < kProcs; p++) ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ready[p], 60000)) << "peer " << p;
  const auto start = std::chrono::steady_clock::now();
  SetEvent(go);
  const int killed = kProcs - 1;
  HANDLE half = Named("Storm." + std::to_string(killed) + ".half");
  // Killed halfway, unless it ended first.
  if (WaitForSingleObject(half, kHangMs) == WAIT_OBJECT_0) kill(pids[killed], SIGKILL);
  for (int p = 0; p < kProcs - kMortals; p++)
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(done[p], kHangMs)) << "peer " << p << " never finished its sends";
  for (int p = kProcs - kMortals; p < kProcs; p++) hu::test::WaitChild(pids[p], 60000);
  // Every send was answered or dropped with its receiver: none is left
  // in a queue, nor with a thread that handled it and never answered.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((hu::win::IdleState() & hu::op::kBusyMessages) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(0u, hu::win::IdleState() & hu::op::kBusyMessages) << "a send was left with the server";
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  SetEvent(stop);
  std::map<std::string, uint64_t> total;
  for (int p = 0; p < kProcs - kMortals; p++) {
    EXPECT_EQ(0, hu::test::WaitChild(pids[p], 60000)) << "peer " << p << " had wrong answers (above)";
    for (const auto& [key, value] : ReadCounts(unit.root() + "/storm." + std::to_string(p))) total[key] += value;
  }
  EXPECT_EQ(0u, total["wrong"]);
  // A notification to a window that stays is handled exactly once.
  EXPECT_EQ(total["notify-sent"], total["notify-received"]);
  std::ostringstream line;
  for (const auto& [key, value] : total) line << " " << key << " " << value;
  printf("send storm: seed %llu done in %.1f s, the peers that lived:%s\n", static_cast<unsigned long long>(seed),
         seconds, line.str().c_str());
  fflush(stdout);
  for (HANDLE h : ready) CloseHandle(h);
  for (HANDLE h : done) CloseHandle(h);
  CloseHandle(half);
  CloseHandle(go);
  CloseHandle(stop);
}

TEST(SendStorm, EverySendGetsItsOwnAnswer) {
  uint64_t seed = EnvNumber("HU_STORM_SEED", static_cast<uint64_t>(time(nullptr)));
  const int ops = static_cast<int>(EnvNumber("HU_STORM_OPS", kOps));
  const uint64_t seconds = EnvNumber("HU_STORM_SECONDS", 0);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int storms = 0;
  do {
    RunStorm(seed++, ops);
    storms++;
  } while (!HasFailure() && std::chrono::steady_clock::now() < end);
  printf("send storm: %d storms\n", storms);
}

}  // namespace
