// What the shell holds for the car, the phone and the navigation across a
// power cycle, or across an accessory drop just after power-on.
#include <algorithm>

#include "AvManShared.h"
#include "audiomgr.h"
#include "conductor_fixture.h"
#include "hu/shared.h"
#include "kvo_messages.h"

namespace conductortest {
namespace {

class PowerCycleTest : public ConductorAudioTest {
 protected:
  hu::test::Unit::Options UnitOptions() override { return StepsWhenQuiet(); }
  HWND Main() { return g_MainFrm.GetSafeHwnd(); }
  LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) { return SendMessage(Main(), msg, wParam, lParam); }
  LONG NaviInt() { return HuSharedBlock<AM_SHARED>(AM_SHARED_NAME)->control.naviInt; }

  // Starts the shell with its micom link checked, as a unit runs.
  void StartUp(DWORD edition) {
    Start(edition);
    RunFor(LINK_CHECK_MS);
    ASSERT_TRUE(Until([] { return g_GhostAVCom.IsPortOpen(); }));
  }
  // The micom reports power state `state` ("on", "off" or a number) with
  // the ignition still on, and the shell answers it.
  void Power(const char* state, int answer) {
    Micom({"power", state, "0"});
    ASSERT_TRUE(Until([&] {
      if (sim_->View().power_state == answer) return true;
      RunFor(20);
      return false;
    }));
  }
  // Off and on again; the restore of the last source has had `ms` to run.
  void PowerCycle(uint64_t ms = 2000) {
    Power("off", 6);
    Power("on", 3);
    RunFor(ms);
  }
  // The board lines written since the last look, "line=N value=V".
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    for (const std::string& t : board_->TakeRecord())
      if (t.rfind("gpio write ", 0) == 0) out.push_back(t.substr(11));
    return out;
  }
  static bool Has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }
};

// Power-off ends the shell's side of a call, the user's volume back first:
// the audio manager keeps it over the off time, and the next call saves it
// and sets the call volume again.
TEST_F(PowerCycleTest, ABluetoothCallEndsWithThePowerOff) {
  struct Case {
    const char* what;
    std::vector<int> states;
  } cases[] = {{"ringing", {1}}, {"without its program", {3}}, {"moved to the handset", {1, 3, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    StartUp(kEurope);
    hu::test::FakeWindow backstage(BACKSTAGE_WND, BACKSTAGE_WND);  // the call's teller runs
    g_MainFrm.m_nVolume.store(9);
    g_MainFrm.ApplyVolume(1, 0);
    for (int s : c.states) Send(WM_BT_CALL, s, 0);
    ASSERT_EQ(16, g_MainFrm.m_nVolume.load());
    Power("off", 6);
    EXPECT_EQ(0, g_MainFrm.m_bBtCall);
    EXPECT_EQ(9, g_MainFrm.m_nVolume.load());
    Power("on", 3);
    RunFor(2000);
    EXPECT_EQ(9, g_MainFrm.m_nVolume.load());  // the call volume would come back as 10, the start's most
    Send(WM_BT_CALL, 1, 0);
    EXPECT_EQ(16, g_MainFrm.m_nVolume.load());
    Send(WM_BT_CALL, 0, 0);
    EXPECT_EQ(9, g_MainFrm.m_nVolume.load());
  }
}

// A VOXA call's source does not stand for what played: the power-off
// records the radio the call interrupted, the power-on brings it back, and
// a call that goes on takes its source again after the restore, to give
// the radio back at its end.
TEST_F(PowerCycleTest, AVoxaCallAcrossAPowerCycleGivesBackWhatPlayedBeforeIt) {
  struct Case {
    const char* what;
    bool endsWhileOff;
  } cases[] = {{"the call ends while the unit is off", true}, {"the call goes on", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    StartUp(kUsaVoxa);
    hu::test::FakeWindow frame(CWM_FRAME_WND, CWM_FRAME_WND);
    {
      hu::test::FakeWindow radio(RADIO_WND, RADIO_WND, WS_POPUP | WS_VISIBLE);
      Send(WM_SOURCE_STATE, SRC_RADIO, 1);
      SetForegroundWindow(radio.hwnd());
      Send(WM_VOXA_REPORT, 2, 2);
      Send(WM_VOXA_REPORT, 5, 1);
      ASSERT_EQ(SRC_RADIO, g_MainFrm.nLastSrc);
      ASSERT_EQ(NULL, FindWindow(NULL, RADIO_WND));  // the call source closed it
    }
    Send(WM_SOURCE_STATE, SRC_VOXA_MEDIA, 1);
    Power("off", 6);
    EXPECT_EQ(SRC_RADIO, g_MainFrm.m_LastSource.nAVSrc);
    if (c.endsWhileOff) {
      Send(WM_VOXA_REPORT, 5, 0);
      Send(WM_VOXA_REPORT, 2, 0);
    }
    hu::test::FakeWindow radio(RADIO_WND, RADIO_WND, WS_POPUP | WS_VISIBLE);
    radio.Answer(WM_CLOSE, 0);
    g_MainFrm.m_bRadioReady = 1;
    Power("on", 3);
    RunFor(2000);
    ASSERT_EQ(0, g_MainFrm.m_nLastSrcExec);
    if (c.endsWhileOff) {
      EXPECT_EQ(radio.hwnd(), GetForegroundWindow());
      EXPECT_EQ(0, g_MainFrm.m_bVoxaMediaPending);
      continue;
    }
    EXPECT_EQ(0x52, g_MainFrm.m_ZoneRouting[0]);
    EXPECT_EQ(SRC_RADIO, g_MainFrm.nLastSrc);
    radio.Clear();
    Send(WM_VOXA_REPORT, 5, 0);
    EXPECT_FALSE(radio.Messages(WM_VOLUME_CHANGE).empty());
    EXPECT_EQ(radio.hwnd(), GetForegroundWindow());
  }
}

// An announcement on at the power-off: the radio that plays it and its
// volume are not what the user had. The power-off records what played
// before it and puts the user's volume back before the audio manager
// closes with it, so the power-on brings those back.
TEST_F(PowerCycleTest, AnAnnouncementAcrossAPowerCycleGivesBackWhatPlayedBeforeIt) {
  StartUp(kRussiaNet);  // a region whose radio flags allow announcements
  {
    hu::test::FakeWindow loader(LOADER_WND, LOADER_WND, WS_POPUP | WS_VISIBLE);
    Send(WM_SOURCE_STATE, SRC_DISC, 1);
    SetForegroundWindow(loader.hwnd());
    g_MainFrm.m_nVolume.store(5);
    g_MainFrm.ApplyVolume(1, 0);
    Send(WM_RETURN_LAST_SOURCE, 1, 20);
    ASSERT_EQ(20, g_MainFrm.m_nVolume.load());
  }  // the disc player closed (the radio's start closes it when it starts the radio)
  Power("off", 6);
  EXPECT_EQ(SRC_DISC, g_MainFrm.m_LastSource.nAVSrc);
  EXPECT_EQ(SRC_DISC, g_MainFrm.m_LastSource.nForeWnd);
  EXPECT_EQ(5, g_MainFrm.m_nVolume.load());
  EXPECT_EQ(-1, g_MainFrm.m_ReturnRadio.nAudioSrc);
  Power("on", 3);
  RunFor(2000);
  EXPECT_EQ(5, g_MainFrm.m_nVolume.load());
  // Its end, told after the power-on, changes nothing.
  Send(WM_RETURN_LAST_SOURCE, 0, 0);
  EXPECT_EQ(5, g_MainFrm.m_nVolume.load());
}

// The restore ends once it has launched the source it gives back, and the
// source's program reports up only later: a power-off between the two keeps
// the record, or the source the user had is lost for good. Once that
// source has run and closed, the power-off records what runs.
TEST_F(PowerCycleTest, APowerOffBeforeTheRestoredSourceIsUpKeepsTheRecord) {
  struct Case {
    const char* what;
    bool cameUpAndClosed;
    int recorded;
  } cases[] = {{"the source not up yet", false, SRC_VOXA_MEDIA}, {"the source up and closed", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    StartUp(kUsaVoxa);
    hu::test::FakeWindow frame(CWM_FRAME_WND, CWM_FRAME_WND);  // plays the VOXA media, and reports nothing
    Send(WM_SOURCE_STATE, SRC_VOXA_MEDIA, 1);
    Power("off", 6);
    ASSERT_EQ(SRC_VOXA_MEDIA, g_MainFrm.m_LastSource.nAVSrc);
    Power("on", 3);
    RunFor(1500);
    ASSERT_EQ(0, g_MainFrm.m_nLastSrcExec);  // the restore launched it and ended
    ASSERT_EQ(0, g_MainFrm.m_bRunning[SRC_VOXA_MEDIA]);
    if (c.cameUpAndClosed) {
      Send(WM_SOURCE_STATE, SRC_VOXA_MEDIA, 1);
      Send(WM_SOURCE_STATE, SRC_VOXA_MEDIA, 0);
    }
    Power("off", 6);
    EXPECT_EQ(c.recorded, g_MainFrm.m_LastSource.nAVSrc);
  }
}

// The user's choice closes what played, and its program reports up only
// later: a power-off between the two (the program's window not made yet, or
// closed as up while off) recorded nothing, and the power-on gave the radio
// for the source the user had chosen.
TEST_F(PowerCycleTest, APowerOffBeforeTheChosenSourceIsUpRecordsIt) {
  Install("Radio.exe");
  // A player that runs and has not reported up by the power-off: one that
  // waits without a window.
  std::filesystem::create_directories(unit().fs() + "/NAND Flash/APP");
  std::filesystem::copy_file("/bin/sleep", unit().fs() + "/NAND Flash/APP/DMB.exe");
  StartUp(kKorea);
  ASSERT_TRUE(Until([] { return g_MainFrm.m_bRunning[SRC_RADIO] == 1; }));
  ASSERT_EQ(1, g_MainFrm.ExecuteApp(Main(), TEXT("600"), SRC_TV, 1));
  Power("off", 6);
  EXPECT_EQ(SRC_TV, g_MainFrm.m_LastSource.nAVSrc);
  Kill(u"DMB.exe");
}

// The restore's launch of the disc player races a quick power-off: the
// power-off looks for the player's window before the player has made it,
// so the player outlives it, and its report up falls in the off time (or
// after the power-on), beside the radio every power-on starts, which
// reports up too. The power-on's restore found the player's window and
// brought it forward, the disc played, and a VOXA call then took the radio
// for what played: after the call the radio came, not the disc.
TEST_F(PowerCycleTest, APlayerThatOutlivedThePowerOffIsTheOneSourceAfterThePowerOn) {
  struct Case {
    const char* what;
    bool upWhileOff;
  } cases[] = {{"the player up while the unit is off", true}, {"the player up after the power-on", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Install("Radio.exe");
    Install("discplayer.exe");
    StartUp(kUsaVoxa);
    ASSERT_EQ(1, g_MainFrm.ExecuteApp(Main(), TEXT(""), SRC_DISC, 1));
    ASSERT_TRUE(Until([] { return g_MainFrm.m_bRunning[SRC_DISC] == 1; }));
    Power("off", 6);
    ASSERT_EQ(SRC_DISC, g_MainFrm.m_LastSource.nAVSrc);
    ASSERT_TRUE(Until([&] { return Running(u"discplayer.exe").empty(); }));
    auto startPlayer = [] {
      PROCESS_INFORMATION pi = {};
      ASSERT_TRUE(CreateProcess(TEXT("\\NAND Flash\\APP\\discplayer.exe"), NULL, NULL, NULL, FALSE, 0, NULL, NULL,
                                NULL, &pi));
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
    };
    if (c.upWhileOff) {
      startPlayer();
      ASSERT_TRUE(Until([] { return FindWindow(NULL, LOADER_WND) != NULL; }));
      Until([&] {
        RunFor(20);
        return Running(u"discplayer.exe").empty();
      });
    }
    Power("on", 3);
    ASSERT_TRUE(Until([] { return g_MainFrm.m_bRunning[SRC_RADIO] == 1; }));  // the power-on's radio
    if (!c.upWhileOff) {
      startPlayer();
      ASSERT_TRUE(Until([] { return g_MainFrm.m_bRunning[SRC_DISC] == 1; }));
    }
    ASSERT_TRUE(Until([&] {
      RunFor(100);
      return g_MainFrm.m_nLastSrcExec == 0;
    }));
    Until([] { return g_MainFrm.m_bRunning[SRC_DISC] == 1 && g_MainFrm.m_bRunning[SRC_RADIO] == 0; });
    EXPECT_EQ(0, g_MainFrm.m_bRunning[SRC_RADIO]);
    EXPECT_EQ(1, g_MainFrm.m_bRunning[SRC_DISC]);
    EXPECT_EQ(1u, Running(u"discplayer.exe").size());
    Send(WM_VOXA_REPORT, 2, 2);
    EXPECT_EQ(SRC_DISC, g_MainFrm.nLastSrc);
  }
}

// Reverse gear still reported engaged at power-on shows the camera at once,
// not after the restore.
TEST_F(PowerCycleTest, VoxaReverseHeldAcrossAPowerCycleShowsTheCamera) {
  Install("backview.exe");
  StartUp(kUsaVoxa);
  g_MainFrm.m_MainSetting.backstageFlags = 3;  // the camera on, kept by the power-off's save
  Send(WM_VOXA_REPORT, 1, 1);
  RunFor(1000);
  ASSERT_TRUE(Until([] { return FindWindow(NULL, BACKVIEW_WND) != NULL; }));
  Power("off", 6);
  ASSERT_TRUE(Until([] { return FindWindow(NULL, BACKVIEW_WND) == NULL; }));
  const uint64_t on = hu::NowMs();
  Power("on", 3);
  ASSERT_TRUE(Until([&] { return FindWindow(NULL, BACKVIEW_WND) != NULL; }));
  EXPECT_LE(hu::NowMs() - on, 2000u);
  EXPECT_EQ(1u, Running(u"backview.exe").size());
}

// backstage announces the camera before it starts it: a power-off in
// between closes no camera that would say it ended, and the restore after
// power-on must not wait for one.
TEST_F(PowerCycleTest, ACameraAnnouncedAtPowerOffDoesNotHoldTheRestore) {
  StartUp(kEurope);
  Send(WM_REAR_CAM_INFO, 1, 0);
  ASSERT_EQ(1, g_MainFrm.m_bRearCamera);
  PowerCycle();
  EXPECT_EQ(0, g_MainFrm.m_bRearCamera);
  EXPECT_EQ(0, g_MainFrm.m_nLastSrcExec);
  EXPECT_EQ(0, g_MainFrm.m_bBusy.load());
}

// The audio start of the power-on unmutes; the phone-mute input still
// active mutes again, under its pop-up, until it ends.
TEST_F(PowerCycleTest, ThePhoneMuteInputHeldAcrossAPowerCycleKeepsTheSoundOff) {
  StartUp(kEurope);
  HWND popup = g_PhoneMuteWindow.GetSafeHwnd();
  Micom({"avport", "0"});
  ASSERT_TRUE(Until([] { return g_MainFrm.m_bMute.load() == 1; }));
  PowerCycle();
  EXPECT_EQ(1, g_MainFrm.m_bMute.load());
  AVMAN_SETTINGS s = {};
  ASSERT_EQ(1, AudiomgrGet(CTL_Settings, &s, sizeof(s)));
  EXPECT_EQ(1, s.userMute);
  EXPECT_TRUE(IsWindowVisible(popup));
  Micom({"avport", "4"});
  EXPECT_TRUE(Until([] { return g_MainFrm.m_bMute.load() == 0; }));
  EXPECT_FALSE(IsWindowVisible(popup));
}

// A prompt that the power-off cut short does not keep the next one after
// power-on from being mixed in.
TEST_F(PowerCycleTest, TheFirstPromptAfterAPowerCycleIsMixedIn) {
  StartUp(kEurope);
  const UINT guidance = RegisterWindowMessage(TEXT("NAV_VOICE_GUIDANCE"));
  Send(guidance, 1, 0);
  ASSERT_EQ(1, NaviInt());
  PowerCycle();
  EXPECT_EQ(0, g_MainFrm.m_bGuidanceState);
  Send(guidance, 1, 0);
  EXPECT_EQ(1, NaviInt());
  Send(guidance, 0, 0);
  RunFor(300);
  EXPECT_EQ(0, NaviInt());
}

// An accessory drop just after power-on (cranking) cancels the display's
// turn-on; the accessory back, or the power-on repeated, turns it on, and
// the unit takes keys.
TEST_F(PowerCycleTest, TheDisplayComesBackAfterAnAccessoryDrop) {
  struct Case {
    const char* what;
    bool micomDisplayOff;  // the micom switched the display line off first
    std::vector<std::string> back;  // what the micom reports then
  } cases[] = {
      {"accessory back", false, {"acc", "on"}},
      {"power-on repeated", false, {"power", "on", "0"}},
      {"the micom's display off, accessory back", true, {"acc", "on"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    StartUp(kEurope);
    hu::test::FakeWindow backstage(BACKSTAGE_WND, BACKSTAGE_WND);
    Power("off", 6);
    Power("on", 3);
    if (c.micomDisplayOff) {
      RunFor(2000);  // the display on, the restore over
      Micom({"display", "0"});
      ASSERT_TRUE(Until([] { return g_MainFrm.m_bBusy.load() == 1; }));
    }
    RunFor(500);
    Micom({"acc", "off"});
    ASSERT_TRUE(Until([&] { return !backstage.Messages(WM_ACC_STATE).empty(); }));
    Lines();
    RunFor(2000);
    EXPECT_FALSE(Has(Lines(), "line=69 value=1"));
    const size_t before = sim_->record().Received().size();
    Micom(c.back);
    // Taken once the micom's line is quiet again: the answer of a power
    // state, or the accessory's relay.
    ASSERT_TRUE(Until([&] {
      RunFor(20);
      return backstage.Messages(WM_ACC_STATE).size() == 2 || sim_->record().Received().size() > before;
    }));
    RunFor(1200);
    EXPECT_TRUE(Has(Lines(), "line=69 value=1"));
    EXPECT_EQ(0, g_MainFrm.m_bBusy.load());
  }
}

}  // namespace
}  // namespace conductortest
