// Power states and the last-source restore, the settings file and the
// temporary switch to the radio: what is closed and recorded at power-off,
// what the micom is answered, the restore's steps tick by tick, and the
// settings file's round trip, its damaged forms and a cut between the
// save's steps.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "GhostLoader.h"
#include "conductor_fixture.h"
#include "devices/board_control.h"
#include "hu/cut_safe_save.h"
#include "kvo_messages.h"

namespace conductortest {
namespace {

std::vector<uint8_t> SettingsBytes(int version, LAST_SOURCE last, int size = 188) {
  std::vector<uint8_t> b(188, 0);
  b[0] = 'M';
  b[1] = 'P';
  b[2] = static_cast<uint8_t>(version);
  MAIN_SETTING m = {};
  m.maxStartVolume = 10;
  m.rearSpeaker = 1;
  m.videoSystem = 1;
  memcpy(b.data() + 4, &m, sizeof(m));
  memcpy(b.data() + 172, &last, sizeof(last));
  b[184] = 1;
  b.resize(size);
  return b;
}

class PowerTest : public ConductorTest {
 protected:
  hu::test::Unit::Options UnitOptions() override { return StepsWhenQuiet(); }
  HWND Main() { return g_MainFrm.GetSafeHwnd(); }
  std::unique_ptr<hu::test::FakeWindow> Window(LPCWSTR title, bool visible = true) {
    return std::make_unique<hu::test::FakeWindow>(title, title, WS_POPUP | (visible ? WS_VISIBLE : 0));
  }
  std::string Fs(const std::string& rel) { return unit().fs() + "/" + rel; }
  void SaveSettings(const std::vector<uint8_t>& bytes) {
    WriteEdition(kEurope);
    CreateDirectory(TEXT("\\NAND Flash\\App\\"), NULL);
    CreateDirectory(TEXT("\\NAND Flash\\App\\appls\\"), NULL);
    ASSERT_TRUE(hu::SaveFileCutSafe(MAIN_SETTING_FILE, bytes.data(), static_cast<DWORD>(bytes.size())));
  }
  std::vector<uint8_t> LoadSettings() {
    std::vector<BYTE> b;
    hu::LoadFileCutSafe(MAIN_SETTING_FILE, &b);
    return b;
  }
  // The micom's last power answer.
  std::pair<int, int> Answer() { return {sim_->View().power_state, sim_->View().power_byte}; }
  bool Answered(int state, int byte) {
    return Until([&] {
      if (Answer() == std::make_pair(state, byte)) return true;
      RunFor(20);
      return false;
    });
  }
  void Power(std::vector<std::string> args) {
    args.insert(args.begin(), "power");
    Micom(args);
  }
  void LinkUp() {
    RunFor(LINK_CHECK_MS);
    ASSERT_TRUE(Until([] { return g_GhostAVCom.IsPortOpen(); }));
  }
  // An announcement's region; the radio's window there and the music
  // player playing in front.
  void MusicInFront() {
    Start(kRussiaNet);
    RunFor(1000);
    radio_ = Window(RADIO_WND);
    music_ = Window(AUDIO_WND);
    SendMessage(Main(), WM_SOURCE_STATE, SRC_MUSIC, 1);
    SetForegroundWindow(music_->hwnd());
  }
  std::unique_ptr<hu::test::FakeWindow> radio_, music_;
};

TEST_F(PowerTest, SettingsFileRoundTripsByteForByteAndDamagedFilesGiveDefaults) {
  Start(kEurope);
  g_MainFrm.m_MainSetting.balance = -3;
  g_MainFrm.m_LastSource = {8, 1, 8};
  g_MainFrm.WriteSettings();
  std::vector<uint8_t> first = LoadSettings();
  ASSERT_EQ(188u, first.size());
  EXPECT_EQ(Hex("4D 50 0D 00"), std::vector<uint8_t>(first.begin(), first.begin() + 4));
  g_MainFrm.m_MainSetting.balance = 0;
  g_MainFrm.ReadSettings();
  EXPECT_EQ(-3, g_MainFrm.m_MainSetting.balance);
  EXPECT_EQ(8, g_MainFrm.m_LastSource.nAVSrc);
  g_MainFrm.WriteSettings();
  EXPECT_EQ(first, LoadSettings());

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int nAVSrc;  // after reading
    bool logged;
  } cases[] = {
      {"version 12", SettingsBytes(12, {1, 0, 1}), 0, true},
      {"short", SettingsBytes(13, {1, 0, 1}, 100), 0, true},
      {"foreign", std::vector<uint8_t>(188, 0x55), 0, true},
      {"source out of range", SettingsBytes(13, {-7, 0, 99}), 0, true},
      {"whole", SettingsBytes(13, {1, 0, 7}), 7, false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(hu::SaveFileCutSafe(MAIN_SETTING_FILE, c.bytes.data(), static_cast<DWORD>(c.bytes.size())));
    g_MainFrm.m_MainSetting.maxStartVolume = 99;
    g_MainFrm.ReadSettings();
    EXPECT_EQ(c.nAVSrc, g_MainFrm.m_LastSource.nAVSrc) << c.name;
    EXPECT_EQ(10, g_MainFrm.m_MainSetting.maxStartVolume) << c.name;
  }
  // A version-12 file is replaced by version 13 at the next write.
  g_MainFrm.WriteSettings();
  EXPECT_EQ(13, LoadSettings()[2]);
}

TEST_F(PowerTest, ACutBetweenTheSavesStepsLeavesAWholeFile) {
  Start(kEurope);
  g_MainFrm.m_LastSource = {2, 0, 2};
  g_MainFrm.WriteSettings();
  auto write = [](LPCWSTR path, const std::vector<uint8_t>& b, size_t n) {
    HANDLE h = CreateFile(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    DWORD put = 0;
    WriteFile(h, b.data(), static_cast<DWORD>(n), &put, NULL);
    CloseHandle(h);
  };
  const LPCWSTR temp = MAIN_SETTING_FILE TEXT(".new");
  ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributes(MAIN_SETTING_FILE));
  // Cut after the temporary file was written, before the rename: the old
  // file reads.
  std::vector<uint8_t> fresh = SettingsBytes(13, {8, 0, 8});
  write(temp, fresh, 188);
  g_MainFrm.ReadSettings();
  EXPECT_EQ(2, g_MainFrm.m_LastSource.nAVSrc);
  // Cut with the target gone and the whole temporary left: that one reads.
  ASSERT_TRUE(DeleteFile(MAIN_SETTING_FILE));
  g_MainFrm.ReadSettings();
  EXPECT_EQ(8, g_MainFrm.m_LastSource.nAVSrc);
  // A torn temporary beside a whole target is ignored.
  write(temp, fresh, 50);
  g_MainFrm.ReadSettings();
  EXPECT_EQ(8, g_MainFrm.m_LastSource.nAVSrc);
}

TEST_F(PowerTest, DefaultsFollowTheEdition) {
  struct Case {
    DWORD edition;
    int dimmerDay, backstage;
    BYTE video;
  } cases[] = {{kEurope, 8, 3, 2}, {kUsaFenwatch, 6, 3, 1}, {kUsaVoxa, 6, 1, 1}};
  for (const Case& c : cases) {
    Start(c.edition);
    EXPECT_EQ(c.dimmerDay, g_MainFrm.m_MainSetting.dimmerDay) << c.edition;
    EXPECT_EQ(c.backstage, g_MainFrm.m_MainSetting.backstageFlags) << c.edition;
    EXPECT_EQ(c.video, g_MainFrm.m_MainSetting.videoSystem) << c.edition;
    EXPECT_EQ(10, g_MainFrm.m_MainSetting.maxStartVolume);
    TearDown();
  }
}

TEST_F(PowerTest, PowerOffRecordsAndClosesOnceAndAnswersEveryTime) {
  Start(kEurope);
  LinkUp();
  auto radio = Window(RADIO_WND);
  auto video = Window(VIDEO_WND);
  auto audio = Window(AUDIO_WND);
  auto setup = Window(SETUP_WND);
  auto backstage = Window(BACKSTAGE_WND, false);
  SetForegroundWindow(video->hwnd());
  Power({"off", "1"});
  ASSERT_TRUE(Answered(6, 40));
  EXPECT_EQ(6, g_MainFrm.m_nPowerState.load());
  EXPECT_EQ(1u, radio->Messages(WM_CLOSE).size());
  EXPECT_EQ(1u, setup->Messages(WM_CLOSE).size());
  ASSERT_TRUE(Until([&] { return audio->Messages(WM_CLOSE).size() == 1; }));
  // The music player is later in the closing order than the movie player.
  EXPECT_EQ((LAST_SOURCE{7, 0, 8}).nAVSrc, g_MainFrm.m_LastSource.nAVSrc);
  EXPECT_EQ(7, g_MainFrm.m_LastSource.nForeWnd);
  auto power = backstage->Messages(WM_POWER_STATE);
  ASSERT_EQ(1u, power.size());
  EXPECT_EQ(0u, power[0].wParam);
  std::vector<BYTE> saved;
  ASSERT_TRUE(hu::LoadFileCutSafe(MAIN_SETTING_FILE, &saved));
  EXPECT_EQ(8, saved[180]);

  // The same state again is only answered.
  sim_->record().Clear();
  Power({"off", "1"});
  ASSERT_TRUE(Until([&] {
    RunFor(20);
    return !Received().empty();
  }));
  EXPECT_EQ(Hex("CC 01 03 04 06 28 E4"), Received()[0]);
  EXPECT_EQ(1u, radio->Messages(WM_CLOSE).size());

  // ACC reports are relayed and not answered; 107 acts as 6 only while on.
  sim_->record().Clear();
  Micom({"acc", "on"});
  ASSERT_TRUE(Until([&] { return backstage->Messages(WM_ACC_STATE).size() == 1; }));
  EXPECT_EQ(0u, backstage->Messages(WM_ACC_STATE)[0].wParam);
  Micom({"acc", "off"});
  ASSERT_TRUE(Until([&] { return backstage->Messages(WM_ACC_STATE).size() == 2; }));
  EXPECT_EQ(1u, backstage->Messages(WM_ACC_STATE)[1].wParam);
  Power({"107"});
  RunFor(200);
  hu::test::PumpMessages();
  EXPECT_TRUE(Received().empty());
}

TEST_F(PowerTest, PowerOffWithTheNavigationInFrontAndAccOnKeepsItRunning) {
  Start(kEurope);
  LinkUp();
  auto navi = Window(TEXT("Lumo"));
  SetForegroundWindow(navi->hwnd());
  Power({"off", "0"});
  ASSERT_TRUE(Answered(6, 40));
  EXPECT_TRUE(navi->Messages(WM_CLOSE).empty());
  EXPECT_EQ(0, g_MainFrm.m_LastSource.nForeWnd);
  EXPECT_EQ(1, g_MainFrm.m_LastSource.bNavi);
  EXPECT_EQ(0, g_MainFrm.m_LastSource.nAVSrc);
}

TEST_F(PowerTest, State7AnswersZeroAndStartsTheWriteProtectWatch) {
  Start(kEurope);
  LinkUp();
  Power({"7"});
  ASSERT_TRUE(Answered(7, 0));
  EXPECT_EQ(3, g_MainFrm.m_nPowerState.load());
}

// The micom's answers and the satellite tuner by edition: state 7 answers
// 40 only while a satellite tuner of kind 0 was reported, and the off
// states tell the satellite shell and the VOXA frame what they must do.
TEST_F(PowerTest, AnswersAndSiblingShellsByEdition) {
  struct Case {
    const char* name;
    DWORD edition;
    LPCWSTR shell;       // the sibling shell window that exists; nullptr none
    int sdarsType;       // the satellite tuner kind reported before
    std::vector<std::string> power;
    int state, byte;     // the answer
    std::vector<std::pair<UINT, LPARAM>> told;  // what the shell receives
    int sdarsAfter;
  } cases[] = {
      {"7 without a tuner", kEurope, nullptr, 3, {"7"}, 7, 0, {}, 3},
      {"7, tuner kind 0", kUsaFenwatch, SDARSSHELL_WND, 0, {"7"}, 7, 40, {{WM_SOURCE_PLAY_CTRL, 4}}, 3},
      {"7, tuner kind 1", kUsaFenwatch, SDARSSHELL_WND, 1, {"7"}, 7, 0, {{WM_SOURCE_PLAY_CTRL, 4}}, 3},
      {"7, no satellite shell", kUsaFenwatch, nullptr, 0, {"7"}, 7, 0, {}, 3},
      {"off with ACC off", kUsaFenwatch, SDARSSHELL_WND, 1, {"off", "1"}, 6, 40, {{WM_SOURCE_PLAY_CTRL, 4}}, 3},
      {"off with ACC on", kUsaFenwatch, SDARSSHELL_WND, 1, {"off", "0"}, 6, 40, {{WM_SOURCE_PLAY_CTRL, 0}}, 1},
      {"off, VOXA", kUsaVoxa, CWM_FRAME_WND, 3, {"off", "1"}, 6, 40,
       {{WM_SOURCE_PLAY_CTRL, 0}, {WM_REAR_AUX_SELECT, 0}}, 3},
  };
  for (const Case& c : cases) {
    Start(c.edition);
    LinkUp();
    std::unique_ptr<hu::test::FakeWindow> shell;
    if (c.shell) shell = Window(c.shell, false);
    g_MainFrm.m_nSdarsType = c.sdarsType;
    Power(c.power);
    EXPECT_TRUE(Answered(c.state, c.byte)) << c.name << ": " << Answer().first << ", " << Answer().second;
    if (shell) {
      std::vector<std::pair<UINT, LPARAM>> told;
      for (UINT m : {static_cast<UINT>(WM_SOURCE_PLAY_CTRL), static_cast<UINT>(WM_REAR_AUX_SELECT)})
        for (const auto& msg : shell->Messages(m)) told.push_back({m, msg.lParam});
      EXPECT_EQ(c.told, told) << c.name;
    }
    EXPECT_EQ(c.sdarsAfter, g_MainFrm.m_nSdarsType.load()) << c.name;
    // Back on: answered with 3 and 40, the record of what ran kept.
    if (c.state == 6) {
      Power({"on"});
      EXPECT_TRUE(Answered(3, 40)) << c.name;
      EXPECT_EQ(3, g_MainFrm.m_nPowerState.load()) << c.name;
    }
    shell.reset();
    TearDown();
  }
}

// The restore, tick by tick: when the recorded source comes back and when
// the restore ends.
TEST_F(PowerTest, RestoreStepsByTick) {
  struct Case {
    const char* name;
    LAST_SOURCE last;
    LPCWSTR window;     // the source's window (a fake that exists)
    int radioReadyAt;   // tick at which the radio reports ready; -1 never
    int launchedAt;     // tick at which its window is brought to the front; -1 never
    int endsAt;         // tick at which the restore ends
  } cases[] = {
      {"nothing recorded", {-1, 0, 0}, nullptr, -1, -1, 1},
      {"radio, ready", {1, 0, 1}, RADIO_WND, 0, 1, 1},
      {"radio, ready late", {1, 0, 1}, RADIO_WND, 4, 4, 4},
      {"radio, never ready", {1, 0, 1}, RADIO_WND, -1, -1, 21},
      {"disc waits for tick 3", {2, 0, 2}, LOADER_WND, -1, 3, 3},
      {"music waits for its volume", {8, 0, 8}, AUDIO_WND, -1, 6, 6},
      // A program that is not there is given up when its launch is tried,
      // and the next one restored: the keys do not wait for the give-up
      // ticks (19 and 29).
      {"disc, its program not there", {2, 0, 2}, nullptr, -1, -1, 3},
      {"navigation, its program not there", {0, 1, 0}, nullptr, -1, -1, 3},
  };
  for (const Case& c : cases) {
    SaveSettings(SettingsBytes(13, c.last));
    Start(kEurope, false);
    std::unique_ptr<hu::test::FakeWindow> w;
    if (c.window) w = Window(c.window);
    SetForegroundWindow(Main());
    if (c.radioReadyAt == 0) SendMessage(Main(), WM_RADIO_READY, 1, 0);
    EXPECT_EQ(1, g_MainFrm.m_bBusy.load()) << c.name;
    int launched = -1, ended = -1;
    for (int tick = 1; tick <= 25 && ended < 0; tick++) {
      if (tick == c.radioReadyAt) SendMessage(Main(), WM_RADIO_READY, 1, 0);
      RunFor(1000);
      hu::test::PumpMessages();
      if (launched < 0 && w && GetForegroundWindow() == w->hwnd()) launched = tick;
      if (ended < 0 && g_MainFrm.m_nLastSrcExec == 0) ended = tick;
    }
    EXPECT_EQ(c.launchedAt, launched) << c.name;
    EXPECT_EQ(c.endsAt, ended) << c.name;
    EXPECT_EQ(0, g_MainFrm.m_bBusy.load()) << c.name;
    w.reset();
    TearDown();
  }
}

// With the rear zone playing the movie or music player, the restore also
// waits for the volumes of that player's playlist: the media SD until tick
// 4, the USB stick (when the playlist names it) until tick 9. The rear
// player's levels reach mediaplay at the restore's start.
TEST_F(PowerTest, RestoreWaitsForTheRearZonesVolumes) {
  struct Case {
    const char* name;
    int rearSource;       // 1 disc, 6 movie player, 7 music player
    LPCWSTR playlist;     // the playlist file written; nullptr none
    bool usbLine;         // its line names \MUL_USB
    bool mediaSd, usb;    // the volumes there from the start
    int endsAt;
  } cases[] = {
      {"rear disc", 1, nullptr, false, false, false, 1},
      {"rear music, no volumes", 7, nullptr, false, false, false, 5},
      {"rear music, media SD there", 7, AUDIO_PLAYLIST_FILE, false, true, false, 3},
      {"rear music on USB, no volumes", 7, AUDIO_PLAYLIST_FILE, true, false, false, 10},
      {"rear music on USB, both there", 7, AUDIO_PLAYLIST_FILE, true, true, true, 3},
      {"rear movie on USB, media SD only", 6, VIDEO_PLAYLIST_FILE, true, true, false, 10},
      {"rear movie, music playlist on USB", 6, AUDIO_PLAYLIST_FILE, true, true, false, 3},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = SettingsBytes(13, {-1, 0, 0});
    bytes[4 + 16] = 1;  // rear zone on
    bytes[4 + 20] = static_cast<uint8_t>(c.rearSource);
    SaveSettings(bytes);
    DeleteFile(AUDIO_PLAYLIST_FILE);
    DeleteFile(VIDEO_PLAYLIST_FILE);
    if (c.playlist) {
      const std::u16string line = c.usbLine ? u"\\MUL_USB\\a.mp3\r\n" : u"\\MUL_SD\\a.mp3\r\n";
      HANDLE h = CreateFile(c.playlist, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
      ASSERT_NE(INVALID_HANDLE_VALUE, h);
      DWORD put = 0;
      WriteFile(h, line.data(), static_cast<DWORD>(line.size() * 2), &put, NULL);
      CloseHandle(h);
    }
    RemoveDirectory(TEXT("\\MUL_SD"));
    RemoveDirectory(TEXT("\\MUL_USB"));
    if (c.mediaSd) CreateDirectory(TEXT("\\MUL_SD"), NULL);
    if (c.usb) CreateDirectory(TEXT("\\MUL_USB"), NULL);
    auto mediaplay = Window(MEDIAPLAY_WND, false);
    Start(kEurope, false);
    auto offsets = mediaplay->Messages(WM_SOURCE_OFFSET);
    ASSERT_EQ(1u, offsets.size()) << c.name;
    EXPECT_EQ(7u | 7u << 16, offsets[0].wParam) << c.name;  // rear movie and music levels, offset by 7
    EXPECT_EQ(7, offsets[0].lParam) << c.name;
    int ended = -1;
    for (int tick = 1; tick <= 12 && ended < 0; tick++) {
      RunFor(1000);
      hu::test::PumpMessages();
      if (g_MainFrm.m_nLastSrcExec == 0) ended = tick;
    }
    EXPECT_EQ(c.endsAt, ended) << c.name;
    EXPECT_EQ(0, g_MainFrm.m_bBusy.load()) << c.name;
    mediaplay.reset();
    TearDown();
  }
}

// A record written under another edition (the edition file changed since)
// that names a source this edition has not is not restored: its program
// would be waited for, or started where it has no place.
TEST_F(PowerTest, ARecordOfASourceTheEditionHasNotIsNotRestored) {
  struct Case {
    const char* name;
    DWORD edition;
    LAST_SOURCE last;
    int nForeWnd, nAVSrc;  // after reading
  } cases[] = {
      {"VOXA media in Europe", kEurope, {12, 0, 12}, -1, 0},
      {"the TV without a TV", kThailand, {5, 0, 5}, -1, 0},
      {"the iPod in a VOXA edition", kUsaVoxa, {3, 1, 3}, -1, 0},
      {"the tracking program without it", kEurope, {11, 0, 0}, -1, 0},
      {"VOXA media in a VOXA edition", kUsaVoxa, {12, 0, 12}, 12, 12},
      {"the TV in Europe", kEurope, {0, 1, 5}, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveSettings(SettingsBytes(13, c.last));
    Start(c.edition, false);
    EXPECT_EQ(c.nForeWnd, g_MainFrm.m_LastSource.nForeWnd);
    EXPECT_EQ(c.nAVSrc, g_MainFrm.m_LastSource.nAVSrc);
    EXPECT_EQ(c.last.bNavi, g_MainFrm.m_LastSource.bNavi);
    TearDown();
  }
  EXPECT_TRUE(Logged("::CONDUCTOR:LAST SOURCE 12 is not this edition's: not restored"));
}

// The unit's tools wait for the shell to take keys: the named event is set
// once the restore has ended and cleared while power-off or a restore runs.
TEST_F(PowerTest, TheReadyEventFollowsTheRestore) {
  Start(kEurope, false);
  HANDLE ready = OpenEvent(SYNCHRONIZE, FALSE, CONDUCTOR_READY_EVENT);
  ASSERT_TRUE(ready);
  auto isSet = [&] { return WaitForSingleObject(ready, 0) == WAIT_OBJECT_0; };
  EXPECT_FALSE(isSet());  // the restore's first step is a second away
  RunFor(1000);
  hu::test::PumpMessages();
  EXPECT_TRUE(isSet());
  EXPECT_EQ(0, g_MainFrm.m_bBusy.load());
  LinkUp();
  // Off with the disc player running, back on: keys wait for the disc's
  // tick 3.
  auto loader = Window(LOADER_WND);
  Power({"off", "1"});
  ASSERT_TRUE(Answered(6, 40));
  EXPECT_FALSE(isSet());
  EXPECT_EQ(2, g_MainFrm.m_LastSource.nAVSrc);
  loader = Window(LOADER_WND);  // the disc player is there to come back
  Power({"on"});
  ASSERT_TRUE(Answered(3, 40));
  RunFor(2000);
  hu::test::PumpMessages();
  EXPECT_FALSE(isSet());
  RunFor(1000);
  hu::test::PumpMessages();
  EXPECT_TRUE(isSet());
  CloseHandle(ready);
}

TEST_F(PowerTest, PlaylistNamesAUsbFileInAnyCase) {
  Start(kEurope);
  struct Case {
    std::u16string text;
    int usb;
  } cases[] = {{u"\xFEFF\\SDMMC Card\\a.mp3\r\n\\mul_usb\\b.mp3\r\n", 1},
               {u"\\MUL_SD\\a.mp3\r\n", 0},
               {u"x\\MUL_USB\\a.mp3\r\n", 0},
               {u"\\MUL_USB", 1}};
  for (const Case& c : cases) {
    HANDLE h = CreateFile(AUDIO_PLAYLIST_FILE, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    DWORD written = 0;
    WriteFile(h, c.text.data(), static_cast<DWORD>(c.text.size() * 2), &written, NULL);
    CloseHandle(h);
    EXPECT_EQ(c.usb, g_MainFrm.PlaylistCheck(1));
  }
  EXPECT_EQ(0, g_MainFrm.PlaylistCheck(0));  // missing
}

// What was due to start or play a moment later never does once the unit is
// off: the next-source key's switch, the satellite radio's and the VOXA
// sources' play, the rear zone's player, a loaded disc's held-back start.
TEST_F(PowerTest, NothingDueStartsOrPlaysAfterPowerOff) {
  struct Case {
    const char* what;
    DWORD edition;
    LPCWSTR window;  // the program that would be told to start or play
    UINT msg;        // by this message with a non-zero lParam
    std::function<void()> arm;
  } cases[] = {
      {"satellite radio", kUsaFenwatch, SDARSSHELL_WND, WM_SOURCE_PLAY_CTRL,
       [&] { g_MainFrm.ExecuteApp(Main(), TEXT(""), SRC_TV, 1); }},
      {"VOXA media", kUsaVoxa, CWM_FRAME_WND, WM_SOURCE_PLAY_CTRL,
       [&] { g_MainFrm.ExecuteApp(Main(), TEXT(""), SRC_VOXA_MEDIA, 0); }},
      {"VOXA rear AUX", kUsaVoxa, CWM_FRAME_WND, WM_REAR_AUX_SELECT,
       [&] {
         SendMessage(Main(), WM_VOXA_FEATURES, 0, 1 << 25);
         g_MainFrm.ExecuteApp(Main(), TEXT(""), SRC_EXTERN, 0);
       }},
      {"rear zone movie", kEurope, MEDIAPLAY_WND, WM_REAR_PLAY,
       [&] {
         g_MainFrm.m_MainSetting.rearZoneOn = 1;
         g_MainFrm.m_MainSetting.rearSource = 6;
         SendMessage(Main(), WM_SOURCE_STATE, SRC_MOVIE, 1);
         SendMessage(Main(), WM_SOURCE_STATE, SRC_MOVIE, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Start(c.edition);
    LinkUp();
    auto w = Window(c.window, false);
    c.arm();
    w->Clear();
    Power({"off", "0"});
    ASSERT_TRUE(Answered(6, 40));
    RunFor(2000);
    hu::test::PumpMessages();
    for (const auto& m : w->Messages(c.msg)) EXPECT_EQ(0, m.lParam) << m.wParam;
  }

  // The next-source key chose the external video a moment before.
  Restart();
  Install("Extern.exe");
  Start(kEurope);
  LinkUp();
  auto radio = Window(RADIO_WND);
  SendMessage(Main(), WM_SOURCE_STATE, SRC_RADIO, 1);
  SetForegroundWindow(radio->hwnd());
  g_MainFrm.m_nIpodState = 0;
  g_MainFrm.m_nBtState = 0;
  g_MainFrm.RefreshSourceButtons();
  for (int i = 0; i < 2; i++) SendMessage(Main(), WM_SHELL_KEY, KEY_NEXT_SOURCE | 1 << 16, 0);
  ASSERT_EQ(SRC_EXTERN, g_MainFrm.m_nMoveNextSrc);
  Power({"off", "0"});
  ASSERT_TRUE(Answered(6, 40));
  RunFor(2000);
  hu::test::PumpMessages();
  EXPECT_TRUE(Running(u"Extern.exe").empty());
  EXPECT_FALSE(IsWindowVisible(g_LoadingWindow.GetSafeHwnd()));

  // A disc the deck loaded where its start waits for the bar: before the
  // power-off, held back by the launch guard that ends while the unit is
  // off, or while the unit is off. The power-on gives back what the
  // power-off recorded, not the disc once the restore is done.
  for (bool whileOff : {false, true}) {
    SCOPED_TRACE(whileOff ? "loaded while off" : "held back at the power-off");
    Restart();
    Install("discplayer.exe");
    Start(kEurope);
    LinkUp();
    ASSERT_NE(SRC_DISC, g_MainFrm.m_LastSource.nAVSrc);
    g_MainFrm.m_bDiscState.store(1);
    g_MainFrm.m_bLaunchGuard = !whileOff;
    if (!whileOff) SendMessage(Main(), WM_BUTTON_EVENT, SRC_DISC | 3 << 16, BUTTON_FROM_DECK);
    Power({"off", "0"});
    ASSERT_TRUE(Answered(6, 40));
    if (whileOff) SendMessage(Main(), WM_BUTTON_EVENT, SRC_DISC | 3 << 16, BUTTON_FROM_DECK);
    g_MainFrm.m_bLaunchGuard = 0;
    RunFor(2000);
    Power({"on"});
    ASSERT_TRUE(Answered(3, 40));
    RunFor(4000);
    hu::test::PumpMessages();
    EXPECT_EQ(0, g_MainFrm.m_bBusy.load());
    EXPECT_TRUE(Running(u"discplayer.exe").empty());
  }
}

// HOME on the home screen gives back the program the last HOME left; the
// power-off closes it. With no source recorded, the power-on starts only
// the radio, and the first HOME on the home screen goes back to the radio
// that plays, not to the program left before the power went.
TEST_F(PowerTest, HomeFromHomeAfterAPowerOnGoesBackToWhatPlays) {
  struct Case {
    const char* what;
    const char* file;
    const char16_t* process;
    LPCWSTR title;
    int source;
  } cases[] = {
      {"the phone's program", "Bluetooth.exe", u"Bluetooth.exe", BLUETOOTH_WND, SRC_BLUETOOTH},
      {"the photo viewer", "photoview.exe", u"photoview.exe", PHOTO_WND, SRC_PHOTO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Install(c.file);
    Start(kKorea);
    LinkUp();
    // HOME leaves the program for the home screen; no audio/video program
    // runs (the one that played was killed).
    auto left = Window(c.title);
    SendMessage(Main(), WM_SOURCE_STATE, c.source, 1);
    SetForegroundWindow(left->hwnd());
    PostMessage(Main(), WM_SHELL_KEY, KEY_HOME | 1 << 16, 0);
    hu::test::PumpMessages();
    ASSERT_EQ(c.source, g_nHomePendingSrc);
    SetForegroundWindow(Main());

    Power({"off", "0"});
    ASSERT_TRUE(Answered(6, 40));
    left.reset();
    ASSERT_EQ(0, g_MainFrm.m_LastSource.nAVSrc);
    RunFor(2000);
    Power({"on"});
    ASSERT_TRUE(Answered(3, 40));
    ASSERT_TRUE(Until([&] {
      RunFor(100);
      return g_MainFrm.m_bBusy.load() == 0;
    }));
    // The radio the power-on started is up and plays.
    auto radio = Window(RADIO_WND);
    SendMessage(Main(), WM_SOURCE_STATE, SRC_RADIO, 1);
    SetForegroundWindow(Main());

    PostMessage(Main(), WM_SHELL_KEY, KEY_HOME | 1 << 16, 0);
    hu::test::PumpMessages();
    RunFor(1500);
    hu::test::PumpMessages();
    EXPECT_TRUE(Running(c.process).empty());
    EXPECT_EQ(radio->hwnd(), GetForegroundWindow());
  }
}

TEST_F(PowerTest, ReturnToTheRadioAndBack) {
  Start(kRussiaNet);  // a region whose radio flags allow it
  RunFor(1000);
  auto radio = Window(RADIO_WND);
  auto music = Window(AUDIO_WND);
  SendMessage(Main(), WM_SOURCE_STATE, SRC_MUSIC, 1);
  SetForegroundWindow(music->hwnd());
  g_MainFrm.m_nVolume.store(5);
  g_MainFrm.m_bMute.store(1);
  SendMessage(Main(), WM_RETURN_LAST_SOURCE, 1, 99);  // bounded to 30
  EXPECT_EQ(30, g_MainFrm.m_nVolume.load());
  EXPECT_EQ(0, g_MainFrm.m_bMute.load());
  EXPECT_EQ(SRC_MUSIC, g_MainFrm.m_ReturnRadio.nAudioSrc);
  EXPECT_EQ(radio->hwnd(), GetForegroundWindow());
  SendMessage(Main(), WM_RETURN_LAST_SOURCE, 0, 0);
  EXPECT_EQ(5, g_MainFrm.m_nVolume.load());
  EXPECT_EQ(1, g_MainFrm.m_bMute.load());
  EXPECT_EQ(1u, radio->Messages(WM_CLOSE).size());
  EXPECT_EQ(-1, g_MainFrm.m_ReturnRadio.nAudioSrc);

  // A region without the flag: nothing.
  g_MainFrm.m_nRegion = 4;
  SendMessage(Main(), WM_RETURN_LAST_SOURCE, 1, 20);
  EXPECT_EQ(5, g_MainFrm.m_nVolume.load());
}

// A second announcement's start while one is on keeps the first one's
// record: taken again, it named the radio, the announcement's volume and
// its unmute as what to come back to.
TEST_F(PowerTest, ASecondAnnouncementKeepsTheFirstOnesRecord) {
  MusicInFront();
  auto& radio = radio_;
  auto& music = music_;
  g_MainFrm.m_nVolume.store(5);
  g_MainFrm.m_bMute.store(1);
  SendMessage(Main(), WM_RETURN_LAST_SOURCE, 1, 20);
  ASSERT_EQ(radio->hwnd(), GetForegroundWindow());
  SendMessage(Main(), WM_RETURN_LAST_SOURCE, 1, 25);
  EXPECT_EQ(25, g_MainFrm.m_nVolume.load());
  EXPECT_EQ(0, g_MainFrm.m_bMute.load());
  EXPECT_EQ(radio->hwnd(), GetForegroundWindow());
  SendMessage(Main(), WM_RETURN_LAST_SOURCE, 0, 0);
  EXPECT_EQ(5, g_MainFrm.m_nVolume.load());
  EXPECT_EQ(1, g_MainFrm.m_bMute.load());
  EXPECT_EQ(music->hwnd(), GetForegroundWindow());
  EXPECT_EQ(1u, radio->Messages(WM_CLOSE).size());
  RunFor(2000);  // nothing comes to the front later
  EXPECT_EQ(music->hwnd(), GetForegroundWindow());
}

// An announcement that starts within the second after a NEXT press: the
// choice still due would switch as the user's own and end the
// announcement 0.7 s in. It is cancelled, as a call cancels it.
TEST_F(PowerTest, AnAnnouncementCancelsANextSourceChoice) {
  MusicInFront();
  auto& radio = radio_;
  PostMessage(Main(), WM_SHELL_KEY, KEY_NEXT_SOURCE | KEY_EVENT_RELEASED << 16, 0);
  hu::test::PumpMessages();
  ASSERT_EQ(1, g_MainFrm.m_bNextSrcPending);
  RunFor(300);
  SendMessage(Main(), WM_RETURN_LAST_SOURCE, 1, 0);
  EXPECT_EQ(0, g_MainFrm.m_bNextSrcPending);
  EXPECT_FALSE(IsWindowVisible(g_LoadingWindow.GetSafeHwnd()));
  RunFor(2000);
  EXPECT_EQ(radio->hwnd(), GetForegroundWindow());
  EXPECT_EQ(SRC_MUSIC, g_MainFrm.m_ReturnRadio.nAudioSrc);
  EXPECT_TRUE(radio->Messages(WM_CLOSE).empty());
}

TEST_F(PowerTest, WriteProtectWatchCutsThePowerAfterTheLineStaysLow) {
  Start(kEurope);
  LinkUp();
  hu::board::SetLine(NAND_WP_LINE, true);
  g_MainFrm.StartNandWatch();
  RunFor(3000);
  hu::board::SetLine(NAND_WP_LINE, false);
  RunFor(5000);  // ten low readings: not yet
  EXPECT_EQ(0u, g_MainFrm.m_uNandTimer.load());
  hu::board::SetLine(NAND_WP_LINE, true);  // one high reading starts over
  RunFor(500);
  hu::board::SetLine(NAND_WP_LINE, false);
  RunFor(5500);
  EXPECT_NE(0u, g_MainFrm.m_uNandTimer.load());
  // The 1 ms watch: a high reading returns to the 500 ms watch.
  hu::board::SetLine(NAND_WP_LINE, true);
  RunFor(5);
  EXPECT_EQ(0u, g_MainFrm.m_uNandTimer.load());
  hu::board::SetLine(NAND_WP_LINE, false);
  RunFor(5500);
  ASSERT_NE(0u, g_MainFrm.m_uNandTimer.load());
  RunFor(1100);
  EXPECT_EQ(0u, g_MainFrm.m_uNandTimer.load());
  EXPECT_TRUE(Answered(255, 0));
  EXPECT_TRUE(Logged("Nand WP Port[LOW!-LOW!]"));
}

}  // namespace
}  // namespace conductortest
