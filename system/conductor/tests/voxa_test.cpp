// The VOXA phone system's reports on the 0x20 editions: each kind's effect,
// the call source around the restore, the saved volume, the steering-wheel
// keys and the optional equipment words.
#include "AvManShared.h"
#include "conductor_fixture.h"
#include "hu/shared.h"
#include "kvo_messages.h"

namespace conductortest {
namespace {

class VoxaTest : public ConductorAudioTest {
 protected:
  HWND Main() { return g_MainFrm.GetSafeHwnd(); }
  void Report(int kind, int value) { SendMessage(Main(), WM_VOXA_REPORT, kind, value); }
  // The WM_SHELL_KEY the main window posted itself, taken off its queue.
  std::vector<WPARAM> PostedKeys() {
    std::vector<WPARAM> keys;
    MSG m;
    while (PeekMessage(&m, Main(), WM_SHELL_KEY, WM_SHELL_KEY, PM_REMOVE)) keys.push_back(m.wParam);
    return keys;
  }
  size_t FeatureLogs() {
    size_t n = 0;
    for (const std::string& l : unit().LogLines()) n += l.find("##CONDUCTOR :: lp = ") != std::string::npos;
    return n;
  }
};

TEST_F(VoxaTest, ReportsOnOtherEditionsChangeNothing) {
  Start(kEurope);
  hu::test::FakeWindow frame(CWM_FRAME_WND, CWM_FRAME_WND);
  for (int kind = 0; kind < 8; kind++) Report(kind, 1);
  SendMessage(Main(), WM_VOXA_FEATURES, 0, 1 << 24);
  SendMessage(Main(), WM_VOXA_FEATURES, 7, 0);
  for (BYTE b : g_MainFrm.m_VoxaReport) EXPECT_EQ(0, b);
  EXPECT_EQ(0, g_MainFrm.m_nBtState);
  EXPECT_EQ(0u, g_MainFrm.m_dwVoxaFeatures);
  EXPECT_TRUE(PostedKeys().empty());
  hu::test::PumpMessages();
  EXPECT_TRUE(frame.Messages(WM_SOURCE_PLAY_CTRL).empty());
  EXPECT_TRUE(frame.Messages(WM_VOXA_FEATURES).empty());
}

TEST_F(VoxaTest, EachReportKind) {
  Start(kUsaVoxa);
  hu::test::FakeWindow frame(CWM_FRAME_WND, CWM_FRAME_WND);
  Report(0, 7);
  EXPECT_EQ(7, g_MainFrm.m_VoxaReport[0]);
  Report(4, 1);  // the phone icon
  EXPECT_EQ(1, g_MainFrm.m_nBtState);
  Report(7, 1);  // nothing
  // The call's end hands the audio back to vidframe when no source played.
  g_MainFrm.m_VoxaReport[5] = 1;
  g_MainFrm.nLastSrc = -2;
  Report(5, 0);
  auto got = frame.Messages(WM_SOURCE_PLAY_CTRL);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(0, got[0].lParam);
  EXPECT_EQ(-1, g_MainFrm.nLastSrc);
  // Kind 7 of the features asks for the phone-mute setting.
  SendMessage(Main(), WM_VOXA_FEATURES, 7, 0);
  hu::test::PumpMessages();
  auto features = frame.Messages(WM_VOXA_FEATURES);
  ASSERT_EQ(1u, features.size());
  EXPECT_EQ(7u, features[0].wParam);
  EXPECT_EQ(g_MainFrm.m_MainSetting.phoneMute, features[0].lParam);
}

TEST_F(VoxaTest, SteeringWheelKeys) {
  Start(kUsaVoxa);
  struct Case {
    int value;
    std::vector<WPARAM> posted;
  } cases[] = {
      {1, {0x38 | 0x10000}}, {3, {0x0F | 0x40000}}, {4, {0x0E | 0x40000}}, {5, {0x1A | 0x10000}},
      {8, {0x16 | 0x10000}}, {9, {}},  {0, {}},
  };
  for (const Case& c : cases) {
    Report(6, c.value);
    EXPECT_EQ(c.posted, PostedKeys()) << c.value;
  }
  // With the radio running, seek goes to the radio as its own key.
  hu::test::FakeWindow radio(RADIO_WND, RADIO_WND);
  g_MainFrm.m_bRunning[SRC_RADIO] = 1;
  Report(6, 5);
  EXPECT_TRUE(PostedKeys().empty());
  EXPECT_FALSE(radio.Messages().empty());
  // In the factory mode the report goes to setup as it came.
  hu::test::FakeWindow setup(SETUP_WND, SETUP_WND);
  SendMessage(Main(), WM_FACTORY_CMD, 1, 1);
  Report(6, 2);
  EXPECT_TRUE(PostedKeys().empty());
  ASSERT_EQ(1u, setup.Messages(WM_VOXA_REPORT).size());
}

TEST_F(VoxaTest, AudioReportSavesTheVolumeOnce) {
  Start(kUsaVoxa);
  g_MainFrm.m_nVolume.store(9);
  g_MainFrm.m_MainSetting.callVolume = 16;
  g_MainFrm.m_bRunning[SRC_MUSIC] = 1;
  Report(2, 1);
  EXPECT_EQ(16, g_MainFrm.m_nVolume.load());
  EXPECT_EQ(0x109, g_MainFrm.m_nVoxaSavedVolume);
  EXPECT_EQ(SRC_MUSIC, g_MainFrm.nLastSrc);
  EXPECT_EQ(1, HuSharedBlock<AM_SHARED>(AM_SHARED_NAME)->control.srcInt);
  Report(2, 1);  // again: the first saved volume stays
  EXPECT_EQ(0x109, g_MainFrm.m_nVoxaSavedVolume);
  Report(2, 0);
  EXPECT_EQ(9, g_MainFrm.m_nVolume.load());
  EXPECT_EQ(0, g_MainFrm.m_nVoxaSavedVolume);
  EXPECT_EQ(0, HuSharedBlock<AM_SHARED>(AM_SHARED_NAME)->control.srcInt);
}

TEST_F(VoxaTest, CallDuringTheRestoreWaitsForItsEnd) {
  Start(kUsaVoxa);
  g_MainFrm.m_bBusy.store(1);
  Report(2, 2);
  Report(5, 1);
  EXPECT_EQ(0, g_MainFrm.m_bVoxaMediaPending);
  RunFor(3000);  // still restoring: the timer keeps ticking
  EXPECT_EQ(0, g_MainFrm.m_bVoxaMediaPending);
  g_MainFrm.m_bBusy.store(0);
  RunFor(1000);
  EXPECT_EQ(1, g_MainFrm.m_bVoxaMediaPending);
  EXPECT_EQ(0x52, g_MainFrm.m_ZoneRouting[0]);
}

// A call that waited for the power-on restore gives back, when it ends, the
// source the restore brought back: the radio, up already when the call
// source starts, or the disc the restore has just launched.
TEST_F(VoxaTest, ACallDuringTheRestoreGivesBackTheRestoredSource) {
  struct Case {
    const char* what;
    int restored;
    bool reported;  // the restored source reported itself up before the call source started
  } cases[] = {{"radio, up", SRC_RADIO, true}, {"disc, still starting", SRC_DISC, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Start(kUsaVoxa);
    hu::test::FakeWindow frame(CWM_FRAME_WND, CWM_FRAME_WND);
    hu::test::FakeWindow radio(RADIO_WND, RADIO_WND, WS_POPUP | WS_VISIBLE);
    radio.Answer(WM_CLOSE, 0);  // closed by the call source, it stays for the look
    // The restore runs and nothing plays yet when the call comes.
    g_MainFrm.m_bBusy.store(1);
    g_MainFrm.m_LastSource.nAVSrc = c.restored;
    Report(2, 2);
    Report(5, 1);
    // The restore launches its source, as a user's choice.
    g_MainFrm.ExecuteApp(Main(), TEXT(""), c.restored, 1);
    if (c.reported) SendMessage(Main(), WM_SOURCE_STATE, c.restored, 1);
    g_MainFrm.m_bBusy.store(0);
    RunFor(1000);  // timer 502: the call source
    ASSERT_EQ(1, g_MainFrm.m_bVoxaMediaPending);
    EXPECT_EQ(c.restored, g_MainFrm.nLastSrc);
    radio.Clear();
    Report(5, 0);  // the call ends
    if (c.restored == SRC_RADIO) {
      EXPECT_FALSE(radio.Messages(WM_VOLUME_CHANGE).empty());
      EXPECT_EQ(radio.hwnd(), GetForegroundWindow());
    }
    EXPECT_EQ(-1, g_MainFrm.nLastSrc);
  }
}

// A call that ends while its source still starts (vidframe not yet asked
// to play) gives back what it interrupted: the source does not come up
// afterwards over it and keep the sound on the call's input.
TEST_F(VoxaTest, ACallEndedWhileItsSourceStartsGivesBackWhatPlayed) {
  struct Case {
    const char* what;
    bool radioPlayed;
  } cases[] = {{"the radio played", true}, {"nothing played", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Start(kUsaVoxa);
    // vidframe plays the VOXA media when asked and reports it up or down.
    hu::test::FakeWindow frame(CWM_FRAME_WND, CWM_FRAME_WND);
    frame.OnMessage(WM_SOURCE_PLAY_CTRL, [this](HWND, UINT, WPARAM, LPARAM l) -> LRESULT {
      if (l <= 2) PostMessage(Main(), WM_SOURCE_STATE, SRC_VOXA_MEDIA, l != 0);
      return 0;
    });
    hu::test::FakeWindow radio(RADIO_WND, RADIO_WND, WS_POPUP | WS_VISIBLE);
    radio.Answer(WM_CLOSE, 0);  // closed by the call source, it stays for the look
    if (c.radioPlayed) {
      SendMessage(Main(), WM_SOURCE_STATE, SRC_RADIO, 1);
      SetForegroundWindow(radio.hwnd());
    }
    const BYTE before = g_MainFrm.m_ZoneRouting[0];
    Report(2, 2);
    Report(5, 1);
    ASSERT_EQ(1, g_MainFrm.m_bVoxaMediaPending);
    RunFor(200);
    Report(5, 0);
    Report(2, 0);
    RunFor(3000);
    EXPECT_EQ(0, g_MainFrm.m_bRunning[SRC_VOXA_MEDIA]);
    EXPECT_EQ(0, g_MainFrm.m_bVoxaMediaPending);
    EXPECT_EQ(c.radioPlayed ? before : 0xFF, g_MainFrm.m_ZoneRouting[0]);
    if (c.radioPlayed) {
      EXPECT_EQ(radio.hwnd(), GetForegroundWindow());
    }
    EXPECT_FALSE(IsWindowVisible(g_LoadingWindow.GetSafeHwnd()));
    // Readied (3), never asked to play (1, 2).
    for (const auto& m : frame.Messages(WM_SOURCE_PLAY_CTRL)) EXPECT_TRUE(m.lParam == 0 || m.lParam == 3) << m.lParam;
  }
}

// A call that comes while the source the user has just chosen still starts
// (not yet reported up) interrupts that source: it comes back at the end.
TEST_F(VoxaTest, ACallDuringASourcesStartGivesThatSourceBack) {
  Install("discplayer.exe");
  Start(kUsaVoxa);
  hu::test::FakeWindow frame(CWM_FRAME_WND, CWM_FRAME_WND);
  // The disc chosen: its loading pop-up is up, its program not yet.
  g_MainFrm.ShowLoading(SRC_DISC);
  Report(2, 2);
  EXPECT_EQ(SRC_DISC, g_MainFrm.nLastSrc);
  Report(5, 1);
  frame.Clear();
  Report(5, 0);
  Report(2, 0);
  EXPECT_TRUE(Until([&] { return g_MainFrm.m_bRunning[SRC_DISC] == 1; }));
  RunFor(1000);
  // Not the end of a call that interrupted nothing: vidframe keeps no sound.
  EXPECT_TRUE(frame.Messages(WM_SOURCE_PLAY_CTRL).empty());
}

// vidframe tells the phone system's calls: ended during one (a crash, a
// kill) it can no longer end it, and the shell does, as its end report
// would: what played comes back (the radio, or the VOXA media, which starts
// vidframe again), the sound leaves the call's input and the volume from
// before the call returns. One vidframe runs after it, whoever started it,
// and the next call ends with its death too.
TEST_F(VoxaTest, ACallEndsWhenVidframeIsGone) {
  struct Case {
    const char* what;
    int played;
  } cases[] = {{"the radio played", SRC_RADIO}, {"the VOXA media played", SRC_VOXA_MEDIA}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Install("vidframe.exe");
    Start(kUsaVoxa);
    ASSERT_TRUE(Until([] { return FindWindow(NULL, CWM_FRAME_WND) != NULL; }));
    RunFor(1000);
    hu::test::FakeWindow radio(RADIO_WND, RADIO_WND, WS_POPUP | WS_VISIBLE);
    radio.Answer(WM_CLOSE, 0);  // closed by the call source, it stays for the look
    SendMessage(Main(), WM_SOURCE_STATE, c.played, 1);
    const BYTE before = g_MainFrm.m_ZoneRouting[0];
    g_MainFrm.m_nVolume.store(9);
    g_MainFrm.m_MainSetting.callVolume = 16;
    auto callEndsWithVidframe = [&] {
      Report(2, 2);
      Report(5, 1);
      RunFor(2000);
      ASSERT_EQ(16, g_MainFrm.m_nVolume.load());
      ASSERT_EQ(1, HuSharedBlock<AM_SHARED>(AM_SHARED_NAME)->control.srcInt);
      // The oldest, as one crash takes one process.
      const std::vector<DWORD> pids = Running(u"vidframe.exe");
      ASSERT_FALSE(pids.empty());
      HANDLE h = OpenProcess(0, FALSE, pids[0]);
      TerminateProcess(h, 9);
      CloseHandle(h);
      ASSERT_TRUE(Until([&] {
        RunFor(1000);
        return g_MainFrm.m_VoxaReport[5] == 0;
      }));
      EXPECT_EQ(0, g_MainFrm.m_VoxaReport[2]);
      EXPECT_EQ(9, g_MainFrm.m_nVolume.load());
      EXPECT_EQ(0, HuSharedBlock<AM_SHARED>(AM_SHARED_NAME)->control.srcInt);
      EXPECT_TRUE(Logged("::CONDUCTOR:ProgramWatch: vidframe ended in a call: the call ends"));
      // The watch's ticks after the death, each new start's window made.
      for (int i = 0; i < 4; i++) {
        RunFor(1000);
        Until([] { return FindWindow(NULL, CWM_FRAME_WND) != NULL; });
      }
      EXPECT_EQ(1u, Running(u"vidframe.exe").size());
    };
    callEndsWithVidframe();
    if (c.played == SRC_RADIO) {
      EXPECT_EQ(before, g_MainFrm.m_ZoneRouting[0]);
    } else {
      // The new vidframe is asked to play once its window is there.
      EXPECT_TRUE(Until([&] {
        RunFor(300);
        return g_MainFrm.m_bRunning[SRC_VOXA_MEDIA] == 1;
      }));
    }
    callEndsWithVidframe();
  }
}

// vidframe started again for the VOXA media (a call's end gave it back
// after vidframe died) makes its window some moments after its start: the
// shell asks it to play once the window is there, not into the void.
TEST_F(VoxaTest, TheMediaWaitsForAVidframeStillStarting) {
  Start(kUsaVoxa);
  // A process that runs with no frame window yet stands for the new start.
  g_MainFrm.WatchProgram(SRC_VOXA_MEDIA, OpenProcess(SYNCHRONIZE, FALSE, GetCurrentProcessId()));
  SetTimer(Main(), TIMER_VOXA_MEDIA, 300, NULL);
  RunFor(1000);
  hu::test::FakeWindow frame(CWM_FRAME_WND, CWM_FRAME_WND);
  RunFor(300);
  auto asked = frame.Messages(WM_SOURCE_PLAY_CTRL);
  ASSERT_EQ(1u, asked.size());
  EXPECT_EQ(1, asked[0].lParam);
  RunFor(1000);
  EXPECT_EQ(1u, frame.Messages(WM_SOURCE_PLAY_CTRL).size());
}

// A VOXA call and the camera crossing. The call's record of what to give
// back stays through the camera (cleared, the call's end gave back nothing
// and its screen stayed); the call's screen, skipped or covered while the
// camera showed, comes when the camera ends with the call still on; and a
// call that ends under the camera gives back once the camera ends, nothing
// coming over the camera meanwhile.
TEST_F(VoxaTest, ACallAndTheCameraCrossing) {
  enum Order { kCameraEndsFirst, kCallEndsUnderIt, kCallStartsInReverse };
  const struct {
    const char* what;
    Order order;
  } cases[] = {
      {"reverse during the call, released before its end", kCameraEndsFirst},
      {"reverse during the call, which ends under the camera", kCallEndsUnderIt},
      {"a call that starts in reverse", kCallStartsInReverse},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Start(kUsaVoxa);
    g_MainFrm.m_MainSetting.backstageFlags = 3;  // the camera on
    // vidframe plays the call's source when asked: its screen comes to the
    // front and the source reports up (down when stopped).
    hu::test::FakeWindow msvoxa(MSVOXA_WND, MSVOXA_WND, WS_POPUP | WS_VISIBLE);
    hu::test::FakeWindow frame(CWM_FRAME_WND, CWM_FRAME_WND);
    frame.OnMessage(WM_SOURCE_PLAY_CTRL, [&](HWND, UINT, WPARAM, LPARAM l) -> LRESULT {
      if (l == 1 || l == 2) SetForegroundWindow(msvoxa.hwnd());
      if (l <= 2) PostMessage(Main(), WM_SOURCE_STATE, SRC_VOXA_MEDIA, l != 0);
      return 0;
    });
    hu::test::FakeWindow radio(RADIO_WND, RADIO_WND, WS_POPUP | WS_VISIBLE);
    radio.Answer(WM_CLOSE, 0);  // closed by the call source, it stays for the look
    SendMessage(Main(), WM_SOURCE_STATE, SRC_RADIO, 1);
    SetForegroundWindow(radio.hwnd());
    std::unique_ptr<hu::test::FakeWindow> camera;
    auto engage = [&] {
      camera = std::make_unique<hu::test::FakeWindow>(BACKVIEW_WND, BACKVIEW_WND, WS_POPUP | WS_VISIBLE);
      SetForegroundWindow(camera->hwnd());
      SendMessage(Main(), WM_REAR_CAM_INFO, 1, 0);
    };
    auto release = [&] {
      camera.reset();
      SendMessage(Main(), WM_REAR_CAM_INFO, 0, 0);
      RunFor(1000);
    };
    auto callStart = [&] {
      Report(2, 2);
      Report(5, 1);
      RunFor(1000);
    };
    auto callEnd = [&] {
      Report(5, 0);
      Report(2, 0);
      RunFor(2000);
    };
    if (c.order == kCallStartsInReverse) {
      engage();
      callStart();
      EXPECT_EQ(0, g_MainFrm.m_bRunning[SRC_VOXA_MEDIA]);
    } else {
      callStart();
      ASSERT_EQ(1, g_MainFrm.m_bRunning[SRC_VOXA_MEDIA]);
      engage();
    }
    EXPECT_EQ(camera->hwnd(), GetForegroundWindow());
    EXPECT_EQ(SRC_RADIO, g_MainFrm.nLastSrc);
    if (c.order == kCallEndsUnderIt) {
      radio.Clear();
      callEnd();
      EXPECT_EQ(camera->hwnd(), GetForegroundWindow());
      EXPECT_TRUE(radio.Messages(WM_VOLUME_CHANGE).empty());
      release();
    } else {
      release();
      EXPECT_EQ(1, g_MainFrm.m_bRunning[SRC_VOXA_MEDIA]);
      EXPECT_EQ(msvoxa.hwnd(), GetForegroundWindow());
      radio.Clear();
      callEnd();
    }
    EXPECT_EQ(radio.hwnd(), GetForegroundWindow());
    EXPECT_FALSE(radio.Messages(WM_VOLUME_CHANGE).empty());
    EXPECT_EQ(-1, g_MainFrm.nLastSrc);
  }
}

TEST_F(VoxaTest, ReverseGearStartsAndClosesBackviewAfterASecond) {
  Install("backview.exe");
  Start(kUsaVoxa);
  g_MainFrm.m_MainSetting.backstageFlags = 3;  // rear camera on
  Report(1, 1);
  RunFor(999);
  EXPECT_TRUE(Running(u"backview.exe").empty());
  RunFor(1);
  ASSERT_TRUE(Until([&] { return Running(u"backview.exe").size() == 1; }));
  ASSERT_TRUE(Until([] { return FindWindow(NULL, BACKVIEW_WND) != NULL; }));
  Report(1, 0);
  RunFor(1000);
  EXPECT_TRUE(Until([] { return FindWindow(NULL, BACKVIEW_WND) == NULL; }));
}

// A camera killed while it showed never says it ended: out of reverse the
// shell counts it ended all the same, or the restore and the phone-mute
// pop-up would wait for it for good.
TEST_F(VoxaTest, ACameraKilledEndsWithTheReverseGear) {
  Start(kUsaVoxa);
  g_MainFrm.m_MainSetting.backstageFlags = 3;
  SendMessage(Main(), WM_REAR_CAM_INFO, 1, 0);  // its start, and no end
  ASSERT_EQ(1, g_MainFrm.m_bRearCamera);
  Report(1, 1);
  Report(1, 0);
  RunFor(1000);
  EXPECT_EQ(0, g_MainFrm.m_bRearCamera);
}

// The same camera killed while the gear stays in reverse, or goes out and
// in again within the report's second: the power-on's restore waited for
// it, and the camera's start waited for the restore, each for good.
TEST_F(VoxaTest, ACameraKilledInReverseHoldsNothingAndIsStartedAgain) {
  struct Case {
    const char* what;
    bool out_and_in;
  } cases[] = {{"reverse held", false}, {"reverse out and in within a second", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Install("backview.exe");
    Start(kUsaVoxa);
    g_MainFrm.m_MainSetting.backstageFlags = 3;
    Report(1, 1);
    RunFor(1000);
    ASSERT_TRUE(Until([] { return FindWindow(NULL, BACKVIEW_WND) != NULL; }));
    SendMessage(Main(), WM_REAR_CAM_INFO, 1, 0);  // its start
    g_MainFrm.m_bBusy.store(1);                    // a restore that waits for it
    Kill(u"backview.exe");
    ASSERT_TRUE(Until([&] { return Running(u"backview.exe").empty(); }));
    if (c.out_and_in) {
      Report(1, 0);
      RunFor(400);
      Report(1, 1);
    }
    RunFor(1000);
    EXPECT_EQ(0, g_MainFrm.m_bRearCamera);
    g_MainFrm.m_bBusy.store(0);  // the restore ends
    RunFor(1000);
    EXPECT_TRUE(Until([&] { return Running(u"backview.exe").size() == 1; }));
  }
}

TEST_F(VoxaTest, FeatureWordsAreActedOnWhenChangedAndAtTheTenth) {
  Start(kUsaVoxa);
  const size_t before = FeatureLogs();
  const DWORD word = 1u << 23 | 1u << 25;  // THX amplifier, rear AUX
  for (int i = 0; i < 9; i++) SendMessage(Main(), WM_VOXA_FEATURES, 0, word);
  EXPECT_EQ(before + 1, FeatureLogs());
  EXPECT_EQ(3, HuSharedBlock<AM_SHARED>(AM_SHARED_NAME)->thxOption);
  EXPECT_EQ(static_cast<DWORD>(BUTTON_STATE_NORMAL), g_MainFrm.m_SourceButtons.GetButtonState(SRC_EXTERN));
  SendMessage(Main(), WM_VOXA_FEATURES, 0, word);  // the tenth
  EXPECT_EQ(before + 2, FeatureLogs());
  SendMessage(Main(), WM_VOXA_FEATURES, 0, word);
  EXPECT_EQ(before + 2, FeatureLogs());
  SendMessage(Main(), WM_VOXA_FEATURES, 0, 0);  // all gone
  EXPECT_EQ(0, HuSharedBlock<AM_SHARED>(AM_SHARED_NAME)->thxOption);
  EXPECT_EQ(static_cast<DWORD>(BUTTON_STATE_DISABLED), g_MainFrm.m_SourceButtons.GetButtonState(SRC_EXTERN));
}

}  // namespace
}  // namespace conductortest
