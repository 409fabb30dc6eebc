// Keys from the micom to the programs: delivery as virtual keys, volume and
// mute with their bounds, and the next-source key with its pop-up and its
// delayed switch.
#include <functional>

#include "conductor_fixture.h"
#include "kvo_messages.h"

namespace conductortest {
namespace {

class KeyRoutingTest : public ConductorTest {
 protected:
  hu::test::Unit::Options UnitOptions() override { return StepsWhenQuiet(); }
  void Key(int code, int event) {
    PostMessage(g_MainFrm.GetSafeHwnd(), WM_SHELL_KEY, code | event << 16, 0);
    hu::test::PumpMessages();
  }
  // A program's window, reported up as source s.
  std::unique_ptr<hu::test::FakeWindow> Source(LPCWSTR title, int s) {
    auto w = std::make_unique<hu::test::FakeWindow>(title, title, WS_POPUP | WS_VISIBLE);
    SendMessage(g_MainFrm.GetSafeHwnd(), WM_SOURCE_STATE, s, 1);
    return w;
  }
  // Key-beep requests backstage got.
  size_t Beeps() { return backstage_ ? backstage_->Messages(WM_KEY_BEEP).size() : 0; }
  std::vector<std::pair<UINT, WPARAM>> Keys(const hu::test::FakeWindow& w) {
    std::vector<std::pair<UINT, WPARAM>> keys;
    for (const auto& m : w.Messages())
      if (m.msg == WM_KEYDOWN || m.msg == WM_KEYUP) keys.push_back({m.msg, m.wParam});
    return keys;
  }
  std::unique_ptr<hu::test::FakeWindow> backstage_;
};

TEST_F(KeyRoutingTest, AKeyFrameReachesTheSourceAsItsVirtualKey) {
  Start(kEurope);
  auto loader = Source(LOADER_WND, SRC_DISC);
  SetForegroundWindow(g_MainFrm.GetSafeHwnd());
  // From the home screen: to the running audio/video program.
  Micom({"press", "nexttrack"});
  ASSERT_TRUE(Until([&] { return Keys(*loader).size() == 2; }));
  EXPECT_EQ((std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, VK_MEDIA_NEXT_TRACK}, {WM_KEYUP, VK_MEDIA_NEXT_TRACK}}),
            Keys(*loader));
  // A held key is never handed on; its release comes as a key-up.
  loader->Clear();
  Micom({"hold", "3"});
  ASSERT_TRUE(Until([&] { return Keys(*loader).size() == 2; }));
  EXPECT_EQ((std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, VK_NUMPAD3}, {WM_KEYUP, VK_NUMPAD3}}), Keys(*loader));
  // A code without a virtual key reaches no program.
  loader->Clear();
  Micom({"press", "beep"});
  Micom({"press", "stop"});
  ASSERT_TRUE(Until([&] { return Keys(*loader).size() == 2; }));
  EXPECT_EQ(VK_MEDIA_STOP, Keys(*loader)[0].second);

  // With the program in front, the key goes to it through the input.
  loader->Clear();
  SetForegroundWindow(loader->hwnd());
  Micom({"press", "play"});
  ASSERT_TRUE(Until([&] { return Keys(*loader).size() == 2; }));
  EXPECT_EQ((std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, VK_MEDIA_PLAY_PAUSE}, {WM_KEYUP, VK_MEDIA_PLAY_PAUSE}}),
            Keys(*loader));
}

// A key's release goes to the window its press went to, whatever is in
// front when it comes: a program that came over meanwhile gets neither the
// press nor the release, and a program that ended with the key held takes
// no release, nor does any other in its place.
TEST_F(KeyRoutingTest, AReleaseGoesWhereItsPressWent) {
  Start(kEurope);
  struct Case {
    const char* what;
    bool player_in_front;  // at the press; else the home screen
    bool player_ends;      // before the release
  };
  const Case cases[] = {
      {"pressed in the player", true, false},
      {"pressed on the home screen", false, false},
      {"the player ended with the key held", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto player = Source(LOADER_WND, SRC_DISC);
    SetForegroundWindow(c.player_in_front ? player->hwnd() : g_MainFrm.GetSafeHwnd());
    hu::test::PumpMessages();
    Key(KEY_NEXT, 0);
    ASSERT_TRUE(Until([&] { return Keys(*player).size() == 1; }));
    hu::test::FakeWindow other(TEXT("Other"), TEXT("Other"), WS_POPUP | WS_VISIBLE);
    SetForegroundWindow(other.hwnd());
    if (c.player_ends) player.reset();
    hu::test::PumpMessages();
    Key(KEY_NEXT, 1);
    if (!c.player_ends) {
      EXPECT_TRUE(Until([&] { return Keys(*player).size() == 2; }));
      EXPECT_EQ((std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, VK_MEDIA_NEXT_TRACK}, {WM_KEYUP, VK_MEDIA_NEXT_TRACK}}),
                Keys(*player));
    }
    // Another key, pressed and released with the other window in front, is
    // the other window's: whatever it got before it got first.
    Key(KEY_PLAY_PAUSE, 0);
    Key(KEY_PLAY_PAUSE, 1);
    EXPECT_TRUE(Until([&] { return Keys(other).size() >= 2; }));
    EXPECT_EQ((std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, VK_MEDIA_PLAY_PAUSE}, {WM_KEYUP, VK_MEDIA_PLAY_PAUSE}}),
              Keys(other));
    SendMessage(g_MainFrm.GetSafeHwnd(), WM_SOURCE_STATE, SRC_DISC, 0);
  }
}

TEST_F(KeyRoutingTest, VolumeKeysStepWithinTheirBounds) {
  Start(kEurope);
  backstage_ = std::make_unique<hu::test::FakeWindow>(BACKSTAGE_WND, BACKSTAGE_WND);
  auto radio = Source(RADIO_WND, SRC_RADIO);
  SetForegroundWindow(radio->hwnd());
  struct Case {
    int volume, code, event, after;
    bool beep;
  } cases[] = {
      {29, KEY_VOLUME_UP, 0, 30, true},   {30, KEY_VOLUME_UP, 0, 30, false},  {30, KEY_VOLUME_UP, 2, 30, false},
      {0, KEY_VOLUME_DOWN, 0, 0, false},  {5, KEY_VOLUME_DOWN, 1, 5, false},  {5, KEY_VOLUME_DOWN, 3, 5, false},
      {5, KEY_VOLUME_DOWN, 4, 4, true},   {5, KEY_VOLUME_UP, 2, 6, true},     {1, KEY_VOLUME_DOWN, 0, 0, true},
  };
  for (const Case& c : cases) {
    g_MainFrm.m_nVolume.store(c.volume);
    radio->Clear();
    size_t beeps = Beeps();
    Key(c.code, c.event);
    EXPECT_EQ(c.after, g_MainFrm.m_nVolume.load()) << c.volume << " " << c.code << " " << c.event;
    EXPECT_EQ(c.beep, Beeps() == beeps + 1) << c.volume << " " << c.code << " " << c.event;
    auto changes = radio->Messages(WM_VOLUME_CHANGE);
    ASSERT_EQ(c.beep ? 1u : 0u, changes.size());
    if (c.beep) {
      EXPECT_EQ(static_cast<WPARAM>(c.after << 16), changes[0].wParam);
    }
  }
  // Volume 0 is silence for the micom, 1 is not.
  ASSERT_TRUE(ReceivedCount(4));
  EXPECT_EQ(Hex("CC 01 03 05 03 00 C8"), Received().back());
}

TEST_F(KeyRoutingTest, MuteKeyTogglesOnItsShortReleaseAndHoldingItSwitchesTheScreen) {
  Start(kEurope);
  g_MainFrm.m_nVolume.store(10);
  Key(KEY_MUTE, 0);
  EXPECT_EQ(0, g_MainFrm.m_bMute.load());
  Key(KEY_MUTE, 1);
  EXPECT_EQ(1, g_MainFrm.m_bMute.load());
  Key(KEY_MUTE, 3);  // a long release toggles nothing here
  EXPECT_EQ(1, g_MainFrm.m_bMute.load());
  Key(KEY_MUTE, 1);
  EXPECT_EQ(0, g_MainFrm.m_bMute.load());
  ASSERT_TRUE(Until([&] {
    RunFor(20);
    return Received().size() >= 2;
  }));
  EXPECT_EQ(Hex("CC 01 03 05 03 00 C8"), Received()[0]);
  EXPECT_EQ(Hex("CC 01 03 05 03 01 C9"), Received()[1]);

  board_->TakeRecord();
  Key(KEY_MUTE, 2);
  EXPECT_EQ(1, g_MainFrm.m_bScreenOff.load());
  // While the screen is off the volume keys still work; the home key wakes
  // the screen and does nothing else.
  Key(KEY_VOLUME_UP, 0);
  EXPECT_EQ(11, g_MainFrm.m_nVolume.load());
  Key(KEY_HOME, 1);
  EXPECT_EQ(0, g_MainFrm.m_bScreenOff.load());
  std::vector<std::string> lines;
  for (const std::string& t : board_->TakeRecord())
    if (t.rfind("gpio write line=69", 0) == 0 || t.rfind("gpio write line=82", 0) == 0) lines.push_back(t);
  EXPECT_EQ((std::vector<std::string>{"gpio write line=69 value=0", "gpio write line=82 value=0",
                                      "gpio write line=69 value=1", "gpio write line=82 value=1"}),
            lines);
}

TEST_F(KeyRoutingTest, MuteKeyInVoxaEditionsTogglesOnBothReleases) {
  Start(kUsaVoxa);
  Key(KEY_MUTE, 1);
  EXPECT_EQ(1, g_MainFrm.m_bMute.load());
  Key(KEY_MUTE, 3);
  EXPECT_EQ(0, g_MainFrm.m_bMute.load());
  Key(KEY_MUTE, 2);
  EXPECT_EQ(0, g_MainFrm.m_bScreenOff.load());
}

TEST_F(KeyRoutingTest, NextSourcePressesShowTheChoicesAndStartOnlyTheLast) {
  for (const char* f : {"discplayer.exe", "Ipod.exe", "Extern.exe"}) Install(f);
  Start(kEurope);
  backstage_ = std::make_unique<hu::test::FakeWindow>(BACKSTAGE_WND, BACKSTAGE_WND);
  auto radio = Source(RADIO_WND, SRC_RADIO);
  SetForegroundWindow(radio->hwnd());
  // No iPod attached: its button is disabled and skipped.
  for (int want : {2, 4}) {
    Micom({"press", "next"});
    ASSERT_TRUE(Until([&] { return g_MainFrm.m_nMoveNextSrc == want; })) << want;
    EXPECT_EQ(want, g_LoadingWindow.m_nSource);
    EXPECT_TRUE(IsWindowVisible(g_LoadingWindow.GetSafeHwnd()));
    EXPECT_EQ(g_LoadingWindow.GetSafeHwnd(), GetForegroundWindow());
    RunFor(300);
  }
  EXPECT_EQ(2u, Beeps());
  RunFor(699);  // 999 ms after the last press
  EXPECT_TRUE(Running(u"Extern.exe").empty());
  EXPECT_TRUE(radio->Messages(WM_CLOSE).empty());
  RunFor(1);
  EXPECT_EQ(1u, radio->Messages(WM_CLOSE).size());
  ASSERT_TRUE(Until([&] { return Running(u"Extern.exe").size() == 1; }));
  EXPECT_TRUE(Running(u"discplayer.exe").empty());
  EXPECT_TRUE(Running(u"Ipod.exe").empty());
  EXPECT_EQ(0, g_MainFrm.m_bNextSrcPending);
  // The program reports up.
  ASSERT_TRUE(Until([] { return g_MainFrm.m_bRunning[SRC_EXTERN] == 1; }));
}

// The loading pop-up covers the screen while a program starts, or while a
// next-source choice waits for its second; a program that died starting
// never takes it away. HOME leaves it for the home screen, and the choice
// with it.
TEST_F(KeyRoutingTest, HomeLeavesTheLoadingPopUp) {
  Install("Setup.exe");  // the stand-in has no Setup.exe: it ends at once
  Install("discplayer.exe");
  Start(kEurope);
  backstage_ = std::make_unique<hu::test::FakeWindow>(BACKSTAGE_WND, BACKSTAGE_WND);
  auto radio = Source(RADIO_WND, SRC_RADIO);
  HWND main = g_MainFrm.GetSafeHwnd(), loading = g_LoadingWindow.GetSafeHwnd();
  struct Case {
    const char* name;
    std::function<void()> cover;
  } cases[] = {
      {"a program that dies starting",
       [&] {
         SetForegroundWindow(main);
         g_MainFrm.ExecuteApp(main, TEXT(""), SRC_SETUP, 1);
       }},
      {"a next-source choice (the disc)",
       [&] {
         SetForegroundWindow(radio->hwnd());
         Key(KEY_NEXT_SOURCE, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.cover();
    ASSERT_EQ(loading, GetForegroundWindow());
    const size_t beeps = Beeps();
    Key(KEY_HOME, 1);
    EXPECT_FALSE(IsWindowVisible(loading));
    EXPECT_EQ(main, GetForegroundWindow());
    EXPECT_EQ(beeps + 1, Beeps());
    EXPECT_EQ(0, g_MainFrm.m_bNextSrcPending);
    EXPECT_EQ(-1, g_MainFrm.m_nMoveNextSrc);
    RunFor(1500);  // nothing chosen is started
    EXPECT_TRUE(Running(u"discplayer.exe").empty());
    EXPECT_FALSE(IsWindowVisible(loading));
    EXPECT_EQ(main, GetForegroundWindow());
  }
}

// Region 1: with no player left beside the navigation's split screen (it
// died), the next-source key leaves the split itself and switches at once;
// with a player, the first press only asks it to take the whole screen.
TEST_F(KeyRoutingTest, NextSourceInASplitWithoutItsPlayerLeavesItAndSwitches) {
  Start(kKorea);
  hu::test::FakeWindow navi(g_MainFrm.m_szMapWndName, g_MainFrm.m_szMapWndName, WS_POPUP | WS_VISIBLE);
  struct Case {
    const char* name;
    bool player;
    bool switched;
  } cases[] = {{"the player there", true, false}, {"the player gone", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    navi.Clear();
    std::unique_ptr<hu::test::FakeWindow> radio;
    if (c.player) radio = Source(RADIO_WND, SRC_RADIO);
    g_MainFrm.m_nSplitScreen = 1;
    SetForegroundWindow(navi.hwnd());
    Key(KEY_NEXT_SOURCE, 1);
    std::vector<ULONG_PTR> told;
    for (const auto& m : navi.Messages(WM_COPYDATA)) told.push_back(m.data_word);
    EXPECT_EQ(c.switched ? std::vector<ULONG_PTR>{CD_NAV_PIP_OFF} : std::vector<ULONG_PTR>{}, told);
    EXPECT_EQ(c.switched ? 3 : 1, g_MainFrm.m_nSplitScreen);
    EXPECT_EQ(c.switched, g_MainFrm.m_nMoveNextSrc != -1);
    if (radio) {
      auto pip = radio->Messages(WM_PIP_CHANGE);
      ASSERT_EQ(1u, pip.size());
      EXPECT_EQ(3u, pip[0].wParam);
    }
    if (c.switched) {
      KillTimer(g_MainFrm.GetSafeHwnd(), TIMER_NEXT_SOURCE);
      g_MainFrm.m_bNextSrcPending = 0;
      g_MainFrm.m_nMoveNextSrc = -1;
    }
    if (radio) SendMessage(g_MainFrm.GetSafeHwnd(), WM_SOURCE_STATE, SRC_RADIO, 0);
  }
}

TEST_F(KeyRoutingTest, NextSourceSkipsDisabledButtonsAndWaitsForTheLaunchGuard) {
  Install("Extern.exe");
  Start(kEurope);
  auto radio = Source(RADIO_WND, SRC_RADIO);
  SetForegroundWindow(radio->hwnd());
  g_MainFrm.m_nIpodState = 0;  // no iPod: button 3 disabled, so is 6 without Bluetooth
  g_MainFrm.m_nBtState = 0;
  g_MainFrm.RefreshSourceButtons();
  Key(KEY_NEXT_SOURCE, 1);
  EXPECT_EQ(2, g_MainFrm.m_nMoveNextSrc);
  Key(KEY_NEXT_SOURCE, 1);
  EXPECT_EQ(4, g_MainFrm.m_nMoveNextSrc);
  Key(KEY_NEXT_SOURCE, 1);
  EXPECT_EQ(5, g_MainFrm.m_nMoveNextSrc);
  Key(KEY_NEXT_SOURCE, 1);
  EXPECT_EQ(7, g_MainFrm.m_nMoveNextSrc);
  g_MainFrm.m_nMoveNextSrc = 3;  // a choice of the Extern
  g_MainFrm.m_bLaunchGuard = 1;
  Key(KEY_NEXT_SOURCE, 1);
  EXPECT_EQ(3, g_MainFrm.m_nMoveNextSrc);  // not acted on while a program starts
}

TEST_F(KeyRoutingTest, CycleRuleOfEachEdition) {
  struct Case {
    DWORD code;
    int index;
    std::vector<std::pair<int, int>> steps;  // from -> to
  } cases[] = {
      {0x400, kEurope, {{0, 1}, {4, 5}, {5, 6}, {8, 0}, {9, 0}, {10, 0}, {11, 0}, {12, 0}, {-1, 0}}},
      {0x300, kRussiaNet, {{4, 5}, {5, 11}, {11, 6}, {6, 7}, {8, 0}, {9, 0}}},
      {0x023, kUsaVoxaSat, {{1, 2}, {2, 5}, {5, 12}, {7, 8}, {8, 0}, {9, 0}}},
      {0x022, kUsaVoxa, {{2, 12}, {3, 4}}},
  };
  for (const Case& c : cases) {
    g_MainFrm.m_dwBuyerCode = c.code;
    g_MainFrm.m_nBuyerIndex = c.index;
    g_MainFrm.m_dwVoxaFeatures = 0;
    g_MainFrm.m_nRearAuxSelect = 0;
    for (auto [from, to] : c.steps) EXPECT_EQ(to, g_MainFrm.NextSourceStep(from)) << std::hex << c.code << " " << from;
  }
}

TEST_F(KeyRoutingTest, VoxaRearSourceStep) {
  struct Case {
    DWORD bits;  // feature bits 24 seat control, 25 AUX, 26 DVD
    int from, selection, to, selection_after;
  } cases[] = {
      {1u << 25, 12, 0, 4, 2}, {1u << 26, 12, 0, 4, 1}, {1u << 24, 12, 0, 4, 3}, {0, 12, 0, 7, 0},
      {7u << 24, 4, 2, 4, 1},  {1u << 24, 4, 2, 4, 3},  {2u << 24, 4, 2, 7, 0},  {1u << 24, 4, 1, 4, 3},
      {4u << 24, 4, 1, 7, 0},  {7u << 24, 4, 3, 7, 0},  {7u << 24, 4, 0, 4, 0},
  };
  for (const Case& c : cases) {
    g_MainFrm.m_dwVoxaFeatures = c.bits;
    g_MainFrm.m_nRearAuxSelect = c.selection;
    EXPECT_EQ(c.to, g_MainFrm.VoxaRearSourceStep(c.from)) << c.bits << " " << c.from << " " << c.selection;
    EXPECT_EQ(c.selection_after, g_MainFrm.m_nRearAuxSelect);
  }
}

TEST_F(KeyRoutingTest, InRegion0TheKeySwitchesAtOnceToTheNextRunningProgram) {
  Start(kUsaFenwatch);
  auto radio = Source(RADIO_WND, SRC_RADIO);
  SetForegroundWindow(radio->hwnd());
  Key(KEY_NEXT_SOURCE, 1);  // only one program runs: handed on, and nothing has a key for it
  EXPECT_EQ(radio->hwnd(), GetForegroundWindow());
  EXPECT_EQ(-1, g_MainFrm.m_nMoveNextSrc);
  auto loader = Source(LOADER_WND, SRC_DISC);
  SetForegroundWindow(radio->hwnd());
  Key(KEY_NEXT_SOURCE, 1);
  EXPECT_EQ(loader->hwnd(), GetForegroundWindow());
  EXPECT_EQ(2u, loader->Messages(WM_VOLUME_CHANGE).size());  // one at its report, one now
  EXPECT_FALSE(IsWindowVisible(g_LoadingWindow.GetSafeHwnd()));
}

}  // namespace
}  // namespace conductortest
