// The main window's modem check (timer 117): the internet program's USB
// modem is looked for among the active drivers once a second, ten times at
// most, and its source button is enabled when it is found. The registry is
// the fixture: a driver entry appears at a chosen second.
#include "conductor_fixture.h"

namespace conductortest {
namespace {

constexpr LPCWSTR kModemKey = TEXT("Drivers\\USB\\ClientDrivers\\FTDI_DEVICE");

// An active driver entry "\Drivers\Active\<n>" with the value `name` = `text`.
void AddActiveDriver(LPCWSTR n, LPCWSTR name, LPCWSTR text) {
  WCHAR path[64] = TEXT("Drivers\\Active\\");
  wcscat(path, n);
  HKEY k = NULL;
  DWORD disposition = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, path, 0, NULL, 0, 0, NULL, &k, &disposition));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueEx(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                         static_cast<DWORD>((wcslen(text) + 1) * sizeof(WCHAR))));
  RegCloseKey(k);
}

class ModemCheckTest : public ConductorTest {};

TEST_F(ModemCheckTest, TheInternetButtonIsEnabledOnceTheModemIsAttachedWithinTenTries) {
  struct Case {
    const char* name;
    DWORD edition;
    int attachAt;      // second at which the modem's entry appears; -1 never
    LPCWSTR valueName;
    LPCWSTR text;
    int enabledAt;     // second after which button 11 is normal; -1 never
  } cases[] = {
      {"attached at start", kRussiaNet, 0, TEXT("Key"), kModemKey, 1},
      {"attached later", kRussiaNet, 4, TEXT("Key"), kModemKey, 4},
      {"names in any case", kRussiaNet, 2, TEXT("KEY"), TEXT("drivers\\usb\\clientdrivers\\ftdi_device"), 2},
      {"another device", kRussiaNet, 1, TEXT("Key"), TEXT("Drivers\\USB\\ClientDrivers\\Mass_Storage"), -1},
      {"another value", kRussiaNet, 1, TEXT("Prefix"), kModemKey, -1},
      {"after ten tries", kRussiaNet, 11, TEXT("Key"), kModemKey, -1},
      {"no internet program", kEurope, 0, TEXT("Key"), kModemKey, -1},
  };
  for (const Case& c : cases) {
    // Another driver is always there, before the modem in the walk.
    AddActiveDriver(TEXT("1"), TEXT("Key"), TEXT("Drivers\\BuiltIn\\Serial"));
    if (c.attachAt == 0) AddActiveDriver(TEXT("7"), c.valueName, c.text);
    const size_t logged = unit().LogLines().size();
    Start(c.edition, false);
    int enabled = -1;
    for (int second = 1; second <= 13; second++) {
      if (second == c.attachAt) AddActiveDriver(TEXT("7"), c.valueName, c.text);
      RunFor(1000);
      hu::test::PumpMessages();
      if (enabled < 0 && g_MainFrm.m_SourceButtons.GetButtonState(SRC_INTERNET) == 0) enabled = second;
    }
    EXPECT_EQ(c.enabledAt, enabled) << c.name;
    bool told = false;
    std::vector<std::string> lines = unit().LogLines();
    for (size_t i = logged; i < lines.size(); i++) told = told || lines[i].find("++ Device is attached1 [") != std::string::npos;
    EXPECT_EQ(c.enabledAt > 0, told) << c.name;
    // Stopped either way: ten looks at most.
    EXPECT_LE(g_MainFrm.m_nModemCheck, 11) << c.name;
    RegDeleteKey(HKEY_LOCAL_MACHINE, TEXT("Drivers\\Active\\7"));
    TearDown();
  }
}

// Timer 105: the front movie player closing while the rear zone plays
// movies starts the rear player 600 ms later, once the USB stick its
// playlist names is there.
TEST_F(ModemCheckTest, TheRearZonesPlayerStartsOnceItsVolumesAreThere) {
  auto mediaplay = std::make_unique<hu::test::FakeWindow>(MEDIAPLAY_WND, MEDIAPLAY_WND, WS_POPUP);
  Start(kEurope);
  const HWND main = g_MainFrm.GetSafeHwnd();
  ASSERT_EQ(0, g_MainFrm.m_nLastSrcExec);
  g_MainFrm.m_MainSetting.rearZoneOn = 1;
  g_MainFrm.m_MainSetting.rearSource = 6;
  g_MainFrm.m_bMulUSBFileExist = 1;
  g_MainFrm.m_bUsbSeen = 0;
  // Only starts count (lParam 1): the settings restored at start stop
  // the rear players first.
  auto starts = [&] {
    std::vector<hu::test::RecordedMessage> v;
    for (const auto& m : mediaplay->Messages(WM_REAR_PLAY))
      if (m.lParam == 1) v.push_back(m);
    return v;
  };
  SendMessage(main, WM_SOURCE_STATE, SRC_MOVIE, 1);
  SendMessage(main, WM_SOURCE_STATE, SRC_MOVIE, 0);
  RunFor(2000);
  hu::test::PumpMessages();
  EXPECT_TRUE(starts().empty());
  g_MainFrm.m_bUsbSeen = 1;
  RunFor(600);
  hu::test::PumpMessages();
  auto play = starts();
  ASSERT_EQ(1u, play.size());
  EXPECT_EQ(static_cast<WPARAM>(SRC_MOVIE), play[0].wParam);
  EXPECT_EQ(1, play[0].lParam);
  RunFor(2000);  // stopped
  hu::test::PumpMessages();
  EXPECT_EQ(1u, starts().size());
}

// Timer 100's rear-play watch: while mediaplay reports its player busy, a
// player whose program went away releases the sources the busy flag blocks.
class RearPlayWatchTest : public ConductorTest {};

TEST_F(RearPlayWatchTest, ARearPlayerThatWentAwayNoLongerHoldsTheSources) {
  struct Case {
    const char* name;
    int zoneOn, rearSource;
    bool mediaplay;       // KVO_Mediaplay still there
    int running;          // a front player's source marked running (7, 8), or 0
    bool playerWindow;    // its window (KVO_Video, KVO_Audio) still there
    bool released;
  } cases[] = {
      {"mediaplay ended, rear movies", 1, 6, false, 0, false, true},
      {"mediaplay ended, rear music", 1, 7, false, 0, false, true},
      {"mediaplay still there", 1, 6, true, 0, false, false},
      {"rear zone on the radio", 1, 0, false, 0, false, false},
      {"rear zone off", 0, 6, false, 0, false, false},
      {"front movie player gone", 0, 0, true, SRC_MOVIE, false, true},
      {"front music player gone", 0, 0, true, SRC_MUSIC, false, true},
      {"front music player still there", 0, 0, true, SRC_MUSIC, true, false},
  };
  for (const Case& c : cases) {
    auto setup = std::make_unique<hu::test::FakeWindow>(SETUP_WND, SETUP_WND, WS_POPUP);
    std::unique_ptr<hu::test::FakeWindow> mediaplay, player;
    if (c.mediaplay) mediaplay = std::make_unique<hu::test::FakeWindow>(MEDIAPLAY_WND, MEDIAPLAY_WND, WS_POPUP);
    if (c.playerWindow) {
      LPCWSTR title = c.running == SRC_MOVIE ? VIDEO_WND : AUDIO_WND;
      player = std::make_unique<hu::test::FakeWindow>(title, title, WS_POPUP);
    }
    Start(kEurope);
    const HWND main = g_MainFrm.GetSafeHwnd();
    g_MainFrm.m_MainSetting.rearZoneOn = c.zoneOn;
    g_MainFrm.m_MainSetting.rearSource = c.rearSource;
    if (c.running) g_MainFrm.m_bRunning[c.running] = 1;
    SendMessage(main, WM_REAR_PLAY, 1, 1);  // busy, building its graph
    setup->Clear();
    RunFor(1000);
    hu::test::PumpMessages();
    EXPECT_EQ(c.released ? 0 : 1, g_MainFrm.m_bRearPlayBusy) << c.name;
    auto told = setup->Messages(WM_REAR_PLAY);
    ASSERT_EQ(c.released ? 1u : 0u, told.size()) << c.name;
    if (c.released) {
      EXPECT_EQ(0u, told[0].wParam) << c.name;
    }
    if (c.running) {
      EXPECT_EQ(c.playerWindow ? 1 : 0, g_MainFrm.m_bRunning[c.running]) << c.name;
    }
    TearDown();
  }
}

}  // namespace
}  // namespace conductortest
