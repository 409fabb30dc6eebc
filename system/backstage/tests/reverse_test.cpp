// The reverse-gear detector: board line 49, the conductor's camera message
// and the launch of backview.
#include "backstage_fixture.h"
#include "kvo_messages.h"

namespace backstagetest {
namespace {

using hu::test::FakeWindow;

class ReverseTest : public BackstageTest {
 protected:
  void SetUp() override {
    BackstageTest::SetUp();
    Install("backview.exe");
    conductor_ = std::make_unique<FakeWindow>(TEXT("KVO_Conductor"), TEXT("KVO_Conductor"));
  }

  std::vector<WPARAM> CameraInfo() {
    std::vector<WPARAM> v;
    for (const auto& m : conductor_->Messages(WM_REAR_CAM_INFO)) v.push_back(m.wParam);
    return v;
  }

  // Engages reverse and runs the clock in small steps until the conductor
  // is told (false when it is not within `ms`).
  bool EngageUntilTold(uint64_t ms) {
    size_t before = CameraInfo().size();
    hu::board::SetLine(LINE_REVERSE, true);
    for (uint64_t t = 0; t < ms; t += 10) {
      RunFor(10);
      if (CameraInfo().size() > before) return true;
    }
    return false;
  }

  size_t Backviews() { return Running(u"backview.exe"); }

  // A quiet start, then reverse engaged: backview runs.
  void ShowCamera() {
    Start(kUsa);
    RunFor(2000);
    ASSERT_TRUE(EngageUntilTold(3000));
    RunFor(300);
    ASSERT_EQ(1u, Backviews());
    ASSERT_TRUE(Until([] { return FindWindow(NULL, TEXT("KVO_Backview")) != NULL; }));
  }
  // backview closes as its WM_CLOSE does: backstage is told, then it ends.
  void CloseCamera() {
    SendMessage(g_MainFrm.GetSafeHwnd(), WM_CAMERA_CLOSED, 1, 0);
    PostMessage(FindWindow(NULL, TEXT("KVO_Backview")), WM_CLOSE, 0, 0);
    ASSERT_TRUE(Until([&] { return Backviews() == 0; }));
  }

  void TearDown() override {
    BackstageTest::TearDown();
    conductor_.reset();
  }

  std::unique_ptr<FakeWindow> conductor_;
};

struct ReverseCase {
  const char* name;
  DWORD flags;
  bool power_on;
  bool video_window;
  bool told;              // WM_REAR_CAM_INFO (1)
  uint64_t not_before;    // backview is not running this long after the conductor was told
  uint64_t launched_by;   // ... and runs by then (0: never)
};

class ReverseCaseTest : public ReverseTest, public ::testing::WithParamInterface<ReverseCase> {};

TEST_P(ReverseCaseTest, LaunchOfBackview) {
  const ReverseCase& c = GetParam();
  std::unique_ptr<FakeWindow> video;
  if (c.video_window) video = std::make_unique<FakeWindow>(TEXT("KVO_Video"), TEXT("KVO_Video"));
  Start(kUsa);
  HWND main = g_MainFrm.GetSafeHwnd();
  SendMessage(main, WM_BACKSTAGE_FLAGS, c.flags, 0);
  if (!c.power_on) SendMessage(main, WM_POWER_STATE, 0, 0);
  Step(3000);  // idle ticks with the line low
  bool told = EngageUntilTold(3000);
  EXPECT_EQ(c.told, told) << c.name;
  if (!told) {
    RunFor(5000);
    EXPECT_EQ(0u, Backviews()) << c.name;
    return;
  }
  EXPECT_EQ(std::vector<WPARAM>{1}, CameraInfo()) << c.name;
  RunFor(c.not_before);
  EXPECT_EQ(0u, Backviews()) << c.name;
  RunFor(c.launched_by - c.not_before);
  EXPECT_EQ(1u, Backviews()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReverseCaseTest,
    ::testing::Values(
        ReverseCase{"camera setting off", 0x01, true, false, false, 0, 0},
        ReverseCase{"power off", 0x03, false, false, false, 0, 0},
        ReverseCase{"no video program: at the next tick", 0x03, true, false, true, 230, 260},
        ReverseCase{"a video program: 2500 ms after the last idle tick", 0x03, true, true, true, 1000, 2600}),
    [](const ::testing::TestParamInfo<ReverseCase>& i) { return "case" + std::to_string(i.index); });

// Reverse engaged as backstage starts (the shell starts it again after a
// crash): the line is looked at from the start, and the camera comes as at
// a power-on, not after the detector's first wait a second on.
TEST_F(ReverseTest, ReverseEngagedAsItStartsShowsTheCameraAtTheFirstTick) {
  hu::board::SetLine(LINE_REVERSE, true);
  Start(kUsa);
  RunFor(300);
  EXPECT_EQ(std::vector<WPARAM>{1}, CameraInfo());
  RunFor(300);
  EXPECT_EQ(1u, Backviews());
}

TEST_F(ReverseTest, AfterBackviewClosedItselfItWaitsForTheLineToDrop) {
  ASSERT_NO_FATAL_FAILURE(ShowCamera());
  // backview closes itself while reverse stays engaged.
  ASSERT_NO_FATAL_FAILURE(CloseCamera());
  RunFor(6000);
  EXPECT_EQ(0u, Backviews());
  EXPECT_EQ(std::vector<WPARAM>{1}, CameraInfo());
  // Released: the conductor is told, and the next engagement starts it again.
  hu::board::SetLine(LINE_REVERSE, false);
  ASSERT_TRUE(Until([&] {
    RunFor(10);
    return CameraInfo().size() == 2;
  }));
  EXPECT_EQ((std::vector<WPARAM>{1, 0}), CameraInfo());
  RunFor(1000);
  ASSERT_TRUE(EngageUntilTold(3000));
  RunFor(300);
  EXPECT_EQ(1u, Backviews());
}

// The conductor's power-off closes the camera the way the user's close
// does, but with the unit: reverse still engaged at power-on shows it
// again, and nothing starts it while the unit is off.
TEST_F(ReverseTest, ReverseHeldAcrossAPowerCycleShowsTheCameraAgain) {
  ASSERT_NO_FATAL_FAILURE(ShowCamera());
  ASSERT_NO_FATAL_FAILURE(CloseCamera());
  HWND main = g_MainFrm.GetSafeHwnd();
  SendMessage(main, WM_POWER_STATE, 0, 0);
  RunFor(6000);
  EXPECT_EQ(0u, Backviews());
  SendMessage(main, WM_POWER_STATE, 1, 0);
  RunFor(1000);
  ASSERT_EQ(1u, Backviews());
  EXPECT_EQ((std::vector<WPARAM>{1, 1}), CameraInfo());
  // Armed as at the start: a camera that ends without the user's close
  // comes back while reverse stays engaged.
  ASSERT_TRUE(Until([] { return FindWindow(NULL, TEXT("KVO_Backview")) != NULL; }));
  PostMessage(FindWindow(NULL, TEXT("KVO_Backview")), WM_CLOSE, 0, 0);
  ASSERT_TRUE(Until([&] { return Backviews() == 0; }));
  RunFor(1500);
  EXPECT_EQ(1u, Backviews());
}

// backview ends a few seconds after its signal goes with reverse; a
// reverse engaged again inside them finds it still there, maybe under a
// ringing call's screen, with the conductor told the camera ended.
TEST_F(ReverseTest, ReverseEngagedAgainBeforeTheCameraClosedShowsItAgain) {
  ASSERT_NO_FATAL_FAILURE(ShowCamera());
  FakeWindow phone(TEXT("KVO_BlueTooth"), TEXT("KVO_BlueTooth"), WS_POPUP | WS_VISIBLE);
  SetForegroundWindow(phone.hwnd());
  hu::board::SetLine(LINE_REVERSE, false);
  ASSERT_TRUE(Until([&] {
    RunFor(10);
    return CameraInfo().size() == 2;
  }));
  RunFor(1000);
  ASSERT_TRUE(EngageUntilTold(600));
  EXPECT_EQ((std::vector<WPARAM>{1, 0, 1}), CameraInfo());
  HWND backview = FindWindow(NULL, TEXT("KVO_Backview"));
  ASSERT_TRUE(Until([&] { return GetForegroundWindow() == backview; }));
  RunFor(3000);
  EXPECT_EQ(3u, CameraInfo().size());  // told once for this reverse
  EXPECT_EQ(1u, Backviews());
  // It closes on its lost signal after all: this reverse starts it again.
  PostMessage(backview, WM_CLOSE, 0, 0);
  ASSERT_TRUE(Until([&] { return Backviews() == 0; }));
  RunFor(1500);
  EXPECT_EQ(1u, Backviews());
}

TEST_F(ReverseTest, TheCameraFlagsGoToBackview) {
  FakeWindow backview(TEXT("KVO_Backview"), TEXT("KVO_Backview"));
  Start(kUsa);
  SendMessage(g_MainFrm.GetSafeHwnd(), WM_BACKSTAGE_FLAGS, 0x07, 0);
  SendMessage(g_MainFrm.GetSafeHwnd(), WM_CAMERA_SETTINGS, 0, 0);
  auto got = backview.Messages(WM_CAMERA_SETTINGS);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(0x07u, got[0].wParam);
}

TEST_F(ReverseTest, AMissingBackviewIsRetriedEveryTick) {
  std::filesystem::remove(unit().fs() + "/NAND Flash/APP/backview.exe");
  Start(kUsa);
  RunFor(2000);
  ASSERT_TRUE(EngageUntilTold(3000));
  RunFor(1010);
  EXPECT_EQ(4u, LogCount("BACKVIEW exe is not exist!!"));
}

}  // namespace
}  // namespace backstagetest
