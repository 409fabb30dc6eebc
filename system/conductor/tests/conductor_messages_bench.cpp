// How fast the shell acts on other programs' messages: a navigation
// guidance start until the players are told and the audio manager asked to
// mix, a call until the Bluetooth program is in front, and one status
// broadcast with every source running. Run by hand:
// ./conductor_messages_bench (from the build tree). For reference, one
// SendMessage between two processes of the unit.
#include <benchmark/benchmark.h>
#include <windows.h>

#include <filesystem>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "ConductorApp.h"
#include "hu/testing.h"
#include "hu/testing_windows.h"
#include "kvo_messages.h"

namespace {

// The conductor's windows on a unit of their own, for one benchmark.
class Shell {
 public:
  // With `radio`, the stand-in is installed as the radio, which the shell
  // starts as a process of its own.
  // A stand-in that cannot be installed leaves the radio out: the benchmark
  // that needs it finds no window of it and says so.
  explicit Shell(bool radio = false) {
    if (radio) {
      std::error_code ec;
      std::filesystem::create_directories(unit_.fs() + "/NAND Flash/APP", ec);
      std::filesystem::copy_file(hu::test::BuildPath("tools/standin/standin"),
                                 unit_.fs() + "/NAND Flash/APP/Radio.exe", ec);
    }
    CreateConductorWindows(GetModuleHandle(NULL));
    hu::test::PumpMessages();
  }
  ~Shell() {
    for (TWnd* w : std::initializer_list<TWnd*>{&g_MainFrm, &g_GhostNaviCom, &g_NaviStatusWindow,
                                                 &g_PhoneMuteWindow, &g_LoadingWindow, &g_GhostLoader, &g_GhostAVCom})
      w->Destroy();
    MSG quit;
    while (PeekMessage(&quit, NULL, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    auto renew = [](auto& o) {
      using T = std::remove_reference_t<decltype(o)>;
      o.~T();
      new (&o) T();
    };
    renew(g_GhostAVCom);
    renew(g_GhostLoader);
    renew(g_LoadingWindow);
    renew(g_PhoneMuteWindow);
    renew(g_NaviStatusWindow);
    renew(g_MainFrm);
    renew(g_GhostNaviCom);
  }
  HWND Main() { return g_MainFrm.GetSafeHwnd(); }

 private:
  hu::test::Unit unit_;
};

void BM_GuidanceStartTellsPlayersAndMixes(benchmark::State& state) {
  Shell shell;
  hu::test::FakeWindow video(u"KVO_Video", u"KVO_Video"), audio(u"KVO_Audio", u"KVO_Audio");
  g_MainFrm.m_bRunning[7] = g_MainFrm.m_bRunning[8] = 1;
  const UINT guidance = RegisterWindowMessage(TEXT("NAV_VOICE_GUIDANCE"));
  for (auto _ : state) {
    SendMessage(shell.Main(), guidance, 1, 0);
    state.PauseTiming();
    g_MainFrm.m_bGuidanceState = 0;
    g_MainFrm.MediaVoiceMute(0, 1);
    video.Clear();
    audio.Clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_GuidanceStartTellsPlayersAndMixes)->Unit(benchmark::kMicrosecond);

void BM_CallBringsBluetoothForward(benchmark::State& state) {
  Shell shell;
  hu::test::FakeWindow bt(u"KVO_BlueTooth", u"KVO_BlueTooth", WS_POPUP | WS_VISIBLE);
  bt.Answer(WM_CLOSE, 0);
  for (auto _ : state) {
    SendMessage(shell.Main(), WM_BT_CALL, 1, 0);
    if (GetForegroundWindow() != bt.hwnd()) state.SkipWithError("the Bluetooth program is not in front");
    state.PauseTiming();
    SendMessage(shell.Main(), WM_BT_CALL, 0, 0);
    SetForegroundWindow(shell.Main());
    bt.Clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CallBringsBluetoothForward)->Unit(benchmark::kMicrosecond);

void BM_StatusBroadcastWithEverySourceRunning(benchmark::State& state) {
  Shell shell;
  std::vector<std::unique_ptr<hu::test::FakeWindow>> windows;
  for (const char16_t* t : {u"KVO_Radio", u"KVO_Loader", u"KVO_Ipod", u"KVO_Extern", u"KVO_TV", u"KVO_BlueTooth",
                            u"KVO_Video", u"KVO_Audio", u"KVO_Photo", u"KVO_Setup", u"KVO_Internet", u"KVO_Backview",
                            u"KVO_RadioShell", u"KVO_Tellyhub", u"KVO_Backstage", u"KVO_NotepadderDlg"})
    windows.push_back(std::make_unique<hu::test::FakeWindow>(t, t));
  for (int s = 0; s < 13; s++) g_MainFrm.m_bRunning[s] = 1;
  for (auto _ : state) {
    g_MainFrm.SendStatusRecord();
    state.PauseTiming();
    for (auto& w : windows) w->Clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StatusBroadcastWithEverySourceRunning)->Unit(benchmark::kMicrosecond);

// The reference: one SendMessage to a window of another process.
void BM_ReferenceSendMessageToAnotherProcess(benchmark::State& state) {
  Shell shell(true);
  HWND other = NULL;
  for (int i = 0; i < 2000 && !other; i++) {
    other = FindWindow(NULL, u"KVO_RadioShell");
    if (!other) Sleep(1);
  }
  if (!other) {
    state.SkipWithError(("no window of another process (the stand-in " +
                         hu::test::BuildPath("tools/standin/standin") + ")").c_str());
    return;
  }
  for (auto _ : state) SendMessage(other, WM_NULL, 0, 0);
}
BENCHMARK(BM_ReferenceSendMessageToAnotherProcess)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
