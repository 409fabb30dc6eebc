#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <thread>

#include "hu/testing_windows.h"
#include "win/control.h"
#include "win/paint_target.h"

namespace {

using hu::test::FakeWindow;
using hu::test::RecordedMessage;
using hu::win::InjectTouch;
using hu::win::Touch;

std::vector<RecordedMessage> Mouse(const FakeWindow& w) {
  std::vector<RecordedMessage> out;
  for (auto& m : w.Messages())
    if (m.msg >= WM_MOUSEFIRST && m.msg <= WM_MOUSELAST) out.push_back(m);
  return out;
}

// A visible top-level window at (100,50) 400x300 with child A at (10,10)
// 100x100, and B inside A at (20,20) 30x30.
struct Scene {
  FakeWindow top{TEXT("HuFake"), TEXT("Top"), WS_POPUP | WS_VISIBLE};
  FakeWindow a{TEXT("HuFake"), TEXT("A"), WS_CHILD | WS_VISIBLE, 0, top.hwnd()};
  FakeWindow b{TEXT("HuFake"), TEXT("B"), WS_CHILD | WS_VISIBLE, 0, a.hwnd()};
  Scene() {
    MoveWindow(top.hwnd(), 100, 50, 400, 300, TRUE);
    MoveWindow(a.hwnd(), 10, 10, 100, 100, TRUE);
    MoveWindow(b.hwnd(), 20, 20, 30, 30, TRUE);
    hu::test::PumpMessages();
    top.Clear();
    a.Clear();
    b.Clear();
  }
};

TEST(Input, TouchReachesTheChildUnderItWithClientCoordinates) {
  hu::test::Unit unit;
  Scene s;
  struct Case {
    int x, y;
    const FakeWindow* want;
    int cx, cy;
  } cases[] = {
      {135, 87, &s.b, 5, 7},     // inside B
      {112, 62, &s.a, 2, 2},     // A outside B
      {400, 300, &s.top, 300, 250},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.want->hwnd(), InjectTouch(Touch::kDown, c.x, c.y));
    EXPECT_EQ(c.want->hwnd(), InjectTouch(Touch::kUp, c.x, c.y));
  }
  EXPECT_EQ(NULL, InjectTouch(Touch::kDown, 5, 5));  // no window there
  InjectTouch(Touch::kUp, 5, 5);
  hu::test::PumpMessages();
  for (const Case& c : cases) {
    auto m = Mouse(*c.want);
    ASSERT_EQ(2u, m.size());
    EXPECT_EQ(static_cast<UINT>(WM_LBUTTONDOWN), m[0].msg);
    EXPECT_EQ(static_cast<WPARAM>(MK_LBUTTON), m[0].wParam);
    EXPECT_EQ(c.cx, GET_X_LPARAM(m[0].lParam));
    EXPECT_EQ(c.cy, GET_Y_LPARAM(m[0].lParam));
    EXPECT_EQ(static_cast<UINT>(WM_LBUTTONUP), m[1].msg);
  }
  // A disabled child lets the touch through to its parent.
  EnableWindow(s.b.hwnd(), FALSE);
  EXPECT_EQ(s.a.hwnd(), InjectTouch(Touch::kDown, 135, 87));
  InjectTouch(Touch::kUp, 135, 87);
  EXPECT_EQ(s.a.hwnd(), WindowFromPoint(POINT{135, 87}));
}

TEST(Input, CaptureHoldsTheTouchAndTellsTheLoser) {
  hu::test::Unit unit;
  Scene s;
  SetCapture(s.a.hwnd());
  EXPECT_EQ(s.a.hwnd(), GetCapture());
  SetCapture(s.b.hwnd());  // a child takes it: the parent hears
  hu::test::PumpMessages();
  auto lost = s.a.Messages(WM_CAPTURECHANGED);
  ASSERT_EQ(1u, lost.size());
  EXPECT_EQ(reinterpret_cast<LPARAM>(s.b.hwnd()), lost[0].lParam);
  EXPECT_EQ(s.b.hwnd(), InjectTouch(Touch::kDown, 400, 300));
  EXPECT_EQ(s.b.hwnd(), InjectTouch(Touch::kMove, 0, 0));
  EXPECT_EQ(s.b.hwnd(), InjectTouch(Touch::kUp, 0, 0));
  hu::test::PumpMessages();
  auto m = Mouse(s.b);
  ASSERT_EQ(3u, m.size());
  EXPECT_EQ(400 - 130, GET_X_LPARAM(m[0].lParam));
  EXPECT_EQ(static_cast<UINT>(WM_MOUSEMOVE), m[1].msg);
  EXPECT_EQ(-130, GET_X_LPARAM(m[1].lParam));  // outside: negative client coordinates
  EXPECT_EQ(-80, GET_Y_LPARAM(m[1].lParam));
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(NULL, GetCapture());
  hu::test::PumpMessages();
  EXPECT_EQ(1u, s.b.Messages(WM_CAPTURECHANGED).size());
}

// B holds the capture; each way of ending a window's modes takes it away,
// and the windows being disabled hear WM_CANCELMODE before WM_ENABLE.
TEST(Input, CaptureEndsWithTheWindowsModes) {
  hu::test::Unit unit;
  struct Case {
    const char* name;
    std::function<void(Scene&)> act;
    int cancel_a, cancel_b;  // WM_CANCELMODE heard by A and B
  } cases[] = {
      {"B disabled", [](Scene& s) { EnableWindow(s.b.hwnd(), FALSE); }, 0, 1},
      {"A disabled", [](Scene& s) { EnableWindow(s.a.hwnd(), FALSE); }, 1, 0},
      {"A hidden", [](Scene& s) { ShowWindow(s.a.hwnd(), SW_HIDE); }, 0, 0},
      {"B destroyed", [](Scene& s) { DestroyWindow(s.b.hwnd()); }, 0, 0},
      {"A told to cancel", [](Scene& s) { SendMessage(s.a.hwnd(), WM_CANCELMODE, 0, 0); }, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    HWND b = s.b.hwnd();
    SetCapture(b);
    hu::test::PumpMessages();
    s.b.Clear();
    c.act(s);
    hu::test::PumpMessages();
    EXPECT_EQ(NULL, GetCapture());
    EXPECT_EQ(static_cast<size_t>(c.cancel_a), s.a.Messages(WM_CANCELMODE).size());
    if (IsWindow(b)) {
      EXPECT_EQ(static_cast<size_t>(c.cancel_b), s.b.Messages(WM_CANCELMODE).size());
      EXPECT_EQ(1u, s.b.Messages(WM_CAPTURECHANGED).size());
    }
    // A window being disabled hears of its modes first.
    for (const FakeWindow* w : {&s.a, &s.b}) {
      std::vector<UINT> order;
      for (auto& m : w->Messages())
        if (m.msg == WM_CANCELMODE || m.msg == WM_ENABLE) order.push_back(m.msg);
      if (!w->Messages(WM_ENABLE).empty()) {
        EXPECT_EQ((std::vector<UINT>{WM_CANCELMODE, WM_ENABLE}), order);
      }
    }
    // The next touch goes where it lands, not to B.
    EXPECT_NE(b, InjectTouch(Touch::kDown, 400, 300));
    InjectTouch(Touch::kUp, 400, 300);
    hu::test::PumpMessages();
  }
  // Enabling a window ends nothing.
  Scene s;
  SetCapture(s.b.hwnd());
  EnableWindow(s.a.hwnd(), FALSE);
  SetCapture(s.b.hwnd());
  s.a.Clear();
  EnableWindow(s.a.hwnd(), TRUE);
  hu::test::PumpMessages();
  EXPECT_TRUE(s.a.Messages(WM_CANCELMODE).empty());
  ReleaseCapture();
}

// The capture belongs to the thread in front: activation moving to another
// thread's window takes it away, moving within the thread does not.
TEST(Input, CaptureEndsWhenAnotherThreadComesToTheFront) {
  hu::test::Unit unit;
  Scene s;
  FakeWindow mine(TEXT("HuFake"), TEXT("Mine"), WS_POPUP | WS_VISIBLE);
  SetForegroundWindow(s.top.hwnd());
  SetCapture(s.b.hwnd());
  SetForegroundWindow(mine.hwnd());
  hu::test::PumpMessages();
  EXPECT_EQ(s.b.hwnd(), GetCapture());
  s.b.Clear();
  std::thread other([] {
    FakeWindow theirs(TEXT("HuFake"), TEXT("Theirs"), WS_POPUP | WS_VISIBLE);
    SetForegroundWindow(theirs.hwnd());
    hu::test::PumpMessages();
  });
  other.join();
  hu::test::PumpMessages();
  EXPECT_EQ(NULL, GetCapture());
  EXPECT_EQ(1u, s.b.Messages(WM_CAPTURECHANGED).size());
}

// A window of another thread, in front: made and served by a thread of its
// own until the object goes. WM_APP makes it take the capture on its own
// thread, WM_APP + 1 brings it forward.
class FrontThread {
 public:
  explicit FrontThread(RECT place) {
    thread_ = std::thread([this, place] {
      FakeWindow front(TEXT("HuFake"), TEXT("Front"), WS_POPUP | WS_VISIBLE);
      front.OnMessage(WM_APP, [](HWND h, UINT, WPARAM, LPARAM) {
        SetCapture(h);
        return static_cast<LRESULT>(0);
      });
      front.OnMessage(WM_APP + 1, [](HWND h, UINT, WPARAM, LPARAM) {
        SetForegroundWindow(h);
        return static_cast<LRESULT>(0);
      });
      MoveWindow(front.hwnd(), place.left, place.top, place.right - place.left, place.bottom - place.top, TRUE);
      tid_ = GetCurrentThreadId();
      hwnd_ = front.hwnd();
      MSG m;
      while (GetMessage(&m, NULL, 0, 0) > 0) DispatchMessage(&m);
    });
    while (!hwnd_) std::this_thread::yield();
  }
  ~FrontThread() {
    PostThreadMessage(tid_, WM_QUIT, 0, 0);
    thread_.join();
  }
  HWND hwnd() const { return hwnd_; }

 private:
  std::thread thread_;
  std::atomic<DWORD> tid_{0};
  std::atomic<HWND> hwnd_{nullptr};
};

// A pop-up that takes the capture back whenever it loses it, behind another
// thread's window: its capture has only the touches over its own visible
// part (a press there brings it forward, and then every touch), and the
// thread in front keeps a capture of its own.
TEST(Input, ACaptureTakenBehindTheFrontWindowHasOnlyItsOwnVisiblePart) {
  hu::test::Unit unit;
  Scene s;  // top at (100,50) 400x300, A at (110,60) 100x100, B at (130,80) 30x30
  FrontThread front(RECT{300, 0, 800, 480});
  auto behind = [&] {
    SendMessage(front.hwnd(), WM_APP + 1, 0, 0);
    SetCapture(s.b.hwnd());
    ASSERT_EQ(s.b.hwnd(), GetCapture());
    ASSERT_EQ(front.hwnd(), GetForegroundWindow());
  };
  struct Case {
    int x, y;
    HWND down, up, foreground;
  } cases[] = {
      {600, 300, front.hwnd(), front.hwnd(), front.hwnd()},  // the front window alone
      {400, 300, front.hwnd(), front.hwnd(), front.hwnd()},  // over the pop-up's window, covered
      {135, 87, s.b.hwnd(), s.b.hwnd(), s.top.hwnd()},       // on the pop-up itself
      {112, 62, s.a.hwnd(), s.b.hwnd(), s.top.hwnd()},       // beside it, on its own window
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    behind();
    EXPECT_EQ(c.down, InjectTouch(Touch::kDown, c.x, c.y));
    EXPECT_EQ(c.up, InjectTouch(Touch::kUp, c.x, c.y));
    EXPECT_EQ(c.foreground, GetForegroundWindow());
    hu::test::PumpMessages();  // the notices of an activation, while it holds
  }
  // The thread in front takes a capture of its own: it has every touch,
  // and the one behind keeps its capture without being told otherwise.
  behind();
  hu::test::PumpMessages();
  s.b.Clear();
  SendMessage(front.hwnd(), WM_APP, 0, 0);
  EXPECT_EQ(front.hwnd(), InjectTouch(Touch::kDown, 135, 87));
  EXPECT_EQ(front.hwnd(), InjectTouch(Touch::kUp, 135, 87));
  hu::test::PumpMessages();
  EXPECT_EQ(s.b.hwnd(), GetCapture());
  EXPECT_TRUE(s.b.Messages(WM_CAPTURECHANGED).empty());
  ReleaseCapture();
}

// Activation and focus are each thread's own: a thread behind another
// thread's window that activates or focuses a window of its own in view
// changes only its own active and focus windows. The front stays where it
// is, over it, keys keep going there, and the window behind is not told it
// is active.
TEST(Input, AThreadBehindActivatesOnlyForItself) {
  hu::test::Unit unit;
  FakeWindow mine(TEXT("HuFake"), TEXT("Mine"), WS_POPUP | WS_VISIBLE);
  MoveWindow(mine.hwnd(), 0, 0, 800, 480, TRUE);
  FakeWindow child(TEXT("HuFake"), TEXT("Child"), WS_CHILD | WS_VISIBLE, 0, mine.hwnd());
  FakeWindow second(TEXT("HuFake"), TEXT("Second"), WS_POPUP | WS_VISIBLE);
  FrontThread front(RECT{300, 0, 800, 480});
  struct Case {
    const char* what;
    std::function<void()> act;
    HWND active, focus;
  } cases[] = {
      {"SetFocus", [&] { SetFocus(child.hwnd()); }, mine.hwnd(), child.hwnd()},
      {"SetActiveWindow", [&] { SetActiveWindow(mine.hwnd()); }, mine.hwnd(), NULL},
      {"SetActiveWindow takes the focus out of the window left",
       [&] {
         SetFocus(child.hwnd());
         SetActiveWindow(second.hwnd());
       },
       second.hwnd(), NULL},
      {"WM_ACTIVATE's default",
       [&] {
         SetActiveWindow(mine.hwnd());
         DefWindowProc(mine.hwnd(), WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
       },
       mine.hwnd(), mine.hwnd()},
      {"ShowWindow", [&] { ShowWindow(mine.hwnd(), SW_SHOW); }, mine.hwnd(), NULL},
      {"BringWindowToTop", [&] { BringWindowToTop(mine.hwnd()); }, mine.hwnd(), NULL},
      {"SetWindowPos moving it",
       [&] { SetWindowPos(mine.hwnd(), NULL, 10, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER); },
       mine.hwnd(), NULL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetForegroundWindow(mine.hwnd());
    hu::test::PumpMessages();
    SendMessage(front.hwnd(), WM_APP + 1, 0, 0);
    hu::test::PumpMessages();
    ASSERT_EQ(front.hwnd(), GetForegroundWindow());
    ASSERT_EQ(NULL, GetActiveWindow());
    mine.Clear();
    c.act();
    hu::test::PumpMessages();
    EXPECT_EQ(front.hwnd(), GetForegroundWindow());
    EXPECT_EQ(front.hwnd(), WindowFromPoint(POINT{400, 240}));
    EXPECT_EQ(c.active, GetActiveWindow());
    EXPECT_EQ(c.focus, GetFocus());
    EXPECT_TRUE(mine.Messages(WM_ACTIVATE).empty());
    keybd_event(VK_RETURN, 0, 0, 0);
    keybd_event(VK_RETURN, 0, KEYEVENTF_KEYUP, 0);
    hu::test::PumpMessages();
    EXPECT_TRUE(mine.Messages(WM_KEYDOWN).empty());
    EXPECT_TRUE(child.Messages(WM_KEYDOWN).empty());
  }
  // In front, the thread's activation is the front's.
  SetForegroundWindow(mine.hwnd());
  SetFocus(second.hwnd());
  hu::test::PumpMessages();
  EXPECT_EQ(second.hwnd(), GetForegroundWindow());
  EXPECT_EQ(second.hwnd(), GetActiveWindow());
}

// Another thread brings this thread's window forward and a third takes the
// front before this thread handles the notice: the window hears it was
// activated, then that it was not, and what its handler does on the first
// (focus itself, come to the top, as a dialog does) leaves the front where
// it went.
TEST(Input, ALateActivationNoticeLeavesTheFrontWhereItWent) {
  hu::test::Unit unit;
  FakeWindow mine(TEXT("HuFake"), TEXT("Mine"), WS_POPUP | WS_VISIBLE);
  mine.OnMessage(WM_ACTIVATE, [](HWND h, UINT m, WPARAM wp, LPARAM lp) {
    DefWindowProc(h, m, wp, lp);
    if (LOWORD(wp) != WA_INACTIVE) BringWindowToTop(h);
    return static_cast<LRESULT>(0);
  });
  FrontThread front(RECT{0, 0, 800, 480});
  SendMessage(front.hwnd(), WM_APP + 1, 0, 0);
  hu::test::PumpMessages();
  mine.Clear();
  std::thread([&] {
    SetForegroundWindow(mine.hwnd());
    SendMessage(front.hwnd(), WM_APP + 1, 0, 0);
  }).join();
  hu::test::PumpMessages();
  std::vector<WPARAM> states;
  for (auto& m : mine.Messages(WM_ACTIVATE)) states.push_back(LOWORD(m.wParam));
  EXPECT_EQ((std::vector<WPARAM>{WA_ACTIVE, WA_INACTIVE}), states);
  EXPECT_EQ(front.hwnd(), GetForegroundWindow());
  EXPECT_EQ(front.hwnd(), WindowFromPoint(POINT{400, 240}));
}

TEST(Input, KeysGoToTheFocusWindowOfTheForegroundThread) {
  hu::test::Unit unit;
  Scene s;
  FakeWindow other(TEXT("HuFake"), TEXT("Other"), WS_POPUP);
  EXPECT_EQ(s.top.hwnd(), GetForegroundWindow());
  SetFocus(s.b.hwnd());
  EXPECT_EQ(s.b.hwnd(), GetFocus());
  keybd_event(VK_RETURN, 0, 0, 0);
  EXPECT_EQ(static_cast<SHORT>(0x8000), GetAsyncKeyState(VK_RETURN));
  keybd_event(VK_RETURN, 0, KEYEVENTF_KEYUP, 0);
  EXPECT_EQ(0, GetAsyncKeyState(VK_RETURN));
  hu::test::PumpMessages();
  auto down = s.b.Messages(WM_KEYDOWN);
  auto up = s.b.Messages(WM_KEYUP);
  ASSERT_EQ(1u, down.size());
  ASSERT_EQ(1u, up.size());
  EXPECT_EQ(static_cast<WPARAM>(VK_RETURN), down[0].wParam);
  EXPECT_EQ(1, down[0].lParam & 0xFFFF);  // repeat count
  EXPECT_EQ(0xC000u, HIWORD(up[0].lParam) & 0xC000u);
  EXPECT_EQ(1u, s.b.Messages(WM_CHAR).size());  // made by TranslateMessage
  EXPECT_TRUE(other.Messages(WM_KEYDOWN).empty());
}

TEST(Input, ActivationAndFocusMessages) {
  hu::test::Unit unit;
  FakeWindow first(TEXT("HuFake"), TEXT("First"), WS_POPUP | WS_VISIBLE);
  hu::test::PumpMessages();
  auto act = first.Messages(WM_ACTIVATE);
  ASSERT_EQ(1u, act.size());
  EXPECT_EQ(WA_ACTIVE, LOWORD(act[0].wParam));
  EXPECT_EQ(1u, first.Messages(WM_SETFOCUS).size());
  EXPECT_EQ(first.hwnd(), GetActiveWindow());
  EXPECT_EQ(first.hwnd(), GetFocus());
  FakeWindow second(TEXT("HuFake"), TEXT("Second"), WS_POPUP | WS_VISIBLE | WS_DISABLED);
  first.Clear();
  MoveWindow(second.hwnd(), 0, 0, 800, 480, TRUE);
  EnableWindow(second.hwnd(), TRUE);
  SetWindowPos(first.hwnd(), HWND_TOP, 0, 0, 800, 480, SWP_NOACTIVATE);
  // A tap on a window behind the foreground one brings it forward.
  SetWindowPos(second.hwnd(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ShowWindow(first.hwnd(), SW_HIDE);
  hu::test::PumpMessages();
  EXPECT_EQ(second.hwnd(), GetForegroundWindow());  // hiding the active window activates the next
  ShowWindow(first.hwnd(), SW_SHOWNA);
  second.Clear();
  first.Clear();
  InjectTouch(Touch::kDown, 10, 10);
  InjectTouch(Touch::kUp, 10, 10);
  hu::test::PumpMessages();
  act = first.Messages(WM_ACTIVATE);
  ASSERT_EQ(1u, act.size());
  EXPECT_EQ(WA_CLICKACTIVE, LOWORD(act[0].wParam));
  EXPECT_EQ(reinterpret_cast<LPARAM>(second.hwnd()), act[0].lParam);
  auto lost = second.Messages(WM_ACTIVATE);
  ASSERT_EQ(1u, lost.size());
  EXPECT_EQ(WA_INACTIVE, LOWORD(lost[0].wParam));
  EXPECT_EQ(reinterpret_cast<LPARAM>(first.hwnd()), lost[0].lParam);
  EXPECT_EQ(1u, second.Messages(WM_KILLFOCUS).size());
  // The activation comes before the touch itself.
  std::vector<UINT> order;
  for (auto& m : first.Messages())
    if (m.msg == WM_ACTIVATE || m.msg == WM_LBUTTONDOWN) order.push_back(m.msg);
  EXPECT_EQ((std::vector<UINT>{WM_ACTIVATE, WM_LBUTTONDOWN}), order);
}

TEST(Input, WindowRegionShapesHitTestingAndPainting) {
  hu::test::Unit unit;
  FakeWindow below(TEXT("HuFake"), TEXT("Below"), WS_POPUP | WS_VISIBLE);
  FakeWindow shaped(TEXT("HuFake"), TEXT("Shaped"), WS_POPUP | WS_VISIBLE);
  MoveWindow(below.hwnd(), 0, 0, 800, 480, TRUE);
  MoveWindow(shaped.hwnd(), 100, 100, 200, 200, TRUE);
  EXPECT_EQ(shaped.hwnd(), WindowFromPoint(POINT{250, 250}));
  EXPECT_TRUE(SetWindowRgn(shaped.hwnd(), CreateRectRgn(0, 0, 100, 200), TRUE));  // the left half only
  EXPECT_EQ(shaped.hwnd(), WindowFromPoint(POINT{150, 250}));
  EXPECT_EQ(below.hwnd(), WindowFromPoint(POINT{250, 250}));
  hu::PaintTarget t;
  ASSERT_TRUE(hu::GetPaintTarget(shaped.hwnd(), &t));
  EXPECT_EQ(shaped.hwnd(), t.top);
  ASSERT_EQ(1u, t.clip.size());
  EXPECT_EQ(100, t.clip[0].right);
  EXPECT_TRUE(SetWindowRgn(shaped.hwnd(), NULL, TRUE));
  EXPECT_EQ(shaped.hwnd(), WindowFromPoint(POINT{250, 250}));
}

}  // namespace

namespace {

TEST(Input, ControlListsWindowsAndInjectsKeys) {
  hu::test::Unit unit;
  FakeWindow top(TEXT("HuFake"), TEXT("KVO_Conductor"), WS_POPUP | WS_VISIBLE);
  FakeWindow child(TEXT("HuFake"), TEXT("BTN"), WS_CHILD | WS_VISIBLE, 0, top.hwnd());
  FakeWindow hidden(TEXT("HuFake"), TEXT("KVO_Hidden"), WS_POPUP);
  hu::test::PumpMessages();
  std::vector<hu::win::WindowEntry> list = hu::win::ListWindows();
  ASSERT_EQ(3u, list.size());
  EXPECT_EQ(hidden.hwnd(), list[0].hwnd);  // newest top-level first, then the next with its children
  EXPECT_FALSE(list[0].visible);
  EXPECT_EQ(top.hwnd(), list[1].hwnd);
  EXPECT_TRUE(list[1].foreground);
  EXPECT_EQ(std::u16string(u"KVO_Conductor"), list[1].title);
  EXPECT_EQ(child.hwnd(), list[2].hwnd);
  EXPECT_EQ(top.hwnd(), list[2].parent);
  EXPECT_EQ(std::u16string(u"HuFake"), list[2].cls);
  EXPECT_EQ(GetCurrentProcessId(), list[2].pid);
  EXPECT_EQ(top.hwnd(), hu::win::InjectKey(VK_MEDIA_PLAY_PAUSE, false));  // the focus: the active window
  hu::win::InjectKey(VK_MEDIA_PLAY_PAUSE, true);
  hu::test::PumpMessages();
  ASSERT_EQ(1u, top.Messages(WM_KEYDOWN).size());
  EXPECT_EQ(static_cast<WPARAM>(VK_MEDIA_PLAY_PAUSE), top.Messages(WM_KEYDOWN)[0].wParam);
}

}  // namespace
