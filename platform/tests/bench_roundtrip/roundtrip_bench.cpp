// Round trips between two processes, each beside its floors in the same run
// (repetitions interleaved, medians printed at the end):
//   SocketPair   one byte there and back over a socket pair between two processes
//   Broker       the same through a third process that relays it, an epoll
//                loop as a server's: process -> broker -> process and back
//   Events       the plain Win32 program `roundtrip` on the platform: a named
//                event ping-pong (SetEvent + WaitForSingleObject both ways)
//   Send         the same program: a SendMessage to a window of the other process
//   WineEvents, WineSend  the same program built with MinGW, under Wine
//                (--wine=EXE; scripts/bench-roundtrip.sh builds it)
// The unit server runs as its own process (hu-unitd), as in a unit. Each
// repetition of a program's figure is one run of it for --seconds.
#include <benchmark/benchmark.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../bench/median_reporter.h"

// Two kinds of figure meet here. The socket floors fork their own children and time each round
// trip inside the benchmark loop. The program figures come from starting two processes, reading
// the number the measuring one prints and handing it to the library as manual time. main starts
// the server before the benchmarks run, because BM_Events and BM_Send pass its directory, g_unit,
// on in HU_UNIT, and stops it after them. The reporter gathers medians by benchmark name, and main
// prints the ratios from those.
extern char** environ;

namespace {

std::string g_wine_exe;
int g_seconds = 2;
std::string g_unit;
pid_t g_server = -1;

// readlink does not terminate the buffer, so the string takes the returned length. The result has
// no trailing slash (/a/b/prog gives /a/b); callers add their own.
std::string HereDir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  std::string self(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return self.substr(0, self.rfind('/'));
}

// Starts `argv` with `env` added; its output to `out_fd` when given.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int out_fd = -1) {
  std::vector<std::string> envs;
  for (char** e = environ; *e; e++) envs.push_back(*e);
  for (const std::string& e : env) envs.push_back(e);
  // These point into the strings of argv and envs, so envs must be complete first: a later
  // push_back could move them. Both arrays must end in a null pointer.
  std::vector<char*> a, v;
  for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (const std::string& s : envs) v.push_back(const_cast<char*>(s.c_str()));
  v.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The duplicate on descriptor 1 has no close-on-exec flag, so it outlives the exec although
  // out_fd itself may not.
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
  pid_t pid = -1;
  // The search through PATH is what lets a bare "wine" be started.
  if (posix_spawnp(&pid, a[0], &fa, nullptr, a.data(), v.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// Returns at end of stream, so an echoing child ends by itself once every copy of the other end is
// closed.
void Echo(int fd) {
  char c;
  while (read(fd, &c, 1) == 1 && write(fd, &c, 1) == 1) {
  }
}

void PingPong(benchmark::State& state, int fd) {
  char c = 'x';
  for (auto _ : state) {
    if (write(fd, &c, 1) != 1 || read(fd, &c, 1) != 1) {
      state.SkipWithError("ping-pong broke");
      break;
    }
  }
}

void BM_SocketPair(benchmark::State& state) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return state.SkipWithError("socketpair");
  pid_t pid = fork();
  if (pid == 0) {
    // If the child kept its copy of this end, it would never see end of stream and the parent's
    // waitpid would hang.
    close(sv[0]);
    Echo(sv[1]);
    // _exit skips the exit handlers and stdio buffers inherited from the parent.
    _exit(0);
  }
  close(sv[1]);
  PingPong(state, sv[0]);
  close(sv[0]);
  waitpid(pid, nullptr, 0);
}

// Relays what either side sends to the other, as a server's loop does.
void Relay(int a, int b) {
  int ep = epoll_create1(0);
  for (int fd : {a, b}) {
    epoll_event ev = {};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
  }
  char buf[64];
  for (;;) {
    epoll_event evs[2];
    int n = epoll_wait(ep, evs, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    for (int i = 0; i < n; i++) {
      int from = evs[i].data.fd;
      ssize_t got = read(from, buf, sizeof(buf));
      // Bytes from a go to b and the reverse. End of stream, an error or a short write ends the
      // relay, and with it the broker process.
      if (got <= 0 || write(from == a ? b : a, buf, static_cast<size_t>(got)) != got) return;
    }
  }
}

// A byte goes from to_broker[0] through the broker to to_peer[1] and back the same way, so one
// round trip is four socket transfers with the broker woken twice.
void BM_Broker(benchmark::State& state) {
  int to_broker[2], to_peer[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, to_broker) != 0 ||
      socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, to_peer) != 0)
    return state.SkipWithError("socketpair");
  pid_t broker = fork();
  if (broker == 0) {
    close(to_broker[0]);
    close(to_peer[1]);
    Relay(to_broker[1], to_peer[0]);
    _exit(0);
  }
  pid_t peer = fork();
  if (peer == 0) {
    // The peer inherits all four ends. A copy of to_broker[0] left open here would keep the broker
    // from seeing the parent close it.
    close(to_broker[0]);
    close(to_broker[1]);
    close(to_peer[0]);
    Echo(to_peer[1]);
    _exit(0);
  }
  close(to_broker[1]);
  close(to_peer[0]);
  close(to_peer[1]);
  PingPong(state, to_broker[0]);
  // Shutdown runs down the chain: the broker reads end of stream and exits, which closes the last
  // to_peer[0], and then the peer exits too.
  close(to_broker[0]);
  waitpid(broker, nullptr, 0);
  waitpid(peer, nullptr, 0);
}

// One run of the program's two sides; the measuring side's figure in ns.
double RunProgram(const std::vector<std::string>& launcher, const std::string& exe, const std::string& what,
                  const std::vector<std::string>& env) {
  // An empty launcher runs exe directly; {"wine"} gives "wine EXE measure-events 2".
  std::vector<std::string> answer = launcher, measure = launcher;
  answer.insert(answer.end(), {exe, "answer-" + what});
  measure.insert(measure.end(), {exe, "measure-" + what, std::to_string(g_seconds)});
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return -1;
  pid_t a = Spawn(answer, env);
  pid_t m = Spawn(measure, env, out[1]);
  // The read loop below ends only when no write end is left, so the parent's must be closed first.
  close(out[1]);
  std::string text;
  char buf[256];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof(buf))) > 0) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = -1;
  if (m > 0) waitpid(m, &status, 0);
  if (a > 0) {
    // The answering side would otherwise linger until its idle timeout, and could answer the next
    // run's pings. Waiting for it keeps the runs apart.
    kill(a, SIGTERM);
    waitpid(a, nullptr, 0);
  }
  double ns = -1;
  size_t at = text.find(what + " ");
  // For "events 5321.4" the match is at 0 and the number starts at 0 + 6 + 1 = 7. A failed exit or
  // missing label leaves -1, which ReportRun turns into an error.
  if (status == 0 && at != std::string::npos) ns = atof(text.c_str() + at + what.size() + 1);
  return ns;
}

void ReportRun(benchmark::State& state, double ns) {
  for (auto _ : state) {
    if (ns <= 0) {
      state.SkipWithError("the program did not measure");
      break;
    }
    // The library wants seconds: 5000 ns becomes 0.000005.
    state.SetIterationTime(ns * 1e-9);
  }
}

void BM_Events(benchmark::State& state) {
  ReportRun(state, RunProgram({}, HereDir() + "/roundtrip", "events", {"HU_UNIT=" + g_unit}));
}
void BM_Send(benchmark::State& state) {
  ReportRun(state, RunProgram({}, HereDir() + "/roundtrip", "send", {"HU_UNIT=" + g_unit}));
}
void BM_WineEvents(benchmark::State& state) {
  if (g_wine_exe.empty()) return state.SkipWithError("no --wine=EXE");
  ReportRun(state, RunProgram({"wine"}, g_wine_exe, "events", {"WINEDEBUG=-all"}));
}
void BM_WineSend(benchmark::State& state) {
  if (g_wine_exe.empty()) return state.SkipWithError("no --wine=EXE");
  ReportRun(state, RunProgram({"wine"}, g_wine_exe, "send", {"WINEDEBUG=-all"}));
}

// Wall time, since much of a round trip is spent blocked while another process runs.
BENCHMARK(BM_SocketPair)->UseRealTime();
BENCHMARK(BM_Broker)->UseRealTime();
// One iteration is enough, as the figure is already an average over the program's whole run.
BENCHMARK(BM_Events)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Send)->UseManualTime()->Iterations(1);

bool StartServer() {
  char tmpl[] = "/tmp/hu-roundtrip-XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  // Set before the spawn, so that StopServer can remove the directory even when the start fails.
  g_unit = tmpl;
  g_server = Spawn({HereDir() + "/../../hu-unitd", g_unit}, {});
  if (g_server <= 0) return false;
  // Up once its socket takes a connection.
  std::string path = g_unit + "/run/server.sock";
  // Up to 500 tries 10 ms apart, about five seconds of sleeping, with a fresh socket for each try.
  for (int i = 0; i < 500; i++) {
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
    bool up = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    close(s);
    if (up) return true;
    usleep(10000);
  }
  return false;
}

void StopServer() {
  if (g_server > 0) {
    kill(g_server, SIGTERM);
    waitpid(g_server, nullptr, 0);
  }
  // Removed only after the server has been waited for; g_unit is empty when no directory was made.
  if (!g_unit.empty()) std::filesystem::remove_all(g_unit);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  bool repetitions_given = false, interleave_given = false;
  // The program's own options are taken out here, because the library would report them as
  // unrecognized.
  for (int i = 0; i < argc; i++) {
    if (!strncmp(argv[i], "--wine=", 7)) {
      g_wine_exe = argv[i] + 7;
      continue;
    }
    if (!strncmp(argv[i], "--seconds=", 10)) {
      g_seconds = atoi(argv[i] + 10);
      continue;
    }
    // 23 and 38 are the lengths of the names without "=value", so any value given by the user
    // suppresses the default.
    repetitions_given |= strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    interleave_given |= strncmp(argv[i], "--benchmark_enable_random_interleaving", 38) == 0;
    args.push_back(argv[i]);
  }
  char five[] = "--benchmark_repetitions=5";
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  if (!repetitions_given) args.push_back(five);
  if (!interleave_given) args.push_back(interleave);
  if (!g_wine_exe.empty()) {
    benchmark::RegisterBenchmark("BM_WineEvents", BM_WineEvents)->UseManualTime()->Iterations(1);
    benchmark::RegisterBenchmark("BM_WineSend", BM_WineSend)->UseManualTime()->Iterations(1);
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
  if (!StartServer()) {
    fprintf(stderr, "roundtrip_bench: cannot start hu-unitd\n");
    StopServer();
    return 1;
  }
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  StopServer();
  auto& m = reporter.median_ns;
  double broker = m["BM_Broker"], pair = m["BM_SocketPair"];
  printf("\nmedians (ns per round trip), against the broker floor and the socket pair:\n");
  for (const char* name : {"BM_SocketPair", "BM_Broker", "BM_Events", "BM_Send", "BM_WineEvents", "BM_WineSend"}) {
    // A benchmark that was filtered out or failed has no entry, so the look-up yields 0 and its
    // row is skipped.
    double v = m[name];
    if (v <= 0) continue;
    // name + 3 drops "BM_". With pair 5000, broker 10000 and a value of 20000, the row shows 2.00x
    // broker and 4.00x pair.
    printf("  %-14s %9.0f  %5.2fx broker  %5.2fx pair\n", name + 3, v, broker > 0 ? v / broker : 0.0,
           pair > 0 ? v / pair : 0.0);
  }
  if (m["BM_WineEvents"] > 0 && m["BM_Events"] > 0)
    printf("  events: Wine takes %.2fx the platform's time\n", m["BM_WineEvents"] / m["BM_Events"]);
  if (m["BM_WineSend"] > 0 && m["BM_Send"] > 0)
    printf("  send:   Wine takes %.2fx the platform's time\n", m["BM_WineSend"] / m["BM_Send"]);
  return 0;
}
