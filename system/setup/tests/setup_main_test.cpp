// setup's main window: start, records, video behind the settings, hidden
// keys, tab bar, holds the touch left and closing.
#include "setup_fixture.h"
#include "sysapi.h"

namespace setuptest {
namespace {

// Gives the wParam of the newest WM_SETUP_SCREEN the window received. An empty list gives -1, so
// in the tables below -1 means the window was told nothing.
int LastSetupScreen(hu::test::FakeWindow& w) {
  auto got = w.Messages(WM_SETUP_SCREEN);
  return got.empty() ? -1 : static_cast<int>(got.back().wParam);
}
// The level starts at -1, which no row expects, so a command that leaves it untouched fails the
// comparison instead of passing as blend 0.
int BlendLevel() {
  int level = -1;
  CmdIssueMM(MM_CMD_GET_ALPHA_BLEND, 0, &level);
  return level;
}

// ---- Start ---------------------------------------------------------------------------------

struct StartCase {
  const char16_t* cmd;
  // True puts a KVO_Video window up before setup starts.
  bool video;
  int tab;
  // Compared just in the rows with a video window; the -1 of the others is a filler.
  int last_setup_screen;  // to the movie player
  // Expected twice: in setup's own m_nBlendLevel and in the level read back through CmdIssueMM.
  int blend;
};

// The command word must match in case as well: "audio_setting" falls back to the SCREEN tab and
// ends with 1 and blend 10, just like an empty command line, while "AUDIO_SETTING" opens AUDIO
// with 0 and 0.
TEST_F(SetupTest, StartTabFollowsTheCommandLineExactly) {
  const StartCase cases[] = {
      {u"", false, SETUP_TAB_SCREEN, -1, 0},
      {u"", true, SETUP_TAB_SCREEN, 1, 10},
      {u"SCREEN_SETTING", true, SETUP_TAB_SCREEN, 1, 10},
      {u"audio_setting", true, SETUP_TAB_SCREEN, 1, 10},
      {u"AUDIO_SETTING", true, SETUP_TAB_AUDIO, 0, 0},
      {u"AUDIO_SETTING", false, SETUP_TAB_AUDIO, -1, 0},
      {u"SYSTEM_SETTING", true, SETUP_TAB_SYSTEM, 0, 0},
      {u"VERSION_SETTING", true, SETUP_TAB_VERSION, 0, 0},
  };
  for (const StartCase& c : cases) {
    // The trace text is made by narrowing each char16_t to a char, which keeps the words readable
    // because they are plain ASCII.
    SCOPED_TRACE(std::string(c.cmd, c.cmd + std::char_traits<char16_t>::length(c.cmd)));
    // googletest runs the fixture's SetUp once per test, so each row tears the fixture down and
    // builds it again by hand. Without this a row would inherit the tab, blend and messages of the
    // row before.
    TearDown();
    SetUp();
    // The window has to be there before Start, since the blend and the message to the video
    // program are expected from the start itself.
    if (c.video) Fake(TEXT("KVO_Video"));
    ASSERT_EQ(1, Start(kEurope, c.cmd));
    hu::test::PumpMessages();
    EXPECT_EQ(c.tab, g_SetupFrm.m_nCurrentTab);
    // The tabs' buttons do not begin at index 0 of m_TabButtons, so a tab number needs
    // TAB_BUTTON_FIRST_TAB added to become a button number.
    EXPECT_EQ(TAB_BUTTON_FIRST_TAB + c.tab, g_SetupFrm.m_nSelectedButton);
    // Exactly one tab button may be drawn selected; a second one left selected fails here even
    // when m_nSelectedButton is right.
    for (int b = TAB_BUTTON_FIRST_TAB; b < SETUP_TAB_BUTTONS; b++)
      EXPECT_EQ(b == g_SetupFrm.m_nSelectedButton ? BUTTON_STATE_SELECTED : BUTTON_STATE_NORMAL,
                g_SetupFrm.m_TabButtons[b].m_dwState);
    EXPECT_TRUE(IsWindowVisible(c.tab == 0   ? g_SetupFrm.m_ScreenTab.GetSafeHwnd()
                                : c.tab == 1 ? g_SetupFrm.m_AudioTab.GetSafeHwnd()
                                : c.tab == 2 ? g_SetupFrm.m_SystemTab.GetSafeHwnd()
                                             : g_SetupFrm.m_VersionTab.GetSafeHwnd()));
    if (c.video) {
      // Fake called again with a title already in use hands back the same window, with the
      // messages it has collected.
      EXPECT_EQ(c.last_setup_screen, LastSetupScreen(Fake(TEXT("KVO_Video"))));
    }
    EXPECT_EQ(c.blend, g_SetupFrm.m_nBlendLevel);
    EXPECT_EQ(c.blend, BlendLevel());
  }
}

// The values are put into the fixture before Start because setup takes them over while it is being
// created. Checking them before any message is pumped proves that they did not come later through
// the queue.
TEST_F(SetupTest, RecordsArriveDuringCreationBeforeThePaintAndTheDeckRequest) {
  ms_.balance = -3;
  ms_.callVolume = 21;
  ms_.brightness = 32;
  // The page works in steps of 16 and the expected values are cut toward zero: 37 becomes 32, and
  // -20 becomes -16, not -32. The cast carries the negative number through an unsigned field, and
  // the page must read it back as signed.
  led_ = {37, static_cast<DWORD>(-20), 144};
  bands_[1] = 5;
  hu::test::FakeWindow& deck = Fake(TEXT("KVO_Ghost_Loader"));
  ASSERT_EQ(1, Start(kEurope));
  // Nothing has been dispatched yet: no paint, no timer.
  EXPECT_FALSE(deck.Messages(WM_COPYDATA).size());
  EXPECT_EQ(-3, g_SetupFrm.m_AudioTab.m_SpkCtrl.m_nBalance);
  EXPECT_EQ(21, g_SetupFrm.m_AudioTab.m_Voice.m_nCallVoice);
  EXPECT_EQ(32, g_SetupFrm.m_ScreenTab.m_Picture.m_nValue[0]);
  EXPECT_EQ(5, g_SetupFrm.m_AudioTab.m_MyEq.m_nSaved[1]);
  const CLedColourPage& led = g_SetupFrm.m_ScreenTab.m_LedColour;
  EXPECT_EQ(32, led.m_nCurrent[0]);
  EXPECT_EQ(-16, led.m_nCurrent[1]);
  EXPECT_EQ(144, led.m_nSaved[2]);
  // The deck is asked from a timer, so time has to pass before the two requests can be seen.
  RunFor(300);
  auto requests = deck.Messages(WM_COPYDATA);
  ASSERT_EQ(2u, requests.size());  // groups C3 and C6 of a deck of firmware 310
  EXPECT_EQ(130u, requests[0].data_word);
  EXPECT_EQ(3, requests[0].data.at(0));
  EXPECT_EQ(6, requests[1].data.at(0));
}

// Start is checked on two points: the first message to the conductor is WM_SOURCE_STATE 10 with 1,
// and WM_SWC_MODE follows for kUsa and kUsaVoxa but not for kKorea and kEurope.
TEST_F(SetupTest, ServiceEditionsAskForTheSteeringKeyMode) {
  const std::pair<DWORD, bool> cases[] = {{kUsa, true}, {kUsaVoxa, true}, {kKorea, false}, {kEurope, false}};
  for (auto [edition, asks] : cases) {
    SCOPED_TRACE(edition);
    TearDown();
    SetUp();
    ASSERT_EQ(1, Start(edition));
    auto sent = ToConductor();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(WM_SOURCE_STATE, sent[0].msg);
    EXPECT_EQ(10u, sent[0].w);
    // The 1 marks setup as started; closing sends the same message with 0.
    EXPECT_EQ(1, sent[0].l);
    auto mode = ToConductor(WM_SWC_MODE);
    EXPECT_EQ(asks ? 1u : 0u, mode.size());
    if (asks) {
      EXPECT_EQ(255u, mode[0].w);
    }
  }
}

// The false passed to Start leaves the conductor out, so no record arrives and the pages must
// stand on values of their own: maximum volume 10, picture value 64 and deck version 300.
TEST_F(SetupTest, WithoutAConductorSetupShowsItsDefaults) {
  hu::test::FakeWindow& video = Fake(TEXT("KVO_Video"));
  ASSERT_EQ(1, Start(kUsa, TEXT(""), false));
  hu::test::PumpMessages();
  EXPECT_EQ(10, g_SetupFrm.m_AudioTab.m_SpkCtrl.m_nMaxVolume);
  EXPECT_EQ(64, g_SetupFrm.m_ScreenTab.m_Picture.m_nValue[3]);
  EXPECT_EQ(300, g_SetupFrm.m_nDeckVersion);
  // Only the video program hears of it.
  EXPECT_EQ(1, LastSetupScreen(video));
}

// StartSetup tells two cases apart. With the first instance's window up it gives -1; with the
// mutex held but no window found it gives 0. Neither may hand out a handle or a second window.
TEST_F(SetupTest, ASecondStartBringsTheFirstForwardAndExits) {
  StartRunning(kEurope);
  HANDLE second = NULL;
  EXPECT_EQ(-1, StartSetup(GetModuleHandle(NULL), TEXT(""), &second));
  EXPECT_EQ(NULL, second);
  // The mutex held with no window (a first instance still starting): 0.
  DestroyWindow(hwnd_);
  // The window was destroyed behind the fixture's back, so the handle is cleared and no longer
  // names a dead window.
  hwnd_ = NULL;
  EXPECT_EQ(0, StartSetup(GetModuleHandle(NULL), TEXT(""), &second));
}

// ---- Records ----------------------------------------------------------------------------

struct DeckDigitsCase {
  // The three characters go into deckVersion[1] to deckVersion[3]; index 0 is left as the fixture
  // set it.
  char d6, d7, d8;
  int number;
  // How often the system tab is told of an old deck, as counted by the stub.
  int old_layout_calls;
  std::vector<int> requested;  // status codes asked at timer 100
};

// Characters that are no digits are replaced by place: an 'X' in the hundreds counts as 3, so
// "X10" is 310, while 'Y' and 'Z' behind it count as 0, so "2YZ" is 200. The decks numbered 299
// and 200 switch to the old layout and are asked for group 4 as well; 310 is not.
TEST_F(SetupTest, MainSettingGivesTheDeckFirmwareNumber) {
  const DeckDigitsCase cases[] = {
      {'2', '9', '9', 299, 1, {3, 4, 6}},
      {'3', '1', '0', 310, 0, {3, 6}},
      {'X', '1', '0', 310, 0, {3, 6}},
      {'2', 'Y', 'Z', 200, 1, {3, 4, 6}},
  };
  for (const DeckDigitsCase& c : cases) {
    SCOPED_TRACE(c.number);
    TearDown();
    SetUp();
    StubSystemTab system;
    // The stub must be in place before Start, because the record with the version arrives during
    // creation and the old-deck call would otherwise go to the real tab.
    g_SetupFrm.m_pSystem = &system;
    ms_.deckVersion[1] = c.d6, ms_.deckVersion[2] = c.d7, ms_.deckVersion[3] = c.d8;
    hu::test::FakeWindow& deck = Fake(TEXT("KVO_Ghost_Loader"));
    ASSERT_EQ(1, Start(kEurope));
    EXPECT_EQ(c.number, g_SetupFrm.m_nDeckVersion);
    EXPECT_EQ(c.old_layout_calls, system.old_deck);
    // The factory page keeps the number digit by digit; the hundreds of 310 are 310 / 100 = 3.
    EXPECT_EQ(c.number / 100, g_SetupFrm.m_ScreenTab.m_Factory.m_LoaderDigits[0]);
    RunFor(300);
    std::vector<int> asked;
    for (const auto& m : deck.Messages(WM_COPYDATA)) asked.push_back(m.data.at(0));
    EXPECT_EQ(c.requested, asked);
    // Another second brings no further request: the groups are asked for once, not on every tick.
    RunFor(1000);
    EXPECT_EQ(c.requested.size(), deck.Messages(WM_COPYDATA).size());
    // The window goes before the stub does, and the pointer is set back to the real tab, because
    // the stub ends with this pass of the loop while g_SetupFrm lives on.
    DestroyWindow(hwnd_);
    hwnd_ = NULL;
    g_SetupFrm.m_pSystem = &g_SetupFrm.m_SystemTab;
  }
}

// With automatic dimming off in the record, the night buttons must be gone without anyone touching
// the switch. Raw mouse messages at the buttons' places are used so that the page's own hit test
// decides.
TEST_F(SetupTest, DimmerAutomaticOffInTheRecordHidesTheNightButtonsAtOnce) {
  ms_.dimmerAuto = 0;
  ms_.dimmerNight = 4;
  StartRunning(kEurope);
  CDimmerPage& dimmer = g_SetupFrm.m_ScreenTab.m_Dimmer;
  g_SetupFrm.m_ScreenTab.ShowPage(1);
  Clear();
  SendMessage(dimmer.GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(281, 199));  // night minus
  SendMessage(dimmer.GetSafeHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(281, 199));
  hu::test::PumpMessages();
  EXPECT_TRUE(ToConductor(WM_DIMMER_SET).empty());
  EXPECT_EQ(4, dimmer.m_nNight);
  // The day button is the counter-check: it proves that the page was up and taking touches while
  // the night button was ignored.
  SendMessage(dimmer.GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(281, 129));  // day minus
  SendMessage(dimmer.GetSafeHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(281, 129));
  hu::test::PumpMessages();
  ASSERT_EQ(1u, ToConductor(WM_DIMMER_SET).size());
  // Day is in the high byte and night in the low one: day 5 after the step, and night still the 4
  // of the record.
  EXPECT_EQ(0x0504u, ToConductor(WM_DIMMER_SET)[0].w);
}

// A record counts by its exact size. Every byte of the junk is 0x7F, so one accepted by mistake
// would show at once as a huge number in place of the defaults checked below.
TEST_F(SetupTest, RecordsOfAnotherSizeAreDropped) {
  StartRunning(kEurope);
  struct Case {
    ULONG_PTR code;
    DWORD size;
  };
  const Case cases[] = {{CD_MAIN_SETTING, 167}, {CD_MAIN_SETTING, 169}, {CD_LED_COLOUR, 11},
                        {CD_UBAR_DATA, 87},     {CD_DECK_STATE, 346},   {CD_SWC_KEYS, 19},
                        {CD_BT_STATUS, 3143}};
  // Larger than the biggest size in the table, 3143, so every case has real bytes behind it.
  std::vector<uint8_t> junk(4000, 0x7F);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Record(c.code, junk.data(), c.size);
    EXPECT_EQ(10, g_SetupFrm.m_AudioTab.m_SpkCtrl.m_nMaxVolume);
    EXPECT_EQ(16, g_SetupFrm.m_ScreenTab.m_LedColour.m_nCurrent[0]);
    EXPECT_EQ(0, g_SetupFrm.m_bUbarReceived);
  }
  // A record of its size is taken.
  Record(CD_MAIN_SETTING, junk.data(), sizeof(MAIN_SETTING));
  // Four bytes of 0x7F read as one int. This shows that the records above were dropped for their
  // size and not because records go unheard.
  EXPECT_EQ(0x7F7F7F7F, g_SetupFrm.m_AudioTab.m_SpkCtrl.m_nMaxVolume);
}

// Three outcomes are told apart: drawn at once, merely invalidated, and left alone. The recorder
// shows the first, the window's update region the second.
TEST_F(SetupTest, StatusRecordRedrawsOnlyWhatChanged) {
  StartRunning(kEurope);
  hu::test::StartGdiRecording();
  UBAR_DATA d = {};
  d.hour = 9, d.minute = 30;
  // Counts the calls drawn into the main window since the last look and empties the recording, so
  // each check sees the effect of one record.
  auto windowDraws = [&] {
    size_t n = hu::test::GdiCalls(hwnd_).size();
    hu::test::ClearGdiCalls();
    return n;
  };
  // Clears what start left to be painted; otherwise HasUpdate would report that and not the
  // record's doing.
  ValidateRect(hwnd_, NULL);
  Record(CD_UBAR_DATA, &d, sizeof(d));
  EXPECT_GT(windowDraws(), 0u);  // the first record draws the clock
  EXPECT_FALSE(HasUpdate(hwnd_));
  Record(CD_UBAR_DATA, &d, sizeof(d));
  EXPECT_EQ(0u, windowDraws());
  d.execute[3] = 1;  // a running flag alone: the status bar is invalidated
  Record(CD_UBAR_DATA, &d, sizeof(d));
  EXPECT_EQ(0u, windowDraws());
  // The region must lie in the status bar, from y 448 down and ending at x 578. A full-window
  // update would have its top at 0.
  RECT update;
  ASSERT_TRUE(GetUpdateRect(hwnd_, &update, FALSE));
  EXPECT_EQ(448, update.top);
  EXPECT_EQ(578, update.right);
  // Empties the region again, so that the next HasUpdate answers for the Bluetooth change alone.
  ValidateRect(hwnd_, NULL);
  d.btState = 1;  // drawn at once, not invalidated
  Record(CD_UBAR_DATA, &d, sizeof(d));
  EXPECT_GT(windowDraws(), 0u);
  EXPECT_FALSE(HasUpdate(hwnd_));
  d.minute = 31;
  Record(CD_UBAR_DATA, &d, sizeof(d));
  EXPECT_GT(windowDraws(), 0u);
  EXPECT_FALSE(HasUpdate(hwnd_));
  hu::test::StopGdiRecording();
}

// The bar shows the running sources side by side, and a touch sends the source's own number, not
// its place. With 1 and 2 running, x 120 gives 2 and x 50 gives 1, while x 300 meets an empty
// place and sends nothing.
TEST_F(SetupTest, StatusBarTouchNamesTheRunningSourceOfTheSlot) {
  StartRunning(kEurope);
  UBAR_DATA d = {};
  d.execute[1] = d.execute[2] = 1;
  Record(CD_UBAR_DATA, &d, sizeof(d));
  Clear();
  Touch(hwnd_, 120, 460);
  Touch(hwnd_, 50, 460);
  Touch(hwnd_, 300, 460);  // no third running source
  auto sent = ToConductor(WM_UBAR_TOUCH);
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ(2u, sent[0].w);
  EXPECT_EQ(1u, sent[1].w);
  EXPECT_EQ(0, sent[0].l);
}

// ---- Video behind the settings ------------------------------------------------------------

struct VideoCase {
  const char* name;
  // Titles of the video programs that are up; the rows name them to choose which kind of picture
  // could lie behind setup.
  std::vector<const char16_t*> windows;
  int tab;
  int disc_type, ipod_video, dmb_tuned;
  // Sent as the wParam of WM_AV_PORT_INFO; bit 0x02 is the driving lock.
  int av_port;
  int told;  // what the video programs are told
  int blend;
};

// Being told 1 and being blended are separate results. Under the driving lock the movie player
// still hears 1 but the blend stays 0, and port value 0xFD, every bit but 0x02, does not lock. An
// untuned DMB program keeps the blend at 0 even with a movie player beside it.
TEST_F(SetupTest, VideoBehindTheSettingsTruthTable) {
  const VideoCase cases[] = {
      {"no video program", {}, 0, 0, 0, 0, 0, -1, 0},
      {"movie player", {u"KVO_Video"}, 0, 0, 0, 0, 0, 1, 10},
      {"driving lock", {u"KVO_Video"}, 0, 0, 0, 0, 2, 1, 0},
      {"other port bits", {u"KVO_Video"}, 0, 0, 0, 0, 0xFD, 1, 10},
      {"disc without video", {u"KVO_Loader"}, 0, 2, 0, 0, 0, 1, 0},
      {"disc with video", {u"KVO_Loader"}, 0, 5, 0, 0, 0, 1, 10},
      {"DMB not tuned", {u"KVO_DMB", u"KVO_Video"}, 0, 0, 0, 0, 0, 1, 0},
      {"DMB tuned", {u"KVO_DMB"}, 0, 0, 0, 1, 0, 1, 10},
      {"iPod without video", {u"KVO_Ipod"}, 0, 0, 0, 0, 0, 1, 0},
      {"iPod video", {u"KVO_Ipod", u"KVO_Extern"}, 0, 0, 1, 0, 0, 1, 10},
      {"SYSTEM tab without disc", {u"KVO_Video"}, 2, 0, 0, 0, 0, 0, 0},
      {"SYSTEM tab with disc", {u"KVO_Loader"}, 2, 1, 0, 0, 0, 1, 10},
  };
  for (const VideoCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    StartRunning(kEurope);
    for (const char16_t* w : c.windows) Fake(w);
    Clear();
    SendMessage(hwnd_, WM_AV_PORT_INFO, c.av_port, 0);
    // Disc types 1, 3, 5 and 6 count as video here, so type 2 gives blend 0 and type 5 gives 10.
    // The flags are set straight in the window to keep the message handlers out of this table.
    g_SetupFrm.m_bDiscVideo = (c.disc_type == 1 || c.disc_type == 3 || c.disc_type == 5 || c.disc_type == 6);
    g_SetupFrm.m_bIpodVideo = c.ipod_video;
    g_SetupFrm.m_bDmbTuned = c.dmb_tuned;
    // Set directly rather than by switching tabs, which would run the decision on its own before
    // the row is complete.
    g_SetupFrm.m_nCurrentTab = c.tab;
    // The windows came up after the start, so the decision has to be run again with them and the
    // flags in place.
    g_SetupFrm.SetVideoBehind(1);
    for (const char16_t* w : c.windows) EXPECT_EQ(c.told, LastSetupScreen(Fake(w)));
    EXPECT_EQ(c.blend, g_SetupFrm.m_nBlendLevel);
    EXPECT_EQ(c.blend, BlendLevel());
  }
}

// The lock acts in both directions without a page change: setting the bit takes the blend to 0 and
// disables the picture buttons, and clearing it brings back 10 and the normal state.
TEST_F(SetupTest, DrivingLockFollowsThePortBitOnThePicturePage) {
  Fake(TEXT("KVO_Video"));
  StartRunning(kEurope);
  ASSERT_EQ(10, g_SetupFrm.m_nBlendLevel);
  CPicturePage& picture = g_SetupFrm.m_ScreenTab.m_Picture;
  EXPECT_EQ(BUTTON_STATE_NORMAL, picture.m_Buttons.GetButtonState(1));
  SendMessage(hwnd_, WM_AV_PORT_INFO, 2, 0);
  EXPECT_EQ(0, g_SetupFrm.m_nBlendLevel);
  EXPECT_EQ(0, BlendLevel());
  EXPECT_EQ(BUTTON_STATE_DISABLED, picture.m_Buttons.GetButtonState(1));
  SendMessage(hwnd_, WM_AV_PORT_INFO, 0, 0);
  EXPECT_EQ(10, BlendLevel());
  EXPECT_EQ(BUTTON_STATE_NORMAL, picture.m_Buttons.GetButtonState(1));
}

// A state message may raise the blend while picture or dimmer is shown. Going to page 2 drops it
// to 0, and states that arrive there must not bring it back.
TEST_F(SetupTest, VideoStatesReachTheBlendOnlyOnPictureAndDimmer) {
  Fake(TEXT("KVO_Loader"));
  StartRunning(kEurope);
  EXPECT_EQ(0, g_SetupFrm.m_nBlendLevel);
  SendMessage(hwnd_, WM_SETUP_VIDEO_STATE, 0x0106, 0);  // a video disc
  EXPECT_EQ(10, g_SetupFrm.m_nBlendLevel);
  SendMessage(hwnd_, WM_SETUP_VIDEO_STATE, 7, 9);  // another kind: ignored
  EXPECT_EQ(10, g_SetupFrm.m_nBlendLevel);
  g_SetupFrm.m_ScreenTab.ShowPage(2);
  EXPECT_EQ(0, g_SetupFrm.m_nBlendLevel);
  SendMessage(hwnd_, WM_SETUP_VIDEO_STATE, 2, 0);
  SendMessage(hwnd_, WM_SETUP_VIDEO_STATE, 1, 0);
  EXPECT_EQ(0, g_SetupFrm.m_nBlendLevel);
}

// ---- Hidden keys and codes -----------------------------------------------------------------

TEST_F(SetupTest, Key199TwiceWithinHalfASecondOpensTheFactoryPage) {
  struct Case {
    // Milliseconds between the two key presses.
    uint64_t gap;
    int page_before;
    int page_after;
  };
  // 400 ms is inside the half second and 600 ms outside it. The last row is fast enough but begins
  // on page 1, from where the key does not lead to the factory page.
  const Case cases[] = {{400, 0, 7}, {600, 0, 0}, {400, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap);
    TearDown();
    SetUp();
    StartRunning(kEurope);
    g_SetupFrm.m_ScreenTab.ShowPage(c.page_before);
    Clear();
    Key(199);
    RunFor(c.gap);
    Key(199);
    EXPECT_EQ(c.page_after, g_SetupFrm.m_ScreenTab.GetCurrentPage());
    // A beep belongs to the opening alone; keys that lead nowhere stay silent.
    EXPECT_EQ(c.page_after == 7 ? 1u : 0u, Beeps());
  }
}

// One code has two targets: page 6 of SCREEN, in service editions, or page 6 of AUDIO. The last
// digits typed are what counts, so "993816" works, and the same digits in another order, "3861",
// do nothing.
TEST_F(SetupTest, HiddenPageCodeOpensThePageOfWhatIsShown) {
  struct Case {
    DWORD edition;
    int tab;
    const char* digits;
    int screen_page, audio_page;
  };
  const Case cases[] = {
      {kUsa, SETUP_TAB_SCREEN, "3816", 6, 0},
      {kUsaVoxa, SETUP_TAB_SCREEN, "993816", 6, 0},  // earlier digits do not matter
      {kEurope, SETUP_TAB_SCREEN, "3816", 0, 0},     // no LED page outside service editions
      {kEurope, SETUP_TAB_AUDIO, "3816", 0, 6},
      {kUsa, SETUP_TAB_AUDIO, "3861", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition * 100 + c.tab);
    TearDown();
    SetUp();
    StartRunning(c.edition);
    // Setup comes up on SCREEN, so the other tabs alone need a switch.
    if (c.tab != SETUP_TAB_SCREEN) SwitchTo(c.tab);
    Clear();
    Digits(c.digits);
    EXPECT_EQ(c.screen_page, g_SetupFrm.m_ScreenTab.GetCurrentPage());
    EXPECT_EQ(c.audio_page, g_SetupFrm.m_AudioTab.GetCurrentPage());
    EXPECT_EQ((c.screen_page == 6 || c.audio_page == 6) ? 1u : 0u, Beeps());
  }
}

// On the VERSION tab the code starts the logo updater installed with the
// applications; without it the code opens nothing and no beep sounds.
TEST_F(SetupTest, HiddenPageCodeOnTheVersionTabStartsTheLogoUpdater) {
  for (bool installed : {true, false}) {
    SCOPED_TRACE(installed);
    TearDown();
    SetUp();
    // The path lies below the test unit's own file system root, not in the machine's.
    const std::string exe = unit_->fs() + "/NAND Flash/APP/logoflash.exe";
    if (installed) {
      std::filesystem::create_directories(unit_->fs() + "/NAND Flash/APP");
      std::filesystem::copy_file("/bin/true", exe);  // a program that ends at once
    }
    StartRunning(kEurope);
    SwitchTo(SETUP_TAB_VERSION);
    Clear();
    Digits("3816");
    EXPECT_EQ(installed, Logged("## Logo update::CreateProcess Succeed!!"));
    EXPECT_EQ(installed ? 1u : 0u, Beeps());
    // On another tab the same code does not start it.
    if (!installed) continue;
    // kEurope has no LED page, so the code has nothing to open on SCREEN. That makes the silence
    // below meaningful: a beep could come from nothing but the updater.
    SwitchTo(SETUP_TAB_SCREEN);
    Clear();
    Digits("3816");
    EXPECT_EQ(0u, Beeps());
  }
}

// The file of the old calibration must be gone afterwards, which is why it is created first. The
// missing WM_FACTORY_CMD shows that the code did not run into the factory reset.
TEST_F(SetupTest, TouchResetCodeStartsACalibrationNotAFactorySet) {
  StartRunning(kEurope);
  const std::string cfg = unit_->fs() + "/NAND Flash/APP/Appls/TouchVal.cfg";
  std::filesystem::create_directories(unit_->fs() + "/NAND Flash/APP/Appls");
  FILE* f = fopen(cfg.c_str(), "wb");
  fputs("cal", f);
  fclose(f);
  Digits("127051");
  EXPECT_FALSE(std::filesystem::exists(cfg));
  EXPECT_TRUE(ToConductor(WM_FACTORY_CMD).empty());
  EXPECT_EQ(1u, Beeps());
  EXPECT_TRUE(Logged("TouchCal"));  // the calibration program was started (none in this unit)
}

// The eight digits hold 3816, which would open the LED page in kUsa, and end in 7051 like the
// touch reset code typed in the test above. With the password page taking them, neither the page
// nor the file may change.
TEST_F(SetupTest, DigitsTakenByAPasswordPageCountTowardNoCode) {
  StubSystemTab system;
  g_SetupFrm.m_pSystem = &system;
  StartRunning(kUsa);
  const std::string cfg = unit_->fs() + "/NAND Flash/APP/Appls/TouchVal.cfg";
  std::filesystem::create_directories(unit_->fs() + "/NAND Flash/APP/Appls");
  fclose(fopen(cfg.c_str(), "wb"));
  system.take_digits = true;
  Digits("38167051");
  EXPECT_EQ(0, g_SetupFrm.m_ScreenTab.GetCurrentPage());
  EXPECT_TRUE(std::filesystem::exists(cfg));
  // All eight reached the password page, so nothing was lost on the way.
  EXPECT_EQ(8u, system.digits.size());
  // Once the page lets them go, the code counts from there on.
  system.take_digits = false;
  Digits("3816");
  EXPECT_EQ(6, g_SetupFrm.m_ScreenTab.GetCurrentPage());
  // Window first, then the pointer: the stub is a local and must not be reachable once the test
  // returns.
  DestroyWindow(hwnd_);
  hwnd_ = NULL;
  g_SetupFrm.m_pSystem = &g_SetupFrm.m_SystemTab;
}

// ---- Tab bar and touch calibration ---------------------------------------------------------

TEST_F(SetupTest, TabPressMovesTheSelectionReleaseSwitches) {
  StartRunning(kEurope);
  // Pressing and releasing the tab already shown must do nothing, not even beep.
  TabButton(TAB_BUTTON_FIRST_TAB, BUTTON_EVENT_PRESS);  // the current tab
  TabButton(TAB_BUTTON_FIRST_TAB, BUTTON_EVENT_RELEASE);
  EXPECT_EQ(0u, Beeps());
  // The press moves just the highlight; the tab number and the visible window stay as they are
  // until the release.
  TabButton(TAB_BUTTON_FIRST_TAB + 1, BUTTON_EVENT_PRESS);
  EXPECT_EQ(TAB_BUTTON_FIRST_TAB + 1, g_SetupFrm.m_nSelectedButton);
  EXPECT_EQ(BUTTON_STATE_SELECTED, g_SetupFrm.m_TabButtons[3].m_dwState);
  EXPECT_EQ(BUTTON_STATE_NORMAL, g_SetupFrm.m_TabButtons[2].m_dwState);
  EXPECT_EQ(SETUP_TAB_SCREEN, g_SetupFrm.m_nCurrentTab);
  EXPECT_TRUE(IsWindowVisible(g_SetupFrm.m_ScreenTab.GetSafeHwnd()));
  TabButton(TAB_BUTTON_FIRST_TAB + 1, BUTTON_EVENT_RELEASE);
  EXPECT_EQ(SETUP_TAB_AUDIO, g_SetupFrm.m_nCurrentTab);
  EXPECT_TRUE(IsWindowVisible(g_SetupFrm.m_AudioTab.GetSafeHwnd()));
  EXPECT_FALSE(IsWindowVisible(g_SetupFrm.m_ScreenTab.GetSafeHwnd()));
  // One beep for the whole tap, not one for the press and another for the release.
  EXPECT_EQ(1u, Beeps());
}

// A page's held button lets go when the touch goes elsewhere before its
// release: a window coming over setup (the camera, the home screen) takes
// the activation and the release with it, or a box ends the page's modes.
// It is drawn normal at once and nothing acts, even when a release comes
// back to the page; the next tap acts as ever. Pages deep in menus too.
TEST_F(SetupTest, AHeldPageButtonEndsWhenTheTouchGoesElsewhere) {
  // A visible window of its own that can take the activation away, as the camera or home screen
  // would.
  hu::test::FakeWindow other(TEXT("Other"), TEXT("Other"), WS_POPUP | WS_VISIBLE);
  StartRunning(kEurope);
  CSpkCtrlPage& speaker = g_SetupFrm.m_AudioTab.m_SpkCtrl;
  CAudioSpeakerPage& deck = g_SetupFrm.m_SystemTab.m_Loader.m_Audio.m_Speaker;
  CVersionPage& version = *g_SetupFrm.m_pVersion;
  version.m_Buttons.SetButtonStyle(version.GetSafeHwnd(), 0, BUTTON_STYLE_VISIBLE);  // UPGRADE, as with a card in
  struct Case {
    const char* what;
    HWND page;
    // The button group the page draws from; its state is read directly to see the button let go.
    CButtonProc* group;
    int button;
    // A point inside the button, in the page's own coordinates.
    POINT at;
    bool deactivate;  // else the page's modes are cancelled
  };
  const Case cases[] = {
      {"maximum volume up, deactivated", speaker.GetSafeHwnd(), &speaker.m_Buttons, 4, {436, 93}, true},
      {"maximum volume down, modes cancelled", speaker.GetSafeHwnd(), &speaker.m_Buttons, 5, {436, 274}, false},
      {"the disc's speaker size, deactivated", deck.GetSafeHwnd(), &deck.m_Buttons, 2, {190, 134}, true},
      {"upgrade, deactivated", version.GetSafeHwnd(), &version.m_Buttons, 0, {580, 265}, true},
      {"upgrade, modes cancelled", version.GetSafeHwnd(), &version.m_Buttons, 0, {580, 265}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The row before may have left the other window in front, so setup is brought forward before
    // the press.
    SetForegroundWindow(hwnd_);
    hu::test::PumpMessages();
    // Touch sends the press alone, which leaves the button held; the assertion makes sure of that
    // before the touch is taken away.
    Touch(c.page, c.at.x, c.at.y);
    ASSERT_EQ(static_cast<DWORD>(BUTTON_STATE_PRESSED), c.group->GetButtonState(c.button));
    if (c.deactivate) SetForegroundWindow(other.hwnd());
    else SendMessage(c.page, WM_CANCELMODE, 0, 0);
    hu::test::PumpMessages();
    EXPECT_EQ(static_cast<DWORD>(BUTTON_STATE_NORMAL), c.group->GetButtonState(c.button));
    Clear();
    // The late release, coming back to a page that no longer holds anything: no beep and no
    // message may follow.
    SendMessage(c.page, WM_LBUTTONUP, 0, MAKELPARAM(c.at.x, c.at.y));
    hu::test::PumpMessages();
    EXPECT_EQ(0u, Beeps());
    EXPECT_TRUE(ToConductor().empty());
    SetForegroundWindow(hwnd_);
    hu::test::PumpMessages();
    Clear();
    Touch(c.page, c.at.x, c.at.y);
    // Press and release together make a full tap. One beep proves that the cancelled hold left
    // nothing stuck in the group.
    SendMessage(c.page, WM_LBUTTONUP, 0, MAKELPARAM(c.at.x, c.at.y));
    hu::test::PumpMessages();
    EXPECT_EQ(1u, Beeps()) << "the next tap";
  }
}

// The request has to undo a start on VERSION completely: tab, highlighted button, page 2 and the
// message to the video program, which hears 0 because the touch page is not shown over video.
TEST_F(SetupTest, TouchCalibrationRequestTurnsToTheTouchPage) {
  Fake(TEXT("KVO_Video"));
  StartRunning(kEurope, TEXT("VERSION_SETTING"));
  SendMessage(hwnd_, WM_SETUP_TOUCH_CAL, 1, 0);  // only 0 acts
  EXPECT_EQ(SETUP_TAB_VERSION, g_SetupFrm.m_nCurrentTab);
  SendMessage(hwnd_, WM_SETUP_TOUCH_CAL, 0, 0);
  EXPECT_EQ(SETUP_TAB_SCREEN, g_SetupFrm.m_nCurrentTab);
  EXPECT_EQ(TAB_BUTTON_FIRST_TAB, g_SetupFrm.m_nSelectedButton);
  EXPECT_EQ(2, g_SetupFrm.m_ScreenTab.GetCurrentPage());
  EXPECT_EQ(0, LastSetupScreen(Fake(TEXT("KVO_Video"))));
  EXPECT_TRUE(Logged("TouchCal"));
}

// ---- Closing ---------------------------------------------------------------------------------

TEST_F(SetupTest, CloseSendsItsStepsInOrder) {
  Fake(TEXT("KVO_Video"));
  StubSystemTab system;
  g_SetupFrm.m_pSystem = &system;
  StartRunning(kEurope);
  CScreenTab& screen = g_SetupFrm.m_ScreenTab;
  screen.m_Factory.m_bTest[1] = screen.m_Factory.m_bTest[3] = 1;
  SwitchTo(SETUP_TAB_AUDIO);
  g_SetupFrm.m_AudioTab.ShowPage(3);
  Release(g_SetupFrm.m_AudioTab.m_MyEq, 1);  // bass + 1, unsaved
  screen.m_LedColour.m_nCurrent[0] = 64;     // unsaved colour
  Clear();
  SendMessage(hwnd_, WM_CLOSE, 0, 0);
  auto sent = ToConductor();
  std::vector<std::pair<UINT, WPARAM>> order;
  // WM_COPYDATA is told apart by the code of its record; the other messages by their wParam.
  for (const Sent& s : sent) order.push_back({s.msg, s.msg == WM_COPYDATA ? s.code : s.w});
  const std::vector<std::pair<UINT, WPARAM>> want = {{WM_FACTORY_CMD, 1}, {WM_FACTORY_CMD, 3},
                                                     {WM_EQ_BAND, 0},     {WM_COPYDATA, CD_LED_COLOUR},
                                                     {WM_SOURCE_STATE, 10}};
  EXPECT_EQ(want, order);
  // The source state comes last and with 0, the counterpart of the 1 sent at start. Anything
  // undone after it would reach the conductor when setup has already signed off.
  EXPECT_EQ(0, sent.back().l);
  EXPECT_EQ(1, system.end_learning);
  EXPECT_EQ(0, LastSetupScreen(Fake(TEXT("KVO_Video"))));
  g_SetupFrm.m_pSystem = &g_SetupFrm.m_SystemTab;
}

// The Bluetooth test left on ends with setup, in the module too: the next
// run would otherwise turn the module's test mode off while setup and the
// shell say on.
TEST_F(SetupTest, CloseEndsTheBluetoothTestItStarted) {
  hu::test::FakeWindow& bt = Fake(TEXT("KVO_Ghost_BT"));
  StartRunning(kUsa);
  CFactoryPage& factory = g_SetupFrm.m_ScreenTab.m_Factory;
  factory.m_nSelected = 0;
  // Each release flips the test, so three of them leave it on.
  for (int run = 0; run < 3; run++) Release(factory, 1);  // on, off, on
  EXPECT_EQ(3u, bt.Messages(WM_BT_TEST_MODE).size());
  Clear();
  SendMessage(hwnd_, WM_CLOSE, 0, 0);
  // The module hears one more flip, the fourth, which brings an even count and so switches its
  // test mode off.
  EXPECT_EQ(1u, bt.Messages(WM_BT_TEST_MODE).size());
  auto sent = ToConductor(WM_FACTORY_CMD);
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(1u, sent[0].w);
  EXPECT_EQ(0, sent[0].l);
  EXPECT_EQ(0, factory.m_bTest[1]);
}

// With a pop-up open, WM_CLOSE destroys the pop-up and puts setup's own end off. The checks at 150
// ms and 210 ms lie on both sides of the 200 ms delay.
TEST_F(SetupTest, CloseWithThePopUpOpenClosesItFirstAndItself200msLater) {
  StartRunning(kEurope);
  hu::test::FakeWindow fake_popup(PASSWORD_POPUP_WND, PASSWORD_POPUP_WND);
  SendMessage(hwnd_, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(fake_popup.hwnd()));
  EXPECT_TRUE(ToConductor(WM_SOURCE_STATE).empty());
  RunFor(150);
  EXPECT_TRUE(ToConductor(WM_SOURCE_STATE).empty());
  RunFor(60);
  ASSERT_EQ(1u, ToConductor(WM_SOURCE_STATE).size());
  EXPECT_EQ(0, ToConductor(WM_SOURCE_STATE)[0].l);
  UnregisterClass(PASSWORD_POPUP_WND, GetModuleHandle(NULL));
}

// The home key does more than close: the conductor must be the foreground window afterwards, and
// setup still signs off with a single WM_SOURCE_STATE.
TEST_F(SetupTest, HomeKeyBringsTheConductorForwardAndCloses) {
  StartRunning(kEurope);
  SendMessage(hwnd_, WM_GO_HOME, 0, 0);
  EXPECT_EQ(conductor_->hwnd(), GetForegroundWindow());
  ASSERT_EQ(1u, ToConductor(WM_SOURCE_STATE).size());
  EXPECT_EQ(1u, Beeps());
}

}  // namespace
}  // namespace setuptest
