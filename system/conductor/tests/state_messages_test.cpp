// Settings and state messages of other programs: each message's effect on
// the shell's settings, the audio manager, the micom and the peers; the
// factory set on a file tree; the phone-mute input and the rear camera.
#include <filesystem>
#include <fstream>
#include <functional>

#include "audiomgr.h"
#include "conductor_fixture.h"
#include "kvo_messages.h"

namespace conductortest {
namespace {

// Helpers to send the main window a message and look at its effect from outside: in the audio
// manager, in the micom simulator and in the unit's file tree.
class StateMessagesTest : public ConductorAudioTest {
 protected:
  HWND Main() { return g_MainFrm.GetSafeHwnd(); }
  // SendMessage returns only when the handler has run, so a test may check the shell's own fields
  // straight away. The result is the handler's answer.
  LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) { return SendMessage(Main(), msg, wParam, lParam); }
  AVMAN_SETTINGS Audio() {
    AVMAN_SETTINGS s = {};
    // ASSERT cannot be used in a function that returns a value; if the call fails, the test is
    // marked as failed and goes on with whatever the zeroed struct holds.
    EXPECT_EQ(1, AudiomgrGet(CTL_Settings, &s, sizeof(s)));
    return s;
  }
  // The micom's view once its queue has gone out.
  // The micom's view once the link has sent all it had and the simulator
  // shows what `arrived` waits for; the simulator takes the frames on its
  // own thread, which a loaded machine can leave unscheduled for a while.
  template <typename Arrived>
  hu::sim::MicomSimulator::SystemView Micom(Arrived arrived) {
    // One idle reading is not enough: the queue must be idle for three rounds running, and a busy
    // round sets the count back to 0. After 300 rounds the wait is given up.
    for (int idle = 0, i = 0; idle < 3 && i < 300; i++) {
      RunFor(20);
      usleep(2000);
      idle = g_GhostAVCom.IsQueueIdle() ? idle + 1 : 0;
    }
    hu::sim::MicomSimulator::SystemView v = sim_->View();
    // Waits up to 500 times 10 ms, about five seconds of real time. Running out is no failure
    // here: the last view is returned, and the caller's own checks then show the wrong value.
    for (int i = 0; i < 500 && !arrived(v); i++) {
      usleep(10000);
      v = sim_->View();
    }
    return v;
  }
  // The path is relative to the unit's root and uses forward slashes without a leading one, unlike
  // the device paths given to SetFileAttributes.
  std::string Fs(const std::string& rel) { return unit().fs() + "/" + rel; }
  // Makes missing parent folders first, since opening a file for writing does not create them. The
  // stream closes at the end of its statement, so the file is complete on return.
  void Touch(const std::string& rel) {
    std::filesystem::create_directories(std::filesystem::path(Fs(rel)).parent_path());
    std::ofstream(Fs(rel)) << "x";
  }
};

// The cases share one running conductor and build on each other, so their order matters: the bass
// and treble set early on are what the equaliser memory and preset cases find later, and the ETC
// case starts from the flags the camera case left.
TEST_F(StateMessagesTest, EachMessageChangesWhatItNames) {
  Start(kEurope);
  hu::test::FakeWindow setup(SETUP_WND, SETUP_WND);
  hu::test::FakeWindow backstage(BACKSTAGE_WND, BACKSTAGE_WND);
  hu::test::FakeWindow tellyhub(TELLYHUB_WND, TELLYHUB_WND);
  // A reference, so the checks read the settings as they are after each message and not a copy
  // from the start.
  MAIN_SETTING& m = g_MainFrm.m_MainSetting;
  struct Case {
    const char* name;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    std::function<void()> check;
  } cases[] = {
      {"speakers", WM_SPEAKER_SET, 0x0A05, 0x0C0100,
       [&] {
         // The bytes of wParam, 10 and 5, are not stored as they come but turn into the signed
         // values 3 and -2. The lParam bytes 0x0C, 0x01 and 0x00 are taken as they are: 12, 1 and
         // 0.
         EXPECT_EQ(3, m.balance);
         EXPECT_EQ(-2, m.fader);
         EXPECT_EQ(12, m.maxStartVolume);
         EXPECT_EQ(1, m.loudness1);
         EXPECT_EQ(0, m.loudness2);
         AVMAN_SETTINGS a = Audio();
         EXPECT_EQ(3, a.balance);
         EXPECT_EQ(-2, a.fader);
         EXPECT_EQ(1, a.loudness1);
       }},
      {"sub-speaker", WM_SUBSPK_SET, 0x100C, 1,
       [&] {
         // Here too the bytes are turned into signed levels: 0x10 and 0x0C, 16 and 12, end up as 2
         // and -2.
         EXPECT_EQ(2, m.subSpkLevelA);
         EXPECT_EQ(-2, m.subSpkLevelB);
         EXPECT_EQ(1, m.subSpkOn);
         AVMAN_SETTINGS a = Audio();
         EXPECT_EQ(2, a.subSpkLevelA);
         EXPECT_EQ(-2, a.subSpkLevelB);
         EXPECT_EQ(1, a.subSpkOn);
       }},
      {"bass", WM_EQ_BAND, 0, 3, [&] { EXPECT_EQ(3, Audio().bass); }},
      {"treble", WM_EQ_BAND, 2, static_cast<LPARAM>(-4), [&] { EXPECT_EQ(-4, Audio().treble); }},
      {"band 1 into memory 1 (entry 5)", WM_EQ_BAND, 1, 255,
       [&] {
         // An lParam of 255 is a command to store and not a level: the current bands, 3 and -4
         // from the two cases before, are copied to entry 5.
         EXPECT_EQ(3, g_MainFrm.m_EqMemory[5][0]);
         EXPECT_EQ(-4, g_MainFrm.m_EqMemory[5][2]);
         EXPECT_EQ(3, g_MainFrm.m_EqBands[0]);  // the bands stay
         EXPECT_EQ(3, Audio().bass);
       }},
      {"band 7 into memory: outside the table", WM_EQ_BAND, 7, 255,
       [&] { EXPECT_EQ(0, g_MainFrm.m_EqMemory[0][0]); }},
      {"preset 8 is outside the table", WM_EQ_PRESET, 8, 0, [&] { EXPECT_NE(8, m.eqMemory); }},
      {"preset 5 (memory 1)", WM_EQ_PRESET, 5, 0,
       [&] {
         EXPECT_EQ(5, m.eqMemory);
         EXPECT_EQ(1, Audio().activeEq);
         auto bands = setup.Messages(WM_EQ_BAND);
         // One message for each band is expected. A failed ASSERT leaves only this lambda, so the
         // cases after it still run.
         ASSERT_EQ(3u, bands.size());
         // LPARAM carries the level as a signed number, hence the cast before comparing with -4
         // below.
         EXPECT_EQ(3, static_cast<int>(bands[0].lParam));
         EXPECT_EQ(-4, static_cast<int>(bands[2].lParam));
       }},
      {"picture item 4 changes nothing", WM_PICTURE_SET, 4, 99, [&] { EXPECT_EQ(64, m.saturation); }},
      {"brightness 127 is kept as 128", WM_PICTURE_SET, 0, 127, [&] { EXPECT_EQ(128, m.brightness); }},
      {"dimmer", WM_DIMMER_SET, 0x0703, 0,
       [&] {
         // The high byte is the day level and the low byte the night level: 0x0703 gives 7 and 3.
         EXPECT_EQ(7, m.dimmerDay);
         EXPECT_EQ(3, m.dimmerNight);
         EXPECT_EQ(0, m.dimmerAuto);
       }},
      {"camera on, mirror on", WM_CAMERA_SET, 0x0101, 0,
       [&] {
         // 7 is 1 + 2 + 4: bit 0 is the key beep, which the ETC case below clears, bit 1 the rear
         // camera and bit 2 the mirror. Backstage gets the new flags once; the same message again,
         // in the next case, must send nothing.
         EXPECT_EQ(7, m.backstageFlags);
         auto got = backstage.Messages(WM_BACKSTAGE_FLAGS);
         ASSERT_EQ(1u, got.size());
         EXPECT_EQ(7u, got[0].wParam);
       }},
      {"camera unchanged: backstage not told", WM_CAMERA_SET, 0x0101, 0,
       [&] { EXPECT_TRUE(backstage.Messages(WM_BACKSTAGE_FLAGS).empty()); }},
      {"backstage at its start", WM_BACKSTAGE_FLAGS, 0, 0,
       [&] {
         // All messages are fetched without a filter, so this checks their order and also that
         // nothing else was sent.
         auto got = backstage.Messages();
         ASSERT_EQ(2u, got.size());
         EXPECT_EQ(static_cast<UINT>(WM_BACKSTAGE_FLAGS), got[0].msg);
         EXPECT_EQ(static_cast<UINT>(WM_BT_AUTOCONNECT), got[1].msg);
       }},
      {"ETC: key beep off, settings byte 5", WM_ETC_SET, 0x0005, 1,
       [&] {
         // Turning the key beep off clears bit 0 alone: 7 becomes 6, and camera and mirror stay
         // on.
         EXPECT_EQ(6, m.backstageFlags);
         EXPECT_EQ(5, m.etcSettings);
         EXPECT_EQ(5, Micom([](const auto& v) { return v.etc_flags == 5; }).etc_flags);
       }},
      {"rear player busy", WM_REAR_PLAY, 1, 0,
       [&] {
         // With lParam 0 the message is also passed on to the setup window; the next case shows
         // that any passing on stops with lParam 1.
         EXPECT_EQ(1, g_MainFrm.m_bRearPlayBusy);
         ASSERT_EQ(1u, setup.Messages(WM_REAR_PLAY).size());
       }},
      {"rear player with lParam: setup not told", WM_REAR_PLAY, 0, 1,
       [&] { EXPECT_TRUE(setup.Messages(WM_REAR_PLAY).empty()); }},
      {"DMB tuned", WM_DMB_TUNE_STATE, 1, 0,
       [&] {
         // DMB and iPod report through the same message to setup, and lParam tells them apart: 2
         // for DMB, 1 for the iPod.
         auto got = setup.Messages(WM_SETUP_VIDEO_STATE);
         ASSERT_EQ(1u, got.size());
         EXPECT_EQ(2, got[0].lParam);
       }},
      {"iPod video", WM_IPOD_VIDEO_STATE, 1, 0,
       [&] {
         auto got = setup.Messages(WM_SETUP_VIDEO_STATE);
         ASSERT_EQ(1u, got.size());
         EXPECT_EQ(1, got[0].lParam);
       }},
      {"TV diversity on an analogue-TV edition", WM_TV_DIVERSITY, 0, 0,
       [&] {
         EXPECT_EQ(0, g_MainFrm.m_nTvDiversity);
         EXPECT_EQ(1u, tellyhub.Messages(WM_TV_DIVERSITY).size());
       }},
      {"amplifier option", WM_AMP_LINE_DRIVE, 1, 0, [&] { EXPECT_EQ(1, Audio().ampOption); }},
      {"ESC mode", WM_KEY_ESC_MODE, 1, 0, [&] { EXPECT_EQ(1, g_MainFrm.m_bKeyEscMode); }},
      {"slide show", WM_SOURCE_PARAM, 9, 0, [&] { EXPECT_EQ(9, m.slideShowSeconds); }},
      {"auto-connect", WM_BT_AUTOCONNECT, 0x55, 0, [&] { EXPECT_EQ(0x55, m.btAutoConnect); }},
      {"modem", WM_MODEM_STATE, 2, 0, [&] { EXPECT_EQ(2, g_MainFrm.m_nModemState); }},
      {"eject test", WM_EJECT_TEST, 3, 0, [&] { EXPECT_EQ(3, Micom([](const auto& v) { return v.eject_test == 3; }).eject_test); }},
      {"steering-wheel learn", WM_SWC_LEARN, 4, 1,
       [&] {
         // Waiting for both fields together keeps a view in which only one of them has changed
         // from being returned too early.
         auto v = Micom([](const auto& v) { return v.swc_key == 4 && v.swc_action == 1; });
         EXPECT_EQ(4, v.swc_key);
         EXPECT_EQ(1, v.swc_action);
       }},
      {"steering-wheel mode", WM_SWC_MODE, 2, 0, [&] { EXPECT_EQ(2, Micom([](const auto& v) { return v.swc_mode == 2; }).swc_mode); }},
      {"internet window", WM_INTERNET_HWND, 0, 0x1234,
       [&] { EXPECT_EQ(reinterpret_cast<HWND>(0x1234), g_MainFrm.m_hInterNet); }},
      {"satellite state (1, 0) counts as none", WM_SDARS_STATE, 1, 0, [&] { EXPECT_EQ(3, g_MainFrm.m_nSdarsType.load()); }},
  };
  for (const Case& c : cases) {
    // The windows keep what they receive, so they are emptied before each case; the counts in the
    // checks are for one message only.
    setup.Clear();
    backstage.Clear();
    tellyhub.Clear();
    EXPECT_EQ(1, Send(c.msg, c.wParam, c.lParam)) << c.name;  // every message is answered with 1
    // Messages that were posted and not sent wait in the queue until it is pumped, so this has to
    // come before the check.
    hu::test::PumpMessages();
    // The checks are lambdas without a name of their own; the trace adds the case's name to a
    // failure inside them.
    SCOPED_TRACE(c.name);
    c.check();
  }
}

TEST_F(StateMessagesTest, ClockFromSetupAndFromTheBroadcast) {
  Start(kEurope);
  struct Case {
    const char* name;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    // -1 is what the simulator shows before any clock has been sent, so the refused 24:00 must
    // leave it so. Times are packed as hour times 256 plus minute: 23:59 is 5888 + 59 = 5947.
    int hour, minute;  // the micom's clock after it
  } cases[] = {
      {"manual 24:00 is refused", WM_CLOCK_SET, 24 << 8 | 0, 0, -1, -1},
      {"manual 23:59", WM_CLOCK_SET, 23 << 8 | 59, 0, 23, 59},
      {"broadcast while manual: kept only", WM_BROADCAST_TIME, 7 << 8 | 5, 0, 23, 59},
      {"automatic takes the broadcast", WM_CLOCK_SET, 0, 1, 7, 5},
      {"broadcast 25:00 is dropped", WM_BROADCAST_TIME, 25 << 8 | 0, 0, 7, 5},
      {"broadcast 8:61 is dropped", WM_BROADCAST_TIME, 8 << 8 | 61, 0, 7, 5},
      {"broadcast 8:30", WM_BROADCAST_TIME, 8 << 8 | 30, 0, 8, 30},
  };
  // The order matters: 7:05 arrives while the clock is manual and is only remembered, and
  // switching to automatic then puts it on the micom. The two invalid times after it must leave
  // 7:05 standing.
  for (const Case& c : cases) {
    Send(c.msg, c.wParam, c.lParam);
    // For a refused time the condition already holds before the message, so it is the idle rounds
    // inside Micom that give a wrongly sent clock the time to show up.
    auto v = Micom([&](const auto& v) { return v.clock_hour == c.hour && v.clock_minute == c.minute; });
    EXPECT_EQ(c.hour, v.clock_hour) << c.name;
    EXPECT_EQ(c.minute, v.clock_minute) << c.name;
  }
  EXPECT_EQ(8, g_MainFrm.m_nBroadcastHour);
}

TEST_F(StateMessagesTest, StatusBarTouchActsOnlyForTheKeyPath) {
  Start(kEurope);
  hu::test::FakeWindow radio(RADIO_WND, RADIO_WND, WS_POPUP | WS_VISIBLE);
  // The radio is marked as running, and the main window is put in front below, so that a switch to
  // the radio window can be seen.
  g_MainFrm.m_bRunning[SRC_RADIO] = 1;
  SetForegroundWindow(Main());
  Send(WM_UBAR_TOUCH, SRC_RADIO, 0);
  EXPECT_NE(radio.hwnd(), GetForegroundWindow());
  EXPECT_TRUE(radio.Messages(WM_VOLUME_CHANGE).empty());
  // The same touch with lParam 1 brings the source's window forward and sends it one volume
  // change; with 0, above, neither happened.
  Send(WM_UBAR_TOUCH, SRC_RADIO, 1);
  EXPECT_EQ(radio.hwnd(), GetForegroundWindow());
  EXPECT_EQ(1u, radio.Messages(WM_VOLUME_CHANGE).size());
}

TEST_F(StateMessagesTest, SatelliteTunerStateOnASatelliteEdition) {
  Start(kUsaFenwatch);
  struct Case {
    WPARAM state;
    LPARAM kind;
    // The value the shell keeps, which is not always the state sent: (1, 0) is stored as 3, no
    // tuner, and the button is disabled. The last case shows that a later report enables it again.
    int stored;
    DWORD button;
  } cases[] = {{1, 3, 1, BUTTON_STATE_NORMAL}, {2, 3, 2, BUTTON_STATE_NORMAL}, {1, 0, 3, BUTTON_STATE_DISABLED},
               {0, 3, 0, BUTTON_STATE_NORMAL}};
  for (const Case& c : cases) {
    // Set anew for each case, because the report without a tuner clears it.
    g_MainFrm.m_bRunning[SRC_TV] = 1;
    Send(WM_SDARS_STATE, c.state, c.kind);
    EXPECT_EQ(c.stored, g_MainFrm.m_nSdarsType.load()) << c.state << "," << c.kind;
    EXPECT_EQ(c.button, g_MainFrm.m_SourceButtons.GetButtonState(SRC_TV)) << c.state << "," << c.kind;
    EXPECT_EQ(c.stored == 3 ? 0 : 1, g_MainFrm.m_bRunning[SRC_TV]);
  }
}

TEST_F(StateMessagesTest, FactorySetKeepsHiddenAndKeptFilesAndTakesTheDefaults) {
  Start(kEurope);
  hu::test::FakeWindow backstage(BACKSTAGE_WND, BACKSTAGE_WND);
  // Writes the settings file first, so that its absence after the factory set proves a deletion.
  g_MainFrm.WriteSettings();
  Touch("NAND Flash/APP/Appls/UserPB/book.pb");
  Touch("NAND Flash/APP/Appls/touchval.CFG");  // kept whatever the case
  Touch("NAND Flash/APP/Appls/dmb_db.dmb");
  Touch("NAND Flash/APP/Appls/Hidden.dat");
  Touch("NAND Flash/APP/Appls/Sub/inner.txt");  // folders are not walked
  Touch("NAND Flash/APP/Appls/UserPB/secret.pb");
  // The attribute can only be set once the file exists. One hidden file lies in each of the two
  // folders that are cleared, to show that the rule holds in both.
  SetFileAttributes(TEXT("\\NAND Flash\\APP\\Appls\\Hidden.dat"), FILE_ATTRIBUTE_HIDDEN);
  SetFileAttributes(TEXT("\\NAND Flash\\APP\\Appls\\UserPB\\secret.pb"), FILE_ATTRIBUTE_HIDDEN);
  // Values other than the defaults, so that their return to 0 can be seen below.
  g_MainFrm.m_MainSetting.balance = 5;
  g_MainFrm.m_LastSource = {8, 1, 8};
  g_MainFrm.m_MainSetting.backstageFlags = 3;

  Send(WM_FACTORY_CMD, 0, 0);

  // Ordinary files go, while hidden ones, the two names on the keep list and everything below Sub
  // stay. UserPB loses its ordinary file but remains as a folder.
  struct {
    const char* file;
    bool kept;
  } files[] = {{"NAND Flash/APP/Appls/UserPB/book.pb", false}, {"NAND Flash/APP/Appls/MainSetting.cfg", false},
               {"NAND Flash/APP/Appls/touchval.CFG", true},    {"NAND Flash/APP/Appls/dmb_db.dmb", true},
               {"NAND Flash/APP/Appls/Hidden.dat", true},      {"NAND Flash/APP/Appls/Sub/inner.txt", true},
               {"NAND Flash/APP/Appls/UserPB/secret.pb", true}, {"NAND Flash/APP/Appls/UserPB", true}};
  for (const auto& f : files) EXPECT_EQ(f.kept, std::filesystem::exists(Fs(f.file))) << f.file;
  // Backstage is told to clear its paired devices (bit 7) once.
  auto flags = backstage.Messages(WM_BACKSTAGE_FLAGS);
  ASSERT_EQ(1u, flags.size());
  // Only bit 7 is looked at; the other bits may carry the ordinary flags.
  EXPECT_EQ(0x80u, flags[0].wParam & 0x80);
  // The settings in memory are the defaults, so the next power-off does
  // not write the old ones back.
  EXPECT_EQ(0, g_MainFrm.m_MainSetting.balance);
  EXPECT_EQ(0, g_MainFrm.m_LastSource.nAVSrc);
  // Bit 7 is a one-time command and must not end up in the stored flags, which still read 3.
  EXPECT_EQ(3, g_MainFrm.m_MainSetting.backstageFlags);
  EXPECT_EQ(0, AudiomgrGet(CTL_GetInitialized, NULL, 0));  // the audio manager is closed
}

// A name of 255 characters makes a path longer than any path buffer: the
// start's hiding of the flash root and the factory set pass it by (it
// cannot be reached by a path either) and do the rest.
TEST_F(StateMessagesTest, NamesTooLongForAPathArePassedByAtStartAndByTheFactorySet) {
  // The flash root's path takes 12 characters with both its backslashes, so the full path has 267
  // and exceeds MAX_PATH, which is 260.
  const std::string longName(255, 'n');
  Touch("NAND Flash/" + longName);
  // Each folder also gets a file with a short name, which shows that the long one does not keep
  // the others from being handled. All must exist before Start, where the hiding takes place.
  Touch("NAND Flash/short.dat");
  Touch("NAND Flash/APP/Appls/" + longName);
  Touch("NAND Flash/APP/Appls/short.dat");
  Start(kEurope);
  // Compared as a whole value, so no attribute but hidden may be set.
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN), GetFileAttributes(TEXT("\\NAND Flash\\short.dat")));
  // The log must hold no attempt on the long name, not even a failed one.
  EXPECT_FALSE(Logged("SetHiddenSystemFiles[\\NAND Flash\\nnnn"));
  hu::test::FakeWindow backstage(BACKSTAGE_WND, BACKSTAGE_WND);
  Send(WM_FACTORY_CMD, 0, 0);
  EXPECT_FALSE(std::filesystem::exists(Fs("NAND Flash/APP/Appls/short.dat")));
  // Checked through the unit's own file tree, because a device path cannot reach this name.
  EXPECT_TRUE(std::filesystem::exists(Fs("NAND Flash/APP/Appls/" + longName)));
  EXPECT_TRUE(std::filesystem::exists(Fs("NAND Flash/" + longName)));
}

TEST_F(StateMessagesTest, PhoneMuteFromTheAvPortByte) {
  Start(kEurope);
  HWND popup = g_PhoneMuteWindow.GetSafeHwnd();
  // Reads the rectangle anew at each call, since the shell may move the pop-up between messages.
  auto rect = [&] {
    RECT rc = {};
    GetWindowRect(popup, &rc);
    return rc;
  };
  // Not muted before: muted while the input is active, unmuted after.
  Send(WM_AV_PORT_INFO, 0, 0);
  // The input is active while bit 2 of the byte is clear: 0 mutes and 4 ends the mute. The pop-up
  // then covers the whole screen, and the mute shows in both the shell and the audio manager.
  EXPECT_TRUE(IsWindowVisible(popup));
  EXPECT_EQ((RECT{0, 0, 800, 480}), rect());
  EXPECT_EQ(popup, GetForegroundWindow());
  EXPECT_EQ(1, g_MainFrm.m_bMute.load());
  EXPECT_EQ(1, Audio().userMute);
  Send(WM_AV_PORT_INFO, 4, 0);
  EXPECT_FALSE(IsWindowVisible(popup));
  EXPECT_EQ(0, g_MainFrm.m_bMute.load());
  EXPECT_EQ(0, Audio().userMute);

  // Muted before: the end leaves it muted.
  g_MainFrm.m_bMute.store(1);
  Send(WM_AV_PORT_INFO, 0, 0);
  Send(WM_AV_PORT_INFO, 4, 0);
  EXPECT_EQ(1, g_MainFrm.m_bMute.load());
  // The end left the mute on, so it is cleared by hand to start the next steps unmuted.
  g_MainFrm.m_bMute.store(0);

  // The rear camera (flag bit 1 set by default) hides the pop-up while it
  // shows and brings it back when it ends.
  Send(WM_AV_PORT_INFO, 0, 0);
  // The phone input stays active all through the camera's time, which is why the pop-up has to
  // return when the camera ends.
  Send(WM_REAR_CAM_INFO, 1, 0);
  EXPECT_EQ(1, g_MainFrm.m_bRearCamera);
  EXPECT_FALSE(IsWindowVisible(popup));
  Send(WM_REAR_CAM_INFO, 0, 0);
  EXPECT_TRUE(IsWindowVisible(popup));
  Send(WM_AV_PORT_INFO, 4, 0);

  // The illumination bit alone does nothing to the phone mute; with the
  // setting off the input is ignored.
  Send(WM_AV_PORT_INFO, 5, 0);
  // 5 is bit 0, the illumination, plus bit 2, so the phone input is at rest.
  EXPECT_FALSE(IsWindowVisible(popup));
  g_MainFrm.m_MainSetting.phoneMute = 0;
  // 1 has bit 2 clear and would mute if the setting were on.
  Send(WM_AV_PORT_INFO, 1, 0);
  EXPECT_FALSE(IsWindowVisible(popup));
  EXPECT_EQ(0, g_MainFrm.m_bMute.load());
}

TEST_F(StateMessagesTest, RearCameraOnlyWhileItsFlagIsSet) {
  Start(kEurope);
  // 1 sets bit 0 only; bit 1, which allows the rear camera, is clear, so the message must change
  // nothing.
  g_MainFrm.m_MainSetting.backstageFlags = 1;
  Send(WM_REAR_CAM_INFO, 1, 0);
  EXPECT_EQ(0, g_MainFrm.m_bRearCamera);
  g_MainFrm.m_MainSetting.backstageFlags = 3;
  // Any value but -1 would do: it makes the reset at the camera's start visible.
  g_MainFrm.nLastSrc = 2;
  Send(WM_REAR_CAM_INFO, 1, 0);
  EXPECT_EQ(1, g_MainFrm.m_bRearCamera);
  EXPECT_EQ(-1, g_MainFrm.nLastSrc);
}

}  // namespace
}  // namespace conductortest
