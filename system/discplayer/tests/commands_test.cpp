// Buttons, keys and timers, and the deck commands they send.
#include <functional>

#include "loader_fixture.h"

namespace loadertest {
namespace {

// Starts the program for each test and drops the commands sent while starting, so a test sees what
// its own actions send. The play timer set at creation may still be running, which matters to
// tests that let more than 1500 ms pass.
class CommandsTest : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    Start();
    ClearCommands();
  }
};

TEST_F(CommandsTest, TimeSearchBytesAndGuards) {
  Insert(9);
  // Long enough for 40000 s to pass the range check. That is 11:06:40, so its hours are cut to 9
  // while minutes and seconds stay 6 and 40; 5025 s is 1:23:45 and goes out whole.
  f().m_nTotalTime = 50000;
  struct Case {
    int seconds;
    std::vector<Command> sent;
  } cases[] = {
      {5025, {Cmd(72, {1, 23, 45, 0})}},
      {40000, {Cmd(72, {9, 6, 40, 0})}},  // hours at most 9
      {0, {Cmd(72, {0, 0, 0, 0})}},
      {50001, {}},  // beyond the item
  };
  for (const Case& c : cases) {
    ClearCommands();
    f().TimeSearch(c.seconds);
    EXPECT_EQ(c.sent, Commands()) << c.seconds;
  }
  // Mode A on a track disc: no time search.
  f().m_nPlayMode = 2;
  ClearCommands();
  f().TimeSearch(10);
  EXPECT_TRUE(Commands().empty());
}

// The target time is shown at once, before the deck reports it. The guard still holds at 1900 ms
// and is gone at 2100 ms, which brackets the two seconds.
TEST_F(CommandsTest, TimeSearchShowsTheTargetAndGuardsTheTimeFor2s) {
  Insert(1);
  f().m_nTotalTime = 7200;
  f().TimeSearch(3725);
  EXPECT_EQ(3725, f().m_nCurTime);
  EXPECT_TRUE(f().m_bSeekGuard);
  RunFor(1900);
  EXPECT_TRUE(f().m_bSeekGuard);
  RunFor(200);
  EXPECT_FALSE(f().m_bSeekGuard);
}

// Command 100 carries the number in two bytes, high byte first: 300 = 1 * 256 + 44. In the other
// cases just the last two digits count, so 123 becomes 23 and 105 becomes 5. An open panel 0
// changes the command for disc type 1 from 100 to 99.
TEST_F(CommandsTest, SelectNumber) {
  struct Case {
    int typeByte;  // 0: no disc
    int panel;
    int n;
    Command sent;
  } cases[] = {
      {3, -1, 300, Cmd(100, {1, 44})},
      {1, -1, 300, Cmd(100, {1, 44})},
      {0, -1, 123, Cmd(100, {0, 23})},
      {9, -1, 123, Cmd(99, {23})},
      {1, 0, 105, Cmd(99, {5})},
  };
  for (const Case& c : cases) {
    // Each case begins with no disc, so nothing of the case before decides the command.
    f().m_nDiscKind = 0;
    if (c.typeByte) Insert(c.typeByte);
    f().m_nOpenPanel = c.panel;
    ClearCommands();
    f().SelectNumber(c.n);
    EXPECT_EQ(std::vector<Command>{c.sent}, Commands()) << c.typeByte << " " << c.n;
  }
}

TEST_F(CommandsTest, ButtonFilter) {
  Insert(1);
  // Beeps are counted as WM_KEY_BEEP messages arriving at this window.
  auto beeps = std::make_unique<hu::test::FakeWindow>(TEXT("KVO_Backstage"), TEXT("KVO_Backstage"));
  struct Case {
    int id, event;
    bool acts;
    bool beeps;
  } cases[] = {
      {2, 0, true, false}, {2, 1, true, false}, {2, 3, false, false}, {3, 1, true, false},
      {7, 0, true, false}, {7, 1, false, false}, {12, 0, true, false}, {5, 0, false, false},
      {5, 1, false, false}, {5, 2, false, false}, {5, 3, true, true}, {5, 4, true, true},
      {10, 3, true, true}, {25, 3, true, false},
  };
  for (const Case& c : cases) {
    beeps->Clear();
    conductor_->Clear();
    ClearCommands();
    // Button 7 starts a search that outlives its case; left running, it would make a later button
    // seem to act.
    KillTimer(hwnd(), TIMER_SEARCH);
    f().m_nSearchState = 0;
    Button(c.id, c.event);
    // A button can act in three ways: a deck command, a shell key to the conductor, or a search
    // begun. A press of 7 sends nothing yet, so it shows in the search state alone.
    const bool acted = !Commands().empty() || !conductor_->Messages(WM_SHELL_KEY).empty() || f().m_nSearchState != 0;
    EXPECT_EQ(c.acts, acted) << c.id << "/" << c.event;
    EXPECT_EQ(c.beeps, !beeps->Messages(WM_KEY_BEEP).empty()) << c.id << "/" << c.event;
  }
  // Volume keys to the conductor.
  conductor_->Clear();
  Button(2, 0);
  Button(3, 0);
  Button(25, 3);
  auto keys = conductor_->Messages(WM_SHELL_KEY);
  ASSERT_EQ(3u, keys.size());
  EXPECT_EQ(0x4000Fu, keys[0].wParam);
  EXPECT_EQ(0x4000Eu, keys[1].wParam);
  EXPECT_EQ(0x10016u, keys[2].wParam);
}

// The ticks fall at 800 and 1600 ms. The release comes at 2000 ms, before a third, so two commands
// are expected, and no step to the next item follows a search.
TEST_F(CommandsTest, NextHeldSearchesEvery800msAndSendsNothingOnRelease) {
  Insert(1);
  ClearCommands();
  Button(7, 0);
  RunFor(799);
  EXPECT_TRUE(Commands().empty());
  RunFor(1);
  RunFor(800);
  RunFor(400);
  Button(7, 3);
  EXPECT_EQ((std::vector<Command>{Cmd(77, {128}), Cmd(77, {128})}), Commands());
  EXPECT_EQ(0, f().m_nSearchState);
  // Previous, held a little: one fast reverse.
  ClearCommands();
  Button(8, 0);
  RunFor(900);
  Button(8, 3);
  EXPECT_EQ(std::vector<Command>{Cmd(78, {128})}, Commands());
}

// A NEXT or PREV key held ends its search with its release however the
// disc stands, with the disc when it leaves, and when another window comes
// in front (the key's release then goes there): one fast search at 800 ms,
// none after, and the release that still comes sends nothing.
TEST_F(CommandsTest, AHeldKeyEndsWithItsReleaseItsDiscOrTheFront) {
  // A real visible window is needed, since the cases bring it to the foreground.
  hu::test::FakeWindow other(TEXT("Other"), TEXT("Other"), WS_POPUP | WS_VISIBLE);
  struct Case {
    const char* what;
    int key;
    std::function<void()> then;  // 900 ms into the hold
    bool released;               // the release comes then
    int search;                  // the fast search sent
  };
  const Case cases[] = {
      {"released with no disc in the model", 176, [this] { f().m_nDiscKind = 0; }, true, 77},
      {"the disc's type goes", 176, [this] { Deck(0xCD, {0, 0}); }, false, 77},
      {"the tray empties", 177, [this] { Deck(0xCB, {8, 0}); }, false, 78},
      {"another window in front", 176, [&other] { SetForegroundWindow(other.hwnd()); }, false, 77},
      {"another in front, then the release", 177, [&other] { SetForegroundWindow(other.hwnd()); }, true, 78},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f().m_nDiscKind = 0;
    Insert(9);
    // An earlier case may have left the other window in front, which would end the new hold at
    // once.
    SetForegroundWindow(hwnd());
    hu::test::PumpMessages();
    ClearCommands();
    SendMessage(hwnd(), WM_KEYDOWN, c.key, 0);
    // 900 ms lets one search tick pass, at 800 ms, and stops well before the next at 1600 ms.
    RunFor(900);
    c.then();
    hu::test::PumpMessages();
    if (c.released) KeyUp(c.key);
    // Ticks at 1600, 2400, 3200, 4000 and 4800 ms would fall in this wait, so a search that did
    // not end would show up as extra commands.
    RunFor(4000);
    EXPECT_EQ(std::vector<Command>{Cmd(c.search, {128})}, Commands());
    EXPECT_EQ(0, f().m_nSearchState);
  }
}

// A release after 100 ms comes before the first search tick, so the press counts as a step. In
// play mode 1 a track disc gets its current item selected again, here 4, instead of command 79.
TEST_F(CommandsTest, ShortNextPresses) {
  struct Case {
    int typeByte, playMode;
    Command sent;
  } cases[] = {
      {1, 0, Cmd(79)},
      {1, 1, Cmd(79)},          // a titled disc steps on
      {9, 1, Cmd(99, {4})},     // a track disc repeats the item
      {9, 0, Cmd(79)},
  };
  for (const Case& c : cases) {
    f().m_nDiscKind = 0;
    Insert(c.typeByte);
    f().m_nCurrentItem = 4;
    f().m_nPlayMode = c.playMode;
    ClearCommands();
    Button(7, 0);
    RunFor(100);
    Button(7, 3);
    EXPECT_EQ(std::vector<Command>{c.sent}, Commands()) << c.typeByte << " mode " << c.playMode;
  }
  // Button 13 sends 79, as button 7 does, and 12 sends 80.
  ClearCommands();
  Button(13, 0);  // an alias of previous... of next
  Button(13, 3);
  Button(12, 0);
  Button(12, 3);
  EXPECT_EQ((std::vector<Command>{Cmd(79), Cmd(80)}), Commands());
}

// The first byte of the 0xCC report is the play state and the second the menu. A shown menu turns
// the button into enter, even while playing; so does a folder under the cursor when stopped.
// Otherwise playing gives pause, and the rest give play, which is 69 for file video and 70 for
// other discs.
TEST_F(CommandsTest, PlayPause) {
  struct Case {
    const char* what;
    int typeByte;
    Bytes cc;
    std::string cursorName;  // type 16 entry at the cursor, "" none
    std::vector<Command> sent;
  } cases[] = {
      {"stopped: play", 9, {1, 0, 0}, "", {Cmd(70)}},
      {"file video stopped: 69", 0x30, {1, 0, 0}, "", {Cmd(69)}},
      {"playing: pause", 9, {2, 0, 0}, "", {Cmd(74)}},
      {"paused: play", 9, {8, 0, 0}, "", {Cmd(70)}},
      // A search plays on at speed.
      {"fast forward: play", 9, {7, 0, 0}, "", {Cmd(70)}},
      {"fast reverse: play", 9, {5, 0, 0}, "", {Cmd(70)}},
      {"search 4: play", 1, {4, 0, 0}, "", {Cmd(70)}},
      {"search 6 on a file video: 69", 0x30, {6, 0, 0}, "", {Cmd(69)}},
      {"menu shown: enter", 1, {2, 3, 0}, "", {Cmd(81, {5})}},
      {"menu 11: enter", 1, {2, 11, 0}, "", {Cmd(81, {5})}},
      {"stopped on a folder: enter", 3, {1, 0, 0}, "sub", {Cmd(81, {5})}},
      {"stopped on \" ..\": play", 3, {1, 0, 0}, " ..", {Cmd(70)}},
  };
  for (const Case& c : cases) {
    f().m_nDiscKind = 0;
    // The list is emptied so that a folder put there by the case before is not found at the cursor
    // again.
    f().NameList().Free();
    Insert(c.typeByte);
    Deck(0xCC, c.cc);
    if (!c.cursorName.empty()) {
      DISC_ENTRY e;
      e.type = FILE_TYPE_FOLDER;
      e.valid = TRUE;
      e.name = std::u16string(c.cursorName.begin(), c.cursorName.end());
      // The entry and the cursor must use the same position, or the button would not see the
      // folder.
      f().NameList().Put(2, e);
      f().m_nListPosition = 2;
    }
    ClearCommands();
    Button(4, 3);
    EXPECT_EQ(c.sent, Commands()) << c.what;
  }
}

TEST_F(CommandsTest, FolderEnteredFromStopThenFirstItemPlayed) {
  RunFor(1600);  // past the play at start
  Insert(3);
  Deck(0xCC, {1, 0, 0});
  DISC_ENTRY folder;
  folder.type = FILE_TYPE_FOLDER;
  folder.valid = TRUE;
  folder.name = u"sub";
  f().NameList().Put(1, folder);
  f().m_nListPosition = 1;
  ClearCommands();
  Button(4, 3);
  // One press leads to three commands: enter the folder, move down one, enter again. The last two
  // follow by themselves within the wait.
  RunFor(1500);
  EXPECT_EQ((std::vector<Command>{Cmd(81, {5}), Cmd(81, {2}), Cmd(81, {5})}), Commands());
}

TEST_F(CommandsTest, CursorKeysAndMissingEntries) {
  Insert(3);
  ClearCommands();
  // The keys are up, down, left, right and enter, which give the arguments 1 to 5 of command 81 in
  // that order.
  for (int vk : {38, 40, 37, 39, 13}) KeyUp(vk);
  EXPECT_EQ((std::vector<Command>{Cmd(81, {1}), Cmd(81, {2}), Cmd(81, {3}), Cmd(81, {4}), Cmd(81, {5})}),
            Commands());
  // No disc: keys do nothing.
  f().m_nDiscKind = 0;
  ClearCommands();
  for (int vk : {38, 13, 176, 179}) KeyUp(vk);
  EXPECT_TRUE(Commands().empty());
  // Play/pause with the cursor on an item the list does not have: play.
  Insert(3);
  Deck(0xCC, {1, 0, 0});
  // No entry was put at position 40, so the folder check must cope with a missing item and fall
  // back to play.
  f().m_nListPosition = 40;
  ClearCommands();
  KeyUp(179);
  EXPECT_EQ(std::vector<Command>{Cmd(70)}, Commands());
}

TEST_F(CommandsTest, NumberKeysGoToThePasswordPadOnlyWhenAsked) {
  Insert(1);
  // Virtual key 96 is zero on the number pad, so this is the digit 1. No password was asked for
  // yet, and the pad must not take it.
  KeyUp(96 + 1);
  EXPECT_EQ(0, f().Popup().DigitCount());
  // The length is given because the data holds zero bytes, at which a plain C string would end.
  WriteFile("NAND Flash/APP/Appls/LoaderPassword.cfg", std::string("\1\0\0\0\322\4\0\0", 8));
  // After this report the same key counts as a digit of the entry.
  Deck(0xD2, {0, 0, 0, 0, 11, 0, 0});
  KeyUp(96 + 1);
  EXPECT_EQ(1, f().Popup().DigitCount());
}

// The saved place is item 3 at 100 s. With two tracks there is no item 3, and on another track the
// item is selected first. On the same track a gap of 60 s brings a search to 1:40, sent as 0, 1,
// 40, while a gap of 2 s is left alone.
TEST_F(CommandsTest, ResumeOnATrackDisc) {
  struct Case {
    const char* what;
    int itemCount, current, curTime;
    std::vector<Command> sent;
  } cases[] = {
      {"fewer tracks: dropped", 2, 1, 0, {}},
      {"another track: selected", 9, 1, 0, {Cmd(99, {3})}},
      {"same track, 60 s away: searched", 9, 3, 40, {Cmd(72, {0, 1, 40, 0})}},
      {"same track, near: nothing", 9, 3, 98, {}},
  };
  for (const Case& c : cases) {
    f().m_nDiscKind = 0;
    Insert(9);
    f().m_bResumePending = TRUE;
    f().m_nResumeItem = 3;
    f().m_nResumeSeconds = 100;
    f().m_nItemCount = c.itemCount;
    f().m_nCurrentItem = c.current;
    f().m_nCurTime = c.curTime;
    f().m_nTotalTime = 300;
    f().m_nPlayState = 3;
    ClearCommands();
    // The timer is set by hand so that one tick falls within the wait; it is killed after the
    // check so that it cannot fire into the next case.
    SetTimer(hwnd(), TIMER_RESUME, 100, NULL);
    RunFor(100);
    EXPECT_EQ(c.sent, Commands()) << c.what;
    KillTimer(hwnd(), TIMER_RESUME);
  }
}

// The checks at 1400 and 1600 ms bracket the timer. They look at command 70 alone, so other
// commands sent meanwhile do not disturb them.
TEST_F(CommandsTest, StartPlaysUnlessPlaying) {
  // Timer 5, 1500 ms after creation.
  RunFor(1400);
  EXPECT_TRUE(CommandsCoded(70).empty());
  RunFor(200);
  EXPECT_EQ(std::vector<Command>{Cmd(70)}, CommandsCoded(70));
}

// 3725 s is 1:02:05, so the first command fills its argument bytes. The second has none, and bytes
// left over from the search would make it differ from a plain 79.
TEST_F(CommandsTest, EachCommandHasItsOwnZeroedBlock) {
  Insert(1);
  f().m_nTotalTime = 9999;
  ClearCommands();
  f().TimeSearch(3725);
  f().SendDeckCommand(79);
  EXPECT_EQ((std::vector<Command>{Cmd(72, {1, 2, 5, 0}), Cmd(79)}), Commands());
}

}  // namespace
}  // namespace loadertest
