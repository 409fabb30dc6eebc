// CTabButton: touches through the window system, the capture, toggles,
// repeats on the manual clock, disabled buttons and painting.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "hu/testing_gdi.h"
#include "hu/testing_windows.h"
#include "tabbutton.h"
#include "win/control.h"

namespace {

using hu::win::InjectTouch;
using hu::win::Touch;

// One notification as the parent got it: the button's id, the event, and the milliseconds since
// the fixture was set up.
struct Event {
  int id;
  int event;
  DWORD at;
  bool operator==(const Event& o) const { return id == o.id && event == o.event && at == o.at; }
};
// gtest prints failed comparisons with this, and finds it because it stands in the same namespace
// as Event.
std::ostream& operator<<(std::ostream& os, const Event& e) {
  return os << "{" << e.id << ", " << e.event << ", " << e.at << "}";
}

constexpr int P = BUTTON_EVENT_PRESS, R = BUTTON_EVENT_REPEAT, L = BUTTON_EVENT_LONG_PRESS,
              U = BUTTON_EVENT_RELEASE;

// The tab lies at (100, 100) 80x40 on an 800x480 parent at the screen's origin.
class TabButton : public ::testing::Test {
 protected:
  // The handler on the parent splits WPARAM into id (low word) and event (high word). The four
  // slots get different bitmap ids, so a recorded drawing tells which slot it came from.
  TabButton() {
    MoveWindow(parent_.hwnd(), 0, 0, 800, 480, FALSE);
    start_ = GetTickCount();
    parent_.OnMessage(WM_BUTTON_EVENT, [this](HWND, UINT, WPARAM w, LPARAM) -> LRESULT {
      events_.push_back({LOWORD(w), HIWORD(w), GetTickCount() - start_});
      return 0;
    });
    EXPECT_TRUE(tab_.Create(NULL, TEXT("TAB1"), WS_CHILD | WS_VISIBLE, 100, 100, 80, 40, parent_.hwnd(), NULL, NULL));
    tab_.m_dwID = 0x10007;  // only the low 16 bits are reported
    EXPECT_TRUE(tab_.SetBitmap(0, 11));
    EXPECT_TRUE(tab_.SetBitmap(1, 12));
    EXPECT_TRUE(tab_.SetBitmap(2, 13));
    EXPECT_TRUE(tab_.SetBitmap(3, 14));
    hu::test::PumpMessages();
  }
  // Within the fixture the plain name Touch means this method, while Touch::kDown still finds the
  // enum, because lookup before :: passes over functions. The pump lets the button handle the
  // touch before the test looks at it.
  void Touch(Touch kind, int x, int y) {
    InjectTouch(kind, x, y);
    hu::test::PumpMessages();
  }
  // Empties the record, so the next call returns only what came after this one.
  std::vector<Event> Take() {
    std::vector<Event> e;
    e.swap(events_);
    return e;
  }

  // The unit is declared first, so it exists before the windows and outlives them; the tab
  // likewise goes before its parent.
  hu::test::Unit unit_{{.manual_clock = true}};
  hu::test::FakeWindow parent_{TEXT("TbParent"), TEXT("Setup"), WS_POPUP | WS_VISIBLE};
  CTabButton tab_;
  DWORD start_ = 0;
  std::vector<Event> events_;
};

TEST_F(TabButton, PressAndReleaseEvenOffTheButton) {
  Touch(Touch::kDown, 120, 110);
  EXPECT_EQ(static_cast<DWORD>(BUTTON_STATE_PRESSED), tab_.m_dwState);
  EXPECT_EQ(tab_.GetSafeHwnd(), GetCapture());
  EXPECT_EQ(tab_.GetSafeHwnd(), GetFocus());
  // The point lies outside the tab, which spans x 100 to 179 and y 100 to 139.
  Touch(Touch::kUp, 500, 400);  // the capture brings it back to the button
  EXPECT_EQ(NULL, GetCapture());
  EXPECT_EQ(static_cast<DWORD>(BUTTON_STATE_NORMAL), tab_.m_dwState);
  EXPECT_EQ((std::vector<Event>{{7, P, 0}, {7, U, 0}}), Take());

  // A toggle button is selected at the press already, and the release leaves it so. The times are
  // 0 again because touches do not move the manual clock.
  tab_.m_bToggle = 1;
  Touch(Touch::kDown, 120, 110);
  EXPECT_EQ(static_cast<DWORD>(BUTTON_STATE_SELECTED), tab_.m_dwState);
  Touch(Touch::kUp, 120, 110);
  EXPECT_EQ(static_cast<DWORD>(BUTTON_STATE_SELECTED), tab_.m_dwState);
  EXPECT_EQ((std::vector<Event>{{7, P, 0}, {7, U, 0}}), Take());
}

TEST_F(TabButton, HeldButtonRepeatsAndLongPresses) {
  Touch(Touch::kDown, 120, 110);
  hu::test::RunFor(unit_, 1100);
  Touch(Touch::kUp, 120, 110);
  // Repeats come every 200 ms from the press; at 1000 the repeat precedes the long press. The
  // release at 1100 falls before the repeat due at 1200, and the silence after it shows that the
  // timing has stopped.
  std::vector<Event> want = {{7, P, 0},    {7, R, 200},  {7, R, 400}, {7, R, 600},
                             {7, R, 800},  {7, R, 1000}, {7, L, 1000}, {7, U, 1100}};
  EXPECT_EQ(want, Take());
  hu::test::RunFor(unit_, 1000);
  EXPECT_TRUE(Take().empty());
}

TEST_F(TabButton, DisabledButtonIgnoresTouches) {
  tab_.m_dwState = BUTTON_STATE_DISABLED;
  Touch(Touch::kDown, 120, 110);
  EXPECT_EQ(NULL, GetCapture());
  hu::test::RunFor(unit_, 500);
  Touch(Touch::kUp, 120, 110);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(static_cast<DWORD>(BUTTON_STATE_DISABLED), tab_.m_dwState);
}

TEST_F(TabButton, DisabledWhileHeldLetsTheTouchGo) {
  Touch(Touch::kDown, 120, 110);
  hu::test::RunFor(unit_, 250);
  // Only the repeat at 200 came before this. From here the button reports neither the tick at 400
  // nor the release at 500, but it must still give up the capture and stay disabled rather than
  // return to normal.
  tab_.m_dwState = BUTTON_STATE_DISABLED;  // the owner disables it meanwhile
  hu::test::RunFor(unit_, 250);
  Touch(Touch::kUp, 120, 110);
  EXPECT_EQ(NULL, GetCapture()) << "the capture is released";
  EXPECT_EQ(static_cast<DWORD>(BUTTON_STATE_DISABLED), tab_.m_dwState);
  hu::test::RunFor(unit_, 1000);
  EXPECT_EQ((std::vector<Event>{{7, P, 0}, {7, R, 200}}), Take());
  // The rest of the screen gets its touches again.
  EXPECT_EQ(parent_.hwnd(), InjectTouch(Touch::kDown, 500, 400));
  InjectTouch(Touch::kUp, 500, 400);
}

TEST_F(TabButton, BitmapSlotsAndPainting) {
  EXPECT_FALSE(tab_.SetBitmap(4, 11));
  EXPECT_FALSE(tab_.SetBitmap(-1, 11));
  // The failed call also drops bitmap 13 from slot 2, which is why the disabled button draws no
  // bitmap at the end.
  EXPECT_FALSE(tab_.SetBitmap(2, 999));  // not loaded: the slot is empty
  auto paint = [&] {
    hu::test::StartGdiRecording();
    InvalidateRect(tab_.GetSafeHwnd(), NULL, FALSE);
    UpdateWindow(tab_.GetSafeHwnd());
    hu::test::StopGdiRecording();
    std::vector<UINT> ids;
    // The button is put together off screen and then copied: bitmaps drawn show up under NULL, the
    // finished copy under the window. A disabled button with an empty slot therefore gives no ids
    // but still one copy.
    for (const auto& c : hu::test::GdiCalls(NULL))
      if (c.op == "BitBlt") ids.push_back(c.bitmap_id);
    int copies = 0;
    for (const auto& c : hu::test::GdiCalls(tab_.GetSafeHwnd()))
      if (c.op == "BitBlt" && c.rect.right - c.rect.left == 80 && c.rect.bottom - c.rect.top == 40) copies++;
    EXPECT_EQ(1, copies) << "one copy of the whole button";
    return ids;
  };
  EXPECT_EQ(std::vector<UINT>{11}, paint());
  tab_.m_dwState = BUTTON_STATE_SELECTED;
  // The selected state draws from slot 3, the normal state above from slot 0.
  EXPECT_EQ(std::vector<UINT>{14}, paint());
  tab_.m_dwState = BUTTON_STATE_DISABLED;
  EXPECT_TRUE(paint().empty());
}

}  // namespace
