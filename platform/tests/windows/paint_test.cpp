/*
 * Checks window painting from invalidation to pixels: when WM_PAINT arrives and in what order, how
 * update areas merge and are cleared, and how a child's clip follows its visibility. Each test
 * declares its Unit first, so it is destroyed after the FakeWindows that follow it. Most tests
 * change window state, pump the queue and compare the recorded messages. The last one uses plain
 * window classes and reads colours back from the screen.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "hu/testing_windows.h"
#include "gdi/display_control.h"
#include "win/paint_target.h"

namespace {

using hu::test::FakeWindow;

TEST(Paint, OnlyVisibleWindowsWithAnUpdateAreaArePaintedLast) {
  hu::test::Unit unit;
  FakeWindow w(TEXT("HuFake"), TEXT("W"), WS_POPUP);
  MoveWindow(w.hwnd(), 0, 0, 200, 100, TRUE);
  InvalidateRect(w.hwnd(), NULL, TRUE);
  hu::test::PumpMessages();
  EXPECT_TRUE(w.Messages(WM_PAINT).empty());  // hidden: never painted
  ShowWindow(w.hwnd(), SW_SHOWNA);
  PostMessage(w.hwnd(), WM_APP, 0, 0);
  hu::test::PumpMessages();
  std::vector<UINT> order;
  // The erase is recorded after WM_PAINT because it is sent from within it, when the default
  // handler calls BeginPaint.
  for (auto& m : w.Messages())
    if (m.msg == WM_PAINT || m.msg == WM_APP || m.msg == WM_ERASEBKGND) order.push_back(m.msg);
  // Posted first; the default WM_PAINT validates, so it comes once.
  EXPECT_EQ((std::vector<UINT>{WM_APP, WM_PAINT, WM_ERASEBKGND}), order);
  RECT r;
  EXPECT_FALSE(GetUpdateRect(w.hwnd(), &r, FALSE));
}

TEST(Paint, BeginPaintReportsAndValidatesTheUpdateArea) {
  hu::test::Unit unit;
  FakeWindow w(TEXT("HuFake"), TEXT("W"), WS_POPUP | WS_VISIBLE);
  MoveWindow(w.hwnd(), 0, 0, 200, 100, TRUE);
  // Uses up the paint caused by showing and sizing the window; otherwise the update area below
  // would cover more than a and b.
  hu::test::PumpMessages();
  RECT a = {10, 10, 20, 20}, b = {50, 5, 60, 15};
  InvalidateRect(w.hwnd(), &a, FALSE);
  InvalidateRect(w.hwnd(), &b, FALSE);
  RECT got;
  ASSERT_TRUE(GetUpdateRect(w.hwnd(), &got, FALSE));
  // The result is the box around both rectangles: left min(10, 50), top min(10, 5), right max(20,
  // 60), bottom max(20, 15).
  EXPECT_EQ(10, got.left);
  EXPECT_EQ(5, got.top);
  EXPECT_EQ(60, got.right);
  EXPECT_EQ(20, got.bottom);
  PAINTSTRUCT ps;
  BeginPaint(w.hwnd(), &ps);
  EXPECT_EQ(60, ps.rcPaint.right);
  EXPECT_FALSE(ps.fErase);
  EndPaint(w.hwnd(), &ps);
  EXPECT_FALSE(GetUpdateRect(w.hwnd(), &got, FALSE));
  // UpdateWindow paints at once, before anything queued.
  InvalidateRect(w.hwnd(), NULL, FALSE);
  // Drops the earlier records, so the count below comes from UpdateWindow alone, with no pump in
  // between.
  w.Clear();
  UpdateWindow(w.hwnd());
  EXPECT_EQ(1u, w.Messages(WM_PAINT).size());
}

TEST(Paint, ParentsPaintBeforeTheirChildren) {
  hu::test::Unit unit;
  FakeWindow top(TEXT("HuFake"), TEXT("Top"), WS_POPUP);
  FakeWindow child(TEXT("HuFake"), TEXT("Child"), WS_CHILD | WS_VISIBLE, 0, top.hwnd());
  MoveWindow(top.hwnd(), 0, 0, 200, 100, TRUE);
  MoveWindow(child.hwnd(), 10, 10, 20, 20, TRUE);
  std::vector<HWND> painted;
  auto record = [&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    painted.push_back(h);
    // The default handler validates the window; without it the update area would remain and
    // WM_PAINT would keep coming.
    return DefWindowProc(h, m, wp, lp);
  };
  top.OnMessage(WM_PAINT, record);
  child.OnMessage(WM_PAINT, record);
  ShowWindow(top.hwnd(), SW_SHOW);
  hu::test::PumpMessages();
  EXPECT_EQ((std::vector<HWND>{top.hwnd(), child.hwnd()}), painted);
  // Hiding the child repaints the parent where it was.
  painted.clear();
  ShowWindow(child.hwnd(), SW_HIDE);
  hu::test::PumpMessages();
  EXPECT_EQ((std::vector<HWND>{top.hwnd()}), painted);
  hu::PaintTarget t;
  ASSERT_TRUE(hu::GetPaintTarget(child.hwnd(), &t));
  EXPECT_TRUE(t.clip.empty());  // hidden: nothing to draw on
  ShowWindow(child.hwnd(), SW_SHOW);
  ASSERT_TRUE(hu::GetPaintTarget(child.hwnd(), &t));
  EXPECT_EQ(top.hwnd(), t.top);
  EXPECT_EQ(10, t.origin.x);
  ASSERT_EQ(1u, t.clip.size());
  // 10 + 20: the clip is not relative to the child's own corner, which would give 20.
  EXPECT_EQ(30, t.clip[0].right);
}

}  // namespace

namespace {

TEST(Paint, WindowsAndControlsReachTheScreen) {
  hu::test::Unit unit;
  WNDCLASS wc = {};
  wc.lpfnWndProc = DefWindowProc;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = TEXT("HuPainted");
  ASSERT_NE(0, RegisterClass(&wc));
  HWND top = CreateWindowEx(0, TEXT("HuPainted"), TEXT("Painted"), WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, NULL,
                            NULL, NULL, NULL);
  HWND bar = CreateWindowEx(0, PROGRESS_CLASS, TEXT(""), WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, top, NULL, NULL,
                            NULL);
  // A progress bar's default range is 0 to 100, so this fills it.
  SendMessage(bar, PBM_SETPOS, 100, 0);
  hu::test::PumpMessages();
  hu::ScreenImage screen;
  ASSERT_TRUE(hu::ReadScreen(hu::Screen::kFront, &screen));
  // The bar covers x 110 to 210 and y 110 to 130 on the screen, so this point lies outside it but
  // inside the window.
  EXPECT_EQ(0xFFFFFFu, screen.At(250, 180));  // the window's background
  COLORREF bar_color = GetSysColor(COLOR_HIGHLIGHT);  // 0x00BBGGRR; the screen is 0x00RRGGBB
  uint32_t want = (GetRValue(bar_color) << 16) | (GetGValue(bar_color) << 8) | GetBValue(bar_color);
  EXPECT_EQ(want, screen.At(150, 120));  // the full progress bar
  // Takes the child bar with it.
  DestroyWindow(top);
}

}  // namespace
