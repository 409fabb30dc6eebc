// How fast backstage takes a phonebook download: 1000 records from the
// module simulator (five frames each: new record, name, two numbers, end),
// through the receive buffer, the transfer into the list and the list file.
// The time is reported per frame; at 115200 baud a 25-byte frame takes
// 2.2 ms on the wire. Run by hand: ./backstage_bench (from the build tree).
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <windows.h>

#include <chrono>
#include <string>

#include "BackstageApp.h"
#include "board_unit.h"
#include "buyercode.h"
#include "hu/testing.h"
#include "hu/testing_windows.h"
#include "kvo_messages.h"
#include "sim/bt/bt_simulator.h"

namespace {

constexpr int kRecords = 1000;
constexpr int kFrames = kRecords * 5 + 2;

void WriteEdition(hu::test::Unit& unit, DWORD index) {
  std::string dir = unit.fs() + "/NAND Flash/APP";
  std::string cmd = "mkdir -p '" + dir + "'";
  if (system(cmd.c_str()) != 0) return;
  std::string bytes;
  for (const char16_t* p = BUYERCODE_NAMES[index]; *p; p++) {
    bytes.push_back(static_cast<char>(*p & 0xFF));
    bytes.push_back(static_cast<char>(*p >> 8));
  }
  FILE* f = ::fopen((dir + "/BuyerCode.kvo").c_str(), "wb");
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

template <class Pred>
bool PumpUntil(Pred pred, int seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    hu::test::PumpMessages();
    if (pred()) return true;
    usleep(1000);
  }
  return pred();
}

void BM_PhonebookDownloadPerFrame(benchmark::State& state) {
  hu::test::BoardUnit board;
  auto sim = std::make_shared<hu::sim::BtSimulator>();
  std::string why;
  if (!sim->Start(&why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  std::string text = "phone 0012AB34CD56 Bench phone\n";
  for (int i = 0; i < kRecords; i++)
    text += "pb Contact number " + std::to_string(i) + " | m:0100" + std::to_string(i) + " h:0200" +
            std::to_string(i) + "\n";
  if (!sim->LoadText(text, &why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  WriteEdition(board.unit(), 0);
  HANDLE mutex = NULL;
  StartBackstage(GetModuleHandle(NULL), &mutex);
  if (!PumpUntil([] { return g_GhostBlueTooth.Stage() == 20; }, 30)) {
    state.SkipWithError("the link did not come up");
    return;
  }
  std::string reply;
  sim->Command({"connect", "0012AB34CD56"}, &reply);
  PumpUntil([] { return g_GhostBlueTooth.LinkState() == 5; }, 5);
  for (auto _ : state) {
    DWORD phonebook = 0;
    COPYDATASTRUCT cds = {REQ_BLUETOOTH_CMD39, 4, &phonebook};
    size_t before = g_GhostBlueTooth.List(0).size();
    auto t0 = std::chrono::steady_clock::now();
    SendMessage(g_GhostBlueTooth.GetSafeHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    // Done when the list has grown by the records and the flag is down.
    PumpUntil(
        [&] {
          return g_GhostBlueTooth.List(0).size() >= before + kRecords * 13 &&
                 !(g_GhostBlueTooth.Status().flags & 0x02);
        },
        60);
    auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count() / kFrames);
  }
  state.counters["wire_ms_per_frame"] = 25.0 * 10.0 / 115200.0 * 1000.0;
  g_MainFrm.StopInterruptThreads();
  for (TWnd* w : std::initializer_list<TWnd*>{&g_MainFrm, &g_GhostBlueTooth, &g_GhostIpod}) w->Destroy();
  sim->Stop();
}
BENCHMARK(BM_PhonebookDownloadPerFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
