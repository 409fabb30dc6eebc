// The home screen and the status record: the record's bytes and the order
// its receivers get it in, the strip's slots, the button rectangles of each
// edition class, what the bar ignores, a held button the touch left, and the
// strip painted only once the clock is known.
#include <functional>

#include "ConductorRes.h"
#include "common.h"
#include "conductor_fixture.h"
#include "kvo_messages.h"

namespace conductortest {
namespace {

class HomeScreenTest : public ConductorTest {
 protected:
  HWND Main() { return g_MainFrm.GetSafeHwnd(); }
};

TEST_F(HomeScreenTest, StatusRecordBytesAndTheOrderOfItsReceivers) {
  Start(kEurope);
  std::vector<std::string> order;
  std::vector<std::unique_ptr<hu::test::FakeWindow>> windows;
  const char16_t* titles[] = {u"KVO_Audio", u"KVO_Video", u"KVO_Backview", u"KVO_RadioShell",
                              u"KVO_Tellyhub", u"KVO_Backstage", u"KVO_NotepadderDlg"};
  std::vector<uint8_t> got;
  for (const char16_t* t : titles) {
    windows.push_back(std::make_unique<hu::test::FakeWindow>(t, t));
    std::string name(t, t + std::char_traits<char16_t>::length(t));
    windows.back()->OnMessage(WM_COPYDATA, [&order, &got, name](HWND, UINT, WPARAM, LPARAM lParam) -> LRESULT {
      auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      if (cds->dwData != CD_UBAR_DATA) return 0;
      order.push_back(name);
      got.assign(static_cast<const uint8_t*>(cds->lpData), static_cast<const uint8_t*>(cds->lpData) + cds->cbData);
      return 1;
    });
  }
  // Nothing runs: only the background windows get it.
  g_MainFrm.SendStatusRecord();
  EXPECT_EQ((std::vector<std::string>{"KVO_Backview", "KVO_RadioShell", "KVO_Tellyhub", "KVO_Backstage",
                                      "KVO_NotepadderDlg"}),
            order);
  order.clear();
  g_MainFrm.m_nHour.store(10);
  g_MainFrm.m_nMinute.store(42);
  SendMessage(Main(), WM_BT_STATE, 5, 0);
  g_MainFrm.m_bDiscState.store(1);
  g_MainFrm.m_nSdarsType = 2;
  SendMessage(Main(), WM_MULTIZONE_SET, 1 | 6 << 16, 1);
  std::atomic<int>* running = g_MainFrm.m_bRunning;
  running[SRC_NAVI] = running[SRC_DISC] = running[SRC_MOVIE] = running[SRC_MUSIC] = 1;  // the disc has no window
  g_MainFrm.SendStatusRecord();
  EXPECT_EQ((std::vector<std::string>{"KVO_Video", "KVO_Audio", "KVO_Backview", "KVO_RadioShell", "KVO_Tellyhub",
                                      "KVO_Backstage", "KVO_NotepadderDlg"}),
            order);
  ASSERT_EQ(88u, got.size());
  std::vector<uint32_t> words(22);
  memcpy(words.data(), got.data(), 88);
  std::vector<uint32_t> want = {10, 42, 1, 1, 2, 1, 6, 1, 1, 1, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0};
  EXPECT_EQ(want, words);
}

TEST_F(HomeScreenTest, VoxaPhoneIsTheBluetoothWordOnVoxaEditions) {
  Start(kUsaVoxa);
  hu::test::FakeWindow backstage(BACKSTAGE_WND, BACKSTAGE_WND);
  SendMessage(Main(), WM_VOXA_REPORT, 4, 1);
  g_MainFrm.SendStatusRecord();
  auto got = backstage.Messages(WM_COPYDATA);
  ASSERT_EQ(1u, got.size());
  ASSERT_EQ(88u, got[0].data.size());
  EXPECT_EQ(1, got[0].data[8]);
}

TEST_F(HomeScreenTest, StripSlotsFollowTheRunningSources) {
  Start(kEurope);
  std::atomic<int>* running = g_MainFrm.m_bRunning;
  running[SRC_RADIO] = running[SRC_MOVIE] = running[SRC_MUSIC] = 1;
  struct {
    int x, y, source;
  } cases[] = {{0, 448, 1},   {109, 479, 1}, {110, 460, 7}, {219, 460, 7}, {220, 460, 8},
               {329, 460, 8}, {330, 460, -1}, {50, 447, -1}, {50, 480, -1}};
  for (const auto& c : cases) EXPECT_EQ(c.source, g_MainFrm.StripSourceAt(c.x, c.y)) << c.x << "," << c.y;
}

TEST_F(HomeScreenTest, ButtonRectanglesOfEachEditionClass) {
  Start(kEurope, false);
  struct Case {
    DWORD edition;
    int button;
    RECT rc;
  } cases[] = {
      {kThailand, 0, {77, 59, 197, 219}},    {kThailand, 6, {77, 225, 197, 385}},   // no TV, no partner
      {kEurope, 5, {641, 59, 761, 219}},     {kEurope, 12, {827, 225, 947, 385}},  // TV
      {kRussiaNet, 6, {157, 225, 277, 385}},                                         // partner program
      {kUsaVoxa, 10, {522, 59, 642, 219}},   {kUsaVoxa, 12, {98, 225, 218, 385}},   {kUsaVoxa, 1, {280, 59, 400, 219}},
      {kUsaVoxa, 7, {340, 225, 460, 385}},   {kUsaVoxaSat, 10, {582, 59, 702, 219}}, {kUsaVoxaSat, 5, {461, 59, 581, 219}},
      {kUsaVoxaSat, 2, {340, 59, 460, 219}},
  };
  for (const Case& c : cases) {
    g_MainFrm.m_nBuyerIndex = static_cast<int>(c.edition);
    g_MainFrm.m_dwBuyerCode = BUYERCODE_CODES[c.edition];
    EXPECT_EQ(c.rc, g_MainFrm.ButtonRect(c.button)) << c.edition << " button " << c.button;
  }
}

TEST_F(HomeScreenTest, BarIgnoresTouchesWhileBusyAndButtonsAbove12) {
  Start(kEurope);
  hu::test::FakeWindow video(VIDEO_WND, VIDEO_WND, WS_POPUP | WS_VISIBLE);
  SetForegroundWindow(Main());
  struct Case {
    const char* name;
    bool busy, guard;
    WPARAM event;
    bool front;
  } cases[] = {
      {"busy", true, false, SRC_MOVIE | 3 << 16, false},
      {"launch guard", false, true, SRC_MOVIE | 3 << 16, false},
      {"a press", false, false, SRC_MOVIE | 0 << 16, false},
      {"button 13", false, false, 13 | 3 << 16, false},
      {"a release", false, false, SRC_MOVIE | 3 << 16, true},
  };
  for (const Case& c : cases) {
    SetForegroundWindow(Main());
    g_MainFrm.m_bBusy.store(c.busy);
    g_MainFrm.m_bLaunchGuard = c.guard;
    SendMessage(Main(), WM_BUTTON_EVENT, c.event, 0);
    EXPECT_EQ(c.front, GetForegroundWindow() == video.hwnd()) << c.name;
  }
}

// A disc the deck has just loaded starts its player even when it came while
// the bar was held back (another start on its way, the launch guard, the
// restore, the camera): the deck tells its loading only once. A touch in the
// same moment is let go as ever, and a disc taken out before the bar is free
// starts nothing, nor does one the user chose another program over under the
// camera: NEXT, PHONE, HOME from home starting again what it left. The
// player is missing here, so each start is its refusal.
TEST_F(HomeScreenTest, ALoadedDiscTheBarHeldBackStartsOnceTheBarIsFree) {
  Start(kEurope);
  auto starts = [&] {
    int n = 0;
    for (const std::string& l : unit().LogLines()) n += l.find("Application is Not exist! (2)") != std::string::npos;
    return n;
  };
  auto camera = [](bool on) { g_MainFrm.m_bRearCamera = on; };
  auto key = [&](int code) { SendMessage(Main(), WM_SHELL_KEY, code | 1 << 16, 0); };
  struct Case {
    const char* name;
    std::function<void(bool)> hold;
    LPARAM from;
    bool disc_stays;
    int want;
    std::function<void()> after = [] {};  // the user's choice after the disc went in
  } cases[] = {
      {"another start on its way", [](bool on) { g_MainFrm.m_bBarReady = !on; }, BUTTON_FROM_DECK, true, 1},
      {"launch guard", [](bool on) { g_MainFrm.m_bLaunchGuard = on; }, BUTTON_FROM_DECK, true, 1},
      {"restore", [](bool on) { g_MainFrm.m_bBusy.store(on); }, BUTTON_FROM_DECK, true, 1},
      {"camera", camera, BUTTON_FROM_DECK, true, 1},
      {"camera, NEXT after", camera, BUTTON_FROM_DECK, true, 0,
       [&] {
         key(KEY_NEXT_SOURCE);
         RunFor(NEXT_SOURCE_MS);
       }},
      {"camera, PHONE after", camera, BUTTON_FROM_DECK, true, 0,
       [&] {
         SendMessage(Main(), WM_BT_STATE, 5, 0);
         key(KEY_PHONE);
       }},
      {"camera, HOME from home after", camera, BUTTON_FROM_DECK, true, 0,
       [&] {
         // The phone's program HOME left for home, started again.
         SetForegroundWindow(Main());
         g_nHomePendingSrc = SRC_BLUETOOTH;
         key(KEY_HOME);
       }},
      {"a touch", [](bool on) { g_MainFrm.m_bLaunchGuard = on; }, 0, true, 0},
      {"the disc taken out", [](bool on) { g_MainFrm.m_bLaunchGuard = on; }, BUTTON_FROM_DECK, false, 0},
  };
  for (const Case& c : cases) {
    g_MainFrm.m_bBusy.store(0);
    g_MainFrm.m_bDiscState.store(1);
    const int before = starts();
    c.hold(true);
    SendMessage(Main(), WM_BUTTON_EVENT, SRC_DISC | 3 << 16, c.from);
    c.after();
    RunFor(DISC_START_RETRY_MS * 3);
    EXPECT_EQ(before, starts()) << c.name << ": started while held";
    c.hold(false);
    if (!c.disc_stays) g_MainFrm.m_bDiscState.store(0);
    RunFor(DISC_START_RETRY_MS * 2);
    EXPECT_TRUE(Until([&] { return starts() - before == c.want; })) << c.name;
    RunFor(DISC_START_RETRY_MS * 2);
    EXPECT_EQ(c.want, starts() - before) << c.name << ": started again";
  }
}

// A held button lets go when the touch goes elsewhere before its release:
// another window takes the activation (setup or the camera coming over the
// home screen) or a box ends the window's modes. It is drawn normal at once
// and nothing acts, even when a release comes back to its window, and the
// next tap acts as ever. The status pop-up alone acts on its deactivation,
// as it always did.
TEST_F(HomeScreenTest, AHeldButtonEndsWhenTheTouchGoesElsewhere) {
  Start(kEurope);
  hu::test::FakeWindow video(VIDEO_WND, VIDEO_WND, WS_POPUP | WS_VISIBLE);
  hu::test::FakeWindow loader(LOADER_WND, LOADER_WND);
  // The movie a tap brings forward closes the other players: this one stays
  // for the status pop-up's keys.
  loader.Answer(WM_CLOSE, 0);
  hu::test::FakeWindow other(TEXT("Other"), TEXT("Other"), WS_POPUP | WS_VISIBLE);
  HWND popup = g_NaviStatusWindow.GetSafeHwnd();
  const RECT movie = g_MainFrm.ButtonRect(SRC_MOVIE);
  const POINT home = {(movie.left + movie.right) / 2, (movie.top + movie.bottom) / 2};
  auto homeFront = [&] { SetForegroundWindow(Main()); };
  auto popupFront = [&] {
    g_MainFrm.m_bRunning[SRC_DISC] = 1;
    g_NaviStatusWindow.Show(1);
  };
  auto movieStarted = [&] { return GetForegroundWindow() == video.hwnd(); };
  auto keySent = [&] { return !loader.Messages(WM_KEYDOWN).empty(); };
  struct Case {
    const char* what;
    HWND window;
    CButtonProc* group;
    int button;
    POINT at;
    std::function<void()> front;
    std::function<void()> away;
    std::function<bool()> acted;
    bool acts;
  };
  const Case cases[] = {
      {"home screen, deactivated", Main(), &g_MainFrm.m_SourceButtons, SRC_MOVIE, home, homeFront,
       [&] { SetForegroundWindow(other.hwnd()); }, movieStarted, false},
      {"home screen, modes cancelled", Main(), &g_MainFrm.m_SourceButtons, SRC_MOVIE, home, homeFront,
       [&] { SendMessage(Main(), WM_CANCELMODE, 0, 0); }, movieStarted, false},
      {"status pop-up, modes cancelled", popup, &g_NaviStatusWindow.m_MediaButtons, 0, {60, 170}, popupFront,
       [&] { SendMessage(popup, WM_CANCELMODE, 0, 0); }, keySent, false},
      {"status pop-up, deactivated", popup, &g_NaviStatusWindow.m_MediaButtons, 0, {60, 170}, popupFront,
       [&] { SetForegroundWindow(Main()); }, keySent, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LPARAM at = MAKELPARAM(c.at.x, c.at.y);
    c.front();
    hu::test::PumpMessages();
    loader.Clear();
    SendMessage(c.window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ASSERT_EQ(static_cast<DWORD>(BUTTON_STATE_PRESSED), c.group->GetButtonState(c.button));
    c.away();
    hu::test::PumpMessages();
    EXPECT_EQ(static_cast<DWORD>(BUTTON_STATE_NORMAL), c.group->GetButtonState(c.button));
    EXPECT_EQ(c.acts, c.acted());
    SendMessage(c.window, WM_LBUTTONUP, 0, at);
    hu::test::PumpMessages();
    EXPECT_EQ(c.acts, c.acted());
    c.front();
    hu::test::PumpMessages();
    loader.Clear();
    SendMessage(c.window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessage(c.window, WM_LBUTTONUP, 0, at);
    hu::test::PumpMessages();
    EXPECT_TRUE(c.acted()) << "the next tap";
  }
}

TEST_F(HomeScreenTest, StripIsPaintedOnlyOnceTheClockIsKnown) {
  // A micom that has not reported its clock (it reports it as the port
  // opens).
  Micom({"answer", "clock", "off"});
  Start(kEurope);
  // The background as the paint draws it, for comparison.
  HDC screen = GetDC(Main());
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 800, 480);
  HGDIOBJ old = SelectObject(mem, bmp);
  RECT all = {0, 0, 800, 480};
  DrawBitmap(mem, &all, IDB_BACKGROUND, GetModuleHandle(NULL));
  auto differing = [&] {
    int n = 0;
    for (int x = 0; x < 580; x += 4)
      for (int y = 450; y < 480; y += 4) n += GetPixel(screen, x, y) != GetPixel(mem, x, y);
    return n;
  };
  g_MainFrm.m_bRunning[SRC_RADIO] = 1;
  InvalidateRect(Main(), NULL, FALSE);
  UpdateWindow(Main());
  EXPECT_EQ(0, differing());
  g_MainFrm.m_bClockValid.store(1);
  InvalidateRect(Main(), NULL, FALSE);
  UpdateWindow(Main());
  EXPECT_LT(0, differing());
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(Main(), screen);
}

}  // namespace
}  // namespace conductortest
