// The main dialog's repaint in the normal screen (mode 1: background,
// buttons, level bars) and in full video (mode 8: the logo over the key
// colour), beside one 800x480 blit, the floor of any full repaint.
#include <benchmark/benchmark.h>

#include "App_newDlg.h"
#include "DmbRes.h"
#include "hu/testing.h"

namespace {

hu::test::Unit* g_unit = nullptr;

hu::test::Unit& TheUnit() {
  if (!g_unit) g_unit = new hu::test::Unit(hu::test::Unit::Options{.manual_clock = true});
  return *g_unit;
}

void Repaint(benchmark::State& state, DWORD mode) {
  TheUnit();
  CApp_newDlg dlg;
  dlg.Create(IDD_DMB_MAIN);
  dlg.KillTimer(1);  // no start-up chain: only the screen
  dlg.flags |= DMB_F_DISPLAY_ON;
  dlg.Main_WinSize_Ctrl(mode);
  dlg.ShowWindow(SW_SHOW);
  for (auto _ : state) {
    ::RedrawWindow(dlg.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
  dlg.DestroyWindow();
}

void BM_MainRepaintNormal(benchmark::State& state) { Repaint(state, 1); }
BENCHMARK(BM_MainRepaintNormal);

void BM_MainRepaintFullVideo(benchmark::State& state) { Repaint(state, 8); }
BENCHMARK(BM_MainRepaintFullVideo);

void BM_ScreenBlit(benchmark::State& state) {
  TheUnit();
  HDC screen = ::GetDC(nullptr);
  HDC mem = ::CreateCompatibleDC(screen);
  HBITMAP bmp = ::CreateCompatibleBitmap(screen, 800, 480);
  HGDIOBJ old = ::SelectObject(mem, bmp);
  for (auto _ : state) ::BitBlt(screen, 0, 0, 800, 480, mem, 0, 0, SRCCOPY);
  ::SelectObject(mem, old);
  ::DeleteObject(bmp);
  ::DeleteDC(mem);
  ::ReleaseDC(nullptr, screen);
}
BENCHMARK(BM_ScreenBlit);

}  // namespace

BENCHMARK_MAIN();
