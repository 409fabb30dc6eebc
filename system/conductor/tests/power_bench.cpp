// How fast the shell brings the unit back and passes the deck on: ignition
// on until the last source is in front with its audio input set (beside the
// same source's launch from its button, the reference), and a deck status
// frame until its record has reached the disc player. The unit clock is in
// the benchmark's hand: the restore's one-second ticks are counted (the
// `ticks` counter), not waited for. Run by hand: ./power_bench (from the
// build tree).
#include <benchmark/benchmark.h>
#include <windows.h>

#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "ConductorApp.h"
#include "board_unit.h"
#include "conductor_objects.h"
#include "kvo_messages.h"
#include "sim/deck/deck_simulator.h"
#include "sim/micom/micom_simulator.h"
#include "hu/testing_windows.h"

namespace {

// The conductor's windows on a board unit with the micom simulator (and the
// deck simulator when asked), the unit clock in the benchmark's hand.
class Shell {
 public:
  explicit Shell(bool deck) : board_({.manual_clock = true, .sleep_advances_clock = true}) {
    std::string why;
    ok_ = micom_.Start(&why) && (!deck || deck_.Start(&why));
    if (!ok_) {
      why_ = why;
      return;
    }
    micom_.Command({"clock", "freeze"}, &why);
    CreateConductorWindows(GetModuleHandle(NULL));
    hu::test::PumpMessages();
    Run(1000);  // the restore's first step: nothing recorded, it ends
  }
  ~Shell() {
    for (TWnd* w : std::initializer_list<TWnd*>{&g_MainFrm, &g_GhostNaviCom, &g_NaviStatusWindow, &g_PhoneMuteWindow,
                                                 &g_LoadingWindow, &g_GhostLoader, &g_GhostAVCom})
      w->Destroy();
    micom_.Stop();
    deck_.Stop();
    // Fresh objects hold nothing of this unit when the program ends.
    RenewConductorObjects();
  }
  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }
  void Run(uint64_t ms) {
    hu::test::RunFor(board_.unit(), ms);
    hu::test::PumpMessages();
  }
  // The clock on by `ms`, the messages left for the caller.
  void Step(uint64_t ms) { hu::test::RunFor(board_.unit(), ms); }
  hu::sim::DeckSimulator& deck() { return deck_; }

 private:
  hu::test::BoardUnit board_;
  hu::sim::MicomSimulator micom_;
  hu::sim::DeckSimulator deck_;
  bool ok_ = false;
  std::string why_;
};

bool RadioInFrontWithItsInput(HWND radio) {
  return GetForegroundWindow() == radio && g_MainFrm.m_ZoneRouting[0] == g_MainFrm.AudioInputOf(SRC_RADIO);
}

// Ignition off with the radio in front, then on: until the radio is in
// front again and the audio manager plays its input.
void BM_IgnitionOnToLastSourceInFront(benchmark::State& state) {
  Shell shell(false);
  if (!shell.ok()) {
    state.SkipWithError(shell.why().c_str());
    return;
  }
  const HWND main = g_MainFrm.GetSafeHwnd();
  std::unique_ptr<hu::test::FakeWindow> radio;
  int ticks = 0, runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The radio in front at ignition off; it closes, and runs again (as
    // the radio program does in the background) by the time it is wanted.
    radio = std::make_unique<hu::test::FakeWindow>(u"KVO_Radio", u"KVO_Radio");
    SetForegroundWindow(radio->hwnd());
    g_MainFrm.SendPowerState(6, 0);
    radio = std::make_unique<hu::test::FakeWindow>(u"KVO_Radio", u"KVO_Radio");
    SetForegroundWindow(main);
    hu::test::PumpMessages();
    state.ResumeTiming();
    g_MainFrm.SendPowerState(3, 0);
    SendMessage(main, WM_RADIO_READY, 1, 0);
    int tick = 0;
    while (!RadioInFrontWithItsInput(radio->hwnd()) && tick < 30) {
      shell.Run(1000);
      tick++;
    }
    if (!RadioInFrontWithItsInput(radio->hwnd())) {
      state.SkipWithError("the radio did not come back");
      break;
    }
    ticks += tick;
    runs++;
  }
  state.counters["ticks"] = runs ? static_cast<double>(ticks) / runs : 0;
}
BENCHMARK(BM_IgnitionOnToLastSourceInFront)->Unit(benchmark::kMicrosecond);

// The reference: the radio's own button on the home screen.
void BM_ButtonLaunchToSourceInFront(benchmark::State& state) {
  Shell shell(false);
  if (!shell.ok()) {
    state.SkipWithError(shell.why().c_str());
    return;
  }
  hu::test::FakeWindow radio(u"KVO_Radio", u"KVO_Radio");
  const HWND main = g_MainFrm.GetSafeHwnd();
  for (auto _ : state) {
    state.PauseTiming();
    SetForegroundWindow(main);
    g_MainFrm.m_ZoneRouting[0] = 0xFF;
    shell.Run(1000);  // the launch guard of the last press ends
    state.ResumeTiming();
    g_MainFrm.ExecuteApp(main, TEXT(""), SRC_RADIO, 1);
    hu::test::PumpMessages();
    if (!RadioInFrontWithItsInput(radio.hwnd())) {
      state.SkipWithError("the radio did not come to the front");
      break;
    }
  }
  state.counters["ticks"] = 0;
}
BENCHMARK(BM_ButtonLaunchToSourceInFront)->Unit(benchmark::kMicrosecond);

// A play-state status frame from the deck until its 346-byte record has
// reached the disc player's window.
void BM_DeckStatusFrameToDiscPlayer(benchmark::State& state) {
  Shell shell(true);
  if (!shell.ok()) {
    state.SkipWithError(shell.why().c_str());
    return;
  }
  hu::test::FakeWindow loader(u"KVO_Loader", u"KVO_Loader");
  for (int i = 0; i < 200 && !g_GhostLoader.IsPortOpen(); i++) shell.Run(50);
  if (!g_GhostLoader.IsPortOpen()) {
    state.SkipWithError("the deck port did not open");
    return;
  }
  auto records = [&] {
    size_t n = 0;
    for (const auto& m : loader.Messages(WM_COPYDATA)) n += m.data_word == CD_DECK_STATE;
    return n;
  };
  size_t seen = records();
  uint8_t play = 2;
  for (auto _ : state) {
    play = play == 2 ? 8 : 2;  // a change each time: playing, paused
    shell.deck().Report(0xCC, {play});
    // The serial line's waits are on the unit clock: it moves on 5 ms
    // whenever nothing is left to handle.
    for (int i = 0; i < 100000 && records() == seen; i++) {
      MSG msg;
      if (PeekMessage(&msg, NULL, 0, 0, PM_REMOVE)) {
        DispatchMessage(&msg);
      } else {
        shell.Step(5);
      }
    }
    if (records() == seen) {
      state.SkipWithError("no record reached the disc player");
      break;
    }
    seen = records();
  }
}
BENCHMARK(BM_DeckStatusFrameToDiscPlayer)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
