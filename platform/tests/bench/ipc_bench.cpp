// What the unit server costs: a named-event round trip between two
// processes (ping-pong with two auto-reset events) against a bare
// Unix-socket ping-pong between two processes on the same machine. The
// event benchmark reports the ratio as its "x_socket" counter, and the
// program prints it at the end from the medians of the repetitions (five
// unless --benchmark_repetitions says otherwise): one repetition on a busy
// machine can be far off the others.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "hu/testing.h"

#include "median_reporter.h"

namespace {

double g_socket_ns = 0;
double g_event_ns = 0;

std::string ChildPath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  std::string self(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return self.substr(0, self.rfind('/') + 1) + "bench_child";
}

void Reap(int pid) {
  int status = 0;
  waitpid(pid, &status, 0);
}

void BM_SocketPingPong(benchmark::State& state) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return state.SkipWithError("socketpair");
  fcntl(sv[1], F_SETFD, 0);  // only the child's end passes to it
  int pid = hu::test::SpawnChild(ChildPath(), {"socket", std::to_string(sv[1])});
  close(sv[1]);
  if (pid <= 0) return state.SkipWithError("cannot start bench_child");
  char c = 'x';
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (write(sv[0], &c, 1) != 1 || read(sv[0], &c, 1) != 1) {
      state.SkipWithError("socket ping-pong broke");
      break;
    }
  }
  auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  if (state.iterations()) g_socket_ns = ns / static_cast<double>(state.iterations());
  close(sv[0]);
  Reap(pid);
}

void BM_NamedEventPingPong(benchmark::State& state) {
  HANDLE ping = CreateEvent(NULL, FALSE, FALSE, TEXT("HU_BENCH_PING"));
  HANDLE pong = CreateEvent(NULL, FALSE, FALSE, TEXT("HU_BENCH_PONG"));
  int pid = hu::test::SpawnChild(ChildPath(), {"events", "HU_BENCH_PING", "HU_BENCH_PONG"});
  if (pid <= 0) return state.SkipWithError("cannot start bench_child");
  // One round trip first, so that the child has joined the unit.
  SetEvent(ping);
  if (WaitForSingleObject(pong, 10000) != WAIT_OBJECT_0) {
    kill(pid, SIGKILL);
    Reap(pid);
    return state.SkipWithError("bench_child does not answer");
  }
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    SetEvent(ping);
    if (WaitForSingleObject(pong, 10000) != WAIT_OBJECT_0) {
      state.SkipWithError("event ping-pong broke");
      break;
    }
  }
  auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  if (state.iterations()) g_event_ns = ns / static_cast<double>(state.iterations());
  if (g_socket_ns > 0) state.counters["x_socket"] = g_event_ns / g_socket_ns;
  kill(pid, SIGKILL);
  Reap(pid);
  CloseHandle(ping);
  CloseHandle(pong);
}

// The socket first: the event benchmark divides by its result.
BENCHMARK(BM_SocketPingPong)->UseRealTime();
BENCHMARK(BM_NamedEventPingPong)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  bool repetitions_given = false;
  for (int i = 1; i < argc; i++) repetitions_given |= strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
  char five[] = "--benchmark_repetitions=5";
  if (!repetitions_given) args.push_back(five);
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
  hu::test::Unit unit;  // the unit server on a thread of this process, on real time
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  double event_ns = reporter.median_ns["BM_NamedEventPingPong"];
  double socket_ns = reporter.median_ns["BM_SocketPingPong"];
  if (socket_ns > 0 && event_ns > 0) {
    printf("named-event round trip %.0f ns, socket round trip %.0f ns (medians): %.1f times the bare socket\n",
           event_ns, socket_ns, event_ns / socket_ns);
  }
  return 0;
}
