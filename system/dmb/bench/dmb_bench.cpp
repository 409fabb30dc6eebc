// The main dialog's repaint in the normal screen (mode 1: background,
// buttons, level bars) and in full video (mode 8: the logo over the key
// colour), beside one 800x480 blit, the floor of any full repaint; and the
// list editor's page turn (one column) beside its full paint.
#include <benchmark/benchmark.h>

#include "App_newDlg.h"
#include "DmbRes.h"
#include "ListEditDlg.h"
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

// Twelve names: two pages to turn between. No driver: the editor's own
// state and its drawing only.
void Editor(benchmark::State& state, bool turn) {
  TheUnit();
  CListEditDlg::StringList names;
  for (int i = 0; i < 12; i++) {
    CString name;
    name.Format(TEXT("channel list %d"), i);
    names.AddTail(name);
  }
  CListEditDlg dlg(names);
  dlg.Set_List_Page(CListEditDlg::kLeft, 0);
  dlg.Set_In_Use(CString(TEXT("channel list 0")), CString(TEXT("KBS")));
  dlg.Create(IDD_LIST_EDIT);
  dlg.ShowWindow(SW_SHOW);
  dlg.UpdateWindow();
  for (auto _ : state) {
    if (turn) {
      dlg.SendMessage(WM_COMMAND, IDC_EDIT_LIST_DOWN, 0);
      dlg.UpdateWindow();
      dlg.SendMessage(WM_COMMAND, IDC_EDIT_LIST_UP, 0);
      dlg.UpdateWindow();
    } else {
      for (int i = 0; i < 2; i++)
        ::RedrawWindow(dlg.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
  }
  dlg.DestroyWindow();
}

// Two of each per iteration.
void BM_EditorPageTurn(benchmark::State& state) { Editor(state, true); }
BENCHMARK(BM_EditorPageTurn);

void BM_EditorFullPaint(benchmark::State& state) { Editor(state, false); }
BENCHMARK(BM_EditorFullPaint);

}  // namespace

BENCHMARK_MAIN();
