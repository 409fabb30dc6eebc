// A deck status handled by the main window beside a bare copy of the
// record, both name decoders on a 131-byte name, and CONTROL's whole paint
// and its redraw for one play-time report beside a full-screen copy.
#include <benchmark/benchmark.h>
#include <string.h>

#include <memory>

#include "DiscText.h"
#include "LoaderFrm.h"
#include "hu/testing.h"

namespace {

// DoNotOptimize marks the target as read on each pass; without it the compiler could drop the
// memcpy, as nothing else uses the copy.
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
  // The calls return at once and GetSync reports a picture each time, so the frame behaves as with
  // video while no driver time enters the figures.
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
  st.length = 5;  // four data bytes + 1
  COPYDATASTRUCT cds = {CD_DECK_STATE, sizeof(st), &st};
  int s = 0;
  for (auto _ : state) {
    // DECK_SLOT_CE counts from the start of the record and slot from its third byte, hence the -
    // 2; the + 2 picks the seconds. They change on each pass, so no report repeats the one before.
    st.slot[DECK_SLOT_CE - 2 + 2] = static_cast<BYTE>(s++ % 60);
    SendMessage(frame->GetSafeHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  }
  SendMessage(frame->GetSafeHwnd(), WM_CLOSE, 0, 0);
  DestroyWindow(frame->GetSafeHwnd());
}
BENCHMARK(BM_DeckStateHandled);

void BM_DecodeWide131(benchmark::State& state) {
  BYTE name[131];
  // Even bytes are zero and odd ones a letter from 'b' to 'z', so a zero stands before each
  // letter; with 131 bytes the last has no partner.
  for (int i = 0; i < 131; i++) name[i] = i % 2 ? 'a' + i % 26 : 0;
  name[126] = '.';
  for (auto _ : state) benchmark::DoNotOptimize(DecodeWideName(name, sizeof(name), TRUE));
}
BENCHMARK(BM_DecodeWide131);

void BM_DecodeCodePage131(benchmark::State& state) {
  hu::test::Unit unit({.manual_clock = true});
  BYTE name[131];
  // Sixty-five two-byte characters fill bytes 0 to 129, and the single-byte 'a' after them makes
  // the length odd.
  for (int i = 0; i < 130; i += 2) {
    name[i] = 0xB0;
    name[i + 1] = 0xA1;
  }
  name[130] = 'a';
  for (auto _ : state) benchmark::DoNotOptimize(DecodeCodePageName(name, sizeof(name), 949));
}
BENCHMARK(BM_DecodeCodePage131);

// A DVD playing on the main window: CONTROL shown over its picture.
struct PlayingDvd {
  // Declared first, so that the unit exists before the frame is made and outlives it.
  hu::test::Unit unit{{.manual_clock = true}};
  std::unique_ptr<CLoaderFrm> frame = std::make_unique<CLoaderFrm>();
  DECK_STATE st = {};

  PlayingDvd() {
    frame->SetVideo(std::make_unique<NoVideo>());
    frame->Create(WS_EX_NOANIMATION, LOADER_WND, LOADER_WND, WS_VISIBLE, 0, 0, 800, 480, NULL, NULL,
                  GetModuleHandle(NULL));
    Deck(0xCB, DECK_SLOT_CB, {3, 0});
    Deck(0xCD, DECK_SLOT_CD, {1, 0});
    Deck(0xCC, DECK_SLOT_CC, {2, 0, 0});
    // Set by hand, as the three reports above carry no length: 5025 s is 1:23:45. With a total of
    // 0 the knob would stay at the start of the bar.
    frame->m_nTotalTime = 5025;
  }
  ~PlayingDvd() {
    SendMessage(frame->GetSafeHwnd(), WM_CLOSE, 0, 0);
    DestroyWindow(frame->GetSafeHwnd());
    // The class can only be unregistered once its window is gone. The benchmark library may call a
    // function several times, and each call builds a new PlayingDvd that starts without the class.
    frame.reset();
    UnregisterClass(LOADER_WND, GetModuleHandle(NULL));
  }
  // Writes the data at the slot's byte offset from the start of the record. st is kept between
  // calls, so slots filled by earlier reports stay in what is sent.
  void Deck(BYTE code, int slot, std::initializer_list<BYTE> data) {
    st.code = code;
    st.length = static_cast<BYTE>(data.size() + 1);
    BYTE* s = reinterpret_cast<BYTE*>(&st) + slot;
    for (BYTE b : data) *s++ = b;
    COPYDATASTRUCT cds = {CD_DECK_STATE, sizeof(st), &st};
    SendMessage(frame->GetSafeHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  }
  HWND Control() { return frame->Screens().Hwnd(SCREEN_CONTROL); }
};

void BM_ControlPaint(benchmark::State& state) {
  PlayingDvd dvd;
  for (auto _ : state) {
    InvalidateRect(dvd.Control(), NULL, FALSE);
    // Sends WM_PAINT before returning; the invalidation alone would leave the paint waiting for a
    // message loop that never runs here.
    UpdateWindow(dvd.Control());
  }
}
BENCHMARK(BM_ControlPaint);

// One play-time report: the time box and the progress bar redrawn.
void BM_ProgressOfOneReport(benchmark::State& state) {
  PlayingDvd dvd;
  int s = 0;
  for (auto _ : state) {
    // Counts up one second a report, so s = 125 gives 0:02:05; the minutes wrap after an hour.
    dvd.Deck(0xCE, DECK_SLOT_CE, {0, static_cast<BYTE>(s / 60 % 60), static_cast<BYTE>(s % 60), 0});
    s++;
  }
}
BENCHMARK(BM_ProgressOfOneReport);

// The yardstick: one full-screen copy between memory bitmaps.
void BM_BitBlt800x480(benchmark::State& state) {
  hu::test::Unit unit({.manual_clock = true});
  HDC screen = GetDC(NULL);
  HDC a = CreateCompatibleDC(screen), b = CreateCompatibleDC(screen);
  // Made compatible with the screen, because a new memory DC holds a monochrome bitmap and would
  // give monochrome copies.
  HBITMAP ba = CreateCompatibleBitmap(screen, 800, 480), bb = CreateCompatibleBitmap(screen, 800, 480);
  HGDIOBJ oa = SelectObject(a, ba), ob = SelectObject(b, bb);
  for (auto _ : state) BitBlt(a, 0, 0, 800, 480, b, 0, 0, SRCCOPY);
  // The old bitmaps go back first, since a bitmap still selected into a DC cannot be deleted.
  SelectObject(a, oa);
  SelectObject(b, ob);
  DeleteObject(ba);
  DeleteObject(bb);
  DeleteDC(a);
  DeleteDC(b);
  ReleaseDC(NULL, screen);
}
BENCHMARK(BM_BitBlt800x480);

}  // namespace

BENCHMARK_MAIN();
