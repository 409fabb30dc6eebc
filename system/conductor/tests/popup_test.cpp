// The conductor's pop-ups: the loading pop-up's caption per edition, the
// status pop-up's geometry per layout and state, its countdown, its media
// keys and the status text it takes from other programs.
#include "ConductorRes.h"
#include "GhostLoader.h"
#include "conductor_fixture.h"
#include "kvo_messages.h"

namespace conductortest {
namespace {

// Exercises the global pop-up windows, partly by calling their methods and partly by sending the
// messages they or the main window handle. Tests that need real windows call Start with an edition
// first; the caption and volume-bar tests only compare returned resource numbers and do without
// it. The fixture's helpers turn a window into checkable facts: its rectangle, whether it has a
// visible area, and whether it owns a screen point. Timing tests move the clock with RunFor, so a
// countdown or animation advances by a chosen number of milliseconds.
class PopupTest : public ConductorTest {
 protected:
  RECT WindowRect(HWND w) {
    // Zeroed first, so a failed GetWindowRect gives an empty rectangle and Shown answers false.
    RECT rc = {};
    GetWindowRect(w, &rc);
    return rc;
  }
  // Visible with a size: the pop-ups are made visible at size 0.
  bool Shown(HWND w) {
    RECT rc = WindowRect(w);
    return IsWindowVisible(w) && rc.right > rc.left && rc.bottom > rc.top;
  }
  // Whether the window takes the screen point: its region decides.
  bool Hit(HWND w, int x, int y) { return WindowFromPoint(POINT{x, y}) == w; }
};

TEST_F(PopupTest, LoadingCaptionOfEachEdition) {
  struct Case {
    DWORD code;
    int index, region;
    int rear_aux;
    int source;
    UINT caption;
  } cases[] = {
      {0x400, kEurope, 4, 0, 2, 422},        {0x400, kEurope, 4, 0, 5, IDB_CAPTION_TV},
      {0x600, kTurkey, 6, 0, 5, 441},        {0x100, kKorea, 1, 0, 5, 425},
      {0x400, kEurope, 4, 0, 11, 431},       {0x400, kEurope, 4, 0, 12, 0},
      {0x001, kUsaFenwatch, 0, 0, 2, 0},     // regions 0 and 21 show none
      {0x023, kUsaVoxaSat, 0, 0, 5, 445},    {0x023, kUsaVoxaSat, 0, 0, 12, 442},
      {0x023, kUsaVoxaSat, 0, 0, 7, 443},    {0x023, kUsaVoxaSat, 0, 0, 8, 444},
      {0x023, kUsaVoxaSat, 0, 2, 4, 446},    {0x023, kUsaVoxaSat, 0, 1, 4, 447},
      {0x023, kUsaVoxaSat, 0, 3, 4, 446},    {0x023, kUsaVoxaSat, 0, 0, 4, 0},
      {0x023, kUsaVoxaSat, 0, 0, 1, 421},
  };
  for (const Case& c : cases) {
    // The edition fields and the rear selection are set by hand for each row. With kUsaVoxaSat and
    // source 4, for example, the selection alone moves the caption between 446, 447 and none (0).
    g_MainFrm.m_dwBuyerCode = c.code;
    g_MainFrm.m_nBuyerIndex = c.index;
    g_MainFrm.m_nRegion = c.region;
    g_MainFrm.m_nRearAuxSelect = c.rear_aux;
    EXPECT_EQ(c.caption, g_LoadingWindow.CaptionOf(c.source)) << std::hex << c.code << " " << std::dec << c.source;
  }
}

TEST_F(PopupTest, VolumeBarOfEachVolume) {
  struct {
    int volume;
    UINT bar;
  } cases[] = {{0, 310}, {1, 310}, {2, 311}, {15, 317}, {29, 324}, {30, 325}};
  // The rows fit 310 + volume / 2 with the fraction dropped: 0 and 1 share 310, 15 gives 317, 29
  // gives 324 and 30 gives 325.
  for (const auto& c : cases) EXPECT_EQ(c.bar, NaviStatusWindow::VolumeBarOf(c.volume)) << c.volume;
}

TEST_F(PopupTest, StatusPopupGeometryFollowsLayoutAndState) {
  Start(kEurope);
  HWND popup = g_NaviStatusWindow.GetSafeHwnd();
  struct Case {
    int layout;
    bool disc_running;
    BYTE av_port;
    int split;
    BYTE disc_type;  // the deck's 0xCD report
    RECT window;
    bool tall;  // the tall shape of RGN 105: the strip and the media-key column
  } cases[] = {
      {1, false, 4, 3, 1, {0, 0, 800, 32}, false},
      {1, true, 4, 3, 1, {0, 0, 800, 480}, true},
      {0, true, 4, 3, 1, {0, 448, 578, 480}, false},
      {2, false, 4, 3, 1, {0, 448, 800, 480}, false},
      {2, false, 4 | AVPORT_VIDEO_LOCK, 3, 1, {0, 448, 578, 480}, false},
      {2, true, 4, 1, 1, {0, 448, 800, 480}, false},  // a DVD is not narrowed
      {2, true, 4, 1, 9, {0, 448, 578, 480}, false},  // a CD (kind 2) is
      {2, true, 4, 2, 3, {0, 448, 578, 480}, false},  // and a file disc (kind 4)
      {2, false, 4, 1, 9, {0, 448, 800, 480}, false},  // but only while its player runs
      {2, true, 4, 3, 9, {0, 448, 800, 480}, false},   // and the screen is split
  };
  for (const Case& c : cases) {
    BYTE frame[5] = {4, 0xCD, c.disc_type, 0, 0};
    // The check byte is the complement of the sum of the other four, cut to eight bits. For disc
    // type 1: 4 + 0xCD + 1 = 0xD2, so the byte is 0x2D.
    frame[4] = static_cast<BYTE>(~(frame[0] + frame[1] + frame[2] + frame[3]));
    g_GhostLoader.OnStatus(frame, sizeof(frame));
    g_MainFrm.m_bRunning[SRC_DISC] = c.disc_running;
    g_MainFrm.m_bAvPort.store(c.av_port);
    g_MainFrm.m_nSplitScreen = c.split;
    // Disc type, running flag, port and split are all in place before this call, because the
    // rectangle is read straight after it.
    g_NaviStatusWindow.Show(c.layout);
    EXPECT_TRUE(IsWindowVisible(popup));
    EXPECT_EQ(popup, GetForegroundWindow());
    RECT rc = WindowRect(popup);
    EXPECT_EQ(c.window, rc) << c.layout << " " << c.disc_running;
    EXPECT_TRUE(Hit(popup, rc.left + 10, rc.top + 10));
    if (c.tall) {
      EXPECT_TRUE(Hit(popup, 60, 200));     // a media key
      // This point lies inside the 800 x 480 rectangle, so only the window's region can make it
      // miss.
      EXPECT_FALSE(Hit(popup, 400, 200));   // the navigation shows through
      EXPECT_FALSE(Hit(popup, 60, 400));
    } else if (rc.bottom - rc.top == 32) {
      EXPECT_TRUE(Hit(popup, rc.right - 10, rc.top + 20));
    }
    // No time has run since Show, so the countdown must still hold its full value.
    EXPECT_EQ(STATUS_POPUP_TICKS, g_NaviStatusWindow.m_nCountdown);
    g_NaviStatusWindow.Hide();
  }
}

TEST_F(PopupTest, StatusPopupNeverShowsInRegion0AndVoxaEditions) {
  Start(kUsaVoxa);
  g_NaviStatusWindow.Show(0);
  // Shown rather than IsWindowVisible, since a pop-up can count as visible at size 0.
  EXPECT_FALSE(Shown(g_NaviStatusWindow.GetSafeHwnd()));
  EXPECT_EQ(0, g_NaviStatusWindow.m_nCountdown);
}

TEST_F(PopupTest, StatusPopupHidesAfter3sInFrontOrAtOnceBehind) {
  Start(kEurope);
  HWND popup = g_NaviStatusWindow.GetSafeHwnd();
  g_NaviStatusWindow.Show(0);
  RunFor(2900);
  EXPECT_TRUE(IsWindowVisible(popup));
  // 2900 + 100 completes the 3000 ms; the check before it catches a pop-up that goes too early.
  RunFor(100);
  EXPECT_FALSE(IsWindowVisible(popup));

  g_NaviStatusWindow.Show(0);
  RunFor(1000);
  // Only 1000 of the 3000 ms have passed, so the hiding that follows comes from losing the front,
  // not from the countdown running out.
  SetForegroundWindow(g_MainFrm.GetSafeHwnd());
  RunFor(100);
  EXPECT_FALSE(IsWindowVisible(popup));
  EXPECT_EQ(0, g_NaviStatusWindow.m_nCountdown);
}

TEST_F(PopupTest, MediaButtonReleaseSendsItsKeyDownAndUp) {
  Start(kEurope);
  hu::test::FakeWindow loader(LOADER_WND, LOADER_WND);
  g_MainFrm.m_bRunning[SRC_DISC] = 1;
  SendMessage(g_NaviStatusWindow.GetSafeHwnd(), WM_BUTTON_EVENT, 2 | 0 << 16, 0);  // a press: nothing
  // The shift binds before the OR: the button, 2, is in the low word and the event, 3, in the high
  // word, giving 0x30002.
  SendMessage(g_NaviStatusWindow.GetSafeHwnd(), WM_BUTTON_EVENT, 2 | 3 << 16, 0);
  std::vector<std::pair<UINT, WPARAM>> keys;
  for (const auto& m : loader.Messages())
    if (m.msg == WM_KEYDOWN || m.msg == WM_KEYUP) keys.push_back({m.msg, m.wParam});
  // The whole list is compared in order, so a key sent by the earlier press or a doubled key would
  // fail too.
  EXPECT_EQ((std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, VK_MEDIA_PREV_TRACK}, {WM_KEYUP, VK_MEDIA_PREV_TRACK}}),
            keys);
}

TEST_F(PopupTest, StatusTextRecordIsCheckedAndTerminated) {
  Start(kEurope);
  SetForegroundWindow(g_MainFrm.GetSafeHwnd());
  STATUS_TEXT rec = {};
  rec.show = 1;
  for (WCHAR& c : rec.text) c = 'x';  // no terminator in the record
  // Announces 100 bytes, fewer than the record has, though the pointer leads to a full one: the
  // size alone must get it refused.
  COPYDATASTRUCT cds = {CD_STATUS_TEXT, 100, &rec};
  SendMessage(g_MainFrm.GetSafeHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  EXPECT_FALSE(Shown(g_NaviStatusWindow.GetSafeHwnd()));  // short: dropped
  cds.cbData = sizeof(rec);
  SendMessage(g_MainFrm.GetSafeHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  EXPECT_TRUE(Shown(g_NaviStatusWindow.GetSafeHwnd()));
  // The string is measured up to its first zero, so 259 shows that the window's copy was
  // terminated although the record was not.
  EXPECT_EQ(259u, std::u16string(g_NaviStatusWindow.m_szText).size());
  hu::test::PumpMessages();  // it paints
  rec.show = 0;
  SendMessage(g_MainFrm.GetSafeHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  EXPECT_FALSE(IsWindowVisible(g_NaviStatusWindow.GetSafeHwnd()));
  // The record still carries its text here; with show at 0 the stored text must be emptied as well
  // as the window hidden.
  EXPECT_EQ(0, g_NaviStatusWindow.m_szText[0]);
}

TEST_F(PopupTest, TheMainWindowComingToTheFrontHidesTheLoadingPopup) {
  Start(kEurope);
  g_LoadingWindow.Show(SRC_RADIO);
  EXPECT_TRUE(IsWindowVisible(g_LoadingWindow.GetSafeHwnd()));
  RunFor(450);
  EXPECT_EQ(2, g_LoadingWindow.m_nFrame);  // it animates while in front
  SetForegroundWindow(g_MainFrm.GetSafeHwnd());
  // The change of front window takes effect through pumped messages, so they are handled before
  // the check.
  hu::test::PumpMessages();
  EXPECT_FALSE(IsWindowVisible(g_LoadingWindow.GetSafeHwnd()));
}

}  // namespace
}  // namespace conductortest
