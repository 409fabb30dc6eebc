// Sources and their programs: bringing a running one forward, starting one
// after closing the other audio/video programs, a missing program, the
// programs' up/down reports and what setup gets when it comes up, killing a
// process by name.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "GhostLoader.h"
#include "conductor_fixture.h"
#include "core/unit.h"
#include "kvo_messages.h"

namespace conductortest {
namespace {

class SourcesTest : public ConductorTest {
 protected:
  HWND Main() { return g_MainFrm.GetSafeHwnd(); }
  std::unique_ptr<hu::test::FakeWindow> Window(LPCWSTR title) {
    return std::make_unique<hu::test::FakeWindow>(title, title, WS_POPUP | WS_VISIBLE);
  }
};

TEST_F(SourcesTest, AWindowThatExistsIsBroughtForwardWithTheVolumeState) {
  Install("discplayer.exe");
  Start(kEurope);
  auto loader = Window(LOADER_WND);
  g_MainFrm.m_nVolume.store(12);
  g_MainFrm.m_bMute.store(1);
  EXPECT_EQ(1, g_MainFrm.ExecuteApp(Main(), TEXT(""), SRC_DISC, 1));
  auto v = loader->Messages(WM_VOLUME_CHANGE);
  ASSERT_EQ(1u, v.size());
  EXPECT_EQ(static_cast<WPARAM>(1 | 12 << 16), v[0].wParam);
  EXPECT_EQ(loader->hwnd(), GetForegroundWindow());
  EXPECT_EQ(0, g_MainFrm.m_bRunning[SRC_DISC]);
  EXPECT_FALSE(IsWindowVisible(g_LoadingWindow.GetSafeHwnd()));
  EXPECT_TRUE(Running(u"discplayer.exe").empty());
}

TEST_F(SourcesTest, AMissingWindowIsStartedAfterTheOtherAudioVideoProgramsAreClosed) {
  Install("discplayer.exe");
  Start(kEurope);
  std::vector<std::unique_ptr<hu::test::FakeWindow>> others;
  for (LPCWSTR t : {RADIO_WND, IPOD_WND, EXTERN_WND, TV_WND, VIDEO_WND, AUDIO_WND}) others.push_back(Window(t));
  auto bluetooth = Window(BLUETOOTH_WND);
  for (int s : {1, 3, 5, 6, 7}) SendMessage(Main(), WM_SOURCE_STATE, s, 1);
  EXPECT_EQ(1, g_MainFrm.ExecuteApp(Main(), TEXT(""), SRC_DISC, 1));
  for (auto& w : others) EXPECT_EQ(1u, w->Messages(WM_CLOSE).size());
  EXPECT_TRUE(bluetooth->Messages(WM_CLOSE).empty());
  for (int s : {1, 3, 4, 5, 7, 8}) EXPECT_EQ(0, g_MainFrm.m_bRunning[s]) << s;  // 2 may be up already
  EXPECT_EQ(1, g_MainFrm.m_bRunning[SRC_BLUETOOTH]);
  // The pop-up shows until the new program's window takes the front, which
  // on a fast start it may have done already.
  const BOOL shown = IsWindowVisible(g_LoadingWindow.GetSafeHwnd());
  EXPECT_TRUE(shown || GetForegroundWindow() == FindWindow(NULL, LOADER_WND));
  EXPECT_EQ(SRC_DISC, g_LoadingWindow.m_nSource);
  EXPECT_EQ(1, g_MainFrm.m_bLaunchGuard);
  ASSERT_TRUE(Until([&] { return Running(u"discplayer.exe").size() == 1; }));

  // The bar refuses a second start while the first one is on its way.
  SendMessage(Main(), WM_BUTTON_EVENT, SRC_IPOD | 3 << 16, 0);
  EXPECT_EQ(SRC_DISC, g_LoadingWindow.m_nSource);

  // The program reports up: its volume state and the deck version reach it;
  // the pop-up goes a second later, the guard too.
  ASSERT_TRUE(Until([] { return g_MainFrm.m_bRunning[SRC_DISC] == 1; }));
  RunFor(1000);
  EXPECT_EQ(0, g_MainFrm.m_bLaunchGuard);
  EXPECT_FALSE(IsWindowVisible(g_LoadingWindow.GetSafeHwnd()));
}

TEST_F(SourcesTest, PhotoStartsWithoutClosingTheAudioVideoPrograms) {
  Install("photoview.exe");
  Start(kEurope);
  auto radio = Window(RADIO_WND);
  SendMessage(Main(), WM_SOURCE_STATE, SRC_RADIO, 1);
  EXPECT_EQ(1, g_MainFrm.ExecuteApp(Main(), TEXT(""), SRC_PHOTO, 1));
  EXPECT_TRUE(radio->Messages(WM_CLOSE).empty());
  EXPECT_EQ(1, g_MainFrm.m_bRunning[SRC_RADIO]);
  ASSERT_TRUE(Until([&] { return Running(u"photoview.exe").size() == 1; }));
}

TEST_F(SourcesTest, AMissingProgramFileIsLoggedAndRefused) {
  Start(kEurope);
  auto radio = Window(RADIO_WND);
  EXPECT_EQ(0, g_MainFrm.ExecuteApp(Main(), TEXT(""), SRC_IPOD, 1));
  EXPECT_TRUE(Logged("CONDUCTOR :: Ipod.exe Application is Not exist! (3) "));
  EXPECT_TRUE(radio->Messages(WM_CLOSE).empty());
  EXPECT_FALSE(IsWindowVisible(g_LoadingWindow.GetSafeHwnd()));
  EXPECT_EQ(1, g_MainFrm.m_bBarReady);
  EXPECT_EQ(0, g_MainFrm.m_bLaunchGuard);
  // A source without a program: no path at all.
  EXPECT_EQ(0, g_MainFrm.ExecuteApp(Main(), TEXT(""), SRC_NONE, 1));
  EXPECT_TRUE(Logged("CONDUCTOR ::  Application is Not exist! (13) "));
}

TEST_F(SourcesTest, SourceStateReportsAreCheckedBeforeTheyCount) {
  Start(kEurope);
  HWND main = Main();
  struct Case {
    WPARAM source;
    LPARAM value;
    int power;
    int flag_after;  // running flag of the source (0-12) afterwards; -1 no flag
  } cases[] = {
      {SRC_RADIO, 1, 3, 1},  {SRC_RADIO, 1, 3, 1},  {SRC_RADIO, 0, 6, 1},  {SRC_RADIO, 0, 3, 0},
      {SRC_RADIO, 5, 3, 1},  {14, 1, 3, -1},        {13, 1, 3, -1},        {static_cast<WPARAM>(-1), 1, 3, -1},
      {static_cast<WPARAM>(0x10001), 1, 3, -1},
  };
  for (const Case& c : cases) {
    g_MainFrm.m_nPowerState.store(c.power);
    EXPECT_EQ(1, SendMessage(main, WM_SOURCE_STATE, c.source, c.value));
    if (c.flag_after >= 0) {
      EXPECT_EQ(c.flag_after, g_MainFrm.m_bRunning[c.source]) << c.source;
    }
  }
  for (int s = 2; s < SRC_COUNT; s++) EXPECT_EQ(0, g_MainFrm.m_bRunning[s]) << s;
}

TEST_F(SourcesTest, SetupGetsWhatItShowsInOrderWhenItComesUp) {
  Start(kEurope);  // analogue TV: the diversity too
  // The micom's state, told at the link's first frame, is in.
  ASSERT_TRUE(Until([] { return (g_MainFrm.m_bLinkCheckBits.load() & LINK_BIT_AV_PORT) != 0; }));
  auto setup = Window(SETUP_WND);
  g_MainFrm.SetLedColour({16, 32, 48});
  g_MainFrm.m_EqBands[1] = 7;
  // The deck holds a video CD (type 5: kind 3); the iPod shows video.
  const BYTE type[5] = {4, 0xCD, 5, 0, 0x29};
  g_GhostLoader.OnStatus(type, sizeof(type));
  g_MainFrm.m_nIpodVideo = 1;
  setup->Clear();
  SendMessage(Main(), WM_SOURCE_STATE, SRC_SETUP, 1);
  std::vector<std::pair<UINT, WPARAM>> got;
  std::vector<ULONG_PTR> records;
  for (const auto& m : setup->Messages()) {
    if (m.msg == WM_COPYDATA) records.push_back(m.data_word);
    else if (m.msg >= WM_USER) got.push_back({m.msg, m.wParam});
  }
  // The AV-port byte is the one the micom told at the link's first frame.
  EXPECT_EQ((std::vector<std::pair<UINT, WPARAM>>{{WM_VOLUME_CHANGE, 0},
                                                  {WM_AV_PORT_INFO, 4},
                                                  {WM_SETUP_VIDEO_STATE, 3},
                                                  {WM_SETUP_VIDEO_STATE, 1},
                                                  {WM_SETUP_VIDEO_STATE, 0},
                                                  {WM_TV_DIVERSITY, 1},
                                                  {WM_EQ_BAND, 0},
                                                  {WM_EQ_BAND, 1},
                                                  {WM_EQ_BAND, 2}}),
            got);
  EXPECT_EQ((std::vector<ULONG_PTR>{CD_LED_COLOUR, CD_MAIN_SETTING, CD_SWC_KEYS}), records);
  auto all = setup->Messages(WM_COPYDATA);
  ASSERT_EQ(3u, all.size());
  EXPECT_EQ(12u, all[0].data.size());
  EXPECT_EQ(16, all[0].data[0]);
  EXPECT_EQ(168u, all[1].data.size());
  EXPECT_EQ(20u, all[2].data.size());
}

// Closing the players beside the navigation's split screen tells the
// navigation to take the whole screen again: in region 1 only, and only
// while it is split.
TEST_F(SourcesTest, ClosingThePlayersEndsTheNavigationsSplitInRegion1) {
  struct Case {
    DWORD edition;
    int split;
    std::vector<ULONG_PTR> told;
  } cases[] = {
      {kKorea, 1, {CD_NAV_PIP_OFF}}, {kKorea, 2, {CD_NAV_PIP_OFF}}, {kKorea, 0, {}},
      {kKorea, 3, {}},               {kEurope, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.edition << " split " << c.split);
    Restart();
    Start(c.edition);
    hu::test::FakeWindow navi(g_MainFrm.m_szMapWndName, g_MainFrm.m_szMapWndName, WS_POPUP | WS_VISIBLE);
    g_MainFrm.m_nSplitScreen = c.split;
    g_MainFrm.CloseAVPrograms();
    std::vector<ULONG_PTR> told;
    for (const auto& m : navi.Messages(WM_COPYDATA)) told.push_back(m.data_word);
    EXPECT_EQ(c.told, told);
  }
}

// A program that ends without a word (killed, crashed) is no longer
// running: its flag goes within a second, as its own "down" would take it,
// with a pop-up it had open, and the next start's "up" is taken with all
// that comes with it (setup's settings, the audio input). The shell watches
// every program it starts, at a source's choice or with itself.
TEST_F(SourcesTest, AProgramThatEndsWithoutAWordIsNoLongerRunning) {
  struct Case {
    const char* file;
    const char16_t* name;
    int source;
    BYTE input;
    bool startedWithTheShell;
  } cases[] = {
      {"discplayer.exe", u"discplayer.exe", SRC_DISC, 0x10, false},
      {"TV.exe", u"TV.exe", SRC_TV, 0x01, false},
      {"Radio.exe", u"Radio.exe", SRC_RADIO, 0x00, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Restart();
    Install(c.file);
    Start(kEurope);
    if (!c.startedWithTheShell) {
      ASSERT_EQ(1, g_MainFrm.ExecuteApp(Main(), TEXT(""), c.source, 1));
    }
    ASSERT_TRUE(Until([&] { return g_MainFrm.m_bRunning[c.source] == 1; }));
    EXPECT_EQ(c.input, g_MainFrm.m_ZoneRouting[0]);
    SendMessage(Main(), WM_POPUP_STATE, 1, c.source);  // a list of its open
    Kill(c.name);
    ASSERT_TRUE(Until([&] {
      RunFor(1000);
      return g_MainFrm.m_bRunning[c.source] == 0;
    }));
    EXPECT_EQ(0xFF, g_MainFrm.m_ZoneRouting[0]);
    EXPECT_EQ(0, g_MainFrm.m_bPopupOpen);
    EXPECT_TRUE(Logged("::CONDUCTOR:ProgramWatch: source " + std::to_string(c.source) + " ended without a word"));
    ASSERT_EQ(1, g_MainFrm.ExecuteApp(Main(), TEXT(""), c.source, 1));
    ASSERT_TRUE(Until([&] { return g_MainFrm.m_bRunning[c.source] == 1; }));
    EXPECT_EQ(c.input, g_MainFrm.m_ZoneRouting[0]);
  }
}

// A program killed and started again before the watch's next second (the
// user opens it again at once, a power-on starts the radio): the new
// start's "up" is taken with all that comes with it. Taken for the dead
// one's, it was dropped, and setup, never told the user's settings, sent
// its blanks over them at its first touch.
TEST_F(SourcesTest, AProgramStartedAgainRightAfterItsDeathIsTakenUp) {
  struct Case {
    const char* file;
    const char16_t* name;
    int source;
    LPCWSTR title;
    LPCWSTR backgroundPath;  // started by the shell itself, else by the user
  } cases[] = {
      {"photoview.exe", u"photoview.exe", SRC_PHOTO, PHOTO_WND, NULL},
      {"Bluetooth.exe", u"Bluetooth.exe", SRC_BLUETOOTH, BLUETOOTH_WND, NULL},
      {"Radio.exe", u"Radio.exe", SRC_RADIO, RADIO_WND, RADIO_EXE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Restart();
    Install(c.file);
    Start(kEurope);
    if (!c.backgroundPath) {
      ASSERT_EQ(1, g_MainFrm.ExecuteApp(Main(), TEXT(""), c.source, 1));
    }
    ASSERT_TRUE(Until([&] { return g_MainFrm.m_bRunning[c.source] == 1; }));
    RunFor(1000);
    Kill(c.name);
    ASSERT_TRUE(Until([&] { return Running(c.name).empty() && !FindWindow(NULL, c.title); }));
    const std::string log = hu::UnitRunDir() + "/standin/" + hu::ToUtf8(c.title) + ".log";
    std::filesystem::remove(log);
    if (c.backgroundPath) {
      g_MainFrm.StartSourceProgram(c.backgroundPath, c.source);
    } else {
      ASSERT_EQ(1, g_MainFrm.ExecuteApp(Main(), TEXT(""), c.source, 1));
    }
    EXPECT_TRUE(Logged("::CONDUCTOR:ProgramWatch: source " + std::to_string(c.source) + " ended without a word"));
    // Its "up" brings it the volume state, as every source's does.
    ASSERT_TRUE(Until([&] {
      std::ifstream in(log);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      return text.find("message=0x0724") != std::string::npos;
    }));
    EXPECT_EQ(1, g_MainFrm.m_bRunning[c.source]);
  }
}

// The programs the shell keeps running for the unit's life (backstage with
// the camera's reverse line, the Bluetooth and iPod links and the key beep;
// mediaplay; layerctl; vidframe with the VOXA phone system; the edition's
// TV shell): one that dies without being asked to end is started again,
// and what it held is told again. One asked to end (its window closed, as
// an update does) stays ended.
TEST_F(SourcesTest, ProgramsKeptRunningAreStartedAgainWhenTheyDie) {
  struct Case {
    const char* what;
    DWORD edition;
    std::vector<const char*> standins;
    const char16_t* name;
    LPCWSTR cls;  // its window's class
    bool killed;  // else asked to end
    bool off;     // the unit off when it dies
  } cases[] = {
      {"backstage killed", kEurope, {}, u"backstage.exe", BACKSTAGE_WND, true, false},
      {"backstage killed while the unit is off", kEurope, {}, u"backstage.exe", BACKSTAGE_WND, true, true},
      {"mediaplay killed", kEurope, {"mediaplay.exe"}, u"mediaplay.exe", MEDIAPLAY_WND, true, false},
      {"layerctl killed", kEurope, {"layerctl.exe"}, u"layerctl.exe", LAYERCTL_WND, true, false},
      {"vidframe killed", kUsaVoxa, {"vidframe.exe"}, u"vidframe.exe", CWM_FRAME_WND, true, false},
      {"tellyhub killed", kEurope, {"tellyhub.exe"}, u"tellyhub.exe", TELLYHUB_WND, true, false},
      {"mediaplay asked to end", kEurope, {"mediaplay.exe"}, u"mediaplay.exe", MEDIAPLAY_WND, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    for (const char* f : c.standins) Install(f);
    std::filesystem::create_directories(unit().fs() + "/NAND Flash/APP");
    std::filesystem::copy_file(hu::test::BuildPath("system/backstage/backstage"),
                               unit().fs() + "/NAND Flash/APP/backstage.exe",
                               std::filesystem::copy_options::overwrite_existing);
    Start(c.edition);
    ASSERT_TRUE(Until([&] { return FindWindow(c.cls, NULL) != NULL; }));
    RunFor(1000);
    const std::vector<DWORD> before = Running(c.name);
    ASSERT_EQ(1u, before.size());
    if (c.off) g_MainFrm.m_nPowerState.store(6);
    // A camera backstage announced and had not shown yet.
    g_MainFrm.m_MainSetting.backstageFlags = 3;
    g_MainFrm.m_bRearCamera = 1;
    if (c.killed) Kill(c.name);
    else SendMessage(FindWindow(c.cls, NULL), WM_CLOSE, 0, 0);
    ASSERT_TRUE(Until([&] { return Running(c.name) != before; }));
    if (!c.killed) {
      for (int i = 0; i < 4; i++) RunFor(1000);
      EXPECT_TRUE(Running(c.name).empty());
      continue;
    }
    // Started again within two ticks of the watch, its window found at the
    // next, when what it held is told.
    ASSERT_TRUE(Until([&] {
      RunFor(1000);
      const std::vector<DWORD> now = Running(c.name);
      return now.size() == 1 && now[0] != before[0] && FindWindow(c.cls, NULL) != NULL;
    }));
    RunFor(1000);
    EXPECT_TRUE(Logged("::CONDUCTOR:ProgramWatch: \\NAND Flash\\APP\\" + hu::ToUtf8(c.name) + " started again"));
    if (c.name == std::u16string(u"backstage.exe")) {
      EXPECT_EQ(0, g_MainFrm.m_bRearCamera);
      // A unit that is off says so to the new start, which takes it for on.
      auto told = [&] {
        std::ifstream log(unit().root() + "/unit.log");
        std::string all((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        return all.find("::BACKSTAGE:MainFrm:OnPowerState(0)") != std::string::npos;
      };
      if (c.off) EXPECT_TRUE(Until(told));
      else EXPECT_FALSE(told());
    }
  }
}

// One that dies again and again is started again five times in a minute
// at most, then once the minute is over: never for ever, never given up.
TEST_F(SourcesTest, AProgramThatKeepsDyingIsStartedAgainAtAPace) {
  Install("mediaplay.exe");
  Start(kEurope);
  // The watch's tick after the death starts it again; the clock stands
  // while the new process makes its window, whose process the next tick
  // watches.
  auto restarted = [&](DWORD old) {
    RunFor(1000);
    const bool up = Until([&] {
      const std::vector<DWORD> now = Running(u"mediaplay.exe");
      return now.size() == 1 && now[0] != old && FindWindow(NULL, MEDIAPLAY_WND) != NULL;
    });
    RunFor(1000);
    return up;
  };
  auto kill = [&] {
    const DWORD pid = Running(u"mediaplay.exe")[0];
    Kill(u"mediaplay.exe");
    EXPECT_TRUE(Until([&] { return Running(u"mediaplay.exe").empty(); }));
    return pid;
  };
  ASSERT_TRUE(Until([] { return FindWindow(NULL, MEDIAPLAY_WND) != NULL; }));
  RunFor(1000);
  for (int i = 0; i < 5; i++) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(restarted(kill()));
  }
  const DWORD pid = kill();
  for (int i = 0; i < 10; i++) RunFor(1000);
  EXPECT_TRUE(Running(u"mediaplay.exe").empty());
  EXPECT_TRUE(Logged("::CONDUCTOR:ProgramWatch: \\NAND Flash\\APP\\mediaplay.exe ended without being asked"));
  RunFor(40000);
  EXPECT_TRUE(restarted(pid));
}

// A program that dies as it starts never reports up: the loading pop-up
// over its start goes with it, not only at the bound that ends any wait.
TEST_F(SourcesTest, TheLoadingPopUpGoesWithAProgramThatDiesStarting) {
  Install("Setup.exe");  // the stand-in has no Setup.exe: it ends at once
  Start(kEurope);
  HWND loading = g_LoadingWindow.GetSafeHwnd();
  const DWORD started = GetTickCount();
  ASSERT_EQ(1, g_MainFrm.ExecuteApp(Main(), TEXT(""), SRC_SETUP, 1));
  EXPECT_TRUE(IsWindowVisible(loading));
  ASSERT_TRUE(Until([&] {
    RunFor(1000);
    return !IsWindowVisible(loading);
  }));
  EXPECT_LT(GetTickCount() - started, static_cast<DWORD>(LOADING_BOUND_MS));
  EXPECT_TRUE(Logged("::CONDUCTOR:ProgramWatch: source 10 ended starting"));
  EXPECT_EQ(0, g_MainFrm.m_bRunning[SRC_SETUP]);

  // No program to watch (a sibling shell asked to play): the bound.
  g_MainFrm.ShowLoading(SRC_TV);
  RunFor(LOADING_BOUND_MS - 1);
  EXPECT_TRUE(IsWindowVisible(loading));
  RunFor(1);
  EXPECT_FALSE(IsWindowVisible(loading));
  EXPECT_TRUE(Logged("::CONDUCTOR:no source reported up in 10000 ms: the loading pop-up goes"));
}

// A start closes what played and leaves its sound on until the new program
// reports up with its own. A start that never comes (the program died as it
// started, or could not start at all) takes the sound to what runs, the
// phone's music or nothing: the radio the user had left went on sounding
// for good, with no program and no mark, until a call's end silenced it.
TEST_F(SourcesTest, AStartThatNeverComesTakesAwayTheSoundOfWhatItClosed) {
  struct Case {
    const char* what;
    bool program;  // DMB.exe a program that ends at once, else a file that is none
    bool phone;    // the phone's program up
    BYTE input;
  } cases[] = {
      {"the program dies starting", true, false, 0xFF},
      {"the program dies starting, the phone's music up", true, true, 0x03},
      {"the program does not start", false, false, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Install("Radio.exe");
    if (c.program) {
      Install("DMB.exe");  // the stand-in has no DMB.exe: it ends at once
    } else {
      std::filesystem::create_directories(unit().fs() + "/NAND Flash/APP");
      std::ofstream(unit().fs() + "/NAND Flash/APP/DMB.exe") << "no program";
    }
    Start(kKorea);
    ASSERT_TRUE(Until([] { return g_MainFrm.m_bRunning[SRC_RADIO] == 1; }));
    std::unique_ptr<hu::test::FakeWindow> bluetooth;
    if (c.phone) {
      bluetooth = Window(BLUETOOTH_WND);
      SendMessage(Main(), WM_SOURCE_STATE, SRC_BLUETOOTH, 1);
      ASSERT_EQ(1, g_MainFrm.ExecuteApp(Main(), TEXT(""), SRC_RADIO, 1));
    }
    ASSERT_EQ(0x00, g_MainFrm.m_ZoneRouting[0]);
    g_MainFrm.ExecuteApp(Main(), TEXT(""), SRC_TV, 1);
    ASSERT_TRUE(Until([&] {
      RunFor(1000);
      return Running(u"DMB.exe").empty() && Running(u"Radio.exe").empty();
    }));
    RunFor(1000);
    EXPECT_EQ(0, g_MainFrm.m_bRunning[SRC_RADIO]);
    EXPECT_EQ(c.input, g_MainFrm.m_ZoneRouting[0]);
  }
}

// Region 1: the player beside the navigation's split screen dies; the
// navigation is told to take the whole screen, as nothing else would.
TEST_F(SourcesTest, ThePlayerBesideTheSplitScreenDyingGivesTheNavigationTheWholeScreen) {
  Install("Radio.exe");
  Start(kKorea);
  hu::test::FakeWindow navi(g_MainFrm.m_szMapWndName, g_MainFrm.m_szMapWndName, WS_POPUP | WS_VISIBLE);
  ASSERT_TRUE(Until([&] { return g_MainFrm.m_bRunning[SRC_RADIO] == 1; }));
  g_MainFrm.m_nSplitScreen = 1;
  RunFor(2000);
  EXPECT_TRUE(navi.Messages(WM_COPYDATA).empty());
  Kill(u"Radio.exe");
  ASSERT_TRUE(Until([&] {
    RunFor(1000);
    return g_MainFrm.m_nSplitScreen == 3;
  }));
  auto told = navi.Messages(WM_COPYDATA);
  ASSERT_EQ(1u, told.size());
  EXPECT_EQ(static_cast<ULONG_PTR>(CD_NAV_PIP_OFF), told[0].data_word);
  EXPECT_EQ(0, g_MainFrm.m_bRunning[SRC_RADIO]);
}

// Closing the audio/video programs clears their marks at once, and the
// strip that shows them is painted again: it went on showing the closed
// program until something else painted it.
TEST_F(SourcesTest, ClosingTheAudioVideoProgramsPaintsTheStripAgain) {
  Start(kEurope);
  auto radio = Window(RADIO_WND);
  SendMessage(Main(), WM_SOURCE_STATE, SRC_RADIO, 1);
  UpdateWindow(Main());
  RECT dirty;
  ASSERT_FALSE(GetUpdateRect(Main(), &dirty, FALSE));
  g_MainFrm.CloseAVPrograms();
  ASSERT_TRUE(GetUpdateRect(Main(), &dirty, FALSE));
  RECT strip = g_MainFrm.m_rcBottomBar;
  EXPECT_EQ(strip, dirty);
}

TEST_F(SourcesTest, EmergencyKillMatchesTheExactName) {
  Install("Setup.exe");
  Start(kEurope);
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcess(u"\\NAND Flash\\APP\\Setup.exe", NULL, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi));
  g_MainFrm.EmergencyKillApp(u"setup.exe");
  EXPECT_EQ(0, g_MainFrm.m_bLastKill);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(pi.hProcess, 0));
  g_MainFrm.EmergencyKillApp(u"Setup.exe");
  EXPECT_EQ(1, g_MainFrm.m_bLastKill);
  EXPECT_TRUE(Logged("CONDUCTOR::### EmergencyKillApp[## Setup.exe ##]"));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 5000));
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
}

TEST_F(SourcesTest, RearPlayerRequestsArePostedToMediaplay) {
  Start(kEurope);
  auto mediaplay = Window(MEDIAPLAY_WND);
  g_MainFrm.StartRearPlayer(SRC_MOVIE);
  g_MainFrm.StopRearPlayer(SRC_MUSIC);
  SendMessage(Main(), WM_SOURCE_STATE, SRC_MOVIE, 1);
  g_MainFrm.StartRearPlayer(SRC_MOVIE);  // the front movie player runs: nothing
  hu::test::PumpMessages();
  auto got = mediaplay->Messages(WM_REAR_PLAY);
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ(7u, got[0].wParam);
  EXPECT_EQ(1, got[0].lParam);
  EXPECT_EQ(8u, got[1].wParam);
  EXPECT_EQ(0, got[1].lParam);
}

TEST_F(SourcesTest, ARearPlayerStartWaitsForAMediaplayStillStarting) {
  Start(kEurope);
  struct {
    const char* name;
    uint64_t window_after_ms;  // after the start's own 100 ms look
    bool stop_first;
    bool started;
  } cases[] = {
      {"its window comes 300 ms late", 300, false, true},
      {"its window comes 4.5 s late", 4500, false, true},
      {"the zone stops before it comes", 300, true, false},
      {"it never came in 5 s: given up", 5200, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_MainFrm.StartRearPlayer(SRC_MOVIE);
    if (c.stop_first) g_MainFrm.StopRearPlayer(SRC_MOVIE);
    RunFor(c.window_after_ms);
    auto mediaplay = Window(MEDIAPLAY_WND);
    RunFor(300);
    hu::test::PumpMessages();
    auto got = mediaplay->Messages(WM_REAR_PLAY);
    ASSERT_EQ(c.started ? 1u : 0u, got.size());
    if (c.started) {
      EXPECT_EQ(static_cast<WPARAM>(SRC_MOVIE), got[0].wParam);
      EXPECT_EQ(1, got[0].lParam);
    }
  }
  EXPECT_TRUE(Logged("  ###### CONDUCTOR : mediaplay.exe Re-Executed!! "));
  EXPECT_TRUE(Logged("  ###### CONDUCTOR : mediaplay.exe Not Ready!! "));
}

TEST_F(SourcesTest, VolumeOffsetsFromSetupAreCheckedAndPassedOn) {
  Start(kEurope);
  auto mediaplay = Window(MEDIAPLAY_WND);
  HWND main = Main();
  SendMessage(main, WM_SOURCE_OFFSET, 5, -3);
  SendMessage(main, WM_SOURCE_OFFSET, 8, 2);    // no such offset
  SendMessage(main, WM_SOURCE_OFFSET, 6, 300);  // no such offset value
  EXPECT_EQ(-3, g_MainFrm.m_MainSetting.srcVolOffset[5]);
  EXPECT_EQ(0, g_MainFrm.m_MainSetting.srcVolOffset[6]);
  auto got = mediaplay->Messages(WM_SOURCE_OFFSET);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(static_cast<WPARAM>(4 | 7 << 16), got[0].wParam);
  EXPECT_EQ(7, got[0].lParam);
  SendMessage(main, WM_SOURCE_OFFSET, 255, 0);
  EXPECT_EQ(0, g_MainFrm.m_MainSetting.srcVolOffset[5]);
  EXPECT_EQ(2u, mediaplay->Messages(WM_SOURCE_OFFSET).size());
}

}  // namespace
}  // namespace conductortest
