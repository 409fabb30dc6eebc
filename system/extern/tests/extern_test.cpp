// Extern: start with and without the camera, the video poll, controls,
// render and blend, the driving lock-out, the camera hand-over, the split
// screen, the home key and the split key by region.
#include <functional>

#include "ExternFrm.h"
#include "aux_fixture.h"

namespace auxtest {
namespace {

class ExternTest : public AuxTest {
 protected:
  void TearDown() override {
    End();
    e_.reset();
    navi_.reset();
    AuxTest::TearDown();
  }
  void StartExtern() {
    e_ = std::make_unique<CExternFrm>();
    Start(e_.get(), EXTERN_WND);
  }
  void Run(const std::string& syncs) {
    for (char c : syncs) {
      video_->syncs.push_back(c == '1');
      Polls(1);
    }
  }
  void Navi() {
    navi_ = std::make_unique<hu::test::FakeWindow>(TEXT("Lumo"), TEXT("Lumo"), WS_POPUP | WS_VISIBLE);
  }
  std::vector<ULONG_PTR> NaviCodes() {
    std::vector<ULONG_PTR> out;
    for (const auto& m : navi_->Messages(WM_COPYDATA)) out.push_back(m.data_word);
    return out;
  }
  HWND control() { return e_->ControlHwnd(); }
  bool ControlShown() { return IsWindowVisible(control()) != 0; }
  // The last blend level asked for.
  std::string LastBlend() {
    for (auto it = log_.events.rbegin(); it != log_.events.rend(); ++it)
      if (it->first.rfind("blend ", 0) == 0) return it->first;
    return "";
  }

  std::unique_ptr<CExternFrm> e_;
  std::unique_ptr<hu::test::FakeWindow> navi_;
};

TEST_F(ExternTest, StartAndEndOrder) {
  StartExtern();
  EXPECT_LT(log_.At("init 1"), log_.At("size 3"));
  EXPECT_LT(log_.At("size 3"), log_.At("port 1"));
  EXPECT_LT(log_.At("port 1"), log_.At("source 4 1"));
  EXPECT_TRUE(ControlShown());
  log_.Clear();
  SendMessage(hwnd(), WM_CLOSE, 0, 0);
  EXPECT_LT(log_.At("deinit"), log_.At("blend 0"));
  EXPECT_LT(log_.At("blend 0"), log_.At("source 4 0"));
  EXPECT_TRUE(QuitPosted());
  // The window's own end does not run the steps again.
  End();
  EXPECT_EQ(1, log_.Count("source 4 0"));
}

// With no signal the first poll draws "NOT CONNECTED!", and the split
// screen is refused: there is nothing to show beside the map.
TEST_F(ExternTest, NoSignal) {
  Navi();
  StartExtern();
  EXPECT_FALSE(e_->m_bRefreshed);
  Run("0");
  EXPECT_TRUE(e_->m_bRefreshed);
  EXPECT_EQ(0, e_->m_nLastSync);
  EXPECT_LE(0, log_.At("stop"));
  EXPECT_TRUE(ControlShown());
  for (WPARAM type : {1, 2}) SendMessage(hwnd(), WM_PIP_CHANGE, type, 0);
  EXPECT_EQ((std::vector<ULONG_PTR>{CD_NAV_PIP_OFF, CD_NAV_PIP_OFF}), NaviCodes());
  navi_->Clear();
  Run("1");
  SendMessage(hwnd(), WM_PIP_CHANGE, 1, 0);
  EXPECT_EQ((std::vector<ULONG_PTR>{CD_NAV_PIP_1}), NaviCodes());
}

// Two lost polls are held; the third stops the picture, and a restart
// follows the signal's return.
TEST_F(ExternTest, PollTolerance) {
  struct Row {
    const char* polls;
    int starts, stops;
  } rows[] = {{"1001", 1, 0}, {"1000", 1, 1}, {"10001", 2, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.polls);
    TearDown();
    SetUp();
    StartExtern();
    Run(r.polls);
    EXPECT_EQ(r.starts, log_.Count("start"));
    EXPECT_EQ(r.stops, log_.Count("stop"));
  }
  // Behind another window and without setup over it, nothing is polled.
  SendMessage(hwnd(), WM_ACTIVATE, WA_INACTIVE, 0);
  log_.Clear();
  Run("0000");
  EXPECT_EQ(0, log_.Count("stop"));
  EXPECT_EQ(0, e_->m_nLostSyncCount);
}

// Render and blend by the signal and the AV port's driving bit.
TEST_F(ExternTest, RenderAndBlendBySyncAndDrivingLock) {
  struct Row {
    const char* polls;
    WPARAM avPort;
    const char* render;
    const char* blend;
    bool shown;
  } rows[] = {
      {"1", 0, "render 1 1 3", "blend 10", true},
      {"0", 0, "render 1 0 3", "blend 0", true},
      {"1", 2, "render 1 0 3", "blend 0", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.polls) + " av " + std::to_string(r.avPort));
    TearDown();
    SetUp();
    StartExtern();
    Run(r.polls);
    SendMessage(hwnd(), WM_AV_PORT_INFO, r.avPort, 0);
    SendMessage(hwnd(), WM_BUTTON_EVENT, MAKELONG(AUX_BUTTON_VOL_UP, BUTTON_EVENT_PRESS), 0);
    RunFor(1000);  // the render check
    std::string last;
    for (auto& ev : log_.events)
      if (ev.first.rfind("render", 0) == 0) last = ev.first;
    if (r.avPort) {
      EXPECT_EQ(r.render, last);
    }
    EXPECT_EQ(r.blend, LastBlend());
    EXPECT_EQ(r.shown, ControlShown());
    EXPECT_EQ(r.avPort == 0, e_->m_bVideoAllowed);
  }
}

// Setup over the video: the poll goes on behind it and the picture renders.
TEST_F(ExternTest, SetupOverTheVideo) {
  StartExtern();
  Run("1");
  SendMessage(hwnd(), WM_ACTIVATE, WA_INACTIVE, 0);
  SendMessage(hwnd(), WM_SETUP_SCREEN, 1, 0);
  EXPECT_TRUE(e_->m_bRenderOn);
  log_.Clear();
  Run("0001");
  EXPECT_EQ(1, log_.Count("stop"));
  EXPECT_EQ(1, log_.Count("start"));
}

// The controls: hidden 3 s after they show while the picture is there,
// not while the camera has the decoder, and left alone in the split.
TEST_F(ExternTest, ControlsShownOrHidden) {
  StartExtern();
  Run("1");
  EXPECT_TRUE(ControlShown());
  RunFor(3000);
  EXPECT_FALSE(ControlShown());
  SendMessage(hwnd(), WM_LBUTTONDOWN, 0, MAKELPARAM(400, 240));
  EXPECT_TRUE(ControlShown());
  EXPECT_EQ("blend 10", LastBlend());
  RunFor(3000);
  EXPECT_FALSE(ControlShown());

  SendMessage(hwnd(), WM_REAR_CAM_INFO, 1, 0);
  SendMessage(hwnd(), WM_LBUTTONDOWN, 0, MAKELPARAM(400, 240));
  EXPECT_FALSE(ControlShown());
  SendMessage(hwnd(), WM_REAR_CAM_INFO, 0, 0);

  // Given back without a signal: the next poll shows the screen, and it
  // stays up.
  Run("0");
  EXPECT_TRUE(ControlShown());
  RunFor(3000);
  EXPECT_TRUE(ControlShown());
}

TEST_F(ExternTest, SplitScreen) {
  Navi();
  StartExtern();
  Run("1");
  SetForegroundWindow(hwnd());
  SendMessage(hwnd(), WM_PIP_CHANGE, 1, 0);
  EXPECT_EQ((std::vector<ULONG_PTR>{CD_NAV_PIP_1}), NaviCodes());
  const UINT broadcast = RegisterWindowMessage(UXD_MSG_BROADCAST_NAME);
  SendMessage(hwnd(), broadcast, NAVBC_SPLIT, 0);
  EXPECT_EQ(1, e_->m_nSplitState);
  RECT r;
  GetWindowRect(hwnd(), &r);
  EXPECT_EQ(400, r.left);
  EXPECT_EQ(400, r.right - r.left);
  // In the split a synced poll hides the screen, a lost one shows it.
  Run("000");
  EXPECT_TRUE(ControlShown());
  EXPECT_EQ("blend 0", LastBlend());
  Run("1");
  EXPECT_FALSE(ControlShown());
  // Showing is refused in the split; a touch on the video asks for the next state.
  SendMessage(hwnd(), WM_LBUTTONDOWN, 0, MAKELPARAM(100, 100));
  EXPECT_FALSE(ControlShown());
  EXPECT_EQ((std::vector<ULONG_PTR>{CD_NAV_PIP_1, CD_NAV_PIP_2}), NaviCodes());
  SendMessage(hwnd(), broadcast, NAVBC_SPLIT, 1);
  EXPECT_EQ(2, e_->m_nSplitState);
  GetWindowRect(hwnd(), &r);
  EXPECT_EQ(200, r.left);
  SendMessage(hwnd(), broadcast, NAVBC_SPLIT, 2);
  EXPECT_EQ(3, e_->m_nSplitState);
  GetWindowRect(hwnd(), &r);
  EXPECT_EQ(0, r.left);
  EXPECT_EQ(800, r.right);
}

// The camera takes the decoder and gives it back; the next poll restarts
// the picture.
TEST_F(ExternTest, CameraHandOver) {
  StartExtern();
  Run("1");
  log_.Clear();
  SendMessage(hwnd(), WM_REAR_CAM_INFO, 1, 0);
  EXPECT_TRUE(Logged("::EXTERN:Detach Filters!! "));
  EXPECT_EQ(0, log_.At("deinit"));
  EXPECT_TRUE(e_->m_bCameraActive);
  SendMessage(hwnd(), WM_REAR_CAM_INFO, 0, 0);
  EXPECT_TRUE(Logged("::EXTERN:Attach Filters!! "));
  EXPECT_LT(log_.At("init 1"), log_.At("size 3"));
  EXPECT_LT(log_.At("size 3"), log_.At("port 1"));
  EXPECT_EQ(0, e_->m_nLastSync);
  const int restart = log_.Count("start");
  Run("1");
  EXPECT_EQ(restart + 1, log_.Count("start"));
}

// Started while the camera shows: no video until backview gives it back.
TEST_F(ExternTest, BackviewRunningAtStart) {
  auto backview = Fake(BACKVIEW_WND);
  StartExtern();
  EXPECT_EQ(-1, log_.At("init 1"));
  EXPECT_EQ(-1, log_.At("port 1"));
  SendMessage(hwnd(), WM_REAR_CAM_INFO, 0, 0);
  EXPECT_LE(0, log_.At("init 1"));
  EXPECT_LE(0, log_.At("port 1"));
  Run("1");
  EXPECT_EQ(1, log_.Count("start"));
}

// WM_GO_HOME acts as button 1's release: a beep and the home screen.
TEST_F(ExternTest, GoHomeIsButtonOnesRelease) {
  auto backstage = AddFake(TEXT("KVO_Backstage"));
  StartExtern();
  EXPECT_EQ(E_FAIL, SendMessage(hwnd(), WM_GO_HOME, 0, 0));
  EXPECT_EQ(conductor_->hwnd(), GetForegroundWindow());
  EXPECT_EQ(1u, backstage->Messages(WM_KEY_BEEP).size());
}

// The volume buttons and the volume mark go to the shell; the mark counts
// only when the press and the release both lie on or just beside it.
TEST_F(ExternTest, VolumeButtonsAndMark) {
  StartExtern();
  struct Row {
    POINT down, up;
    bool popup;
  } rows[] = {
      {{750, 250}, {750, 250}, true},
      {{718, 218}, {776, 270}, true},
      {{750, 250}, {750, 300}, false},
      {{750, 250}, {400, 250}, false},
  };
  for (const Row& r : rows) {
    conductor_->Clear();
    Touch(control(), WM_LBUTTONDOWN, r.down.x, r.down.y);
    Touch(control(), WM_LBUTTONUP, r.up.x, r.up.y);
    hu::test::PumpMessages();
    auto keys = conductor_->Messages(WM_SHELL_KEY);
    EXPECT_EQ(r.popup ? 1u : 0u, keys.size()) << r.up.x << "," << r.up.y;
    if (r.popup && !keys.empty()) {
      EXPECT_EQ(static_cast<WPARAM>(SHELL_KEY_VOLUME_POPUP), keys[0].wParam);
    }
  }
  conductor_->Clear();
  SendMessage(hwnd(), WM_BUTTON_EVENT, MAKELONG(AUX_BUTTON_VOL_UP, BUTTON_EVENT_REPEAT), 0);
  SendMessage(hwnd(), WM_BUTTON_EVENT, MAKELONG(AUX_BUTTON_VOL_DOWN, BUTTON_EVENT_PRESS), 0);
  SendMessage(hwnd(), WM_BUTTON_EVENT, MAKELONG(AUX_BUTTON_VOL_DOWN, BUTTON_EVENT_RELEASE), 0);
  auto keys = conductor_->Messages(WM_SHELL_KEY);
  ASSERT_EQ(2u, keys.size());
  EXPECT_EQ(static_cast<WPARAM>(SHELL_KEY_VOL_UP), keys[0].wParam);
  EXPECT_EQ(static_cast<WPARAM>(SHELL_KEY_VOL_DOWN), keys[1].wParam);
}

// A held volume button lets go when the touch goes to another window
// before its release (the camera or setup coming over take the capture and
// the activation, and the release with them): its repeats end there, and
// the other button's press acts.
TEST_F(ExternTest, AHeldVolumeButtonEndsWhenTheTouchGoesElsewhere) {
  hu::test::FakeWindow* other = AddFake(TEXT("KVO_Other"));
  StartExtern();
  Run("1");
  struct Case {
    const char* what;
    std::function<void()> away;
  };
  const Case cases[] = {
      {"the capture taken", [&] { SetCapture(other->hwnd()); }},
      {"deactivated", [&] { SetForegroundWindow(other->hwnd()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetForegroundWindow(hwnd());
    hu::test::PumpMessages();
    conductor_->Clear();
    Touch(control(), WM_LBUTTONDOWN, 730, 160);  // volume up
    RunFor(400);                                 // its press and two repeats
    c.away();
    hu::test::PumpMessages();
    RunFor(3000);
    ReleaseCapture();
    auto keys = conductor_->Messages(WM_SHELL_KEY);
    EXPECT_EQ(3u, keys.size());
    for (const auto& k : keys) EXPECT_EQ(static_cast<WPARAM>(SHELL_KEY_VOL_UP), k.wParam);
    SetForegroundWindow(hwnd());
    hu::test::PumpMessages();
    conductor_->Clear();
    Touch(control(), WM_LBUTTONDOWN, 730, 340);  // volume down, tapped
    Touch(control(), WM_LBUTTONUP, 730, 340);
    RunFor(1000);
    keys = conductor_->Messages(WM_SHELL_KEY);
    ASSERT_EQ(1u, keys.size());
    EXPECT_EQ(static_cast<WPARAM>(SHELL_KEY_VOL_DOWN), keys[0].wParam);
  }
}

// Key 198 by region: none without a navigation split; region 1 cycles the
// split; elsewhere it swaps the navigation and Extern in front.
// The navigation gone, the shell's request for the whole screen finds no
// navigation to answer it: the picture beside the map takes the screen back.
TEST_F(ExternTest, WithoutTheNavigationTheSplitPictureTakesTheScreenBack) {
  Navi();
  StartExtern();
  Run("1");
  SetForegroundWindow(hwnd());
  SendMessage(hwnd(), RegisterWindowMessage(UXD_MSG_BROADCAST_NAME), NAVBC_SPLIT, 0);
  ASSERT_EQ(1, e_->m_nSplitState);
  navi_.reset();
  SendMessage(hwnd(), WM_PIP_CHANGE, 3, 0);
  EXPECT_EQ(3, e_->m_nSplitState);
  RECT r;
  GetWindowRect(hwnd(), &r);
  EXPECT_EQ(0, r.left);
  EXPECT_EQ(800, r.right);
}

TEST_F(ExternTest, SplitKeyByRegion) {
  struct Row {
    DWORD edition;
    bool inFront;
    int naviCodes;
    bool naviInFront;
  } rows[] = {
      {0, true, 0, false},
      {4, true, 1, false},   // region 1
      {13, true, 0, true},   // region 2, Extern in front
      {13, false, 0, false},  // region 2, behind: Extern comes forward
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.edition);
    TearDown();
    SetUp();
    WriteEdition(r.edition);
    Navi();
    StartExtern();
    Run("1");
    if (!r.inFront) SetForegroundWindow(navi_->hwnd());
    SendMessage(hwnd(), WM_KEYUP, VK_SPLIT, 0);
    EXPECT_EQ(static_cast<size_t>(r.naviCodes), NaviCodes().size());
    EXPECT_EQ(r.naviInFront, GetForegroundWindow() == navi_->hwnd());
  }
}

// A status record of the wrong size is refused.
TEST_F(ExternTest, StatusRecordSizeChecked) {
  StartExtern();
  BYTE shortRecord[40] = {};
  COPYDATASTRUCT cds = {CD_UBAR_DATA, sizeof(shortRecord), shortRecord};
  EXPECT_EQ(0, SendMessage(hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
  EXPECT_FALSE(e_->m_bHasStatusRecord);
  UBAR_DATA u = {};
  u.hour = 10;
  cds = {CD_UBAR_DATA, sizeof(u), &u};
  EXPECT_EQ(1, SendMessage(hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
  EXPECT_TRUE(e_->m_bHasStatusRecord);
  EXPECT_EQ(10u, e_->m_Ubar.hour);
}

}  // namespace
}  // namespace auxtest
