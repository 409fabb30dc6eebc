// How fast the shell answers: a key frame from the micom until the key has
// reached its program, and the launcher's start until the home screen is
// on the display. Run by hand: ./conductor_bench (from the build tree).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <new>
#include <type_traits>
#include <string>
#include <thread>

#include "ConductorApp.h"
#include "core/client.h"
#include "core/unit.h"
#include "gdi/display_control.h"
#include "hu/testing.h"
#include "hu/testing_windows.h"
#include "kvo_messages.h"
#include "sim/micom/micom_simulator.h"

namespace {

std::string BuildDir() {
  const char* b = getenv("HU_BUILD_DIR");
  if (b) return b;
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  buf[n > 0 ? n : 0] = 0;
  // build/system/conductor/tests/conductor_bench
  return std::filesystem::path(buf).parent_path().parent_path().parent_path().parent_path().string();
}

// From `hu start` in `unit` until the home screen's first source button
// is on the display; the unit is stopped again. False when it failed.
bool StartToHomeScreen(const std::string& hu, const std::string& unit, double* seconds, std::string* why) {
  auto start = std::chrono::steady_clock::now();
  std::string cmd = hu + " --unit " + unit + " start --edition BUYERCODE_04_EUROPE_KVO_TV >/dev/null 2>&1";
  if (system(cmd.c_str()) != 0) {
    *why = "hu start failed";
    return false;
  }
  hu::SetUnitRoot(unit);
  bool painted = false;
  for (int i = 0; i < 2000 && !painted; i++) {
    hu::ScreenImage img;
    // The navigation button's face at the middle of its slot.
    painted = hu::ReadScreen(hu::Screen::kFront, &img) && img.width == 800 && img.At(96, 100) == 0x2C4A78;
    if (!painted) usleep(2000);
  }
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  hu::SetUnitRoot("");
  system((hu + " --unit " + unit + " stop >/dev/null 2>&1").c_str());
  if (!painted) *why = "the home screen did not appear";
  return painted;
}

// `hu start` in a fresh folder: every program is installed. It runs first,
// while this process belongs to no unit of its own.
void BM_LauncherStartToHomeScreen(benchmark::State& state) {
  const std::string hu = BuildDir() + "/tools/hu/hu";
  for (auto _ : state) {
    char tmpl[] = "/tmp/hu-bench-XXXXXX";
    std::string unit = mkdtemp(tmpl);
    double seconds = 0;
    std::string why;
    bool ok = StartToHomeScreen(hu, unit, &seconds, &why);
    std::filesystem::remove_all(unit);
    if (!ok) {
      state.SkipWithError(why.c_str());
      break;
    }
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_LauncherStartToHomeScreen)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The same start in a folder a unit ran in before: its programs are the
// build's already and are not copied again.
void BM_LauncherStartInAReusedFolder(benchmark::State& state) {
  const std::string hu = BuildDir() + "/tools/hu/hu";
  char tmpl[] = "/tmp/hu-bench-XXXXXX";
  std::string unit = mkdtemp(tmpl);
  double seconds = 0;
  std::string why;
  bool ok = StartToHomeScreen(hu, unit, &seconds, &why);  // the first start installs
  for (auto _ : state) {
    if (!ok || !(ok = StartToHomeScreen(hu, unit, &seconds, &why))) {
      state.SkipWithError(why.c_str());
      break;
    }
    state.SetIterationTime(seconds);
  }
  std::filesystem::remove_all(unit);
}
BENCHMARK(BM_LauncherStartInAReusedFolder)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_MicomKeyFrameToProgram(benchmark::State& state) {
  hu::test::Unit unit;
  hu::sim::MicomSimulator sim;
  std::string why;
  if (!sim.Start(&why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  CreateConductorWindows(GetModuleHandle(NULL));
  hu::test::FakeWindow loader(u"KVO_Loader", u"KVO_Loader");
  SendMessage(g_MainFrm.GetSafeHwnd(), WM_SOURCE_STATE, 2, 1);
  SetForegroundWindow(g_MainFrm.GetSafeHwnd());
  const std::vector<uint8_t> frame = sim.Frame(1, {0x1A, 1});
  // The shell opens the micom port in its own time and a key before that is
  // lost: keys go out until one arrives, before anything is measured.
  for (int i = 0; i < 200 && loader.Messages(WM_KEYUP).empty(); i++) {
    sim.Send(frame);
    for (DWORD until = GetTickCount() + 50; GetTickCount() < until;) {
      MSG msg;
      if (PeekMessage(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
      else Sleep(1);
    }
  }
  if (loader.Messages(WM_KEYUP).empty()) state.SkipWithError("no key reached the program in front");
  const uint64_t calls_before = hu::ServerCallCount();
  for (auto _ : state) {
    // The record starts empty at each key: looking at it costs the same
    // at the ten-thousandth key as at the first.
    loader.Clear();
    sim.Send(frame);
    for (;;) {
      MSG msg;
      if (!GetMessage(&msg, NULL, 0, 0)) break;
      DispatchMessage(&msg);
      if (!loader.Messages(WM_KEYUP).empty()) break;
    }
  }
  // Every thread of this process: the micom reader, the shell and the
  // program in front.
  state.counters["calls"] = benchmark::Counter(static_cast<double>(hu::ServerCallCount() - calls_before),
                                               benchmark::Counter::kAvgIterations);
  for (TWnd* w : std::initializer_list<TWnd*>{&g_MainFrm, &g_GhostNaviCom, &g_NaviStatusWindow, &g_PhoneMuteWindow,
                                               &g_LoadingWindow, &g_GhostLoader, &g_GhostAVCom})
    w->Destroy();
  sim.Stop();
  // Fresh objects hold nothing of this unit when the program ends.
  auto renew = [](auto& o) {
    using T = std::remove_reference_t<decltype(o)>;
    o.~T();
    new (&o) T();
  };
  renew(g_GhostAVCom);
  renew(g_MainFrm);
}
BENCHMARK(BM_MicomKeyFrameToProgram)->Unit(benchmark::kMicrosecond);

// The floor under a key: a byte through a pseudo-terminal, a reader thread
// that takes it and posts one message, the message taken off the queue.
void BM_PtyThreadMessageFloor(benchmark::State& state) {
  hu::test::Unit unit;
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return state.SkipWithError("pty");
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  termios tio;
  tcgetattr(slave, &tio);
  cfmakeraw(&tio);
  tcsetattr(slave, TCSANOW, &tio);
  hu::test::FakeWindow target(u"HuFloor", u"HuFloor");
  HWND hwnd = target.hwnd();
  std::thread reader([slave, hwnd] {
    uint8_t b;
    while (read(slave, &b, 1) == 1 && b != 0xFF) PostMessage(hwnd, WM_KEYUP, b, 0);
  });
  const uint64_t calls_before = hu::ServerCallCount();
  uint8_t key = 0x1A;
  for (auto _ : state) {
    target.Clear();  // as the key's program's record above
    if (write(master, &key, 1) != 1) break;
    MSG msg;
    while (GetMessage(&msg, NULL, 0, 0)) {
      DispatchMessage(&msg);
      if (msg.message == WM_KEYUP) break;
    }
  }
  state.counters["calls"] = benchmark::Counter(static_cast<double>(hu::ServerCallCount() - calls_before),
                                               benchmark::Counter::kAvgIterations);
  uint8_t end = 0xFF;  // ends the reader
  while (write(master, &end, 1) != 1) {
  }
  reader.join();
  close(slave);
  close(master);
}
BENCHMARK(BM_PtyThreadMessageFloor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
