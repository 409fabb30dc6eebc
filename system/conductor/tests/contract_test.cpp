// What the later programs rely on of the main shell: each message they send
// KVO_Conductor and what they then see of it (running flags in the status
// record, the setup and status-bar notices, the audio manager's input
// mutes, the micom clock, the micom port handed over and back), and the
// records they send it.
#include <functional>

#include "AvManShared.h"
#include "NaviStatusWindow.h"
#include "conductor_fixture.h"
#include "hu/shared.h"
#include "kvo_messages.h"

namespace conductortest {
namespace {

class ContractTest : public ConductorAudioTest {
 protected:
  // Looked up afresh on each call, by class and title; NULL while no such window exists, hence the
  // ASSERT in the first test.
  HWND Main() { return FindWindow(CONDUCTOR_WND, CONDUCTOR_WND); }
  bool InputMuted(BYTE input) {
    const AM_CONTROL& c = HuSharedBlock<AM_SHARED>(AM_SHARED_NAME)->control;
    // The muted input may stand at any place in the list, so the whole list is searched.
    for (BYTE b : c.srcMuteList)
      if (b == input) return true;
    return false;
  }
  // The execute words of the last status record `w` received.
  std::vector<uint32_t> Execute(hu::test::FakeWindow& w) {
    std::vector<uint32_t> words(13);
    auto got = w.Messages(WM_COPYDATA);
    // An empty result means no record came or the last one had another size. Callers check for 13
    // words before they index.
    if (got.empty() || got.back().data.size() != sizeof(UBAR_DATA)) return {};
    // The 13 words of 4 bytes each take up bytes 36 to 87 of the record.
    memcpy(words.data(), got.back().data.data() + 36, 52);
    return words;
  }
};

// The cases run in order on one shell and build on each other: an input is muted before it is
// unmuted, the micom port released before it is taken back, and the disc player goes up first and
// down last.
TEST_F(ContractTest, MessagesTheLaterProgramsSendTheShell) {
  Start(kEurope);
  hu::test::FakeWindow loader(LOADER_WND, LOADER_WND, WS_POPUP | WS_VISIBLE);
  hu::test::FakeWindow setup(SETUP_WND, SETUP_WND);
  ASSERT_TRUE(Main());
  struct Case {
    const char* name;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    std::function<void()> check;
  } cases[] = {
      {"disc player up", WM_SOURCE_STATE, SRC_DISC, 1,
       [&] {
         // Dropping what has come so far makes sure the record read below was sent during the next
         // second, after the disc player was reported up.
         loader.Clear();
         RunFor(1000);
         std::vector<uint32_t> e = Execute(loader);
         ASSERT_EQ(13u, e.size());
         EXPECT_EQ(1u, e[SRC_DISC]);
       }},
      {"a strip touch of a program does not switch", WM_UBAR_TOUCH, SRC_RADIO, 0,
       [&] { EXPECT_NE(FindWindow(NULL, RADIO_WND), GetForegroundWindow()); }},
      {"disc input busy", WM_AUDIO_INPUT_SET, 2, 1, [&] { EXPECT_TRUE(InputMuted(0x10)); }},
      {"disc input ready", WM_AUDIO_INPUT_SET, 2, 0, [&] { EXPECT_FALSE(InputMuted(0x10)); }},
      {"DMB tuned", WM_DMB_TUNE_STATE, 1, 0,
       [&] {
         auto got = setup.Messages(WM_SETUP_VIDEO_STATE);
         ASSERT_EQ(1u, got.size());
         EXPECT_EQ(1u, got[0].wParam);
         EXPECT_EQ(2, got[0].lParam);
       }},
      {"TPEG state", WM_TPEG_STATE, 2, 0,
       [&] {
         hu::test::PumpMessages();
         auto got = loader.Messages(WM_UBAR_REFRESH);
         ASSERT_EQ(1u, got.size());
         EXPECT_EQ(2u, got[0].wParam);
       }},
      {"pop-up opens", WM_POPUP_STATE, 1, SRC_DISC,
       [&] {
         EXPECT_EQ(1, g_MainFrm.m_bPopupOpen);
         EXPECT_EQ(SRC_DISC, g_MainFrm.m_nPopupOwner);
       }},
      {"backview starts", WM_REAR_CAM_INFO, 1, 0, [&] { EXPECT_EQ(1, g_MainFrm.m_bRearCamera); }},
      {"backview ends", WM_REAR_CAM_INFO, 0, 0, [&] { EXPECT_EQ(0, g_MainFrm.m_bRearCamera); }},
      {"rear player builds", WM_REAR_PLAY, 1, 0,
       [&] {
         auto got = setup.Messages(WM_REAR_PLAY);
         ASSERT_EQ(1u, got.size());
         EXPECT_EQ(1u, got[0].wParam);
         EXPECT_EQ(0, got[0].lParam);
       }},
      {"micom port released", WM_MICOM_PORT_RELEASE, 1, 0, [&] { EXPECT_FALSE(g_GhostAVCom.IsPortOpen()); }},
      {"micom port taken back", WM_MICOM_PORT_RELEASE, 0, 0, [&] { EXPECT_TRUE(g_GhostAVCom.IsPortOpen()); }},
      {"disc player down", WM_SOURCE_STATE, SRC_DISC, 0, [&] { EXPECT_EQ(0, g_MainFrm.m_bRunning[SRC_DISC]); }},
  };
  for (const Case& c : cases) {
    SetForegroundWindow(loader.hwnd());
    // Both windows start each case empty, so the checks for exactly one message count that case's
    // alone.
    setup.Clear();
    loader.Clear();
    // SendMessage returns once the shell has handled the message, so most checks can look at once.
    SendMessage(Main(), c.msg, c.wParam, c.lParam);
    SCOPED_TRACE(c.name);
    // A failed ASSERT inside a check leaves only that lambda; the remaining cases still run.
    c.check();
  }
}

TEST_F(ContractTest, BroadcastClockSetsTheMicomClockWhenFollowed) {
  Start(kKorea);  // DMB: the clock follows the broadcast by default
  ASSERT_EQ(1, g_MainFrm.m_MainSetting.clockFromBroadcast);
  // Hour in the high byte, minute in the low one: 9 * 256 + 15 = 2319 stands for 9:15.
  SendMessage(Main(), WM_BROADCAST_TIME, 9 << 8 | 15, 0);
  ASSERT_TRUE(Until([&] {
    RunFor(20);
    return sim_->View().clock_hour == 9 && sim_->View().clock_minute == 15;
  }));
}

TEST_F(ContractTest, StatusTextRecordShowsAndHidesThePopup) {
  Start(kEurope);
  SetForegroundWindow(Main());
  STATUS_TEXT rec = {};
  rec.show = 1;
  const char16_t text[] = u"CH 7";
  // Copies 10 bytes: four characters and the terminating zero, two bytes each.
  memcpy(rec.text, text, sizeof(text));
  COPYDATASTRUCT cds = {CD_STATUS_TEXT, sizeof(rec), &rec};
  EXPECT_EQ(1, SendMessage(Main(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
  EXPECT_EQ(std::u16string(u"CH 7"), std::u16string(g_NaviStatusWindow.m_szText));
  EXPECT_TRUE(IsWindowVisible(g_NaviStatusWindow.GetSafeHwnd()));
  // The COPYDATASTRUCT points at rec, so changing the flag here is enough for the second send to
  // carry it, with the text unchanged.
  rec.show = 0;
  EXPECT_EQ(1, SendMessage(Main(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
  EXPECT_FALSE(IsWindowVisible(g_NaviStatusWindow.GetSafeHwnd()));
}

}  // namespace
}  // namespace conductortest
