// Phone calls, the Bluetooth, iPod and DVB-T reports, the rear zone and the
// navigation voice over the media: the audio-source block, the volume
// around a call, the bar's buttons and what the players and the audio
// manager are told.
#include <functional>

#include "AvManShared.h"
#include "audiomgr.h"
#include "conductor_fixture.h"
#include "hu/shared.h"
#include "kvo_messages.h"

namespace conductortest {
namespace {

class PhoneVoiceTest : public ConductorAudioTest {
 protected:
  HWND Main() { return g_MainFrm.GetSafeHwnd(); }
  LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) { return SendMessage(Main(), msg, wParam, lParam); }
  AM_CONTROL& Control() { return HuSharedBlock<AM_SHARED>(AM_SHARED_NAME)->control; }
  DWORD Button(int n) { return g_MainFrm.m_SourceButtons.GetButtonState(n); }
};

TEST_F(PhoneVoiceTest, FrontByteOfEachSourceAndEdition) {
  struct Case {
    DWORD edition;
    int source;
    int sdars;  // satellite tuner kind
    BYTE voxa;  // VOXA audio byte
    BYTE front;
  } cases[] = {
      {kEurope, SRC_RADIO, 3, 0, 0x00},      {kEurope, SRC_DISC, 3, 0, 0x10},     {kEurope, SRC_IPOD, 3, 0, 0x04},
      {kEurope, SRC_EXTERN, 3, 0, 0x30},     {kEurope, SRC_TV, 3, 0, 0x01},       {kEurope, SRC_BLUETOOTH, 3, 0, 0x03},
      {kEurope, SRC_MOVIE, 3, 0, 0x22},      {kEurope, SRC_MUSIC, 3, 0, 0x21},    {kKorea, SRC_TV, 3, 0, 0x02},
      {kTurkey, SRC_TV, 3, 0, 0x42},         {kUsaFenwatch, SRC_TV, 1, 0, 0x41},  {kUsaFenwatch, SRC_TV, 2, 0, 0x40},
      {kUsaFenwatch, SRC_TV, 3, 0, 0x42},    {kUsaVoxa, SRC_EXTERN, 3, 0, 0x60},  {kUsaVoxa, SRC_VOXA_MEDIA, 3, 1, 0x50},
      {kUsaVoxa, SRC_VOXA_MEDIA, 3, 2, 0x52}, {kUsaVoxa, SRC_VOXA_MEDIA, 3, 3, 0x51},
      {kUsaVoxa, SRC_VOXA_MEDIA, 3, 0, 0xFF},
  };
  Start(kEurope, false);
  for (const Case& c : cases) {
    g_MainFrm.m_nBuyerIndex = static_cast<int>(c.edition);
    g_MainFrm.m_dwBuyerCode = BUYERCODE_CODES[c.edition];
    g_MainFrm.m_nSdarsType = c.sdars;
    g_MainFrm.m_VoxaReport[2] = c.voxa;
    g_MainFrm.m_ZoneRouting[0] = 0x77;
    g_MainFrm.SetAudioSource(c.source, 1);
    EXPECT_EQ(c.front, g_MainFrm.m_ZoneRouting[0]) << c.edition << " source " << c.source;
  }
}

TEST_F(PhoneVoiceTest, SourceEndsAndTheSourcesThatHaveNoSound) {
  Start(kEurope, false);
  std::atomic<int>* running = g_MainFrm.m_bRunning;
  running[SRC_DISC] = running[SRC_MUSIC] = 1;
  g_MainFrm.m_ZoneRouting[0] = 0x77;
  for (int s : {SRC_NAVI, SRC_PHOTO, SRC_SETUP, SRC_INTERNET}) g_MainFrm.SetAudioSource(s, 1);
  EXPECT_EQ(0x77, g_MainFrm.m_ZoneRouting[0]);
  g_MainFrm.SetAudioSource(SRC_BLUETOOTH, 0);  // the highest running source plays
  EXPECT_EQ(0x21, g_MainFrm.m_ZoneRouting[0]);
  g_MainFrm.SetAudioSource(SRC_MUSIC, 0);  // no Bluetooth: none
  EXPECT_EQ(0xFF, g_MainFrm.m_ZoneRouting[0]);
  running[SRC_BLUETOOTH] = 1;
  g_MainFrm.SetAudioSource(SRC_DISC, 0);
  EXPECT_EQ(0x03, g_MainFrm.m_ZoneRouting[0]);
  g_MainFrm.m_bBtCall = 1;  // during a call Bluetooth audio is not switched to
  g_MainFrm.m_ZoneRouting[0] = 0x10;
  g_MainFrm.SetAudioSource(SRC_BLUETOOTH, 1);
  EXPECT_EQ(0x10, g_MainFrm.m_ZoneRouting[0]);
}

TEST_F(PhoneVoiceTest, CallStatesAsSequences) {
  struct Step {
    int state;
    int inCall, volume;
    bool phoneInt;  // the audio manager's phone interruption
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    size_t closes;  // WM_CLOSE to KVO_BlueTooth
  } cases[] = {
      {"call and end", {{1, 1, 16, true}, {0, 0, 9, false}}, 1},
      {"a second call keeps the first saved volume", {{1, 1, 16, true}, {1, 1, 16, true}, {0, 0, 9, false}}, 1},
      {"without the Bluetooth program", {{3, 2, 16, true}, {0, 0, 9, false}}, 0},
      // A call moved to the handset (2) and back (3) is a call all along:
      // its end gives back the volume from before it.
      {"to the handset and back", {{1, 1, 16, true}, {2, 2, 16, true}, {3, 2, 16, true}, {0, 0, 9, false}}, 1},
      {"on the handset from the start", {{2, 2, 16, true}, {3, 2, 16, true}, {2, 2, 16, true}, {0, 0, 9, false}}, 0},
  };
  Start(kEurope);
  hu::test::FakeWindow bt(BLUETOOTH_WND, BLUETOOTH_WND);
  bt.Answer(WM_CLOSE, 0);  // it stays for the next case
  for (const Case& c : cases) {
    bt.Clear();
    Send(WM_BT_CALL, 0, 0);
    AudiomgrSet(CTL_PhoneIntEnd, NULL, 0);
    g_MainFrm.m_bBtCall = 0;
    g_MainFrm.m_nVolume.store(9);
    SetForegroundWindow(Main());  // the call comes over the home screen
    bt.Clear();
    int i = 0;
    for (const Step& s : c.steps) {
      Send(WM_BT_CALL, s.state, 0);
      EXPECT_EQ(s.inCall, g_MainFrm.m_bBtCall) << c.name << " step " << i;
      EXPECT_EQ(s.volume, g_MainFrm.m_nVolume.load()) << c.name << " step " << i;
      EXPECT_EQ(s.phoneInt, Control().srcInt != 0) << c.name << " step " << i;
      i++;
    }
    EXPECT_EQ(c.closes, bt.Messages(WM_CLOSE).size()) << c.name;
  }
}

// A ringing phone's first ring brings the phone's screen, over the camera
// too; its reminders every 5 s (WM_BT_CALL 1 again) leave the camera in
// front while it shows, and bring the phone back once it has gone.
TEST_F(PhoneVoiceTest, RingRemindersLeaveTheCameraInFront) {
  Start(kEurope);
  hu::test::FakeWindow backstage(BACKSTAGE_WND, BACKSTAGE_WND);  // its call goes on
  hu::test::FakeWindow bt(BLUETOOTH_WND, BLUETOOTH_WND, WS_POPUP | WS_VISIBLE);
  bt.Answer(WM_CLOSE, 0);  // it stays for the next case
  hu::test::FakeWindow camera(BACKVIEW_WND, BACKVIEW_WND, WS_POPUP | WS_VISIBLE);
  struct Case {
    const char* what;
    bool camera_first;  // reverse engaged before the first ring
  } cases[] = {{"reverse during the ring", false}, {"a ring while in reverse", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Send(WM_BT_CALL, 0, 0);
    Send(WM_REAR_CAM_INFO, 0, 0);
    SetForegroundWindow(Main());
    if (c.camera_first) {
      Send(WM_REAR_CAM_INFO, 1, 0);
      SetForegroundWindow(camera.hwnd());
    }
    Send(WM_BT_CALL, 1, 0);
    EXPECT_EQ(bt.hwnd(), GetForegroundWindow());  // the first ring, by design
    if (!c.camera_first) Send(WM_REAR_CAM_INFO, 1, 0);
    SetForegroundWindow(camera.hwnd());  // backview comes up
    for (int reminder = 0; reminder < 3; reminder++) {
      RunFor(5000);
      Send(WM_BT_CALL, 1, 0);
      EXPECT_EQ(camera.hwnd(), GetForegroundWindow()) << "reminder " << reminder;
      EXPECT_EQ(1, g_MainFrm.m_bBtCall);
    }
    // Reverse out: backview ends, and the next reminder shows the phone.
    Send(WM_REAR_CAM_INFO, 0, 0);
    SetForegroundWindow(Main());
    Send(WM_BT_CALL, 1, 0);
    EXPECT_EQ(bt.hwnd(), GetForegroundWindow());
  }
}

// The camera never takes the front from the phone's screen, which a ring
// brings over it: the call's end gives the camera back while it shows,
// whether or not the phone's screen closes.
TEST_F(PhoneVoiceTest, ACallThatEndsInReverseGivesTheCameraBack) {
  Start(kEurope);
  hu::test::FakeWindow backstage(BACKSTAGE_WND, BACKSTAGE_WND);
  hu::test::FakeWindow bt(BLUETOOTH_WND, BLUETOOTH_WND, WS_POPUP | WS_VISIBLE);
  bt.Answer(WM_CLOSE, 0);  // it stays, as for a call begun on the phone
  hu::test::FakeWindow camera(BACKVIEW_WND, BACKVIEW_WND, WS_POPUP | WS_VISIBLE);
  struct Case {
    const char* what;
    WPARAM first;  // the call's first report
  } cases[] = {{"a ring", 1}, {"a call on the handset, then a ring", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Send(WM_REAR_CAM_INFO, 1, 0);
    SetForegroundWindow(camera.hwnd());
    Send(WM_BT_CALL, c.first, 0);
    Send(WM_BT_CALL, 1, 0);
    EXPECT_EQ(bt.hwnd(), GetForegroundWindow());  // the ring, by design
    Send(WM_BT_CALL, 0, 0);
    EXPECT_EQ(camera.hwnd(), GetForegroundWindow());
  }
  // Without the camera the call's end leaves the front as it is.
  Send(WM_REAR_CAM_INFO, 0, 0);
  Send(WM_BT_CALL, 1, 0);
  Send(WM_BT_CALL, 0, 0);
  EXPECT_EQ(bt.hwnd(), GetForegroundWindow());
}

// A ring starts the phone's program, which may come up only after the
// call's next reports. A call that ends (rejected, ended by the phone,
// answered and ended) before the program is up finds no window to close: up
// later, the program is closed and the sound stays with the user's source,
// whatever was in front when the ring came. Asked for again meanwhile (a new
// ring, the phone key), it stays. Up while the call lasts, answered or moved
// to the handset before, it is the call's, which closes it at its end: it
// takes no sound meanwhile. Started by the phone key in a call the phone
// began without it, it is the user's: the call's end leaves it, and it plays.
TEST_F(PhoneVoiceTest, APhoneProgramThatComesUpLate) {
  enum Closed { kOnUp, kAtCallEnd, kNever };
  struct Case {
    const char* what;
    const char* front;      // the window in front when the call comes
    std::vector<int> call;  // the call's reports before the program is up
    bool phone_key;         // the phone key after them
    BYTE played;            // byte 0 once the program is up
    Closed closed;
  } cases[] = {
      {"ended in its ring, setup in front", "setup", {1, 0}, false, 0x21, kOnUp},
      {"answered and ended, setup in front", "setup", {1, 3, 0}, false, 0x21, kOnUp},
      {"ended in its ring, the player in front", "player", {1, 0}, false, 0x21, kOnUp},
      {"ended in its ring, the home screen in front", "home", {1, 0}, false, 0x21, kOnUp},
      {"a second ring before it is up", "setup", {1, 0, 1}, false, 0x21, kAtCallEnd},
      {"the phone key after the call's end", "setup", {1, 0}, true, 0x03, kNever},
      {"ringing", "setup", {1}, false, 0x21, kAtCallEnd},
      {"answered in its ring", "setup", {1, 3}, false, 0x21, kAtCallEnd},
      {"moved to the handset in its ring", "player", {1, 2}, false, 0x21, kAtCallEnd},
      {"a call the phone began, then the phone key", "setup", {3}, true, 0x03, kNever},
  };
  Start(kEurope);
  Send(WM_BT_STATE, 5, 0);  // a phone connected: the phone key works
  hu::test::FakeWindow player(AUDIO_WND, AUDIO_WND, WS_POPUP | WS_VISIBLE);
  hu::test::FakeWindow setup(SETUP_WND, SETUP_WND, WS_POPUP | WS_VISIBLE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Send(WM_BT_CALL, 0, 0);
    Send(WM_SOURCE_STATE, SRC_BLUETOOTH, 0);
    Send(WM_SOURCE_STATE, SRC_MUSIC, 1);
    ASSERT_EQ(0x21, g_MainFrm.m_ZoneRouting[0]);
    const std::string front = c.front;
    SetForegroundWindow(front == "setup" ? setup.hwnd() : front == "player" ? player.hwnd() : Main());
    // The program is not there: the ring's start of it has not come up.
    for (int state : c.call) Send(WM_BT_CALL, state, 0);
    if (c.phone_key) Send(WM_SHELL_KEY, KEY_PHONE | 1 << 16, 0);
    const int inCall = g_MainFrm.m_bBtCall;
    hu::test::FakeWindow bt(BLUETOOTH_WND, BLUETOOTH_WND, WS_POPUP | WS_VISIBLE);
    bt.Answer(WM_CLOSE, 0);
    SetForegroundWindow(bt.hwnd());
    Send(WM_SOURCE_STATE, SRC_BLUETOOTH, 1);
    hu::test::PumpMessages();
    EXPECT_EQ(c.closed == kOnUp ? 1u : 0u, bt.Messages(WM_CLOSE).size());
    BYTE main = 0;
    ASSERT_TRUE(AudiomgrGet(CTL_AudioSrcMain, &main, 1));
    EXPECT_EQ(c.played, g_MainFrm.m_ZoneRouting[0]) << "in call " << inCall;
    EXPECT_EQ(c.played, main);
    Send(WM_BT_CALL, 0, 0);
    hu::test::PumpMessages();
    EXPECT_EQ(c.closed == kNever ? 0u : 1u, bt.Messages(WM_CLOSE).size());
    if (c.closed != kNever) {
      // Its window closed, it reports down as it ends.
      Send(WM_SOURCE_STATE, SRC_BLUETOOTH, 0);
      EXPECT_EQ(0x21, g_MainFrm.m_ZoneRouting[0]);
    }
  }
}

// A call that comes within a second of a next-source press is not covered
// by the source chosen: the choice still due is dropped.
TEST_F(PhoneVoiceTest, ACallDropsANextSourceChoiceStillDue) {
  struct Case {
    const char* what;
    DWORD edition;
    std::function<void()> call;
  } cases[] = {
      {"Bluetooth, ringing", kEurope, [&] { Send(WM_BT_CALL, 1, 0); }},
      {"Bluetooth, without its program", kEurope, [&] { Send(WM_BT_CALL, 3, 0); }},
      {"Bluetooth, on the handset", kEurope, [&] { Send(WM_BT_CALL, 2, 0); }},
      {"VOXA", kUsaVoxa,
       [&] {
         Send(WM_VOXA_REPORT, 2, 2);
         Send(WM_VOXA_REPORT, 5, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Install("discplayer.exe");
    Start(c.edition);
    hu::test::FakeWindow radio(RADIO_WND, RADIO_WND, WS_POPUP | WS_VISIBLE);
    Send(WM_SOURCE_STATE, SRC_RADIO, 1);
    SetForegroundWindow(radio.hwnd());
    Send(WM_SHELL_KEY, KEY_NEXT_SOURCE | 1 << 16, 0);
    ASSERT_EQ(SRC_DISC, g_MainFrm.m_nMoveNextSrc);
    RunFor(500);
    c.call();
    RunFor(2000);
    hu::test::PumpMessages();
    EXPECT_TRUE(Running(u"discplayer.exe").empty());
    EXPECT_EQ(0, g_MainFrm.m_bNextSrcPending);
    EXPECT_FALSE(IsWindowVisible(g_LoadingWindow.GetSafeHwnd()));
  }
}

// The end of a prompt whose mix was started reaches the audio manager and
// the players even when the sound was muted meanwhile.
TEST_F(PhoneVoiceTest, APromptThatEndsWhileMutedStillEnds) {
  struct Case {
    const char* what;
    std::function<void()> mute, unmute;
  } cases[] = {
      {"the mute key", [&] { Send(WM_SHELL_KEY, KEY_MUTE | 1 << 16, 0); },
       [&] { Send(WM_SHELL_KEY, KEY_MUTE | 1 << 16, 0); }},
      {"the phone-mute input", [&] { Send(WM_AV_PORT_INFO, 0, 0); }, [&] { Send(WM_AV_PORT_INFO, 4, 0); }},
  };
  Start(kEurope);
  hu::test::FakeWindow video(VIDEO_WND, VIDEO_WND);
  g_MainFrm.m_bRunning[SRC_MOVIE] = 1;
  const UINT guidance = RegisterWindowMessage(TEXT("NAV_VOICE_GUIDANCE"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    video.Clear();
    SetForegroundWindow(Main());
    Send(guidance, 1, 0);
    ASSERT_EQ(1, Control().naviInt);
    c.mute();
    ASSERT_EQ(1, g_MainFrm.m_bMute.load());
    Send(guidance, 0, 0);
    RunFor(300);
    EXPECT_EQ(0, Control().naviInt);
    auto got = video.Messages(WM_MEDIA_VOICE_MUTE);
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(0u, got[1].wParam);
    c.unmute();
    EXPECT_EQ(0, g_MainFrm.m_bMute.load());
  }
}

// backstage ended during a call (a crash, a kill) can no longer end it:
// the shell does, and the volume from before the call comes back.
TEST_F(PhoneVoiceTest, ACallEndsWhenBackstageIsGone) {
  Start(kEurope);
  auto backstage = std::make_unique<hu::test::FakeWindow>(BACKSTAGE_WND, BACKSTAGE_WND);
  g_MainFrm.m_nVolume.store(9);
  Send(WM_BT_CALL, 3, 0);
  RunFor(2000);
  ASSERT_EQ(2, g_MainFrm.m_bBtCall);
  backstage.reset();
  RunFor(1000);
  EXPECT_EQ(0, g_MainFrm.m_bBtCall);
  EXPECT_EQ(9, g_MainFrm.m_nVolume.load());
  EXPECT_EQ(0, Control().srcInt);
}

TEST_F(PhoneVoiceTest, BluetoothIpodAndDvbtReportsSetTheButtons) {
  Start(kEurope);
  Send(WM_BT_STATE, 5, 0);
  EXPECT_EQ(1, g_MainFrm.m_nBtState);
  EXPECT_EQ(static_cast<DWORD>(BUTTON_STATE_NORMAL), Button(SRC_BLUETOOTH));
  Send(WM_BT_STATE, 9, 0);  // not a link state
  EXPECT_EQ(1, g_MainFrm.m_nBtState);
  Send(WM_BT_STATE, 2, 0);
  EXPECT_EQ(0, g_MainFrm.m_nBtState);
  EXPECT_EQ(static_cast<DWORD>(BUTTON_STATE_DISABLED), Button(SRC_BLUETOOTH));

  Send(WM_IPOD_STATE, 1, 0);
  EXPECT_EQ(static_cast<DWORD>(BUTTON_STATE_NORMAL), Button(SRC_IPOD));
  EXPECT_EQ(static_cast<DWORD>(BUTTON_STATE_DISABLED), Button(SRC_EXTERN));
  g_MainFrm.m_MainSetting.rearZoneOn = 1;
  g_MainFrm.m_MainSetting.rearSource = 6;
  Send(WM_IPOD_STATE, 0, 0);  // ignored while the rear zone plays the movie player
  EXPECT_EQ(1, g_MainFrm.m_nIpodState);
  g_MainFrm.m_MainSetting.rearZoneOn = 0;
  Send(WM_IPOD_STATE, 2, 0);  // bit 0 clear: detached
  EXPECT_EQ(static_cast<DWORD>(BUTTON_STATE_DISABLED), Button(SRC_IPOD));
  EXPECT_EQ(static_cast<DWORD>(BUTTON_STATE_NORMAL), Button(SRC_EXTERN));

  Send(WM_DVBT_MODULE_STATE, 1, 0);  // not a DVB-T edition
  EXPECT_EQ(0, g_MainFrm.m_nDvbtModule);
}

TEST_F(PhoneVoiceTest, DvbtModuleOnADvbtEdition) {
  Start(kTurkey);
  for (int connected : {1, 0, 1}) {
    Send(WM_DVBT_MODULE_STATE, connected, 0);
    EXPECT_EQ(connected, g_MainFrm.m_nDvbtModule);
    EXPECT_EQ(static_cast<DWORD>(connected ? BUTTON_STATE_NORMAL : BUTTON_STATE_DISABLED), Button(SRC_TV));
  }
}

TEST_F(PhoneVoiceTest, MultiZoneSetRoutesTheRearAndStoresTheSettings) {
  Start(kEurope);
  struct Case {
    WPARAM wParam;
    LPARAM lParam;
    BYTE rear, zone, speaker;
  } cases[] = {
      {1 | 6 << 16, 1, 0x22, 1, 1},
      {1 | 4 << 16, 0, 0x01, 1, 0},  // the TV input of the edition
      {1 | 8 << 16, 1, 0x01, 1, 0},  // rear source 8: nothing changes
      {0 | 1 << 16, 1, 0x10, 0, 1},
  };
  for (const Case& c : cases) {
    Send(WM_MULTIZONE_SET, c.wParam, c.lParam);
    EXPECT_EQ(c.rear, g_MainFrm.m_ZoneRouting[1]) << std::hex << c.wParam;
    EXPECT_EQ(c.zone, g_MainFrm.m_ZoneRouting[2]) << std::hex << c.wParam;
    EXPECT_EQ(c.speaker, g_MainFrm.m_ZoneRouting[4]) << std::hex << c.wParam;
    EXPECT_EQ(c.zone, g_MainFrm.m_MainSetting.rearZoneOn);
  }
  EXPECT_EQ(1, g_MainFrm.m_MainSetting.rearSource);
}

TEST_F(PhoneVoiceTest, MediaVoiceMuteTellsThePlayersAndMixes) {
  Start(kEurope);
  hu::test::FakeWindow video(VIDEO_WND, VIDEO_WND);
  hu::test::FakeWindow audio(AUDIO_WND, AUDIO_WND);
  g_MainFrm.m_bRunning[SRC_MOVIE] = 1;
  g_MainFrm.MediaVoiceMute(1, 1);
  ASSERT_EQ(1u, video.Messages(WM_MEDIA_VOICE_MUTE).size());
  EXPECT_EQ(1u, video.Messages(WM_MEDIA_VOICE_MUTE)[0].wParam);
  EXPECT_TRUE(audio.Messages(WM_MEDIA_VOICE_MUTE).empty());  // not running
  EXPECT_EQ(1, Control().naviInt);
  g_MainFrm.MediaVoiceMute(0, 1);
  EXPECT_EQ(0, Control().naviInt);
  // With the navigation voice off nothing is ducked and nothing mixed.
  video.Clear();
  g_MainFrm.m_MainSetting.naviVoice = 0;
  g_MainFrm.MediaVoiceMute(1, 1);
  EXPECT_TRUE(video.Messages().empty());
  EXPECT_EQ(0, Control().naviInt);
}

TEST_F(PhoneVoiceTest, WayfellGivesOnlyTheInnermostCallsAudioCommand) {
  Start(kUsaFenwatch);  // Wayfell in region 0
  ASSERT_EQ(std::u16string(u"Wayfell"), std::u16string(g_MainFrm.m_szMapWndName));
  hu::test::FakeWindow video(VIDEO_WND, VIDEO_WND);
  g_MainFrm.m_bRunning[SRC_MOVIE] = 1;
  // The player, told of the voice, has a change of voice setting come in
  // before it answers: the inner call ends the mix, and the outer one must
  // not start it again.
  bool once = false;
  video.OnMessage(WM_MEDIA_VOICE_MUTE, [&](HWND, UINT, WPARAM wParam, LPARAM) -> LRESULT {
    if (wParam == 1 && !once) {
      once = true;
      SendMessage(g_MainFrm.GetSafeHwnd(), WM_VOICE_SET, 16, 0);
    }
    return 0;
  });
  UINT guidance = RegisterWindowMessage(TEXT("NAV_VOICE_GUIDANCE"));
  SendMessage(Main(), guidance, 1, 0);
  auto got = video.Messages(WM_MEDIA_VOICE_MUTE);
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ(1u, got[0].wParam);
  EXPECT_EQ(0u, got[1].wParam);
  EXPECT_EQ(0, Control().naviInt);
  EXPECT_EQ(2, g_MainFrm.m_nNaviVoiceCount);
}

}  // namespace
}  // namespace conductortest
