// A deck status handled by the main window beside a bare copy of the
// record, and both name decoders on a 131-byte name.
#include <benchmark/benchmark.h>
#include <string.h>

#include <memory>

#include "DiscText.h"
#include "LoaderFrm.h"
#include "hu/testing.h"

namespace {

void BM_DeckStateCopy(benchmark::State& state) {
  DECK_STATE from = {}, to;
  from.code = 0xCE;
  for (auto _ : state) {
    memcpy(&to, &from, sizeof(to));
    benchmark::DoNotOptimize(to);
  }
}
BENCHMARK(BM_DeckStateCopy);

// No video input in the bench's unit.
class NoVideo : public CLoaderVideo {
 public:
  BOOL Init(HWND, DWORD) override { return TRUE; }
  BOOL DeInit() override { return TRUE; }
  LONG ScreenSize(int) override { return 0; }
  BOOL SetPort(DWORD) override { return TRUE; }
  BOOL GetSync() override { return TRUE; }
  BOOL Start() override { return TRUE; }
  BOOL Stop() override { return TRUE; }
  int SetRenderDisplay(int, int, int) override { return 0; }
  LONG HandleGraphEvent() override { return 0; }
  void SetAlphaBlend(int) override {}
};

void BM_DeckStateHandled(benchmark::State& state) {
  hu::test::Unit unit({.manual_clock = true});
  auto frame = std::make_unique<CLoaderFrm>();
  frame->SetVideo(std::make_unique<NoVideo>());
  frame->Create(WS_EX_NOANIMATION, LOADER_WND, LOADER_WND, WS_VISIBLE, 0, 0, 800, 480, NULL, NULL,
                GetModuleHandle(NULL));
  DECK_STATE st = {};
  st.code = 0xCE;
  st.length = 4;
  COPYDATASTRUCT cds = {CD_DECK_STATE, sizeof(st), &st};
  int s = 0;
  for (auto _ : state) {
    st.slot[DECK_SLOT_CE - 2 + 2] = static_cast<BYTE>(s++ % 60);
    SendMessage(frame->GetSafeHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  }
  SendMessage(frame->GetSafeHwnd(), WM_CLOSE, 0, 0);
  DestroyWindow(frame->GetSafeHwnd());
}
BENCHMARK(BM_DeckStateHandled);

void BM_DecodeWide131(benchmark::State& state) {
  BYTE name[131];
  for (int i = 0; i < 131; i++) name[i] = i % 2 ? 'a' + i % 26 : 0;
  name[126] = '.';
  for (auto _ : state) benchmark::DoNotOptimize(DecodeWideName(name, sizeof(name), TRUE));
}
BENCHMARK(BM_DecodeWide131);

void BM_DecodeCodePage131(benchmark::State& state) {
  hu::test::Unit unit({.manual_clock = true});
  BYTE name[131];
  for (int i = 0; i < 130; i += 2) {
    name[i] = 0xB0;
    name[i + 1] = 0xA1;
  }
  name[130] = 'a';
  for (auto _ : state) benchmark::DoNotOptimize(DecodeCodePageName(name, sizeof(name), 949));
}
BENCHMARK(BM_DecodeCodePage131);

}  // namespace

BENCHMARK_MAIN();
