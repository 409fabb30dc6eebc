// Cross-process SendMessage round trip (to the window_child peer) and, as
// the yardstick, one byte there and back over a socket pair to a forked
// process.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <memory>
#include <string>

#include "hu/testing.h"

namespace {

// The peer program is built beside this one.
std::string PeerPath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  std::string self = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  return self.substr(0, self.rfind('/')) + "/../windows/window_child";
}

void SocketPingPong(benchmark::State& state) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) {
    state.SkipWithError("socketpair");
    return;
  }
  pid_t pid = fork();
  if (pid == 0) {
    // Only the parent may hold this end, so that its close below ends the child's loop and lets
    // waitpid return.
    close(sv[0]);
    char b;
    while (read(sv[1], &b, 1) == 1 && write(sv[1], &b, 1) == 1) {
    }
    _exit(0);
  }
  close(sv[1]);
  char b = 1;
  for (auto _ : state) {
    if (write(sv[0], &b, 1) != 1 || read(sv[0], &b, 1) != 1) {
      state.SkipWithError("socket");
      break;
    }
  }
  close(sv[0]);
  waitpid(pid, nullptr, 0);
}
BENCHMARK(SocketPingPong);

void CrossProcessSendMessage(benchmark::State& state) {
  // Declared first, so it is destroyed last, after the child has been waited for and the event
  // closed.
  hu::test::Unit unit;
  // Created before the child starts and manual-reset, so a signal that comes before the wait is
  // not lost.
  HANDLE ready = CreateEvent(NULL, TRUE, FALSE, TEXT("KVO_Bench_ready"));
  int pid = hu::test::SpawnChild(PeerPath(), {"peer", "KVO_Bench"});
  HWND peer = NULL;
  if (pid <= 0 || WaitForSingleObject(ready, 10000) != WAIT_OBJECT_0 ||
      !(peer = FindWindow(TEXT("HuPeer"), TEXT("KVO_Bench")))) {
    state.SkipWithError("the peer did not start");
    return;
  }
  WPARAM i = 0;
  for (auto _ : state) {
    LRESULT r = SendMessage(peer, WM_APP + 1, i, 0);
    // The peer must answer with twice the number sent: 3 gives 6. As i grows each round, an answer
    // left from an earlier round would not match.
    if (r != static_cast<LRESULT>(i * 2)) {
      state.SkipWithError("wrong answer");
      break;
    }
    i++;
  }
  // Posted rather than sent, so this side does not block on the peer's handling of the close;
  // WaitChild then waits for the process with a limit of 5000.
  PostMessage(peer, WM_CLOSE, 0, 0);
  hu::test::WaitChild(pid, 5000);
  CloseHandle(ready);
}
BENCHMARK(CrossProcessSendMessage);

}  // namespace

BENCHMARK_MAIN();
