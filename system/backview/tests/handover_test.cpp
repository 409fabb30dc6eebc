// The video decoder's hand-over across processes, with the real videoin on
// the video simulator: Extern.exe runs in a process of its own and holds
// port 1; backview's window runs in the test process, on the manual clock
// (its 400 ms sleep moves the clock), with a fake conductor and a backstage
// that answers inside the send. Extern counts its timers on its own clock,
// in real time: the test waits for it to be done (every program of the
// unit waiting again) rather than for an amount of time. What is checked is what only two processes
// show: the decoder's mutex let go inside backview's send and taken back
// inside its end, and the camera's picture on the composed front screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "BackviewFrm.h"
#include "LoaderDef.h"
#include "board_unit.h"
#include "devices/board_control.h"
#include "gdi/display_control.h"
#include "hu/dshow_testing.h"
#include "hu/testing_windows.h"
#include "hung_window.h"
#include "protocol/window.h"
#include "sim/video/video_simulator.h"
#include "win/control.h"

namespace {

constexpr uint32_t kReverseLine = 49;

// A point of the picture's colour bars (the top half of the pattern, left
// of the controls): the first bar unmirrored, the last one mirrored.
constexpr uint32_t kBarX = 40, kBarY = 150;
constexpr uint32_t kFirstBar = 0xC0C0C0, kLastBar = 0x101010;

// The real videoin, noting the clock when the picture is first switched on:
// videoin tells the renderer twice, 1 ms apart, and the picture is up at
// the first.
class TimedVideo : public CLoaderVideo {
 public:
  int SetRenderDisplay(int idev, int enable, int splitState) override {
    if (enable && !shownAt) shownAt = GetTickCount();
    return CLoaderVideo::SetRenderDisplay(idev, enable, splitState);
  }
  DWORD shownAt = 0;
};

class Handover : public ::testing::Test {
 protected:
  Handover() : board_({.manual_clock = true, .sleep_advances_clock = true}) {}

  void SetUp() override {
    std::filesystem::create_directories(board_.unit().fs() + "/NAND Flash/APP/Appls");
    std::string why;
    ASSERT_TRUE(sim_.Start(&why)) << why;
    conductor_ = std::make_unique<hu::test::FakeWindow>(CONDUCTOR_WND, CONDUCTOR_WND, WS_POPUP);
    // At each broadcast the conductor hears first: whether the decoder is
    // still held by someone, and when.
    conductor_->OnMessage(WM_REAR_CAM_INFO, [this](HWND, UINT, WPARAM on, LPARAM) -> LRESULT {
      (on ? startInfo_ : endInfo_) = {GetTickCount(), DecoderHeld()};
      return 0;
    });
    // Up with its timers set: the polls fall every 300 ms from here.
    conductor_->OnMessage(WM_SOURCE_STATE, [this](HWND, UINT, WPARAM source, LPARAM up) -> LRESULT {
      if (source == BACKVIEW_SOURCE && up && !pollsFrom_) pollsFrom_ = GetTickCount();
      return 0;
    });
    backstage_ = std::make_unique<hu::test::FakeWindow>(TEXT("KVO_Backstage"), TEXT("KVO_Backstage"), WS_POPUP);
    backstage_->OnMessage(WM_CAMERA_SETTINGS, [this](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
      SendMessage(FindWindow(NULL, BACKVIEW_WND), WM_CAMERA_SETTINGS, settings_, 0);
      return 0;
    });
    ASSERT_TRUE(hu::board::SetVideo(1, true, false));
    // Reverse gear powers the camera: port 2 locks.
    ASSERT_TRUE(hu::board::SetLine(kReverseLine, true));
    ASSERT_TRUE(Until([] {
      uint32_t s = 0;
      return hu::board::VideoStatus(2, &s) && (s & 0x0E) == 0x0E;
    }));
  }

  void TearDown() override {
    if (backview_ && IsWindow(backview_->GetSafeHwnd())) DestroyWindow(backview_->GetSafeHwnd());
    UnregisterClass(BACKVIEW_WND, GetModuleHandle(NULL));
    StopExtern();
    backview_.reset();
    sim_.Stop();
  }

  // Waits in real time (up to 10 s) for `pred`, answering the programs'
  // sends to the fake windows meanwhile; the clock does not move.
  bool Until(const std::function<bool()>& pred) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      hu::test::PumpMessages();
      std::this_thread::yield();
    }
    return true;
  }
  // Waits (up to 10 s) until every program of the unit has handled what it
  // was given (messages, paints, timers that fell due) and waits again.
  bool Settled() {
    return Until([] { return hu::win::IdleState() == 0; });
  }
  // Waits (up to 10 s) for what Extern does on its own timers. Those count
  // real time: the clock follows it, going to each deadline of the unit as
  // real time reaches it and only while every program waits, so it never
  // runs ahead of Extern. `pred` is looked at each time the unit has done
  // something and is quiet again.
  bool ExternUntil(const std::function<bool()>& pred) {
    const auto start = std::chrono::steady_clock::now();
    const uint64_t from = GetTickCount();
    bool moved = true;
    return Until([&] {
      if (hu::win::IdleState() != 0) {
        moved = true;
        return false;
      }
      if (moved && pred()) return true;
      moved = false;
      const auto real = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      const uint64_t next = board_.unit().NextDeadline(), now = GetTickCount();
      if (next != ~0ull && next <= from + static_cast<uint64_t>(real.count())) {
        hu::test::RunFor(board_.unit(), next > now ? next - now : 0);
        moved = true;
      } else {
        usleep(1000);  // nothing falls due before real time moves on
      }
      return false;
    });
  }
  // Moves the clock 10 ms at a time until `pred` holds for backview's own
  // timers, up to `ms` of the clock and 10 s.
  bool AdvanceUntil(uint64_t ms, const std::function<bool()>& pred) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (uint64_t moved = 0; !pred(); moved += 10) {
      if (moved >= ms || std::chrono::steady_clock::now() > end) return pred();
      hu::test::RunFor(board_.unit(), 10);
    }
    return true;
  }

  // Runs `call` while another thread moves the clock 1 ms at a time until
  // `line` is in the log: a send to a program that does not answer has
  // then waited out its limit.
  void WhileLogging(const std::string& line, const std::function<void()>& call) {
    std::atomic<bool> done{false};
    std::thread clock([&] {
      auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!Logged(line) && !done && std::chrono::steady_clock::now() < end) board_.unit().Advance(1);
    });
    call();
    done = true;
    clock.join();
  }
  // Extern stops as a program busy elsewhere does, and goes on.
  void StallExtern(bool on) {
    // Stopped between two messages, not in the middle of its start.
    if (on) {
      ASSERT_TRUE(Until([] { return (hu::win::IdleState() & (hu::op::kBusyThread | hu::op::kBusyMessages)) == 0; }));
    }
    ASSERT_EQ(0, kill(externPid_, on ? SIGSTOP : SIGCONT));
  }

  static bool DecoderHeld() {
    HANDLE m = OpenMutex(SYNCHRONIZE, FALSE, TEXT("VIDEC_MANAGER"));
    if (m) CloseHandle(m);
    return m != NULL;
  }
  // The line's position in the unit log of every process (-1: absent).
  int UnitLog(const std::string& text) {
    std::ifstream f(board_.unit().root() + "/unit.log");
    std::string line;
    for (int n = 0; std::getline(f, line); n++)
      if (line.find(text) != std::string::npos) return n;
    return -1;
  }
  bool Logged(const std::string& text) {
    for (const std::string& l : board_.unit().LogLines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  static uint32_t FrontAt(uint32_t x, uint32_t y) {
    hu::ScreenImage img;
    if (!hu::ReadScreen(hu::Screen::kFront, &img) || img.width != 800) return ~0u;
    return img.At(x, y);
  }

  void StartExtern() {
    externPid_ = hu::test::SpawnChild(hu::test::BuildPath("system/extern/Extern"), {});
    ASSERT_GT(externPid_, 0);
    // In front, holding the decoder, and its start done: the window is
    // shown (and in front) while the start still paints it and brings it to
    // the front again, which would come over a camera started meanwhile.
    ASSERT_TRUE(Until([] {
      HWND w = FindWindow(NULL, EXTERN_WND);
      return w && GetForegroundWindow() == w && DecoderHeld();
    }));
    ASSERT_TRUE(Settled());
  }
  void StopExtern() {
    if (externPid_ <= 0) return;
    kill(externPid_, SIGCONT);  // a test that stopped short left it stalled
    if (HWND w = FindWindow(NULL, EXTERN_WND)) PostMessage(w, WM_CLOSE, 0, 0);
    std::atomic<int> rc{-2};
    std::thread wait([&] { rc = hu::test::WaitChild(externPid_, 10000); });
    Until([&] { return rc != -2; });
    wait.join();
    EXPECT_EQ(0, rc);
    externPid_ = 0;
  }
  void StartBackview() {
    backview_ = std::make_unique<CBackviewFrm>();
    auto video = std::make_unique<TimedVideo>();
    video_ = video.get();
    backview_->SetVideo(std::move(video));
    ASSERT_TRUE(backview_->Create(WS_EX_NOANIMATION, BACKVIEW_WND, BACKVIEW_WND, WS_VISIBLE, 0, 0, 800, 480, NULL,
                                  NULL, GetModuleHandle(NULL)));
    SetForegroundWindow(backview_->GetSafeHwnd());
    hu::test::PumpMessages();
  }
  // WM_DESTROY ended the message loop; the program's end takes its windows
  // without running its procedure again.
  void EndOfBackviewProcess() {
    MSG m;
    EXPECT_TRUE(PeekMessage(&m, NULL, WM_QUIT, WM_QUIT, PM_REMOVE));
    HWND w = backview_->GetSafeHwnd();
    SetWindowLongPtr(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProc));
    DestroyWindow(w);
  }
  // The first poll finds the camera's signal; its first frame reaches the
  // front screen.
  void FirstPicture() {
    hu::test::RunFor(board_.unit(), 300);
    ASSERT_EQ(1, backview_->m_nLastSync);
    hu::dshow::test::PushFrames();
    hu::test::PumpMessages();
  }

  struct Info {
    DWORD at = 0;
    bool held = false;
  };
  hu::test::BoardUnit board_;
  hu::sim::VideoSimulator sim_;
  std::unique_ptr<hu::test::FakeWindow> conductor_, backstage_;
  std::unique_ptr<CBackviewFrm> backview_;
  TimedVideo* video_ = nullptr;  // backview's
  WPARAM settings_ = 0;
  int externPid_ = 0;
  Info startInfo_, endInfo_;
  DWORD pollsFrom_ = 0;
};

// Extern holds port 1; backview's broadcast makes it let go inside the
// send, so that VideoinInit(2) succeeds; 400 ms after backview's videoin
// ends, its end broadcast gives port 1 back to Extern, which shows it again.
TEST_F(Handover, ExternLetsGoInsideTheSendAndTakesPortOneBack) {
  StartExtern();
  StartBackview();
  // Extern has taken in that it lost the front.
  ASSERT_TRUE(Settled());
  // The conductor heard it first: Extern still held the decoder then.
  EXPECT_TRUE(startInfo_.held);
  EXPECT_TRUE(backview_->m_bVideoOk);
  const int detach = UnitLog("::EXTERN:Detach Filters!!");
  EXPECT_LE(0, detach);
  FirstPicture();
  EXPECT_EQ(kFirstBar, FrontAt(kBarX, kBarY));

  const DWORD closed = GetTickCount();
  SendMessage(backview_->GetSafeHwnd(), WM_CLOSE, 0, 0);
  // The end broadcast: backview's videoin already ended, 400 ms before.
  EXPECT_FALSE(endInfo_.held);
  EXPECT_LE(closed + 400, endInfo_.at);
  // Extern took port 1 back inside the send.
  EXPECT_TRUE(DecoderHeld());
  EXPECT_LT(detach, UnitLog("::EXTERN:Attach Filters!!"));
  EXPECT_TRUE(backview_->m_bDestroyed);
  EndOfBackviewProcess();
  // Its polls find port 1's signal: Extern's picture is back.
  EXPECT_TRUE(ExternUntil([] { return FrontAt(kBarX, kBarY) == kFirstBar; }));
  EXPECT_EQ(GetForegroundWindow(), FindWindow(NULL, EXTERN_WND));
}

// A sibling that never answers costs the start one second of the clock,
// not the picture: Extern behind it still lets go, and the camera shows,
// mirrored as backstage says.
TEST_F(Handover, HungSiblingDoesNotKeepTheCameraFromShowing) {
  StartExtern();
  // Made after Extern's start, which waits for every window to be idle.
  auxtest::HungWindow dmb(TEXT("KVO_DMB"));
  settings_ = CAMERA_MIRROR;
  // The clock moves 1 ms at a time until the send to the hung window has
  // timed out: only then is it known to have waited.
  const DWORD t0 = GetTickCount();
  WhileLogging("::BACKVIEW:KVO_DMB did not answer WM_REAR_CAM_INFO(1)", [&] { StartBackview(); });
  EXPECT_TRUE(Logged("::BACKVIEW:KVO_DMB did not answer WM_REAR_CAM_INFO(1) in 1000 ms, skipped"));
  EXPECT_LE(t0 + CAMERA_INFO_TIMEOUT_MS, GetTickCount());
  EXPECT_LE(0, UnitLog("::EXTERN:Detach Filters!!"));
  ASSERT_TRUE(backview_->m_bVideoOk);
  FirstPicture();
  EXPECT_EQ(kLastBar, FrontAt(kBarX, kBarY));
  EXPECT_TRUE(IsWindowVisible(backview_->ControlHwnd()));
  // The hung window goes here, before backview's end broadcast.
}

// Extern, holding port 1, is stalled for 4 s as reverse is engaged: the
// start goes on without it after the send's limit, backview waits for the
// decoder instead of closing, and the camera shows at the first poll after
// Extern has handled the start's message and let go. Late at the start, it
// still hears of the end and takes port 1 back.
TEST_F(Handover, SlowHolderLetsGoLateAndTheCameraShowsAtOnce) {
  StartExtern();
  StallExtern(true);
  const DWORD t0 = GetTickCount();
  WhileLogging("::BACKVIEW:KVO_Extern did not answer WM_REAR_CAM_INFO(1)", [&] { StartBackview(); });
  EXPECT_FALSE(backview_->m_bVideoOk);
  ASSERT_NE(0u, pollsFrom_);
  // The stall ends on a poll that still found the decoder held, 4 s or a
  // little more after the start: the longest wait for the next one.
  const DWORD stallEnd = pollsFrom_ + 300 * ((t0 + 4000 - pollsFrom_ + 299) / 300);
  hu::test::RunFor(board_.unit(), stallEnd - GetTickCount());
  EXPECT_TRUE(Logged("::BACKVIEW:video decoder still held, waiting for it"));
  EXPECT_FALSE(backview_->m_bDestroyed);
  EXPECT_FALSE(Logged("::BACKVIEW:Sync. is not exist. -> Auto close!!"));
  ASSERT_TRUE(DecoderHeld());

  StallExtern(false);
  ASSERT_TRUE(Until([] { return !DecoderHeld(); }));
  EXPECT_LE(0, UnitLog("::EXTERN:Detach Filters!!"));
  ASSERT_TRUE(AdvanceUntil(300, [&] { return backview_->m_nLastSync == 1; }));
  ASSERT_NE(0u, video_->shownAt);
  EXPECT_LE(video_->shownAt - stallEnd, 300u);
  EXPECT_TRUE(backview_->m_bVideoOk);
  hu::dshow::test::PushFrames();
  hu::test::PumpMessages();
  EXPECT_EQ(kFirstBar, FrontAt(kBarX, kBarY));

  SendMessage(backview_->GetSafeHwnd(), WM_CLOSE, 0, 0);
  EXPECT_LT(UnitLog("::EXTERN:Detach Filters!!"), UnitLog("::EXTERN:Attach Filters!!"));
  EXPECT_TRUE(DecoderHeld());
  EndOfBackviewProcess();
}

// Stalled past backview's end: both of backview's messages wait for Extern,
// which handles them in order once it goes on, and holds port 1 again.
TEST_F(Handover, HolderStalledPastTheEndHearsStartAndEndInOrder) {
  StartExtern();
  StallExtern(true);
  WhileLogging("::BACKVIEW:KVO_Extern did not answer WM_REAR_CAM_INFO(1)", [&] { StartBackview(); });
  hu::test::RunFor(board_.unit(), 1000);
  EXPECT_FALSE(backview_->m_bDestroyed);
  WhileLogging("::BACKVIEW:KVO_Extern did not answer WM_REAR_CAM_INFO(0)",
               [&] { SendMessage(backview_->GetSafeHwnd(), WM_CLOSE, 0, 0); });
  EXPECT_TRUE(backview_->m_bDestroyed);
  EndOfBackviewProcess();
  EXPECT_EQ(-1, UnitLog("::EXTERN:Detach Filters!!"));

  StallExtern(false);
  ASSERT_TRUE(Until([this] { return UnitLog("::EXTERN:Attach Filters!!") >= 0; }));
  EXPECT_LT(UnitLog("::EXTERN:Detach Filters!!"), UnitLog("::EXTERN:Attach Filters!!"));
  // Extern logs the attach before it opens the decoder.
  EXPECT_TRUE(Until([] { return DecoderHeld(); }));
}

}  // namespace
