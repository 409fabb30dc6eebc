// What the shell holds for the car, the phone and the navigation across a
// power cycle, or across an accessory drop just after power-on.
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

}  // namespace
}  // namespace conductortest
