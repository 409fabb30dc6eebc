// FindNAVIWindow with navigation programs' windows made by the test.
#include <gtest/gtest.h>

#include "buyercode.h"
#include "hu/testing_windows.h"
#include "sysapi.h"

namespace {

// Each window stays open while the next is made, so every new match shows which title wins over
// those already there.
TEST(FindNaviWindow, TheGivenTitleFirstThenTheKnownTitles) {
  hu::test::Unit unit;
  EXPECT_EQ(nullptr, FindNAVIWindow(TEXT("MyNavi")));
  EXPECT_EQ(nullptr, FindNAVIWindow(NULL));

  // This bears the list's last title, so finding it takes a search through the whole list.
  hu::test::FakeWindow last(TEXT("NaviFrame"), NAVI_WINDOW_TITLES[NAVI_WINDOW_TITLE_COUNT - 1]);
  EXPECT_EQ(last.hwnd(), FindNAVIWindow(TEXT("MyNavi")));
  hu::test::FakeWindow wayfell(TEXT("NaviFrame"), TEXT("Wayfell"));
  EXPECT_EQ(wayfell.hwnd(), FindNAVIWindow(TEXT("MyNavi")));  // the list's order
  hu::test::FakeWindow mine(TEXT("Whatever"), TEXT("MyNavi"));
  EXPECT_EQ(mine.hwnd(), FindNAVIWindow(TEXT("MyNavi")));    // any class
  EXPECT_EQ(wayfell.hwnd(), FindNAVIWindow(TEXT("Lumo")));   // no Lumo window
}

TEST(FindNaviWindow, AnEmptyTitleFindsNoUntitledWindow) {
  hu::test::Unit unit;
  hu::test::FakeWindow untitled(TEXT("SomeService"), TEXT(""));
  // The untitled window is open here, so a plain comparison of titles would return it instead of
  // nullptr.
  EXPECT_EQ(nullptr, FindNAVIWindow(TEXT("")));
  hu::test::FakeWindow lumo(TEXT("NaviFrame"), TEXT("Lumo"));
  // An empty title still leads on to the known titles.
  EXPECT_EQ(lumo.hwnd(), FindNAVIWindow(TEXT("")));
}

}  // namespace
