// The image button, CONTROL2, FILELIST, LOADING and NUMBERPAD, and their
// holds the touch left.
#include <functional>

#include "screen_fixture.h"

namespace loadertest {
namespace {

// --- CPadButton -------------------------------------------------------------------------------

struct PadEvent {
  int event;
  // Milliseconds since the press, taken from the manual clock, so the timelines below can be
  // compared exactly.
  DWORD at;
  bool operator==(const PadEvent& o) const { return event == o.event && at == o.at; }
};
std::ostream& operator<<(std::ostream& os, const PadEvent& e) { return os << "{" << e.event << "@" << e.at << "}"; }

// A press gives event 0 at once and event 1 each 200 ms while held; at 1000 ms event 2 follows
// that tick's event 1. The release gives 3 if it comes before event 2 and 4 after it: 500 ms ends
// in 3, 1200 ms in 4. A disabled button sends nothing at all.
TEST(PadButton, EventTimelines) {
  struct Case {
    DWORD hold;
    bool disabled;
    std::vector<PadEvent> events;
  } cases[] = {
      {500, false, {{0, 0}, {1, 200}, {1, 400}, {3, 500}}},
      {1200, false, {{0, 0}, {1, 200}, {1, 400}, {1, 600}, {1, 800}, {1, 1000}, {2, 1000}, {1, 1200}, {4, 1200}}},
      {1200, true, {}},
  };
  hu::test::Unit unit({.manual_clock = true});
  hu::test::FakeWindow parent(TEXT("PadParent"), TEXT("Pad"), WS_POPUP | WS_VISIBLE);
  for (const Case& c : cases) {
    CPadButton b;
    ASSERT_TRUE(b.Make(parent.hwnd(), 6, 10, 10, 64, 65, GetModuleHandle(NULL)));
    EXPECT_TRUE(b.SetBitmaps(0, 235, 0));
    // Index 4 must be refused; the return value is the only sign the caller gets here.
    EXPECT_FALSE(b.SetBitmaps(4, 235, 0));
    if (c.disabled) b.SetState(2);
    parent.Clear();
    // Read before the press, so event 0 is stamped 0 and the other stamps are offsets from it.
    const DWORD start = GetTickCount();
    std::vector<PadEvent> got;
    parent.OnMessage(WM_BUTTON_EVENT, [&](HWND, UINT, WPARAM w, LPARAM) -> LRESULT {
      // The message packs the button's id in the low word and the event in the high word, the same
      // layout the fixture's Button() sends.
      EXPECT_EQ(6, LOWORD(w));
      got.push_back({HIWORD(w), GetTickCount() - start});
      return 0;
    });
    SendMessage(b.GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    hu::test::PumpMessages();
    // State 1 is pressed; a disabled button must stay in state 2 instead of taking the press.
    EXPECT_EQ(c.disabled ? 2 : 1, b.State());
    // The clock stops exactly at the hold time with its due timers run, so at 1200 ms the last
    // event 1 is recorded before the release's event 4.
    hu::test::RunFor(unit, c.hold);
    SendMessage(b.GetSafeHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    hu::test::PumpMessages();
    // A second more after the release: a repeat timer left running would add events to the list
    // and fail the comparison.
    hu::test::RunFor(unit, 1000);
    EXPECT_EQ(c.events, got) << c.hold << (c.disabled ? " disabled" : "");
    EXPECT_EQ(c.disabled ? 2 : 0, b.State());
  }
}

// --- CONTROL2 --------------------------------------------------------------------------------

class MenuPadTest : public ScreenTest {
 protected:
  // Inserts the disc, then sends event 3, the short release, for the button that opens the pad. A
  // failed ASSERT here returns from this helper only, not from the calling test.
  void Open(int typeByte) {
    Insert(typeByte);
    Button(9, 3);  // CONTROL's menu button
    ASSERT_TRUE(screens_->Visible(SCREEN_CONTROL2));
  }
  // Real press and release messages with the clock run in between, so the button's own timers
  // produce the repeats and the long press.
  void Hold(int id, DWORD ms) {
    HWND b = screens_->Control2().Button(id).GetSafeHwnd();
    Down(b, 5, 5);
    RunFor(ms);
    Up(b, 5, 5);
  }
};

// A hold of exactly one second reaches the long press and then still gets a release; the two
// together must not send the command twice.
TEST_F(MenuPadTest, EnterHeldOneSecondSendsOnce) {
  Open(1);
  Hold(6, 1000);
  // Time for a second, delayed command to show up before the count is checked.
  RunFor(500);
  EXPECT_EQ((std::vector<Command>{Cmd(81, {5})}), CommandsCoded(81));
}

TEST_F(MenuPadTest, DiscMenuButtonShortAndLong) {
  Open(1);
  Hold(1, 300);
  EXPECT_EQ((std::vector<Command>{Cmd(73, {2})}), CommandsCoded(73));
  // Read with no clock time since the release, so the full 20 is still there.
  EXPECT_EQ(20, f().m_nModeBlockTicks);
  ClearCommands();
  Hold(1, 1100);
  // Only {3} is expected: the release that ends a long press must not add the short press's {2}.
  EXPECT_EQ((std::vector<Command>{Cmd(73, {3})}), CommandsCoded(73));
  EXPECT_GE(f().m_nModeBlockTicks, 18) << "20 at the long press, 100 ms ago";
}

// With type byte 1, buttons 7, 8 and 9 each send their own command. With type byte 5, buttons 1
// and 7 send nothing, while button 2 still sends its 81.
TEST_F(MenuPadTest, DiscFunctionsOnlyForADvd) {
  struct Case {
    int typeByte, id;
    std::vector<Command> sent;
  } cases[] = {
      {1, 7, {Cmd(84, {0})}}, {1, 8, {Cmd(83, {0})}}, {1, 9, {Cmd(86, {0})}},
      {5, 1, {}},             {5, 7, {}},             {5, 2, {Cmd(81, {1})}},
  };
  for (const Case& c : cases) {
    Open(c.typeByte);
    ClearCommands();
    // Counted after Open, so that only the beep of the button under test is measured.
    const size_t beeps = Beeps();
    Hold(c.id, 100);
    // Compares the whole command list, not one code, so an unexpected extra command fails too.
    EXPECT_EQ(c.sent, Commands()) << c.typeByte << " button " << c.id;
    EXPECT_EQ(beeps + 1, Beeps()) << "the beep comes either way";
    // Takes the disc out so the next Open starts from an empty deck and has to bring the pad up
    // anew.
    Deck(0xCB, {7, 0});
  }
}

TEST_F(MenuPadTest, CloseReturnsToThePlayer) {
  Open(1);
  Hold(0, 100);
  EXPECT_FALSE(f().m_bMenuPadShown);
  EXPECT_FALSE(screens_->Visible(SCREEN_CONTROL2));
  EXPECT_TRUE(screens_->Visible(SCREEN_CONTROL));
}

// --- FILELIST --------------------------------------------------------------------------------

class FileListTest : public ScreenTest {
 protected:
  // A file disc of `count` named items on a deck of `version`, its list open.
  void Open(int count, int version = 300) {
    // The frame learns the deck version from the conductor's answer when its source comes up, so a
    // version other than the default 300 needs a new run of the main window.
    if (version != 300) {
      deckVersion_ = version;
      Restart();
      ClearCommands();
    }
    Insert(3);
    FileItem(1, count, 1);
    for (int i = 1; i <= count; i++) Name(i, "item" + std::to_string(i) + ".mp3");
    f().m_nListBlockTicks = 0;
    // Repeats the item status now that the names are in and the block count is zero, so the list
    // opens with item 1 current. Items count from 1 but listSelected from 0, hence the 0 the row
    // test expects.
    FileItem(1, count, 1);
    Button(22, 3);
    ASSERT_TRUE(screens_->Visible(SCREEN_FILELIST));
    ClearCommands();
  }
  HWND w() { return Screen(SCREEN_FILELIST); }
  // The middle of row r, counted from 0: rows are 44 high and the first starts at 3, so row 2
  // spans 91 to 135 and its middle is 25 + 88 = 113.
  POINT Row(int r) { return POINT{200, 25 + 44 * r}; }
};

TEST_F(FileListTest, RowTouchesPlayAfterAQuarterSecond) {
  Open(4);
  // The empty row below the last item: nothing.
  const size_t beeps = Beeps();
  // Four items fill rows 0 to 3, so row 5 is blank; the 400 ms that follow are well past the 250
  // ms a play would take.
  Down(w(), Row(5).x, Row(5).y);
  RunFor(400);
  EXPECT_TRUE(CommandsCoded(100).empty());
  EXPECT_EQ(beeps, Beeps());
  // The selected row again: played 250 ms later.
  ASSERT_EQ(0, screens_->listSelected);
  Down(w(), Row(0).x, Row(0).y);
  RunFor(240);
  EXPECT_TRUE(CommandsCoded(100).empty());
  RunFor(20);
  EXPECT_EQ((std::vector<Command>{Cmd(100, {0, 1})}), CommandsCoded(100));
  // Another row restarts the wait.
  ClearCommands();
  // Row 2 is touched at 0 ms and row 3 at 200. At 400 row 2's wait would long be over, yet nothing
  // is sent; row 3's ends at 450, so by 460 only item 4 has been played.
  Down(w(), Row(2).x, Row(2).y);
  RunFor(200);
  Down(w(), Row(3).x, Row(3).y);
  // The selection moves with the touch itself; only the play command waits.
  EXPECT_EQ(3, screens_->listSelected);
  RunFor(200);
  EXPECT_TRUE(CommandsCoded(100).empty());
  RunFor(60);
  EXPECT_EQ((std::vector<Command>{Cmd(100, {0, 4})}), CommandsCoded(100));
}

// The button repeats each 200 ms but the list acts on every second repeat: page 2 at the press,
// nothing at 200, page 3 at 400, nothing at 600, page 4 at 800.
TEST_F(FileListTest, PageButtonsActAtThePressAndEveryOtherRepeat) {
  Open(30);
  HWND down = screens_->FileList().PageButton(1).GetSafeHwnd();
  Down(down, 5, 5);
  EXPECT_EQ(2, screens_->listPage);
  RunFor(390);
  EXPECT_EQ(2, screens_->listPage);
  RunFor(10);
  EXPECT_EQ(3, screens_->listPage);
  RunFor(400);
  EXPECT_EQ(4, screens_->listPage);
  Up(down, 5, 5);
  // Six rows to a page: page 4 starts at index (4 - 1) * 6 = 18. With 30 items there are five
  // pages, so the end of the list does not cut the repeats short.
  EXPECT_EQ(18, screens_->listPageStart);
  EXPECT_EQ((std::vector<Command>{Cmd(81, {4}), Cmd(81, {4}), Cmd(81, {4})}), CommandsCoded(81));
  // Page up on page 1: nothing at all.
  screens_->listPage = 1;
  // Page and start index are separate fields and must be set together, or the list would show rows
  // that don't match its page number.
  screens_->listPageStart = 0;
  ClearCommands();
  const size_t beeps = Beeps();
  HWND up = screens_->FileList().PageButton(0).GetSafeHwnd();
  Down(up, 5, 5);
  Up(up, 5, 5);
  EXPECT_EQ(1, screens_->listPage);
  EXPECT_TRUE(CommandsCoded(81).empty());
  EXPECT_EQ(beeps, Beeps());
}

TEST_F(FileListTest, ABlankRowIsFilledWhenItsNameComes) {
  Insert(3);
  FileItem(1, 5, 1);
  Name(1, "first");
  f().m_nListBlockTicks = 0;
  Button(22, 3);
  auto calls = Paint(w());
  EXPECT_TRUE(DrewText(calls, u"first"));
  // Only item 1 has a name yet; the two texts subtracted are the page numbers.
  EXPECT_EQ(1u, Texts(calls).size() - 2) << "one name and the page numbers";
  // Records just what the arriving name draws, without a paint being asked for.
  calls = Record([&] { Name(3, "third"); });
  RECT r;
  ASSERT_TRUE(DrewText(calls, u"third", &r));
  // Item 3 is row 2, whose top is 3 + 2 * 44 = 91; the text goes into its own row and not the next
  // free one.
  EXPECT_EQ("38,91,403,135", R(r));
  EXPECT_TRUE(DrewBitmap(calls, 254)) << "the icon of an audio item";
}

TEST_F(FileListTest, OlderDeckTabs) {
  Open(8, 299);
  RECT r;
  GetWindowRect(w(), &r);
  EXPECT_EQ("154,115,642,448", R(r));
  // Sets the tab state by hand so the result does not depend on what the deck reported while the
  // list was opened.
  f().m_LastDaFlags = 0;
  f().m_CategoryAvailable[0] = f().m_CategoryAvailable[1] = TRUE;
  f().m_CategoryAvailable[2] = FALSE;
  auto calls = Paint(w());
  for (UINT id : {501u, 502u, 504u}) EXPECT_TRUE(DrewBitmap(calls, id)) << id;
  EXPECT_FALSE(DrewBitmap(calls, 500));
  struct Case {
    int x;
    std::vector<Command> sent;
    size_t beeps;
  } cases[] = {{100, {}, 0}, {380, {}, 0}, {240, {Cmd(112, {1})}, 1}};
  // The touches differ only in x. The middle one sends 112 with one beep; the outer two must leave
  // both the commands and the beep count as they were.
  for (const Case& c : cases) {
    ClearCommands();
    const size_t beeps = Beeps();
    Down(w(), c.x, 300);
    EXPECT_EQ(c.sent, Commands()) << c.x;
    EXPECT_EQ(beeps + c.beeps, Beeps()) << c.x;
  }
}

// --- LOADING -----------------------------------------------------------------------------------

TEST(LoadingScreen, TrayPictures) {
  // Indexed by the first byte of the 0xCB status: 6 gives 264 and 7 gives 266, the pictures the
  // next test looks for on the screen.
  const UINT want[] = {265, 265, 265, 265, 265, 265, 264, 266, 266, 265, 266, 266};
  for (int b = 0; b < 12; b++) EXPECT_EQ(want[b], CLoadingWnd::TrayBitmap(b)) << b;
  // A status beyond the table falls back to 266.
  EXPECT_EQ(266u, CLoadingWnd::TrayBitmap(255));
}

class LoadingTest : public ScreenTest {};

TEST_F(LoadingTest, ShowsTheTrayAndForwardsItsButtons) {
  ASSERT_TRUE(screens_->Visible(SCREEN_LOADING));
  Deck(0xCB, {6, 0});
  auto calls = Paint(Screen(SCREEN_LOADING));
  RECT r;
  ASSERT_TRUE(DrewBitmap(calls, 264, &r));
  EXPECT_EQ("230,135,571,285", R(r));
  EXPECT_TRUE(DrewBitmap(calls, 400));
  EXPECT_TRUE(DrewBitmap(calls, 402));
  // The new tray status alone must cause the redraw; no paint is requested here.
  calls = Record([&] { Deck(0xCB, {7, 0}); });
  EXPECT_TRUE(DrewBitmap(calls, 266));
  // Home: the conductor comes to the front.
  Tap(Screen(SCREEN_LOADING), 50, 50);
  EXPECT_EQ(conductor_->hwnd(), GetForegroundWindow());
}

TEST_F(LoadingTest, AnEjectedDiscTurnsToLoadingOnTop) {
  Insert(3);
  Tap(Screen(SCREEN_CONTROL), 400, 240);
  // Confirms that CONTROL is on top beforehand, so the same check at the end shows a real change
  // of order. Visibility alone would not, as CONTROL can stay shown beneath LOADING.
  ASSERT_EQ(Screen(SCREEN_CONTROL), ChildWindowFromPoint(hwnd(), POINT{400, 240}));
  Deck(0xCD, {0, 0});
  Deck(0xCB, {8, 0});
  Deck(0xCB, {7, 0});
  EXPECT_TRUE(f().m_bLoadingShown);
  EXPECT_TRUE(screens_->Visible(SCREEN_LOADING));
  EXPECT_EQ(Screen(SCREEN_LOADING), ChildWindowFromPoint(hwnd(), POINT{400, 240}));
}

// The clock and the status icons change on the screen that shows, whichever
// of the three it is.
TEST_F(LoadingTest, ClockAndIconsAreRedrawnOnTheScreenInFront) {
  // Shared by the steps and never reset, so each message differs from the one before in a single
  // field and a redraw can be put down to that field.
  UBAR_DATA u = {};
  auto send = [&] {
    COPYDATASTRUCT cds = {CD_UBAR_DATA, sizeof(u), &u};
    SendMessage(hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  };
  u.hour = 12;
  send();
  struct Step {
    LOADER_SCREEN screen;
    const char* what;
    std::function<void()> change;
  } steps[] = {
      {SCREEN_LOADING, "minute", [&] { u.minute = 35; }},
      {SCREEN_LOADING, "disc icon", [&] { u.discState = 1; }},
      {SCREEN_CONTROL2, "hour", [&] { u.hour = 14; }},
      {SCREEN_CONTROL2, "bluetooth icon", [&] { u.btState = 1; }},
  };
  for (const Step& s : steps) {
    // Only the first CONTROL2 step opens the pad; the next one finds it open. The LOADING steps
    // have to come first because a disc goes in here.
    if (s.screen == SCREEN_CONTROL2 && !screens_->Visible(SCREEN_CONTROL2)) {
      Insert(1);
      Button(9, 3);  // the disc menu pad
    }
    ASSERT_TRUE(screens_->Visible(s.screen)) << s.what;
    s.change();
    auto calls = Record(send);
    int drawn = 0;
    // Counts only the calls made on the screen under test; drawing on other windows is no
    // substitute.
    for (const auto& c : calls) drawn += c.hwnd == Screen(s.screen);
    EXPECT_LT(0, drawn) << s.what;
  }
}

// CONTROL stays shown under LOADING; the redraws the deck's reports set off
// (the tray's reset, the time) must not reach the screen.
TEST_F(LoadingTest, AfterAnEjectControlDrawsNothingOverLoading) {
  for (int type : {1, 3}) {  // a film, a disc of files (without picture)
    Insert(type);
    Tap(Screen(SCREEN_CONTROL), 400, 240);
    Deck(0xCD, {0, 0});
    Deck(0xCB, {8, 0});
    Deck(0xCB, {7, 0});
    // Lets the timers started by the disc and the tap run out, since a late redraw is what could
    // paint over LOADING.
    RunFor(3500);
    ASSERT_EQ(Screen(SCREEN_LOADING), ChildWindowFromPoint(hwnd(), POINT{400, 240})) << type;
    HDC dc = GetDC(Screen(SCREEN_CONTROL));
    RECT box;
    // An empty clip region means that nothing drawn through a DC of CONTROL reaches the display,
    // whatever its timers still try to paint.
    EXPECT_EQ(NULLREGION, GetClipBox(dc, &box)) << type << ": " << R(box);
    ReleaseDC(Screen(SCREEN_CONTROL), dc);
  }
}

TEST_F(FileListTest, AnEjectWithTheListOpenLeavesLoadingOnTopOnceTheTimersRun) {
  Open(6);
  // The touch is not released, and 300 ms later its play command has gone out, so the eject meets
  // a list that was just in use.
  Down(w(), Row(1).x, Row(1).y);
  RunFor(300);
  ASSERT_EQ((std::vector<Command>{Cmd(100, {0, 2})}), CommandsCoded(100));
  FileItem(2, 6, 2);
  Deck(0xCD, {0, 0});
  Deck(0xCB, {8, 0});
  Deck(0xCB, {7, 0});
  RunFor(3500);  // video poll, render check, auto hide
  EXPECT_TRUE(f().m_bLoadingShown);
  EXPECT_FALSE(screens_->Visible(SCREEN_FILELIST));
  EXPECT_EQ(Screen(SCREEN_LOADING), ChildWindowFromPoint(hwnd(), POINT{400, 240}));
}

// --- NUMBERPAD -------------------------------------------------------------------------------

class NumberPadTest : public ScreenTest {
 protected:
  CNumberPadWnd& pad() { return screens_->NumberPad(); }
  // Feeds the keys straight to the pad's handler, past touch and keyboard, which have their own
  // checks below.
  void Keys(std::initializer_list<int> keys) {
    for (int k : keys) pad().Key(k);
  }
};

// An underscore leads while there is room for another digit: two digits on panel 0, three on panel
// 1 with kind 1, so 75 reads "75" on one and "_75" on the other. Panel 3 splits the value into
// pairs from the right: 12345 becomes 1 : 23 : 45.
TEST_F(NumberPadTest, DisplayFormats) {
  struct Case {
    int panel, kind, value, digits;
    std::u16string text;
  } cases[] = {
      {3, 1, 0, 0, u"_"},         {3, 1, 1, 1, u"_1"},           {3, 1, 12, 2, u"_ : 12"},
      {3, 1, 123, 3, u"_1 : 23"}, {3, 1, 1234, 4, u"_ : 12 : 34"}, {3, 1, 12345, 5, u"1 : 23 : 45"},
      {0, 1, 0, 0, u"_"},         {0, 1, 7, 1, u"_7"},            {0, 1, 75, 2, u"75"},
      {1, 1, 75, 2, u"_75"},      {1, 1, 753, 3, u"753"},          {1, 2, 75, 2, u"75"},
      {1, 3, 4, 1, u"_4"},
  };
  for (const Case& c : cases) {
    f().m_nOpenPanel = c.panel;
    f().m_nDiscKind = c.kind;
    screens_->padValue = c.value;
    // The digit count is kept apart from the value, which alone could not tell an empty entry from
    // a typed 0.
    screens_->padDigits = c.digits;
    EXPECT_EQ(c.text, pad().DisplayText()) << c.panel << " " << c.kind << " " << c.value;
  }
}

TEST_F(NumberPadTest, TimeEntrySearches) {
  Insert(1);
  // The entry 1:23:45 comes to 5025 seconds, below this total.
  f().m_nTotalTime = 9000;
  Button(23, 3);
  ASSERT_EQ(3, f().m_nOpenPanel);
  Keys({1, 2, 3, 4, 5, PAD_KEY_ENTER});
  // The digits go out as hours, minutes and seconds, one byte each.
  EXPECT_EQ((std::vector<Command>{Cmd(72, {1, 23, 45, 0})}), CommandsCoded(72));
  EXPECT_EQ(-1, f().m_nOpenPanel);
  EXPECT_FALSE(screens_->Visible(SCREEN_NUMBERPAD));
}

TEST_F(NumberPadTest, TitleEntryKeepsTwoDigits) {
  Insert(1);
  Button(20, 3);
  Keys({7, 5, 3});
  // A third digit pushes out the oldest: 7, 5, 3 leaves 53. Delete then drops the last one,
  // leaving 5, and typing 3 makes 53 again.
  EXPECT_EQ(u"53", pad().DisplayText());
  auto calls = Record([&] { pad().Key(PAD_KEY_DELETE); });
  EXPECT_TRUE(DrewText(calls, u"_5"));
  pad().Key(3);
  pad().Key(PAD_KEY_ENTER);
  EXPECT_EQ((std::vector<Command>{Cmd(99, {53})}), Commands());
}

TEST_F(NumberPadTest, ChapterOfADvdKeepsThreeDigits) {
  Insert(1);
  Button(21, 3);
  Keys({1, 2, 3, 4});
  EXPECT_EQ(234, screens_->padValue);
  EXPECT_EQ(3, screens_->padDigits);
  pad().Key(PAD_KEY_ENTER);
  // Typing 1, 2, 3, 4 keeps the last three digits, 234, sent as a high and a low byte under the
  // same code 100 that plays a list row.
  EXPECT_EQ((std::vector<Command>{Cmd(100, {0, 234})}), Commands());
}

// Two typed zeros still make the value 0, which is not sent as a title; Enter just closes the pad.
TEST_F(NumberPadTest, EnterWithZeroOnlyCloses) {
  Insert(1);
  Button(20, 3);
  Keys({0, 0, PAD_KEY_ENTER});
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(-1, f().m_nOpenPanel);
}

TEST_F(NumberPadTest, KeysReachItWhileShown) {
  Insert(1);
  f().m_nTotalTime = 9000;
  Button(23, 3);
  // Virtual keys sent to the main window, which passes them on: 97 is numpad 1 and 37 the left
  // arrow. The value goes 1, 12, 123, back to 12, then 124 and 1245, which Enter reads as 12:45.
  for (int vk : {97, 98, 99, 37, 100, 101}) KeyUp(vk);  // 1 2 3, back, 4 5
  EXPECT_EQ(1245, screens_->padValue);
  EXPECT_EQ(4, screens_->padDigits);
  KeyUp(13);
  EXPECT_EQ((std::vector<Command>{Cmd(72, {0, 12, 45, 0})}), CommandsCoded(72));
  Button(20, 3);
  KeyUp(103);
  // Escape closes the pad and also discards the typed 7, so the next entry starts from 0.
  KeyUp(27);
  EXPECT_FALSE(screens_->Visible(SCREEN_NUMBERPAD));
  EXPECT_EQ(0, screens_->padValue);
  // A touch on a key of the pad itself.
  Button(20, 3);
  Tap(Screen(SCREEN_NUMBERPAD), 170, 100);  // 5
  EXPECT_EQ(5, screens_->padValue);
}

// --- Holds the touch left ---------------------------------------------------------------------

class PanelHoldTest : public ScreenTest {};

// A key of LOADING or NUMBERPAD lets go when the touch goes elsewhere before
// its release: another window takes the activation (the camera or setup
// coming over) or a box ends the screen's modes. It is drawn normal at once
// and nothing acts, even when a release comes back to the screen; the next
// tap acts as ever.
TEST_F(PanelHoldTest, AHeldKeyEndsWhenTheTouchGoesElsewhere) {
  hu::test::FakeWindow other(TEXT("Other"), TEXT("Other"), WS_POPUP | WS_VISIBLE);
  struct Case {
    const char* what;
    LOADER_SCREEN screen;
    int key;
    POINT at;
    bool deactivate;  // else the screen's modes are cancelled
  };
  // The LOADING cases must stay ahead of the pad's: front() inserts a disc for the pad and nothing
  // here takes it out again.
  const Case cases[] = {
      {"loading's home, deactivated", SCREEN_LOADING, 1, {50, 50}, true},
      {"loading's home, modes cancelled", SCREEN_LOADING, 1, {50, 50}, false},
      {"the pad's 5, deactivated", SCREEN_NUMBERPAD, 5, {170, 100}, true},
      {"the pad's enter, modes cancelled", SCREEN_NUMBERPAD, PAD_KEY_ENTER, {380, 100}, false},
  };
  auto group = [&](LOADER_SCREEN s) -> CButtonProc& {
    return s == SCREEN_LOADING ? screens_->Loading().Buttons() : screens_->NumberPad().Buttons();
  };
  // Home shows its effect by bringing the conductor to the front, the pad's keys by a beep, so
  // either one counts as having acted.
  auto acted = [&](size_t beeps) { return Beeps() != beeps || GetForegroundWindow() == conductor_->hwnd(); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Gets the screen ready both before the hold and before the closing tap. It takes the
    // foreground back from the other window or the conductor, reopens the pad if Enter closed it,
    // and zeroes the entry so that Enter has nothing to send.
    auto front = [&] {
      SetForegroundWindow(hwnd());
      hu::test::PumpMessages();
      if (c.screen != SCREEN_NUMBERPAD) return;
      if (f().m_nDiscKind == 0) Insert(1);
      if (f().m_nOpenPanel != 0) Button(20, 3);  // the title's pad
      screens_->padValue = screens_->padDigits = 0;
    };
    front();
    HWND w = Screen(c.screen);
    Down(w, c.at.x, c.at.y);
    // Without a key that is really held, the checks after the interruption would pass for no
    // reason.
    ASSERT_EQ(static_cast<DWORD>(BUTTON_STATE_PRESSED), group(c.screen).GetButtonState(c.key));
    if (c.deactivate) SetForegroundWindow(other.hwnd());
    else SendMessage(w, WM_CANCELMODE, 0, 0);
    hu::test::PumpMessages();
    // Checked before the release arrives: the interruption itself must let the key go.
    EXPECT_EQ(static_cast<DWORD>(BUTTON_STATE_NORMAL), group(c.screen).GetButtonState(c.key));
    ClearCommands();
    // Counted after the press, so a beep made on touching the key is not taken for an action of
    // the release.
    size_t beeps = Beeps();
    Up(w, c.at.x, c.at.y);
    EXPECT_FALSE(acted(beeps));
    EXPECT_EQ(0, screens_->padValue);
    EXPECT_TRUE(Commands().empty());
    front();
    beeps = Beeps();
    Tap(w, c.at.x, c.at.y);
    EXPECT_TRUE(acted(beeps)) << "the next tap";
  }
}

}  // namespace
}  // namespace loadertest
