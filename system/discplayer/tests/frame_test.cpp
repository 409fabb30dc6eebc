// The main window: start and end, video and overlay, split screen, camera,
// status bar and status text.
#include <algorithm>

#include "loader_fixture.h"

namespace loadertest {
namespace {

// RECT has no comparison of its own, and as text a mismatch shows its four edges in the test's
// output.
std::string Text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

class FrameTest : public LoaderTest {
 protected:
  // Commands and the conductor's messages in the video recorder's log, so
  // that the order of everything shows.
  void Interleave() {
    // Must be set before Start for the commands of the creation to show in the log.
    link_->OnMessage(WM_COPYDATA, [this](HWND, UINT, WPARAM, LPARAM l) -> LRESULT {
      video_->Note("cmd " + std::to_string(reinterpret_cast<COPYDATASTRUCT*>(l)->dwData));
      return 1;
    });
    conductor_->OnMessage(WM_SOURCE_STATE, [this](HWND, UINT, WPARAM w, LPARAM l) -> LRESULT {
      video_->Note("source " + std::to_string(w) + " " + std::to_string(l));
      // This handler takes the place of the usual answer, so it has to give that answer itself;
      // the player learns the deck's version and the volume from it.
      AnswerSourceState(w, l);
      return 0;
    });
  }
  // Gives the place of the first such call, or -1 when there is none. In a chain of "less than"
  // checks a missing later call fails by itself, but a missing first one would pass, so the chains
  // open with a check against 0.
  int At(const std::string& call) {
    auto calls = video_->Calls();
    auto it = std::find(calls.begin(), calls.end(), call);
    return it == calls.end() ? -1 : static_cast<int>(it - calls.begin());
  }
  int Count(const std::string& call) {
    auto calls = video_->Calls();
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
  }
  // Stands in for the navigation's window and records what the player sends it; resetting navi_
  // takes the navigation away again.
  void Navi() { navi_ = std::make_unique<hu::test::FakeWindow>(TEXT("Lumo"), TEXT("Lumo")); }
  std::vector<ULONG_PTR> NaviCodes() {
    std::vector<ULONG_PTR> out;
    for (const auto& m : navi_->Messages(WM_COPYDATA)) out.push_back(m.data_word);
    return out;
  }
  RECT Rect() {
    RECT r;
    GetWindowRect(hwnd(), &r);
    return r;
  }
};

TEST_F(FrameTest, CreationOrder) {
  Interleave();
  Start();
  // The video is set up and sized before its port is chosen, the deck is asked for its state after
  // that, and only then does the player report itself up.
  const int init = At("init 3"), size = At("size 3"), port = At("port 3"), status = At("cmd 133"),
            up = At("source 2 1");
  EXPECT_LE(0, init);
  EXPECT_LT(init, size);
  EXPECT_LT(size, port);
  EXPECT_LT(port, status);
  EXPECT_LT(status, up);
  EXPECT_FALSE(f().m_bIgnoreDiscKind);
  EXPECT_TRUE(f().m_bLoadingShown);
  for (LOADER_SCREEN s : {SCREEN_LOADING, SCREEN_CONTROL, SCREEN_CONTROL2, SCREEN_NUMBERPAD, SCREEN_FILELIST})
    EXPECT_TRUE(screens_->Hwnd(s)) << s;
  RECT r;
  GetWindowRect(f().Popup().GetSafeHwnd(), &r);
  EXPECT_EQ(Text(RECT{231, 135, 231 + 339, 135 + 149}), Text(r));
  GetWindowRect(screens_->Hwnd(SCREEN_NUMBERPAD), &r);
  EXPECT_EQ(Text(RECT{154, 115, 154 + 488, 115 + 281}), Text(r));
  // The conductor's nested answers arrived.
  EXPECT_EQ(300, f().m_nDeckVersion);
  EXPECT_EQ(10, f().m_nVolume);
  // The deck's version arrives during the creation as well, and must not cause a second request
  // beside the creation's own.
  EXPECT_EQ(1, Count("cmd 133"));
}

// The deck link reports the deck's version again once it hears the deck
// after a reset: the player asks for the deck's whole state again, as at
// its start.
TEST_F(FrameTest, ADeckHeardAgainIsAskedForItsState) {
  Start();
  Insert(4);
  ClearCommands();
  // The version is in wParam. Insert has already given the player a disc, so the request is due
  // even when its state looks complete.
  SendMessage(hwnd(), WM_SOURCE_PARAM, 301, 0);
  EXPECT_EQ(std::vector<Command>{Cmd(133)}, Commands());
  EXPECT_EQ(301, f().m_nDeckVersion);
}

TEST_F(FrameTest, DestructionOrder) {
  Interleave();
  Start();
  Insert(1);
  ASSERT_TRUE(f().m_bPlayingShown);
  // Drops the calls of the start, so that At finds those of the closing.
  video_->Clear();
  Close();
  // The conductor hears first that the player goes down; the disc is paused next, the video is
  // released after it, and the blend is cleared last.
  const int down = At("source 2 0"), pause = At("cmd 74"), deinit = At("deinit"), blend = At("blend 0");
  EXPECT_LE(0, down);
  EXPECT_LT(down, pause);
  EXPECT_LT(pause, deinit);
  EXPECT_LT(deinit, blend);
  EXPECT_TRUE(f().m_bClosing);
  // The window's own end after WM_CLOSE does not run the steps again.
  EXPECT_EQ(1, Count("source 2 0"));
  EXPECT_EQ(1, Count("cmd 74"));
}

// The conductor closes a player still starting when the user chose another
// source meanwhile (a disc put in, NEXT pressed just before); its close can
// come inside the player's status request to the deck link, before the
// creation ends. Once the player said it went down, an up after it would
// leave the conductor holding a source whose program is gone, and that
// program's end, found later, takes the sound from the source the user
// chose.
TEST_F(FrameTest, AClosedStartNeverReportsUpAfterItsDown) {
  Interleave();
  // Replaces the command handler that Interleave set, so it writes the same note before it closes
  // the window from within the request.
  link_->OnMessage(WM_COPYDATA, [this](HWND, UINT, WPARAM, LPARAM l) -> LRESULT {
    video_->Note("cmd " + std::to_string(reinterpret_cast<COPYDATASTRUCT*>(l)->dwData));
    // Commands sent by the closing come through this handler too; without the check each of them
    // would close the window once more.
    if (!f().m_bClosing) SendMessage(hwnd(), WM_CLOSE, 0, 0);
    return 1;
  });
  Start();
  EXPECT_EQ(1, Count("source 2 0"));
  EXPECT_EQ(0, Count("source 2 1"));
  EXPECT_TRUE(f().m_bClosing);
}

TEST_F(FrameTest, ExitDuringASearchDoesNotPause) {
  Interleave();
  Start();
  Insert(1);
  // Play state 7 clears m_bPlayingShown, which the test above finds set before an exit that does
  // pause.
  Deck(0xCC, {7, 0, 0});  // fast forward
  EXPECT_FALSE(f().m_bPlayingShown);
  video_->Clear();
  Close();
  EXPECT_EQ(-1, At("cmd 74"));
}

TEST_F(FrameTest, ExitWithTheRearZoneOnTheDiscDoesNotPause) {
  Interleave();
  Start();
  Insert(1);
  // Source 1 is the disc. The rear zone still plays it after the front has left, so a pause would
  // stop it there.
  f().m_Ubar.rearZoneOn = 1;
  f().m_Ubar.rearSource = 1;
  video_->Clear();
  Close();
  EXPECT_EQ(-1, At("cmd 74"));
}

TEST_F(FrameTest, BackviewAtStartLeavesTheVideoAlone) {
  // Has to exist before Start, which then leaves the video alone because the camera's window is
  // already there.
  hu::test::FakeWindow backview(TEXT("TestBackview"), BACKVIEW_WND);
  Start();
  Insert(1);
  EXPECT_EQ(-1, At("init 3"));
  EXPECT_EQ(-1, At("port 3"));
  // 1 means the camera comes and 0 that it has gone. The player gives up the video for the first
  // and sets it up again for the second, in the same order as at its start.
  SendMessage(hwnd(), WM_REAR_CAM_INFO, 1, 0);
  EXPECT_LE(0, At("deinit"));
  EXPECT_TRUE(Logged("::LOADER:Detach Filters!!"));
  video_->Clear();
  SendMessage(hwnd(), WM_REAR_CAM_INFO, 0, 0);
  EXPECT_TRUE(Logged("::LOADER:Attach Filters!!"));
  EXPECT_EQ(0, At("init 3"));
  EXPECT_LT(At("init 3"), At("size 3"));
  EXPECT_LT(At("size 3"), At("port 3"));
  EXPECT_TRUE(f().m_bForceVideoRefresh);
  // With the last sync back at 0, the next poll that finds a picture treats it as newly arrived
  // and starts it.
  EXPECT_EQ(0, f().m_nLastSync);
}

TEST_F(FrameTest, VideoPollToleratesTwoLostPolls) {
  // Each entry answers one poll. The third lost poll in a row stops the video; the last case loses
  // three in all, but a found picture between them starts the count again.
  struct Case {
    std::vector<BOOL> syncs;
    bool stops;
  } cases[] = {
      {{1, 0, 0, 1}, false},
      {{1, 0, 0, 0}, true},
      {{0, 1, 0, 0, 1}, false},
  };
  Start();
  Insert(1);
  for (const Case& c : cases) {
    // Puts back what the case before may have changed: the window active, a picture seen last, no
    // poll lost.
    f().m_bActive = TRUE;
    f().m_nLastSync = 1;
    f().m_bForceVideoRefresh = FALSE;
    f().m_nLostSyncCount = 0;
    video_->syncs.assign(c.syncs.begin(), c.syncs.end());
    video_->sync = TRUE;
    video_->Clear();
    // A poll comes every 300 ms, so four answers take 1200 ms.
    RunFor(300 * c.syncs.size());
    EXPECT_EQ(c.stops ? 1 : 0, Count("stop"));
  }
  // The picture back: started and sized again.
  f().m_nLastSync = 0;
  video_->syncs.clear();
  video_->Clear();
  RunFor(300);
  EXPECT_EQ(1, Count("start"));
  EXPECT_LT(At("start"), At("size 3"));
  // Inactive and no setup over it: nothing is asked.
  f().m_bActive = FALSE;
  f().m_bSetupOver = FALSE;
  // One more lost poll would now stop the video. Three intervals pass without a stop, and the
  // count goes back to 0.
  f().m_nLostSyncCount = 2;
  video_->sync = FALSE;
  video_->Clear();
  RunFor(900);
  EXPECT_EQ(0, Count("stop"));
  EXPECT_EQ(0, f().m_nLostSyncCount);
}

TEST_F(FrameTest, RenderAndBlendRules) {
  Start();
  hu::test::FakeWindow other(TEXT("TestOther"), TEXT("Other"), WS_POPUP | WS_VISIBLE);
  // The picture is rendered when the kind has one, video is allowed and the caller asks for it,
  // whichever window is in front. The blend also needs the player in front or the setup over it:
  // the seventh case renders with blend 0, and the eighth gets 10 through setupOver.
  struct Case {
    int kind;
    BOOL allowed, front, setupOver, on;
    std::string render, blend;
  } cases[] = {
      {1, 1, 1, 0, 1, "render 1 1 3", "blend 10"},
      {6, 1, 1, 0, 1, "render 1 1 3", "blend 10"},
      {0, 1, 1, 0, 1, "render 1 0 3", "blend 0"},
      {2, 1, 1, 0, 1, "render 1 0 3", "blend 0"},
      {4, 1, 1, 0, 1, "render 1 0 3", "blend 0"},
      {1, 0, 1, 0, 1, "render 1 0 3", "blend 0"},
      {1, 1, 0, 0, 1, "render 1 1 3", "blend 0"},
      {1, 1, 0, 1, 1, "render 1 1 3", "blend 10"},
      {1, 1, 1, 0, 0, "render 1 0 3", "blend 0"},
  };
  for (const Case& c : cases) {
    f().m_nDiscKind = c.kind;
    f().m_bVideoAllowed = c.allowed;
    f().m_bSetupOver = c.setupOver;
    SetForegroundWindow(c.front ? hwnd() : other.hwnd());
    video_->Clear();
    f().RenderRule(c.on);
    f().Blend(c.on);
    // Compares the whole log, so a second call or one in another order fails too.
    EXPECT_EQ((std::vector<std::string>{c.render, c.blend}), video_->Calls())
        << "kind " << c.kind << " allowed " << c.allowed << " front " << c.front << " setup " << c.setupOver;
  }
}

TEST_F(FrameTest, SplitRequests) {
  Start();
  Insert(1);
  // A request mostly just asks the navigation, and the state waits for its answer. Only the
  // whole-screen states change at once: 0 becomes 3 when the player is in front, and 3 becomes 0
  // when the navigation is. Half screen without a disc is not passed on at all; the player goes to
  // 3.
  struct Case {
    const char* what;
    int type, split;
    bool naviFront;
    int kind;
    std::vector<ULONG_PTR> sent;
    int splitAfter;
  } cases[] = {
      {"cycle from 0 with the navigation in front", 4, 0, true, 1, {CD_NAV_PIP_1}, 0},
      {"cycle from 0 with the own window in front", 4, 0, false, 1, {CD_NAV_PIP_OFF}, 3},
      {"cycle from 3 with the navigation in front", 4, 3, true, 1, {CD_NAV_PIP_1}, 0},
      {"cycle at 600 pixels", 4, 2, false, 1, {CD_NAV_PIP_OFF}, 2},
      {"cycle at 400 pixels", 4, 1, false, 1, {CD_NAV_PIP_2}, 1},
      {"half screen without a disc: full", 1, 0, false, 0, {}, 3},
      {"600 pixels of a disc without picture: off", 2, 1, false, 4, {CD_NAV_PIP_OFF}, 1},
      {"off", 0, 1, false, 1, {CD_NAV_PIP_OFF}, 1},
  };
  Navi();
  for (const Case& c : cases) {
    f().m_nSplitState = c.split;
    f().m_nDiscKind = c.kind;
    SetForegroundWindow(c.naviFront ? navi_->hwnd() : hwnd());
    navi_->Clear();
    // The result is E_FAIL whether or not something was sent, so it tells the sender nothing about
    // success.
    EXPECT_EQ(E_FAIL, SendMessage(hwnd(), WM_PIP_CHANGE, c.type, 0));
    EXPECT_EQ(c.sent, NaviCodes()) << c.what;
    EXPECT_EQ(c.splitAfter, f().m_nSplitState) << c.what;
  }
  navi_.reset();
  f().m_nSplitState = 0;
  SendMessage(hwnd(), WM_PIP_CHANGE, 4, 0);
  EXPECT_EQ(0, f().m_nSplitState);  // no navigation: nothing
}

// The navigation gone (its card taken out, its program ended), the shell's
// request for the whole screen has no navigation to answer it: a player
// beside the map takes the screen back itself; one already full stays.
TEST_F(FrameTest, WithoutTheNavigationASplitPlayerTakesTheScreenBack) {
  Start();
  Insert(1);
  struct Case {
    int before, left, after;
  } cases[] = {{1, 400, 3}, {2, 200, 3}, {0, 0, 0}, {3, 0, 3}};
  for (const Case& c : cases) {
    f().m_nSplitState = c.before;
    // Setting the field does not move the window, so the test places it where the split would:
    // left edge 400 for state 1, 200 for state 2.
    SetWindowPos(hwnd(), NULL, c.left, 0, 800 - c.left, 480, SWP_NOZORDER | SWP_NOACTIVATE);
    const int relayouts = screens_->Count(OP_RELAYOUT);
    EXPECT_EQ(E_FAIL, SendMessage(hwnd(), WM_PIP_CHANGE, 3, 0));
    EXPECT_EQ(c.after, f().m_nSplitState) << c.before;
    EXPECT_EQ(Text({0, 0, 800, 480}), Text(Rect())) << c.before;
    // Only a player that was beside the map is laid out again; for 0 and 3 the window already
    // fills the screen and the state stays.
    EXPECT_EQ(relayouts + (c.left ? 1 : 0), screens_->Count(OP_RELAYOUT)) << c.before;
  }
}

TEST_F(FrameTest, SplitAnswers) {
  Start();
  Insert(1);
  Navi();
  // Registering the same name gives the same message number that the player got for it.
  const UINT broadcast = RegisterWindowMessage(UXD_MSG_BROADCAST_NAME);
  // Answer 0 gives the player the right 400 pixels, 1 the right 600 and 2 the whole window. After
  // 2 the state is 3, with the player in front, only if it was split and in front before; with the
  // navigation in front, or from state 3, it is 0 and the player is not in front.
  struct Case {
    int answer, before;
    bool naviFront;
    int after;
    RECT rect;
    bool ownFront;
  } cases[] = {
      {0, 3, false, 1, {400, 0, 800, 480}, true},
      {1, 1, false, 2, {200, 0, 800, 480}, true},
      {2, 2, true, 0, {0, 0, 800, 480}, false},
      {2, 3, false, 0, {0, 0, 800, 480}, false},
      {2, 1, false, 3, {0, 0, 800, 480}, true},
  };
  for (const Case& c : cases) {
    f().m_nSplitState = c.before;
    SetForegroundWindow(c.naviFront ? navi_->hwnd() : hwnd());
    const int relayouts = screens_->Count(OP_RELAYOUT);
    SendMessage(hwnd(), broadcast, NAVBC_SPLIT, c.answer);
    EXPECT_EQ(c.after, f().m_nSplitState) << c.answer << " from " << c.before;
    EXPECT_EQ(Text(c.rect), Text(Rect())) << c.answer << " from " << c.before;
    EXPECT_EQ(c.ownFront, GetForegroundWindow() == hwnd()) << c.answer << " from " << c.before;
    // Each answer lays the screens out once, even from 3 to 0, where the rectangle stays the same.
    EXPECT_EQ(relayouts + 1, screens_->Count(OP_RELAYOUT));
  }
  f().m_nSplitState = 1;
  SendMessage(hwnd(), broadcast, NAVBC_NAVI_EXIT, 0);
  EXPECT_TRUE(f().m_bNaviExitWhileSplit);
}

TEST_F(FrameTest, StatusBarRecordRedrawsWhatChanged) {
  Start();
  auto send = [this](const UBAR_DATA& u) {
    COPYDATASTRUCT cds = {CD_UBAR_DATA, sizeof(u), const_cast<UBAR_DATA*>(&u)};
    SendMessage(hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  };
  UBAR_DATA u = {};
  u.hour = 10;
  // Gives the player a record to compare with, so that the first case counts no changes from the
  // start.
  send(u);
  struct Case {
    const char* what;
    std::function<void(UBAR_DATA&)> change;
    int strip, time, status;
  } cases[] = {
      {"nothing", [](UBAR_DATA&) {}, 0, 0, 0},
      {"minute", [](UBAR_DATA& x) { x.minute = 5; }, 0, 1, 0},
      {"a program runs", [](UBAR_DATA& x) { x.execute[4] = 1; }, 1, 0, 0},
      {"satellite type", [](UBAR_DATA& x) { x.sdarsType = 2; }, 1, 0, 0},
      {"rear zone", [](UBAR_DATA& x) { x.rearZoneOn = 1; }, 1, 0, 0},
      {"bluetooth", [](UBAR_DATA& x) { x.btState = 3; }, 0, 0, 1},
      {"disc state", [](UBAR_DATA& x) { x.discState = 1; }, 0, 0, 1},
      {"rear speaker alone", [](UBAR_DATA& x) { x.rearSpeaker = 1; }, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The changes add up in u, so each record differs from the one before in a single field: the
    // minute stays 5 while execute[4] is set.
    c.change(u);
    // Emptied after the change is made and before it is sent, so the counts cover this one record.
    screens_->ops.clear();
    send(u);
    EXPECT_EQ(c.strip, screens_->Count(OP_STRIP_INVALIDATE)) << c.what;
    EXPECT_EQ(c.time, screens_->Count(OP_DRAW_TIME)) << c.what;
    EXPECT_EQ(c.status, screens_->Count(OP_DRAW_UBAR_STATUS)) << c.what;
  }
  EXPECT_TRUE(screens_->hasStatusRecord);
}

TEST_F(FrameTest, StatusTextIsBoundedAndNeedsAName) {
  // The edition must be written before Start. In region 0 the same steps send nothing, as a later
  // test checks.
  WriteEdition(4);
  Start();
  Insert(3);
  FileItem(7, 9, 7);
  // No name yet: nothing sent.
  EXPECT_TRUE(conductor_->Messages(WM_COPYDATA).empty());
  Name(7, std::string(120, 'n'));
  auto texts = conductor_->Messages(WM_COPYDATA);
  ASSERT_EQ(1u, texts.size());
  ASSERT_EQ(sizeof(STATUS_TEXT), texts[0].data.size());
  STATUS_TEXT t;
  memcpy(&t, texts[0].data.data(), sizeof(t));
  EXPECT_EQ(1u, t.show);
  EXPECT_EQ(u"7. " + std::u16string(120, u'n'), std::u16string(t.text));
  // A 259-character name: cut to the record, terminated.
  DISC_ENTRY e;
  // With "7. " before it the text would be 262 characters; 259 are kept and the terminator goes to
  // index 259.
  e.name = std::u16string(259, u'x');
  e.valid = TRUE;
  f().NameList().Put(7, e);
  conductor_->Clear();
  f().StatusText(TRUE);
  memcpy(&t, conductor_->Messages(WM_COPYDATA)[0].data.data(), sizeof(t));
  EXPECT_EQ(259u, std::u16string(t.text).size());
  EXPECT_EQ(0, t.text[259]);
  // The disc leaves: hidden.
  conductor_->Clear();
  // The disc's leaving sends a record of its own with show at 0.
  Deck(0xCB, {7, 0});
  memcpy(&t, conductor_->Messages(WM_COPYDATA)[0].data.data(), sizeof(t));
  EXPECT_EQ(0u, t.show);
}

TEST_F(FrameTest, StatusTextNotSentInRegion0) {
  WriteEdition(0);
  Start();
  Insert(3);
  FileItem(7, 9, 7);
  Name(7, "seven");
  EXPECT_TRUE(conductor_->Messages(WM_COPYDATA).empty());
}

TEST_F(FrameTest, SingleInstance) {
  // The held mutex makes LoaderMain take the player for running already. Without a window it
  // returns 0; with one it brings that window forward and returns -1.
  HANDLE mutex = CreateMutex(NULL, FALSE, LOADER_MUTEX);
  EXPECT_EQ(0, LoaderMain(GetModuleHandle(NULL)));  // no window to bring forward
  {
    hu::test::FakeWindow running(TEXT("TestLoader"), LOADER_WND, WS_POPUP | WS_VISIBLE);
    hu::test::FakeWindow other(TEXT("TestOther"), TEXT("Other"), WS_POPUP | WS_VISIBLE);
    // Another window goes in front first; otherwise the running one might be there already and the
    // check would prove nothing.
    SetForegroundWindow(other.hwnd());
    EXPECT_EQ(-1, LoaderMain(GetModuleHandle(NULL)));
    EXPECT_EQ(running.hwnd(), GetForegroundWindow());
  }
  CloseHandle(mutex);
}

TEST_F(FrameTest, DrivingLockHidesThePicture) {
  Start();
  Insert(1);
  video_->Clear();
  // Bit 1 of the parameter locks the picture: 2 sets it, 3 adds only bit 0 and so causes no video
  // call, and 0 clears it.
  SendMessage(hwnd(), WM_AV_PORT_INFO, 2, 0);
  EXPECT_FALSE(f().m_bVideoAllowed);
  EXPECT_EQ("render 1 0 3", video_->Calls().back());
  video_->Clear();
  SendMessage(hwnd(), WM_AV_PORT_INFO, 3, 0);  // bit 1 unchanged
  EXPECT_TRUE(video_->Calls().empty());
  SendMessage(hwnd(), WM_AV_PORT_INFO, 0, 0);
  EXPECT_TRUE(f().m_bVideoAllowed);
  EXPECT_EQ("render 1 1 3", video_->Calls().back());
}

// A locked disc plays, and sends its picture, only once the password is
// taken: the picture's arrival is what shows the controls again.
TEST_F(FrameTest, ThePictureOfAnUnlockedDiscBringsTheControls) {
  Start();
  auto sync = [this](BOOL on) {
    std::lock_guard<std::mutex> g(video_->lock);
    video_->sync = on;
  };
  // No picture yet when the disc goes in, so that its later arrival is a change the poll can see.
  sync(FALSE);
  Insert(1);
  SetForegroundWindow(hwnd());
  Deck(0xCC, {1, 0, 0});
  Deck(0xD2, {0, 0, 0, 0, 11, 0, 0});
  RunFor(5000);  // typing the password takes longer than the controls stay
  EXPECT_FALSE(screens_->Visible(SCREEN_CONTROL));
  // The number pad's key codes count up from 96, so 102 is its 6 and 98 its 2; 13 is Enter, which
  // sends the digits off.
  for (int vk : {102, 98, 96, 99, 13}) KeyUp(vk);  // 6203, no password file
  EXPECT_EQ(std::vector<Command>{Cmd(106, {1})}, CommandsCoded(106));
  Deck(0xD2, {0, 0, 0, 0, 0, 0, 0});
  Deck(0xCC, {2, 0, 0});
  sync(TRUE);
  // One poll interval: enough for the player to notice the picture and show the controls.
  RunFor(300);
  EXPECT_TRUE(screens_->Visible(SCREEN_CONTROL));
  RunFor(3100);
  EXPECT_FALSE(screens_->Visible(SCREEN_CONTROL));
}

TEST_F(FrameTest, ControlsHideAfter3sOnADiscWithPicture) {
  Start();
  Insert(1);
  SetForegroundWindow(hwnd());
  RunFor(1100);  // the picture has come and the render check has run
  f().ShowControls(TRUE);
  EXPECT_TRUE(screens_->Visible(SCREEN_CONTROL));
  // The checks stand on both sides of the limit: still shown after 2900 ms, hidden after 3100.
  RunFor(2900);
  EXPECT_TRUE(f().m_bControlsShown);
  RunFor(200);
  EXPECT_FALSE(f().m_bControlsShown);
  EXPECT_FALSE(screens_->Visible(SCREEN_CONTROL));
}

}  // namespace
}  // namespace loadertest
