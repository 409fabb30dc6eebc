// CButtonProc: hit testing, press, repeat, long press and release notices in
// order on the manual clock (with the key beep the parent asks for on each
// press), states, styles and drawing.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "buttonproc.h"
#include "hu/testing_gdi.h"
#include "hu/testing_windows.h"
#include "keybeep.h"

namespace {

// One notice as the parent received it. Tests compare whole lists of these, so order and time
// count as much as the kind.
struct Event {
  int index;
  int event;
  DWORD at;  // ms after the test's start
  bool operator==(const Event& o) const { return index == o.index && event == o.event && at == o.at; }
};
// Lets a failed comparison print the notices as readable triples.
std::ostream& operator<<(std::ostream& os, const Event& e) {
  return os << "{" << e.index << ", " << e.event << ", " << e.at << "}";
}

constexpr int P = BUTTON_EVENT_PRESS, R = BUTTON_EVENT_REPEAT, L = BUTTON_EVENT_LONG_PRESS,
              U = BUTTON_EVENT_RELEASE;
constexpr DWORD kVisible = BUTTON_STYLE_VISIBLE;

class ButtonGroup : public ::testing::Test {
 protected:
  ButtonGroup() {
    start_ = GetTickCount();
    // The parent asks for the key beep on every press, as the programs do.
    parent_.OnMessage(WM_BUTTON_EVENT, [this](HWND, UINT, WPARAM w, LPARAM l) -> LRESULT {
      EXPECT_EQ(0, l);
      events_.push_back({LOWORD(w), HIWORD(w), GetTickCount() - start_});
      if (HIWORD(w) == BUTTON_EVENT_PRESS) RequestKeyBeep(KEY_BEEP_BUTTON);
      return 0;
    });
    MoveWindow(parent_.hwnd(), 0, 0, 800, 480, FALSE);
    // The group's own window has no size; tests pass touches to the group by call, in the parent's
    // coordinates.
    EXPECT_TRUE(group_.Create(NULL, TEXT("BUTTON"), WS_CHILD, 0, 0, 0, 0, parent_.hwnd(), NULL, NULL));
  }

  // A button with its normal bitmap 11 and alternate 21 in state 0.
  void Add(int index, DWORD kind, RECT rc, DWORD style = kVisible) {
    group_.AddButton(index, kind, 0, style, rc, 11, 21);
    // State 1 is the pressed look. States 2 and 3 get no bitmap, which the drawing test relies on.
    group_.AddButton(index, kind, 1, style, rc, 12, 22);
  }
  void Down(int x, int y) {
    group_.OnLButtonDown(parent_.hwnd(), x, y);
    // Delivers what the call left queued, so the parent's log is complete before a test reads it.
    hu::test::PumpMessages();
  }
  void Up() {
    group_.OnLButtonUp(parent_.hwnd());
    hu::test::PumpMessages();
  }
  // Counts since the start of the test; unlike the notices, beeps are not cleared by Take.
  size_t Beeps() const { return backstage_.Messages(WM_KEY_BEEP).size(); }
  // Empties the log, so the next expectation sees just what happened since this call.
  std::vector<Event> Take() {
    std::vector<Event> e;
    e.swap(events_);
    return e;
  }

  // Declared first, so the unit exists before the windows are made and goes after them.
  hu::test::Unit unit_{{.manual_clock = true}};
  hu::test::FakeWindow parent_{TEXT("BgPage"), TEXT("Page"), WS_POPUP | WS_VISIBLE};
  // The class must equal KEY_BEEP_CLASS: RequestKeyBeep finds its receiver by class and sends
  // nothing when there is none.
  hu::test::FakeWindow backstage_{TEXT("KVO_Backstage"), TEXT("Backstage")};
  CButtonProc group_;
  DWORD start_ = 0;
  std::vector<Event> events_;
};

TEST_F(ButtonGroup, RepeatButtonHeldOneSecondThenReleased) {
  Add(3, BUTTON_KIND_REPEAT, RECT{10, 10, 50, 40});
  Down(20, 20);
  EXPECT_EQ(static_cast<DWORD>(BUTTON_STATE_PRESSED), group_.GetButtonState(3));
  hu::test::RunFor(unit_, 1000);
  // A repeat comes every 150 ms, so 1000 ms hold six of them. The long press goes out at 750,
  // right after the fifth repeat, and the sixth follows without another.
  std::vector<Event> want = {{3, P, 0},   {3, R, 150}, {3, R, 300}, {3, R, 450},
                             {3, R, 600}, {3, R, 750}, {3, L, 750}, {3, R, 900}};
  EXPECT_EQ(want, Take());
  EXPECT_EQ(1u, Beeps());
  Up();
  EXPECT_EQ(static_cast<DWORD>(BUTTON_STATE_NORMAL), group_.GetButtonState(3));
  hu::test::RunFor(unit_, 1000);
  EXPECT_TRUE(Take().empty()) << "nothing after the release";

  // A second hold sends its own long press.
  Down(20, 20);
  // This hold starts at 2000, after two runs of 1000 ms. By 2760 it has one press, five repeats
  // and the long press at 2750: seven notices, the long press last.
  hu::test::RunFor(unit_, 760);
  Up();
  std::vector<Event> again = Take();
  ASSERT_EQ(7u, again.size());
  EXPECT_EQ((Event{3, L, 2750}), again.back());
  EXPECT_EQ(2u, Beeps());
}

TEST_F(ButtonGroup, PushAndReleaseKinds) {
  Add(0, BUTTON_KIND_PUSH, RECT{0, 0, 40, 30});
  Add(1, BUTTON_KIND_RELEASE, RECT{100, 0, 140, 30});
  Add(2, BUTTON_KIND_REPEAT2, RECT{200, 0, 240, 30});
  Down(5, 5);
  hu::test::RunFor(unit_, 500);
  Up();
  EXPECT_EQ((std::vector<Event>{{0, P, 0}}), Take());
  Down(105, 5);
  hu::test::RunFor(unit_, 500);
  EXPECT_TRUE(Take().empty());
  Up();  // released anywhere: the press completes
  // The clock stood at 500 when this button went down, and 500 ms more gives 1000. This kind sends
  // no press notice, so it causes no beep either.
  EXPECT_EQ((std::vector<Event>{{1, U, 1000}}), Take());
  Down(205, 5);
  hu::test::RunFor(unit_, 150);
  Up();
  // Holding for exactly 150 ms is enough for the first repeat; the release adds no notice.
  EXPECT_EQ((std::vector<Event>{{2, P, 1000}, {2, R, 1150}}), Take());
  // One beep each for the push and the repeat button.
  EXPECT_EQ(2u, Beeps());
}

// The option some programs turn on: every kind reports its release too.
TEST_F(ButtonGroup, ReleaseForAllKinds) {
  group_.SetReleaseForAll(TRUE);
  Add(0, BUTTON_KIND_PUSH, RECT{0, 0, 40, 30});
  Add(1, BUTTON_KIND_RELEASE, RECT{100, 0, 140, 30});
  Add(2, BUTTON_KIND_REPEAT, RECT{200, 0, 240, 30});
  Down(5, 5);
  hu::test::RunFor(unit_, 100);
  Up();
  EXPECT_EQ((std::vector<Event>{{0, P, 0}, {0, U, 100}}), Take());
  Down(105, 5);
  Up();
  // The option adds releases but no presses: this kind still reports its release alone.
  EXPECT_EQ((std::vector<Event>{{1, U, 100}}), Take());
  Down(205, 5);
  hu::test::RunFor(unit_, 150);
  Up();
  // The repeat and the release share the time 250, so the list order shows that the repeat came
  // first.
  EXPECT_EQ((std::vector<Event>{{2, P, 100}, {2, R, 250}, {2, U, 250}}), Take());
}

// A hold the touch left (the parent lost the capture or its activation):
// no repeat, long press or release follows, and the button looks normal.
TEST_F(ButtonGroup, ACancelledHoldEndsWithoutItsRelease) {
  // With releases on for every kind, a release missing below can be put down to the cancel.
  group_.SetReleaseForAll(TRUE);
  Add(2, BUTTON_KIND_REPEAT, RECT{200, 0, 240, 30});
  Down(205, 5);
  hu::test::RunFor(unit_, 200);
  EXPECT_TRUE(group_.CancelPress(parent_.hwnd()));
  EXPECT_EQ(static_cast<DWORD>(BUTTON_STATE_NORMAL), group_.GetButtonState(2));
  // Runs well past 750 ms after the press, when a hold still alive would have sent its long press.
  hu::test::RunFor(unit_, 2000);
  Up();
  EXPECT_EQ((std::vector<Event>{{2, P, 0}, {2, R, 150}}), Take());
  EXPECT_FALSE(group_.CancelPress(parent_.hwnd())) << "nothing held";
}

// The first hold's next tick would be due at 150, while the second button is down. A timer left
// running could then show up as a repeat of button 1.
TEST_F(ButtonGroup, ARepeatLeftOverDoesNotTickForTheNextButton) {
  Add(0, BUTTON_KIND_REPEAT, RECT{0, 0, 40, 30});
  Add(1, BUTTON_KIND_PUSH, RECT{100, 0, 140, 30});
  Down(5, 5);
  hu::test::RunFor(unit_, 50);
  Up();
  Down(105, 5);  // within the repeat period of the first hold
  hu::test::RunFor(unit_, 1000);
  Up();
  EXPECT_EQ((std::vector<Event>{{0, P, 0}, {1, P, 50}}), Take());
}

TEST_F(ButtonGroup, HitTestSkipsHiddenAndDisabledAndPrefersTheLowerIndex) {
  RECT rc = {10, 10, 50, 40};
  Add(0, BUTTON_KIND_PUSH, rc, 0);  // hidden
  Add(1, BUTTON_KIND_PUSH, rc);
  Add(2, BUTTON_KIND_PUSH, rc);
  group_.SetButtonState(parent_.hwnd(), 1, BUTTON_STATE_DISABLED);
  // The left and top edges belong to the button, the right and bottom ones do not: 10,10 and 49,39
  // hit, while x = 50 or y = 40 misses. Of the three buttons on this rectangle, just button 2 can
  // be pressed.
  struct Case {
    int x, y;
    int want;  // -1: none
  } cases[] = {{10, 10, 2}, {49, 39, 2}, {50, 20, -1}, {20, 40, -1}, {9, 20, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    Down(c.x, c.y);
    Up();
    std::vector<Event> want;
    // The time stays 0 because this test never moves the clock.
    if (c.want >= 0) want.push_back({c.want, P, 0});
    EXPECT_EQ(want, Take());
  }
  EXPECT_EQ(static_cast<DWORD>(BUTTON_STATE_DISABLED), group_.GetButtonState(1));
  // A selected button returns to normal when released.
  group_.SetButtonState(parent_.hwnd(), 2, BUTTON_STATE_SELECTED);
  Down(20, 20);
  Up();
  EXPECT_EQ(static_cast<DWORD>(BUTTON_STATE_NORMAL), group_.GetButtonState(2));
}

TEST_F(ButtonGroup, IndexesBeyondTheGroupAreRefusedAndLogged) {
  // 39 is the highest index used here that the group takes; 40 and -1 are refused below.
  Add(39, BUTTON_KIND_PUSH, RECT{0, 0, 10, 10});
  auto before = unit_.LogLines().size();
  group_.AddButton(40, BUTTON_KIND_PUSH, 0, kVisible, RECT{0, 0, 800, 480}, 11, 0);
  group_.AddButton(-1, BUTTON_KIND_PUSH, 0, kVisible, RECT{0, 0, 800, 480}, 11, 0);
  // A valid index with a state slot past the last one, 3. The refusal must also leave the
  // rectangle alone, or the touch at 100,100 would hit button 39.
  group_.AddButton(39, BUTTON_KIND_PUSH, 4, kVisible, RECT{0, 0, 800, 480}, 11, 0);
  auto lines = unit_.LogLines();
  // One log line for each of the three refused calls.
  ASSERT_EQ(before + 3, lines.size());
  EXPECT_EQ("::CButtonProc:Error - Over Total Button No. \r\n", lines.back());
  Down(100, 100);  // button 39 kept its rectangle
  EXPECT_TRUE(Take().empty());
}

TEST_F(ButtonGroup, StateAndStyleChangesInvalidateTheButton) {
  RECT rc = {10, 10, 50, 40};
  Add(0, BUTTON_KIND_PUSH, rc);
  Add(1, BUTTON_KIND_PUSH, RECT{100, 10, 140, 40}, 0);
  RECT update;
  // Clears the update region left by earlier steps, so that what is found next comes from the call
  // being tested.
  ValidateRect(parent_.hwnd(), NULL);
  group_.SetButtonState(parent_.hwnd(), 1, BUTTON_STATE_SELECTED);  // hidden: no repaint
  EXPECT_FALSE(GetUpdateRect(parent_.hwnd(), &update, FALSE));
  group_.SetButtonState(parent_.hwnd(), 0, BUTTON_STATE_SELECTED);
  ASSERT_TRUE(GetUpdateRect(parent_.hwnd(), &update, FALSE));
  EXPECT_TRUE(EqualRect(&rc, &update));
  ValidateRect(parent_.hwnd(), NULL);
  group_.SetButtonStyle(parent_.hwnd(), 0, 0);  // hiding repaints too
  ASSERT_TRUE(GetUpdateRect(parent_.hwnd(), &update, FALSE));
  EXPECT_TRUE(EqualRect(&rc, &update));
  // Hiding a button does not reset its state.
  EXPECT_EQ(static_cast<DWORD>(BUTTON_STATE_SELECTED), group_.GetButtonState(0));
}

TEST_F(ButtonGroup, DrawsVisibleButtonsWithTheBitmapOfTheirStateFromTheChosenSet) {
  Add(0, BUTTON_KIND_PUSH, RECT{10, 10, 50, 40});
  Add(1, BUTTON_KIND_PUSH, RECT{60, 10, 100, 40}, 0);
  Add(2, BUTTON_KIND_PUSH, RECT{110, 10, 150, 40});
  group_.SetButtonState(parent_.hwnd(), 2, BUTTON_STATE_PRESSED);
  Add(3, BUTTON_KIND_PUSH, RECT{160, 10, 200, 40});
  group_.SetButtonState(parent_.hwnd(), 3, BUTTON_STATE_DISABLED);  // no bitmap for state 2
  HDC dc = GetDC(parent_.hwnd());
  // Draws once and returns the bitmap id and left edge of each BitBlt, in drawing order.
  auto drawn = [&] {
    hu::test::StartGdiRecording();
    group_.DrawButtons(dc);
    hu::test::StopGdiRecording();
    std::vector<std::pair<UINT, LONG>> out;
    for (const auto& c : hu::test::GdiCalls(parent_.hwnd()))
      if (c.op == "BitBlt") out.push_back({c.bitmap_id, c.rect.left});
    return out;
  };
  // Two of four buttons appear: button 1 is hidden and button 3 has no bitmap for its state.
  // Button 0 shows its normal bitmap 11 at x = 10, and button 2 its pressed bitmap 12 at x = 110.
  EXPECT_EQ((std::vector<std::pair<UINT, LONG>>{{11, 10}, {12, 110}}), drawn());
  group_.SetBitmapSet(1);
  // The same buttons and states, now taken from the alternate bitmaps that Add passed last.
  EXPECT_EQ((std::vector<std::pair<UINT, LONG>>{{21, 10}, {22, 110}}), drawn());
  ReleaseDC(parent_.hwnd(), dc);
}

TEST_F(ButtonGroup, CreationClearsAndTheWindowStaysHidden) {
  EXPECT_FALSE(IsWindowVisible(group_.GetSafeHwnd()));
  EXPECT_EQ(parent_.hwnd(), GetParent(group_.GetSafeHwnd()));
  WCHAR title[16] = {};
  GetWindowText(group_.GetSafeHwnd(), title, 16);
  EXPECT_EQ(u"BUTTON", std::u16string(title));
  Add(0, BUTTON_KIND_PUSH, RECT{0, 0, 40, 30});
  HWND h = group_.GetSafeHwnd();
  // Destroyed through the plain window call rather than the group's own methods; the group must
  // still drop its handle.
  EXPECT_TRUE(DestroyWindow(h));
  EXPECT_EQ(NULL, group_.GetSafeHwnd());
}

}  // namespace
