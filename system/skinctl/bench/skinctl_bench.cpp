// The partial redraws of the pop-ups beside their full paints: one key of
// the keyboard against the whole keyboard, a page turn of the list against
// its full paint with the frame.
#include <benchmark/benchmark.h>

#include "hu/testing.h"
#include "list_box.h"
#include "vkeyboard.h"

namespace {

hu::test::Unit* g_unit = nullptr;

hu::test::Unit& TheUnit() {
  if (!g_unit) g_unit = new hu::test::Unit(hu::test::Unit::Options{.manual_clock = true});
  return *g_unit;
}

void BM_KeyboardKeyPress(benchmark::State& state) {
  TheUnit();
  VKeyBD_Init(nullptr, TEXT("Input"), 20);
  auto* k = static_cast<CVKeyBoard*>(CWnd::FromHandlePermanent(VKeyBD_Get_HWND()));
  // As a tap does: the key drawn pressed at the press and normal at the
  // release, each on a device context of its own.
  for (auto _ : state) {
    {
      CClientDC dc(k);
      k->Draw_Key(&dc, 10, true);
    }
    CClientDC dc(k);
    k->Draw_Key(&dc, 10, false);
  }
  VKeyBD_Deinit();
}
BENCHMARK(BM_KeyboardKeyPress);

void BM_KeyboardFullPaint(benchmark::State& state) {
  TheUnit();
  VKeyBD_Init(nullptr, TEXT("Input"), 20);
  HWND h = VKeyBD_Get_HWND();
  for (auto _ : state) {
    ::InvalidateRect(h, nullptr, TRUE);
    ::UpdateWindow(h);
  }
  VKeyBD_Deinit();
}
BENCHMARK(BM_KeyboardFullPaint);

struct ListOpen {
  CList<CString, CString&> items;
  CListBoxCtrl box;
  ListOpen() {
    for (int i = 0; i < 60; ++i) {
      CString s;
      s.Format(TEXT("Channel %d"), i);
      items.AddTail(s);
    }
    box.Set_List_Data(&items, 0);
    RECT place = {150, 100, 490, 281};
    box.Create_ListBox(nullptr, &place, nullptr);
    ::UpdateWindow(box.m_hWnd);
  }
  ~ListOpen() { box.Destroy_ListBox(); }
};

void BM_ListPageTurn(benchmark::State& state) {
  TheUnit();
  ListOpen o;
  int n = 0;
  for (auto _ : state) {
    o.box.SendMessage(WM_COMMAND, (++n % 20) < 10 ? 1002 : 1001);
    ::UpdateWindow(o.box.m_hWnd);
  }
}
BENCHMARK(BM_ListPageTurn);

void BM_ListFullPaint(benchmark::State& state) {
  TheUnit();
  ListOpen o;
  for (auto _ : state) {
    ::InvalidateRect(o.box.m_hWnd, nullptr, TRUE);
    ::UpdateWindow(o.box.m_hWnd);
  }
}
BENCHMARK(BM_ListFullPaint);

}  // namespace

BENCHMARK_MAIN();
