// The navigation integration: each dialect's broadcast codes, the
// registered messages, the guidance over the media with its end timer, the
// split screen, the voice setting passed on per dialect, the vendor
// library's binding, the edition's registry values at start and the hidden
// taskbar key sequence.
#include <filesystem>

#include "AvManShared.h"
#include "conductor_fixture.h"
#include "hu/shared.h"
#include "keyhelper.h"
#include "kvo_messages.h"

namespace conductortest {
namespace {

constexpr DWORD kChina = 18;  // region 5, KORVATHE NAVI

typedef void (*SetAnswersFn)(int, int, int, int, const GPS_POSITION*);

class NavigationTest : public ConductorAudioTest {
 protected:
  HWND Main() { return g_MainFrm.GetSafeHwnd(); }
  UINT Registered(const char16_t* name) { return RegisterWindowMessage(name); }
  void Broadcast(const char16_t* name, WPARAM code, LPARAM lParam = 0) {
    SendMessage(Main(), Registered(name), code, lParam);
  }
  LONG NaviInt() { return HuSharedBlock<AM_SHARED>(AM_SHARED_NAME)->control.naviInt; }
  // Installs a build of the library as the edition's nav_export.dll.
  std::string InstallLibrary(const char* build) {
    std::string folder = unit().fs() + "/SDMMC Card/Wayfell";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(hu::test::BuildPath(build), folder + "/nav_export.dll",
                               std::filesystem::copy_options::overwrite_existing);
    return folder;
  }
};

TEST_F(NavigationTest, BroadcastCodesOfEachDialect) {
  struct Step {
    WPARAM code;
    int running;   // running flag 0 after it
    int guidance;  // guidance state after it
  };
  struct Case {
    const char* name;
    DWORD edition;
    const char16_t* message;
    std::vector<Step> steps;
  } cases[] = {
      {"region 1",
       kKorea,
       u"UXD_MSG_BROADCAST",
       {{1014, 1, 0}, {1001, 1, 1}, {1034, 1, 1}, {1002, 1, 2}, {1005, 0, 2}, {1013, 0, 2}}},
      {"region 5",
       kChina,
       u"KORVATHE_NAVIGATION",
       {{1003, 1, 0}, {1005, 1, 2}, {1000, 1, 1}, {1001, 1, 2}, {1002, 0, 2}}},
      {"Roamwise",
       kRussiaNet,
       u"UXD_MSG_BROADCAST",
       {{1013, 1, 0}, {1001, 1, 1}, {1002, 1, 2}, {1005, 0, 2}, {1014, 0, 2}, {1034, 0, 2}}},
      // Region 2's navigation speaks the Roamwise dialect only.
      {"region 2", kThailand, u"KORVATHE_NAVIGATION", {{1003, 0, 0}, {1000, 0, 0}}},
  };
  for (const Case& c : cases) {
    Start(c.edition, false);
    for (const Step& s : c.steps) {
      Broadcast(c.message, s.code);
      EXPECT_EQ(s.running, g_MainFrm.m_bRunning[SRC_NAVI]) << c.name << " " << s.code;
      EXPECT_EQ(s.guidance, g_MainFrm.m_bGuidanceState) << c.name << " " << s.code;
    }
    Restart();
  }
}

TEST_F(NavigationTest, RegisteredMessagesInEveryDialect) {
  Start(kEurope, false);
  struct Case {
    const char16_t* name;
    WPARAM wParam;
    int running, guidance;
  } cases[] = {
      {u"NAV_RUNNING", 1, 1, 0},      {u"NAV_RUNNING", 0, 0, 0},     {u"EMT_NAVI_CREATE", 0, 1, 0},
      {u"EMT_MP3_PAUSE", 0, 1, 1},    {u"EMT_MP3_PLAY", 0, 1, 2},    {u"NAV_VOICE_GUIDANCE", 1, 1, 1},
      {u"NAV_VOICE_GUIDANCE", 0, 1, 2}, {u"EMT_NAVI_DESTROY", 0, 0, 2},
  };
  for (const Case& c : cases) {
    Broadcast(c.name, c.wParam);
    EXPECT_EQ(c.running, g_MainFrm.m_bRunning[SRC_NAVI]) << std::u16string(c.name).size() << " " << c.wParam;
    EXPECT_EQ(c.guidance, g_MainFrm.m_bGuidanceState);
  }
  // A code of region 1's dialect only means nothing here.
  Broadcast(u"UXD_MSG_BROADCAST", 1014);
  EXPECT_EQ(0, g_MainFrm.m_bRunning[SRC_NAVI]);
}

TEST_F(NavigationTest, GuidanceDucksThePlayersUntilTimer106) {
  Start(kEurope);
  hu::test::FakeWindow video(VIDEO_WND, VIDEO_WND);
  g_MainFrm.m_bRunning[SRC_MOVIE] = 1;
  PostMessage(Main(), Registered(u"NAV_VOICE_GUIDANCE"), 1, 0);
  hu::test::PumpMessages();
  EXPECT_EQ(1, NaviInt());
  ASSERT_EQ(1u, video.Messages(WM_MEDIA_VOICE_MUTE).size());
  EXPECT_TRUE(Logged("====> Navi Voice Guidance ON!!"));
  Broadcast(u"NAV_VOICE_GUIDANCE", 0);
  RunFor(290);
  EXPECT_EQ(2, g_MainFrm.m_bGuidanceState);
  EXPECT_EQ(1, NaviInt());
  // A new guidance cancels the ending: no second duck, no unduck.
  Broadcast(u"NAV_VOICE_GUIDANCE", 1);
  RunFor(500);
  EXPECT_EQ(1, g_MainFrm.m_bGuidanceState);
  EXPECT_EQ(1u, video.Messages(WM_MEDIA_VOICE_MUTE).size());
  Broadcast(u"NAV_VOICE_GUIDANCE", 0);
  RunFor(300);
  EXPECT_EQ(0, g_MainFrm.m_bGuidanceState);
  EXPECT_EQ(0, NaviInt());
  auto got = video.Messages(WM_MEDIA_VOICE_MUTE);
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ(0u, got[1].wParam);
  EXPECT_TRUE(Logged("====> Navi Voice Guidance OFF!!"));
}

TEST_F(NavigationTest, SplitScreenOfRegion1) {
  Start(kKorea, false);
  hu::test::FakeWindow navi(u"Lumo", u"Lumo", WS_POPUP | WS_VISIBLE);
  hu::test::FakeWindow radio(RADIO_WND, RADIO_WND, WS_POPUP | WS_VISIBLE);
  g_MainFrm.m_bRunning[SRC_RADIO] = 1;
  struct Case {
    LPARAM layout;
    bool naviInFront;
    int state;
  } cases[] = {{0, true, 1}, {1, true, 2}, {2, false, 3}, {2, true, 0}};
  for (const Case& c : cases) {
    SetForegroundWindow(c.naviInFront ? navi.hwnd() : radio.hwnd());
    Broadcast(u"UXD_MSG_BROADCAST", 1010, c.layout);
    EXPECT_EQ(c.state, g_MainFrm.m_nSplitScreen) << c.layout << " " << c.naviInFront;
  }
  // -1 swaps the navigation and the first running source.
  SetForegroundWindow(navi.hwnd());
  Broadcast(u"UXD_MSG_BROADCAST", 1010, -1);
  EXPECT_EQ(radio.hwnd(), GetForegroundWindow());
  Broadcast(u"UXD_MSG_BROADCAST", 1010, -1);
  EXPECT_EQ(navi.hwnd(), GetForegroundWindow());
}

TEST_F(NavigationTest, VoiceSettingIsPassedOnInEachDialect) {
  struct Case {
    const char* name;
    DWORD edition;
    const char16_t* title;
    UINT msg;         // what the navigation gets for voice off
    ULONG_PTR code;   // WM_COPYDATA code, when msg is WM_COPYDATA
  } cases[] = {
      {"region 1", kKorea, u"Lumo", WM_COPYDATA, CD_NAV_VOICE_OFF},
      {"region 5", kChina, u"KORVATHE NAVI", WM_COPYDATA, CD_NAV5_VOICE_OFF},
      {"Roamwise", kRussiaNet, u"Roamwise_Russia", WM_NAVI_SOUND_STATE, 0},
      {"others", kUsaFenwatch, u"Wayfell", 0, 0},
  };
  for (const Case& c : cases) {
    Start(c.edition, false);
    hu::test::FakeWindow navi(c.title, c.title, WS_POPUP | WS_VISIBLE);
    const UINT msg = c.msg ? c.msg : RegisterWindowMessage(TEXT("WM_SYSTEM_MUTE"));
    SendMessage(Main(), WM_VOICE_SET, 12, 0);
    hu::test::PumpMessages();
    EXPECT_EQ(12, g_MainFrm.m_MainSetting.callVolume) << c.name;
    EXPECT_EQ(0, g_MainFrm.m_MainSetting.naviVoice) << c.name;
    auto got = navi.Messages(msg);
    ASSERT_EQ(1u, got.size()) << c.name;
    if (msg == WM_COPYDATA) EXPECT_EQ(c.code, got[0].data_word) << c.name;
    else if (msg == WM_NAVI_SOUND_STATE) EXPECT_EQ(0, got[0].lParam) << c.name;
    else EXPECT_EQ(1u, got[0].wParam) << c.name;
    // The same setting again tells nothing.
    SendMessage(Main(), WM_VOICE_SET, 12, 0);
    hu::test::PumpMessages();
    EXPECT_EQ(1u, navi.Messages(msg).size()) << c.name;
    Restart();
  }
}

TEST_F(NavigationTest, LibraryBindingStopsTheLaunchWhenRefused) {
  Start(kUsaFenwatch);  // Wayfell, tracking edition
  struct Case {
    const char* name;
    const char* build;  // nullptr: no library
    int compatible, sysName, statusMsg;
    BOOL bound;
  } cases[] = {
      {"missing", nullptr, 1, 1, 1, FALSE},
      {"without GetAppName", "tools/nav_export/libnav_export_partial.so", 1, 1, 1, FALSE},
      {"incompatible", "tools/nav_export/libnav_export.so", 0, 1, 1, FALSE},
      {"name refused", "tools/nav_export/libnav_export.so", 1, 0, 1, FALSE},
      {"no status message", "tools/nav_export/libnav_export.so", 1, 1, 0, FALSE},
      {"usable", "tools/nav_export/libnav_export.so", 1, 1, 1, TRUE},
  };
  for (const Case& c : cases) {
    if (g_MainFrm.m_hNaviLib) FreeLibrary(g_MainFrm.m_hNaviLib);
    g_MainFrm.m_hNaviLib = NULL;
    std::filesystem::remove_all(unit().fs() + "/SDMMC Card/Wayfell");
    HMODULE mine = NULL;
    if (c.build) {
      InstallLibrary(c.build);
      mine = LoadLibrary(TEXT("\\SDMMC Card\\Wayfell\\nav_export.dll"));
      ASSERT_TRUE(mine) << c.name;
      auto set = reinterpret_cast<SetAnswersFn>(GetProcAddress(mine, "NavExportSetAnswers"));
      ASSERT_TRUE(set);
      set(c.compatible, c.sysName, c.statusMsg, 1, nullptr);
    }
    EXPECT_EQ(c.bound, g_MainFrm.BindNaviLibrary()) << c.name;
    if (c.bound) {
      EXPECT_EQ(RegisterWindowMessage(TEXT("NAV_EXPORT_STATUS")), g_MainFrm.m_uNaviStatusMsg);
      auto name = reinterpret_cast<LPCWSTR (*)()>(GetProcAddress(mine, "NavExportSysName"));
      EXPECT_EQ(std::u16string(u"KVO_Conductor"), std::u16string(name()));
    }
    if (mine) FreeLibrary(mine);
  }

  // The library's status message with a new position goes to the tracking
  // program; the same position again does not.
  HMODULE mine = LoadLibrary(TEXT("\\SDMMC Card\\Wayfell\\nav_export.dll"));
  auto set = reinterpret_cast<SetAnswersFn>(GetProcAddress(mine, "NavExportSetAnswers"));
  hu::test::FakeWindow fenwatch(FENWATCH_WND, FENWATCH_WND);
  GPS_POSITION p = {2, 12734500, 3755000};
  set(1, 1, 1, 1, &p);
  SendMessage(Main(), g_MainFrm.m_uNaviStatusMsg, 0, 0);
  SendMessage(Main(), g_MainFrm.m_uNaviStatusMsg, 0, 0);
  auto got = fenwatch.Messages(WM_COPYDATA);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(static_cast<ULONG_PTR>(CD_GPS_POSITION), got[0].data_word);
  ASSERT_EQ(12u, got[0].data.size());
  EXPECT_EQ(0, memcmp(&p, got[0].data.data(), 12));
  set(1, 1, 1, 1, nullptr);  // no position: nothing sent
  SendMessage(Main(), g_MainFrm.m_uNaviStatusMsg, 0, 0);
  EXPECT_EQ(1u, fenwatch.Messages(WM_COPYDATA).size());
  FreeLibrary(mine);
}

TEST_F(NavigationTest, EditionConfigurationWritesTheRegistryOnce) {
  Start(kKorea, false);
  WCHAR text[260] = {};
  DWORD size = sizeof(text);
  ASSERT_TRUE(ReadRegInfo(TEXT("SOFTWARE\\MAPPATH"), TEXT("MapAppFolder"), text, &size));
  EXPECT_EQ(std::u16string(u"\\SDMMC Card\\Lumo\\"), std::u16string(text));
  size = sizeof(text);
  ASSERT_TRUE(ReadRegInfo(TEXT("SOFTWARE\\MAPPATH"), TEXT("MapWndName"), text, &size));
  EXPECT_EQ(std::u16string(u"Lumo"), std::u16string(g_MainFrm.m_szMapWndName));
  auto number = [](LPCWSTR key, LPCWSTR value) {
    HKEY h = NULL;
    DWORD v = 0xFFFF, type = 0, n = sizeof(v);
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, key, 0, 0, &h) != ERROR_SUCCESS) return v;
    RegQueryValueEx(h, value, NULL, &type, reinterpret_cast<BYTE*>(&v), &n);
    RegCloseKey(h);
    return v;
  };
  EXPECT_EQ(4u, number(TEXT("SOFTWARE\\KVO\\SYSTEM\\Radio"), TEXT("Region")));
  EXPECT_EQ(8u, number(TEXT("SOFTWARE\\KVO\\SYSTEM\\Tv"), TEXT("Region")));
  EXPECT_EQ(1u, number(TEXT("SOFTWARE\\UXD\\Lumo"), TEXT("SplashSound")));
  EXPECT_EQ(0xFFFFu, number(TEXT("SOFTWARE\\UXD\\Lumo"), TEXT("TRAFFIC_MODE")));  // not a TPEG edition
  SYSTEMTIME st = {};
  GetSystemTime(&st);
  EXPECT_EQ(2008, st.wYear);
  // The flash root's entries are hidden.
  DWORD attrs = GetFileAttributes(TEXT("\\NAND Flash\\APP"));
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN), attrs & ~FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(Logged("::CONDUCTOR:SetHiddenSystemFiles[\\NAND Flash\\APP]"));

  // A second start finds everything in place: nothing is hidden again and
  // no write fails.
  const size_t lines = unit().LogLines().size();
  g_MainFrm.ConfigureEdition();
  auto log = unit().LogLines();
  for (size_t i = lines; i < log.size(); i++) {
    EXPECT_EQ(std::string::npos, log[i].find("SetHiddenSystemFiles")) << log[i];
    EXPECT_EQ(std::string::npos, log[i].find("WriteRegKey")) << log[i];
  }
}

TEST_F(NavigationTest, MapCardRemovalEndsTheNavigationAndTimer115ItsGuidance) {
  Start(kKorea);
  hu::test::FakeWindow navi(u"Lumo", u"Lumo", WS_POPUP | WS_VISIBLE);
  navi.Answer(WM_CLOSE, 0);
  Broadcast(u"NAV_RUNNING", 1);
  Broadcast(u"UXD_MSG_BROADCAST", 1010, 0);  // half screen
  Broadcast(u"NAV_VOICE_GUIDANCE", 1);
  SendMessage(Main(), WM_MAP_CARD_STATE, 0, 0);
  EXPECT_EQ(1, g_MainFrm.m_bSdCardSeen);
  SendMessage(Main(), WM_MAP_CARD_STATE, 1, 0);
  EXPECT_EQ(0, g_MainFrm.m_bSdCardSeen);
  EXPECT_EQ(1u, navi.Messages(WM_CLOSE).size());
  EXPECT_EQ(0, g_MainFrm.m_bRunning[SRC_NAVI]);
  EXPECT_EQ(3, g_MainFrm.m_nSplitScreen);
  EXPECT_EQ(1, g_MainFrm.m_bGuidanceState);
  RunFor(499);
  EXPECT_EQ(1, g_MainFrm.m_bGuidanceState);
  RunFor(1);  // timer 115: the guidance ends, then timer 106 unducks
  EXPECT_EQ(2, g_MainFrm.m_bGuidanceState);
  RunFor(300);
  EXPECT_EQ(0, g_MainFrm.m_bGuidanceState);
}

// A navigation that ends without a word (killed, crashed) ends its guidance
// over the media and its running mark at the next look, once a second; in
// region 1 the player beside it takes the whole screen back. One still
// starting, marked running before its window is up, is left alone.
TEST_F(NavigationTest, ANavigationThatEndsWithoutAWordEndsItsGuidanceAndItsMark) {
  Start(kKorea);
  hu::test::FakeWindow radio(RADIO_WND, RADIO_WND, WS_POPUP | WS_VISIBLE);
  g_MainFrm.m_bRunning[SRC_RADIO] = 1;
  auto navi = std::make_unique<hu::test::FakeWindow>(u"Lumo", u"Lumo", WS_POPUP | WS_VISIBLE);
  Broadcast(u"NAV_RUNNING", 1);
  Broadcast(u"UXD_MSG_BROADCAST", 1010, 0);  // half screen
  Broadcast(u"NAV_VOICE_GUIDANCE", 1);
  ASSERT_EQ(1, g_MainFrm.m_bGuidanceState);
  ASSERT_EQ(1, NaviInt());
  navi.reset();  // gone before the watch has looked
  RunFor(1000);
  EXPECT_EQ(0, g_MainFrm.m_bRunning[SRC_NAVI]);
  EXPECT_EQ(3, g_MainFrm.m_nSplitScreen);
  auto pip = radio.Messages(WM_PIP_CHANGE);
  ASSERT_EQ(1u, pip.size());
  EXPECT_EQ(3u, pip[0].wParam);
  RunFor(300);
  EXPECT_EQ(0, g_MainFrm.m_bGuidanceState);
  EXPECT_EQ(0, NaviInt());

  // Seen by the watch, then gone: the mark ends too.
  navi = std::make_unique<hu::test::FakeWindow>(u"Lumo", u"Lumo", WS_POPUP | WS_VISIBLE);
  Broadcast(u"NAV_RUNNING", 1);
  RunFor(1000);
  EXPECT_EQ(1, g_MainFrm.m_bRunning[SRC_NAVI]);
  navi.reset();
  RunFor(1000);
  EXPECT_EQ(0, g_MainFrm.m_bRunning[SRC_NAVI]);

  // Starting: its launch marks it running before its window is up.
  g_MainFrm.m_bRunning[SRC_NAVI] = 1;
  RunFor(3000);
  EXPECT_EQ(1, g_MainFrm.m_bRunning[SRC_NAVI]);
}

TEST_F(NavigationTest, TaskbarSequenceOpensTheStartMenu) {
  Start(kEurope);
  struct Case {
    std::vector<int> keys;
    bool mode;
  } cases[] = {
      {{0x0B, 0x0B, 0x0D, 0x33, 0x37}, false},            // C1 only twice
      {{0x0B, 0x0B, 0x0B, 0x0D, 0x10, 0x33, 0x37}, false},  // another key on the way
      {{0x0B, 0x0B, 0x0B, 0x0D, 0x33, 0x37}, true},
  };
  for (const Case& c : cases) {
    g_MainFrm.m_TaskExecMode = 0;
    g_MainFrm.m_nTaskKeyStep = 0;
    for (int k : c.keys) g_MainFrm.CheckTaskBarMode(k);
    EXPECT_EQ(c.mode, g_MainFrm.m_TaskExecMode != 0) << c.keys.size();
  }
  EXPECT_TRUE(Logged("::CONDUCTOR:CheckTaskBarMode(0x37)"));
}

}  // namespace
}  // namespace conductortest
