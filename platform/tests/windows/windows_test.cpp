/*
 * Checks window calls made and answered within one process: creation and destruction, window
 * longs, classes, lookup, text, stacking and coordinates. Each test first makes a hu::test::Unit,
 * then registers a class whose procedure is LoggingProc, and only then creates windows. That
 * procedure passes its messages on to DefWindowProc and, while g_log points at a test's Log,
 * records them there first. Tests that look at messages read them back from that Log, whole or
 * filtered by window, and clear g_log before the Log goes out of scope.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "hu/testing_windows.h"
#include "protocol/window.h"

namespace {

// Messages are kept in arrival order across all windows of the class, so the order between a
// parent and its child can be checked. The other two fields hold only what the latest WM_CREATE
// left.
struct Log {
  std::vector<std::pair<HWND, UINT>> msgs;
  void* create_param = nullptr;
  HWND found_during_create = nullptr;
};
// Null means LoggingProc records nothing, which is how the tests that never set it run. It points
// at a local of the running test, so it must be null again before that local dies.
Log* g_log = nullptr;

LRESULT CALLBACK LoggingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Recorded before DefWindowProc runs, so a message sent from inside that call is listed after
  // the one that caused it.
  if (g_log) g_log->msgs.push_back({hwnd, msg});
  if (msg == WM_CREATE && g_log) {
    g_log->create_param = reinterpret_cast<CREATESTRUCT*>(lp)->lpCreateParams;
    // The lookup is for the fixed title "Top", whichever window is being created, so a test that
    // checks this field must give its window that title.
    g_log->found_during_create = FindWindow(TEXT("HuLogging"), TEXT("Top"));
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

// The assertion returns only from this helper, so after a failure the calling test still goes on.
// A second call while the class is registered would fail, hence one call per test.
void RegisterLogging() {
  WNDCLASS wc = {};
  wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  wc.lpfnWndProc = LoggingProc;
  // Room for two 8-byte values, at offsets 0 and 8; 16 is the first offset outside.
  wc.cbWndExtra = 16;
  wc.lpszClassName = TEXT("HuLogging");
  ASSERT_NE(0, RegisterClass(&wc));
}

// Keeps order and repeats, so comparing the result with a full list also fails on an extra
// message.
std::vector<UINT> MessagesOf(const Log& log, HWND h) {
  std::vector<UINT> out;
  for (auto& [w, m] : log.msgs)
    if (w == h) out.push_back(m);
  return out;
}

TEST(Windows, CreationAndDestructionMessagesInOrder) {
  hu::test::Unit unit;
  Log log;
  g_log = &log;
  RegisterLogging();
  int param = 7;
  HWND top = CreateWindowEx(0, TEXT("HuLogging"), TEXT("Top"), WS_POPUP, 0, 0, 800, 480, NULL, NULL, NULL, &param);
  ASSERT_TRUE(top);
  // Both fields are checked before the child is made: its own WM_CREATE overwrites them,
  // create_param with NULL.
  EXPECT_EQ(&param, log.create_param);
  EXPECT_EQ(top, log.found_during_create);  // findable inside its own WM_CREATE
  HWND child = CreateWindowEx(0, TEXT("HuLogging"), TEXT("BUTTON"), WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, top,
                              (HMENU)5, NULL, NULL);
  ASSERT_TRUE(child);
  // The whole list is compared after the child exists, so making a child must send the parent
  // nothing either.
  EXPECT_EQ((std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}), MessagesOf(log, top));
  EXPECT_EQ(top, GetParent(child));
  EXPECT_EQ(child, GetDlgItem(top, 5));
  EXPECT_EQ(5, GetDlgCtrlID(child));
  // Drops the creation messages, so that only what DestroyWindow causes is looked at below.
  log.msgs.clear();
  EXPECT_TRUE(DestroyWindow(top));
  // WM_DESTROY parent first, WM_NCDESTROY children first.
  std::vector<std::pair<HWND, UINT>> tail;
  // The pairs are kept whole because the expected order runs across both windows; other messages
  // sent on the way are left out.
  for (auto& e : log.msgs)
    if (e.second == WM_DESTROY || e.second == WM_NCDESTROY) tail.push_back(e);
  std::vector<std::pair<HWND, UINT>> want = {
      {top, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY}};
  EXPECT_EQ(want, tail);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(child));
  g_log = nullptr;
}

// Carries the handle out of the procedure, so the test can ask about the window after its parent
// is gone.
HWND g_late = NULL;

// Makes a child with a timer in its WM_DESTROY.
LRESULT CALLBACK LateChildProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The parent is still a valid window during WM_DESTROY, so it can be given a child here. The
  // child is of the HuLogging class, so its messages reach the test's Log, and that class must be
  // registered before the parent is destroyed.
  if (msg == WM_DESTROY) {
    g_late = CreateWindow(TEXT("HuLogging"), TEXT("Late"), WS_CHILD, 0, 0, 5, 5, hwnd, NULL, NULL, NULL);
    SetTimer(g_late, 1, 10, NULL);
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

// A child its parent makes in its WM_DESTROY goes with the parent, told
// WM_DESTROY and WM_NCDESTROY: it stayed in the process, its timer calling
// its procedure after IsWindow said FALSE.
TEST(Windows, AChildMadeInItsParentsDestroyGoesWithIt) {
  hu::test::Unit unit(hu::test::Unit::Options{.manual_clock = true});
  Log log;
  g_log = &log;
  RegisterLogging();
  WNDCLASS wc = {};
  wc.lpfnWndProc = LateChildProc;
  wc.lpszClassName = TEXT("HuLateChild");
  ASSERT_NE(0, RegisterClass(&wc));
  HWND top = CreateWindow(TEXT("HuLateChild"), TEXT("Top"), WS_POPUP, 0, 0, 100, 100, NULL, NULL, NULL, NULL);
  ASSERT_TRUE(top);
  EXPECT_TRUE(DestroyWindow(top));
  ASSERT_TRUE(g_late);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(g_late));
  // Ten periods of the 10 ms timer: one that outlived its window would come due here, and the pump
  // would then deliver its WM_TIMER.
  hu::test::RunFor(unit, 100);
  hu::test::PumpMessages();
  std::vector<UINT> told = MessagesOf(log, g_late);
  std::vector<UINT> ends;
  // WM_TIMER is let through the filter so that a late tick lengthens the list and fails the
  // comparison.
  for (UINT m : told)
    if (m == WM_DESTROY || m == WM_NCDESTROY || m == WM_TIMER) ends.push_back(m);
  EXPECT_EQ((std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}), ends);
  g_log = nullptr;
  g_late = NULL;
}

TEST(Windows, WindowLongsUserDataSubclassAndStyle) {
  hu::test::Unit unit;
  RegisterLogging();
  HWND h = CreateWindowEx(0, TEXT("HuLogging"), TEXT("W"), WS_POPUP | WS_DISABLED, 0, 0, 10, 10, NULL, NULL, NULL,
                          NULL);
  ASSERT_TRUE(h);
  // A pointer fits GWL_USERDATA and the extra bytes.
  static int object;
  SetWindowLong(h, GWL_USERDATA, reinterpret_cast<LONG_PTR>(&object));
  EXPECT_EQ(&object, reinterpret_cast<int*>(GetWindowLong(h, GWL_USERDATA)));
  // Offset 8 is the last one where an 8-byte pointer fits, as 8 + 8 = 16.
  SetWindowLongPtr(h, 8, reinterpret_cast<LONG_PTR>(&object));
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(&object), GetWindowLongPtr(h, 8));
  EXPECT_EQ(0, GetWindowLong(h, 16));  // past the class's 16 extra bytes
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_INDEX), GetLastError());

  // Static because the procedure below is a lambda without captures, which it must be to convert
  // to a plain function pointer.
  static WNDPROC previous;
  static int seen;
  // A static keeps its value if the test is repeated in one process, so the count starts again
  // here.
  seen = 0;
  previous = reinterpret_cast<WNDPROC>(SetWindowLong(
      h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_APP) return ++seen;
        return CallWindowProc(previous, w, m, wp, lp);
      })));
  EXPECT_EQ(reinterpret_cast<WNDPROC>(LoggingProc), previous);
  // The answer 1 can only come from the new procedure, as LoggingProc would hand WM_APP to
  // DefWindowProc, which returns 0.
  EXPECT_EQ(1, SendMessage(h, WM_APP, 0, 0));

  EXPECT_FALSE(IsWindowEnabled(h));
  EXPECT_TRUE(EnableWindow(h, TRUE));  // it was disabled
  EXPECT_TRUE(IsWindowEnabled(h));
  LONG style = static_cast<LONG>(GetWindowLong(h, GWL_STYLE));
  // Enabling clears the WS_DISABLED bit the window was made with, leaving WS_POPUP alone.
  EXPECT_EQ(static_cast<LONG>(WS_POPUP), style);
  SetWindowLong(h, GWL_EXSTYLE, WS_EX_TOPMOST);
  EXPECT_EQ(WS_EX_TOPMOST, GetWindowLong(h, GWL_EXSTYLE));
  DestroyWindow(h);
}

TEST(Windows, ClassesAreRegisteredOncePerProcess) {
  hu::test::Unit unit;
  RegisterLogging();
  WNDCLASS wc = {};
  wc.lpfnWndProc = LoggingProc;
  wc.lpszClassName = TEXT("hulogging");  // names are case-insensitive
  EXPECT_EQ(0, RegisterClass(&wc));
  EXPECT_EQ(static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS), GetLastError());
  // No window of the class exists at this point, so it can be unregistered, and the wc refused
  // above is then accepted.
  EXPECT_TRUE(UnregisterClass(TEXT("HuLogging"), NULL));
  EXPECT_NE(0, RegisterClass(&wc));
  EXPECT_EQ(NULL, CreateWindowEx(0, TEXT("NoSuchClass"), TEXT(""), WS_POPUP, 0, 0, 1, 1, NULL, NULL, NULL, NULL));
  EXPECT_EQ(static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS), GetLastError());
}

TEST(Windows, FindWindowSeesTopLevelWindowsOnly) {
  hu::test::Unit unit;
  RegisterLogging();
  HWND hidden = CreateWindowEx(0, TEXT("HuLogging"), TEXT("KVO_Hidden"), WS_POPUP | WS_DISABLED, 0, 0, 0, 0, NULL,
                               NULL, NULL, NULL);
  HWND child = CreateWindowEx(0, TEXT("HuLogging"), TEXT("BUTTON"), WS_CHILD, 0, 0, 5, 5, hidden, NULL, NULL, NULL);
  HWND popup = CreateWindowEx(0, TEXT("HuLogging"), TEXT("Owned"), WS_POPUP, 0, 0, 5, 5, hidden, NULL, NULL, NULL);
  ASSERT_TRUE(hidden && child && popup);
  // A NULL class or title matches anything; when both are given, both must match.
  struct Case {
    LPCWSTR cls;
    LPCWSTR title;
    HWND want;
  } cases[] = {
      {TEXT("HuLogging"), TEXT("KVO_Hidden"), hidden},  // hidden, disabled, zero-size: found
      {NULL, TEXT("kvo_hidden"), hidden},
      {TEXT("HULOGGING"), NULL, popup},                  // the topmost of the class
      {NULL, TEXT("BUTTON"), NULL},                      // children never
      {NULL, TEXT("Owned"), popup},                      // owned pop-ups yes
      {TEXT("Other"), TEXT("KVO_Hidden"), NULL},
      {NULL, TEXT(""), NULL},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, FindWindow(c.cls, c.title));
  EXPECT_EQ(hidden, GetWindow(popup, GW_OWNER));
  // For an owned pop-up GetParent gives the owner, though the pop-up is not a child and FindWindow
  // can see it.
  EXPECT_EQ(hidden, GetParent(popup));
  DWORD pid = 0;
  EXPECT_EQ(GetCurrentThreadId(), GetWindowThreadProcessId(child, &pid));
  EXPECT_EQ(GetCurrentProcessId(), pid);
  // Destroying the owner takes the owned window with it.
  DestroyWindow(hidden);
  EXPECT_FALSE(IsWindow(popup));
  EXPECT_EQ(NULL, FindWindow(NULL, TEXT("Owned")));
}

TEST(Windows, TextClassNameAndEnumeration) {
  hu::test::Unit unit;
  RegisterLogging();
  HWND a = CreateWindowEx(0, TEXT("HuLogging"), TEXT("A"), WS_POPUP, 0, 0, 5, 5, NULL, NULL, NULL, NULL);
  HWND b = CreateWindowEx(0, TEXT("HuLogging"), TEXT("B"), WS_POPUP, 0, 0, 5, 5, NULL, NULL, NULL, NULL);
  EXPECT_TRUE(SetWindowText(a, TEXT("Renamed")));
  WCHAR buf[32];
  EXPECT_EQ(7, GetWindowText(a, buf, 32));
  EXPECT_EQ(std::u16string(u"Renamed"), std::u16string(buf));
  // A buffer of 4 holds 3 characters and the terminator, and the count leaves the terminator out.
  EXPECT_EQ(3, GetWindowText(a, buf, 4));  // cut to fit
  EXPECT_EQ(9, GetClassName(b, buf, 32));
  EXPECT_EQ(std::u16string(u"HuLogging"), std::u16string(buf));
  std::vector<HWND> seen;
  // The callback cannot capture, so the vector travels through the LPARAM. Returning TRUE keeps
  // the enumeration going.
  EnumWindows(
      [](HWND h, LPARAM lp) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&seen));
  EXPECT_EQ((std::vector<HWND>{b, a}), seen);  // newest on top
  DestroyWindow(a);
  DestroyWindow(b);
}

// A program sets a window's text by any of its ways, far longer than any
// request of its own: the window takes it whole, and a look by that text
// finds it; one longer than a window holds is refused with an error, and
// the program goes on.
TEST(Windows, AWindowTakesALongTextAndRefusesOneBeyondWhatItHolds) {
  hu::test::Unit unit;
  RegisterLogging();
  auto make = [](LPCWSTR title) {
    return CreateWindowEx(0, TEXT("HuLogging"), title, WS_POPUP, 0, 0, 5, 5, NULL, NULL, NULL, NULL);
  };
  // Each way gives the window with the text, or NULL when it was refused.
  struct Way {
    const char* name;
    std::function<HWND(const std::u16string&)> set;
  };
  // Destroys the short-titled window after a refusal, so every way reports failure as NULL and
  // leaves no window behind. The test reads GetLastError after this, so it also relies on a
  // successful DestroyWindow leaving the error as it was.
  auto then_destroyed = [](HWND h, bool ok) {
    if (!ok) DestroyWindow(h);
    return ok ? h : static_cast<HWND>(NULL);
  };
  const Way ways[] = {
      {"CreateWindow", [&](const std::u16string& t) { return make(t.c_str()); }},
      {"SetWindowText",
       [&](const std::u16string& t) {
         HWND h = make(TEXT("short"));
         return then_destroyed(h, SetWindowText(h, t.c_str()) != FALSE);
       }},
      {"WM_SETTEXT",
       [&](const std::u16string& t) {
         HWND h = make(TEXT("short"));
         return then_destroyed(h, SendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.c_str())) == TRUE);
       }},
  };
  // Puts a changing letter at every 997th place, such as A at 0, J at 997 (997 % 26 = 9) and S at
  // 1994, so a text with pieces lost, repeated or swapped is unlikely to compare equal, as one
  // made only of x could.
  auto text_of = [](size_t n) {
    std::u16string t(n, u'x');
    for (size_t i = 0; i < n; i += 997) t[i] = static_cast<char16_t>(u'A' + i % 26);
    return t;
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    for (size_t n : {size_t{4097}, size_t{300000}}) {
      SCOPED_TRACE(n);
      std::u16string text = text_of(n);
      HWND h = way.set(text);
      ASSERT_TRUE(h);
      EXPECT_EQ(static_cast<int>(n), GetWindowTextLength(h));
      // One more than the text for the terminator, which the resize below drops before the
      // comparison.
      std::u16string back(n + 1, u'\0');
      EXPECT_EQ(static_cast<int>(n), GetWindowText(h, back.data(), static_cast<int>(n + 1)));
      back.resize(n);
      EXPECT_TRUE(back == text);
      EXPECT_EQ(h, FindWindow(NULL, text.c_str()));
      DestroyWindow(h);
    }
    std::u16string too_long = text_of(hu::op::kMaxWindowText + 1);
    // Clears any earlier error, so the one checked below must come from the refused call.
    SetLastError(0);
    EXPECT_EQ(NULL, way.set(too_long));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY), GetLastError());
    EXPECT_EQ(NULL, FindWindow(NULL, too_long.c_str()));
    // Still connected: the next call is answered.
    HWND after = make(TEXT("after"));
    EXPECT_TRUE(IsWindow(after));
    DestroyWindow(after);
  }
}

TEST(Windows, PlacementAndZOrder) {
  hu::test::Unit unit;
  RegisterLogging();
  HWND a = CreateWindowEx(0, TEXT("HuLogging"), TEXT("A"), WS_POPUP, 0, 0, 800, 480, NULL, NULL, NULL, NULL);
  HWND b = CreateWindowEx(0, TEXT("HuLogging"), TEXT("B"), WS_POPUP, 0, 0, 800, 480, NULL, NULL, NULL, NULL);
  HWND c = CreateWindowEx(0, TEXT("HuLogging"), TEXT("C"), WS_CHILD, 0, 0, 10, 10, a, NULL, NULL, NULL);
  // b was made later and lies above a, so only the topmost rank can bring a to the top. Neither
  // window is shown: the stacking order counts hidden windows too.
  SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(a, GetTopWindow(NULL));
  SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(a, GetTopWindow(NULL));  // a topmost window stays above
  SetWindowPos(a, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Losing the topmost rank leaves a above the other ordinary windows, so it takes this second
  // move to put b on top.
  SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(b, GetTopWindow(NULL));

  MoveWindow(a, 100, 50, 200, 100, TRUE);
  // A child's place is relative to its parent's client area. With a at (100, 50) and no border, c
  // lands at (110, 70) on the screen and ends at (140, 110).
  MoveWindow(c, 10, 20, 30, 40, TRUE);
  RECT r;
  GetWindowRect(c, &r);
  EXPECT_EQ((RECT{110, 70, 140, 110}).left, r.left);
  EXPECT_EQ(110, r.bottom);
  GetClientRect(c, &r);
  EXPECT_EQ(30, r.right);
  EXPECT_EQ(40, r.bottom);
  // On the screen this is 5 right and 5 down from c's corner at (110, 70). The resulting (5, 5) is
  // then read as a point in a, giving x = 100 + 5 = 105.
  POINT p = {115, 75};
  ScreenToClient(c, &p);
  EXPECT_EQ(5, p.x);
  EXPECT_EQ(5, p.y);
  ClientToScreen(a, &p);
  EXPECT_EQ(105, p.x);

  EXPECT_FALSE(IsWindowVisible(c));
  // Sets only the child's own visible state; IsWindowVisible also needs every ancestor shown, so
  // the answer changes once a is shown below.
  ShowWindow(c, SW_SHOW);
  EXPECT_FALSE(IsWindowVisible(c));  // its parent is still hidden
  // ShowWindow returns whether the window was visible before, not whether it worked, so FALSE is
  // right here.
  EXPECT_FALSE(ShowWindow(a, SW_SHOWNA));
  EXPECT_TRUE(IsWindowVisible(c));
  SetWindowPos(a, NULL, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_HIDEWINDOW);
  EXPECT_FALSE(IsWindowVisible(a));
  EXPECT_EQ(800, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(480, GetSystemMetrics(SM_CYSCREEN));
  DestroyWindow(a);
  DestroyWindow(b);
}

// Places and sizes come from any process: however far out, the server's
// sums of them (a window's right edge, a child's place on the screen) stay
// ordered instead of overflowing.
TEST(Windows, FarPlacesStayInRange) {
  hu::test::Unit unit;
  RegisterLogging();
  // Only 647 below the largest int, so adding a width of 10000 passes it by 9353, and a wrapped
  // right edge would be negative.
  const int distant = 2147483000;
  HWND a = CreateWindowEx(0, TEXT("HuLogging"), TEXT("A"), WS_POPUP, distant, distant, 10000, 10000, NULL, NULL, NULL, NULL);
  ASSERT_TRUE(a);
  // The child's x on the screen is distant + distant, already beyond an int before its width is
  // added, while its y comes back to 0.
  HWND c = CreateWindowEx(0, TEXT("HuLogging"), TEXT("C"), WS_CHILD, distant, -distant, 10000, 10000, a, NULL, NULL, NULL);
  ASSERT_TRUE(c);
  for (HWND h : {a, c}) {
    RECT r;
    ASSERT_TRUE(GetWindowRect(h, &r));
    // Strictly less, so a rectangle squeezed to nothing at the limit fails just as a wrapped one
    // does.
    EXPECT_LT(r.left, r.right);
    EXPECT_LT(r.top, r.bottom);
  }
  // Now the horizontal sum is harmless, -distant + distant = 0, and the vertical one, distant +
  // distant, is out of range.
  EXPECT_TRUE(SetWindowPos(a, NULL, -distant, distant, distant, distant, SWP_NOZORDER | SWP_NOACTIVATE));
  RECT r;
  ASSERT_TRUE(GetWindowRect(a, &r));
  EXPECT_LT(r.left, r.right);
  EXPECT_LT(r.top, r.bottom);
  EXPECT_EQ(NULL, WindowFromPoint(POINT{distant, distant}));
  DestroyWindow(a);
}

}  // namespace
