// videoin on the simulated board, on a manual clock: the five-poll restart
// on a standard change, a build on an unlocked input, a failing rebuild,
// the render-display types, the geometry table, and VIDEC_MANAGER shared
// with graphwrap.
#include <gtest/gtest.h>
#include <mes_filters.h>
#include <windows.h>

#include <functional>
#include <thread>

#include "board_unit.h"
#include "dshow/mes_filters_impl.h"
#include "graphwrap.h"
#include "hu/dshow_testing.h"
#include "videoin.h"

namespace {

namespace dt = hu::dshow::test;

int g_sizes = 0;
LRESULT CALLBACK OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_SIZE && w == 0 && l == 0) g_sizes++;
  return DefWindowProc(h, m, w, l);
}

bool Same(RECT a, RECT b) { return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom; }

class Videoin : public ::testing::Test {
 protected:
  Videoin() : board_({.manual_clock = true, .sleep_advances_clock = true}) {}
  void SetUp() override {
    WNDCLASS wc = {};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = TEXT("VideoOwner");
    RegisterClass(&wc);
    owner_ = CreateWindow(TEXT("VideoOwner"), TEXT("Extern"), WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, NULL, NULL, NULL,
                          NULL);
    ASSERT_TRUE(owner_);
    g_sizes = 0;
    live_ = dt::LiveObjects();
  }
  void TearDown() override {
    VideoinDeInit();
    dt::Reset();
    EXPECT_EQ(live_, dt::LiveObjects());
    DestroyWindow(owner_);
    UnregisterClass(TEXT("VideoOwner"), NULL);
  }
  int Logged(const std::string& text) {
    int n = 0;
    for (const std::string& l : board_.unit().LogLines()) n += l.find(text) != std::string::npos;
    return n;
  }

  hu::test::BoardUnit board_;
  HWND owner_ = NULL;
  long live_ = 0;
};

// Filters with more pins than the board's: a source with three outputs, a
// renderer with three inputs.
class WideSource : public hu::dshow::VipSource {
 public:
  WideSource() {
    AddPin(PINDIR_OUTPUT, u"Output 2");
    AddPin(PINDIR_OUTPUT, u"Output 3");
    last = this;
  }
  static WideSource* last;
};
WideSource* WideSource::last = nullptr;

class WideRenderer : public hu::dshow::VidRenderer {
 public:
  WideRenderer() {
    AddPin(PINDIR_INPUT, u"Input 2");
    AddPin(PINDIR_INPUT, u"Input 3");
  }
};

template <class T>
HRESULT MakeFilter(IUnknown** out) {
  *out = static_cast<IBaseFilter*>(new T);
  return S_OK;
}

TEST_F(Videoin, EveryFreeOutputOfTheSourceIsConnected) {
  dt::RegisterClass(CLSID_MP2530F_VIPSRCFILTER, MakeFilter<WideSource>);
  dt::RegisterClass(CLSID_MP2530F_MES_VID_RENDERER, MakeFilter<WideRenderer>);
  ASSERT_TRUE(hu::board::SetVideo(3, true, false));
  const BOOL ok = VideoinInit(owner_, 3);
  dt::RegisterClass(CLSID_MP2530F_VIPSRCFILTER, MakeFilter<hu::dshow::VipSource>);
  dt::RegisterClass(CLSID_MP2530F_MES_VID_RENDERER, MakeFilter<hu::dshow::VidRenderer>);
  ASSERT_TRUE(ok);
  ASSERT_TRUE(WideSource::last);
  int i = 0;
  for (const auto& pin : WideSource::last->pins()) {
    SCOPED_TRACE(++i);
    EXPECT_TRUE(pin->connected());
  }
  EXPECT_EQ(3, i);
}

TEST_F(Videoin, StandardChangeRestartsInFivePolls) {
  ASSERT_TRUE(hu::board::SetVideo(3, true, false));
  ASSERT_TRUE(VideoinInit(owner_, 3));  // built on NTSC
  EXPECT_EQ(TRUE, VidDecGetVideoSync());
  EXPECT_TRUE(VidDecVideoStart());
  VidDecSetVideoRenderDisplay(1, 1, 3);
  ASSERT_TRUE(dt::Renderer().display[1]);

  ASSERT_TRUE(hu::board::SetVideo(3, true, true));
  struct Poll {
    BOOL result;
    bool renderer;  // a renderer exists after the poll
    bool display;   // its own screen on
    int sizes;      // WM_SIZE received so far
  } polls[] = {
      {FALSE, true, false, 0},   // mismatch seen: display off, restart pending
      {FALSE, false, false, 0},  // torn down
      {FALSE, true, true, 0},    // rebuilt (a new renderer)
      {FALSE, true, true, 1},    // mode read again, the owner told to re-apply its geometry
      {TRUE, true, true, 1},     // locked and matching
  };
  int i = 0;
  for (const Poll& p : polls) {
    SCOPED_TRACE(++i);
    EXPECT_EQ(p.result, VidDecGetVideoSync());
    dt::RendererState s = dt::Renderer();
    EXPECT_EQ(p.renderer, s.exists);
    if (s.exists) {
      EXPECT_EQ(p.display, s.display[1]);
    }
    EXPECT_EQ(p.sizes, g_sizes);
  }
  EXPECT_EQ(1, Logged("::VIDDEC:Video Decoder Mode is mismatched! - NTSC->PAL? : Restart Filter"));
  // The rebuilt graph is bound to the owner again.
  EXPECT_EQ(reinterpret_cast<OAHWND>(owner_), dt::Renderer().owner);
  EXPECT_EQ(0x46000000, dt::Renderer().style);

  // And back.
  ASSERT_TRUE(hu::board::SetVideo(3, true, false));
  EXPECT_FALSE(VidDecGetVideoSync());
  EXPECT_EQ(1, Logged("PAL->NTSC? : Restart Filter"));
}

TEST_F(Videoin, BuildOnAnUnlockedInputRestartsAtTheFirstLock) {
  ASSERT_TRUE(hu::board::SetVideo(2, false, false));
  ASSERT_TRUE(VideoinInit(owner_, 2));
  EXPECT_FALSE(VidDecGetVideoSync());  // not locked: nothing else
  EXPECT_EQ(0, Logged("UNKNOWN"));
  ASSERT_TRUE(hu::board::SetVideo(2, true, false));
  EXPECT_FALSE(VidDecGetVideoSync());
  EXPECT_EQ(1, Logged("::VIDDEC:Sync Detect - UNKNOWN : Restart Filter"));
  for (int i = 0; i < 3; i++) EXPECT_FALSE(VidDecGetVideoSync());
  EXPECT_TRUE(VidDecGetVideoSync());
  // A restart pending refuses a new VideoinInit until VideoinDeInit.
}

TEST_F(Videoin, FailingRebuildCyclesUntilItSucceeds) {
  ASSERT_TRUE(hu::board::SetVideo(1, true, false));
  ASSERT_TRUE(VideoinInit(owner_, 1));
  hu::board::SetVideo(1, true, true);
  EXPECT_FALSE(VidDecGetVideoSync());  // restart pending
  dt::FailCreate(CLSID_MP2530F_MES_VID_RENDERER, E_OUTOFMEMORY);
  for (int cycle = 0; cycle < 3; cycle++) {
    EXPECT_FALSE(VidDecGetVideoSync());  // teardown
    EXPECT_FALSE(VidDecGetVideoSync());  // rebuild fails
  }
  EXPECT_EQ(3, Logged("::VIDDEC:Fail!:Recreate Filters"));
  EXPECT_EQ(0, g_sizes);
  dt::Reset();
  EXPECT_FALSE(VidDecGetVideoSync());  // teardown of the half-built graph
  EXPECT_FALSE(VidDecGetVideoSync());  // rebuild
  EXPECT_FALSE(VidDecGetVideoSync());  // mode read, WM_SIZE
  EXPECT_EQ(1, g_sizes);
  EXPECT_TRUE(VidDecGetVideoSync());
}

TEST_F(Videoin, RenderDisplayTypesAndGeometry) {
  ASSERT_TRUE(hu::board::SetVideo(3, true, false));
  ASSERT_TRUE(VideoinInit(owner_, 3));
  struct Case {
    int idev, enable, type;
    bool display_after;
  } cases[] = {
      {1, 0, 1, true}, {1, 0, 2, true}, {1, 0, 3, false}, {1, 1, 1, true}, {1, 0, 0, false}, {1, 1, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(0, VidDecSetVideoRenderDisplay(c.idev, c.enable, c.type));
    EXPECT_EQ(c.display_after, dt::Renderer().display[1]);
  }

  struct Geometry {
    int mode;  // -1: the RECT form
    RECT window, destination;
  } geometry[] = {
      {-1, {-24, -8, 838, 494}, {-24, -8, 836, 492}}, {0, {-24, -8, 838, 494}, {-24, -8, 836, 492}},
      {1, {-12, -8, 419, 494}, {388, -8, 418, 492}},  {2, {-18, -8, 628, 494}, {182, -8, 628, 492}},
      {3, {-24, -8, 838, 494}, {-24, -8, 836, 492}},
  };
  for (const Geometry& g : geometry) {
    SCOPED_TRACE(g.mode);
    RECT ignored = {1, 2, 3, 4};
    EXPECT_EQ(S_OK, g.mode < 0 ? VidDecScreenSize(&ignored) : VidDecScreenSize(g.mode));
    dt::RendererState s = dt::Renderer();
    EXPECT_TRUE(Same(g.window, s.window));
    EXPECT_TRUE(Same(g.destination, s.destination));
    EXPECT_FALSE(s.aspect);
  }
  EXPECT_EQ(E_FAIL, SetRendererMode(nullptr, TRUE));
  EXPECT_TRUE(VidDecSetVideoPort(2));
  EXPECT_EQ(0, VidDecHandleGraphEvent());
}

TEST_F(Videoin, GuardedExportsBeforeInitAndTwiceInit) {
  RECT r = {};
  EXPECT_EQ(0, VidDecHandleGraphEvent());
  EXPECT_FALSE(VidDecGetVideoSync());
  EXPECT_FALSE(VidDecVideoStart());
  EXPECT_FALSE(VidDecVideoStop());
  EXPECT_FALSE(VidDecVIPImgHorFlip(1));
  EXPECT_EQ(0, VidDecScreenSize(&r));
  EXPECT_FALSE(VideoinDeInit());
  EXPECT_TRUE(VidDecSetVideoPort(1));  // not guarded

  ASSERT_TRUE(hu::board::SetVideo(2, true, false));
  ASSERT_TRUE(VideoinInit(owner_, 2));
  EXPECT_FALSE(VideoinInit(owner_, 2));
  EXPECT_EQ(1, Logged("::VIDDEC:Fail!:###### CreateMutex #####"));
  // The failed second call leaves the first's graph working (and VideoinDeInit able to end it).
  EXPECT_TRUE(VidDecVideoStart());
}

TEST_F(Videoin, FlipPausesAndMirrors) {
  ASSERT_TRUE(hu::board::SetVideo(2, true, false));
  ASSERT_TRUE(VideoinInit(owner_, 2));
  EXPECT_TRUE(VidDecVideoStart());
  EXPECT_TRUE(VidDecVIPImgHorFlip(1));
  EXPECT_EQ(1, Logged("MES_VIP_Source: flip 1"));
  dt::FailQuery(CLSID_MP2530F_VIPSRCFILTER, IID_IMES_VIP_SOURCE, E_NOINTERFACE);
  EXPECT_TRUE(VidDecVIPImgHorFlip(0));  // the interface was taken at build
  EXPECT_TRUE(VidDecVideoStop());
}

TEST_F(Videoin, SharesVideoManagerWithGraphwrap) {
  ASSERT_TRUE(hu::board::SetVideo(1, true, false));
  ASSERT_TRUE(hu::board::SetVideo(3, true, false));
  // Between COM_Init and the end of DShow_Init the mutex exists: refused.
  ASSERT_TRUE(COM_Init());
  EXPECT_FALSE(VideoinInit(owner_, 3));
  RECT r = {0, 0, 800, 240};
  ASSERT_TRUE(DShow_Init(owner_, &r, 0x6CE, 1));
  // graphwrap gave it back: videoin may start now.
  ASSERT_TRUE(VideoinInit(owner_, 3));
  EXPECT_TRUE(VidDecGetVideoSync());  // this thread now owns VIDEC_MANAGER, and keeps it

  // graphwrap's teardown on another thread waits 4000 ms and times out, and
  // still ends its graph.
  BOOL deinit = TRUE;
  std::thread dmb([&] { deinit = DShow_Deinit(); });
  ASSERT_TRUE(board_.unit().WaitForDeadline());
  board_.unit().Advance(4000);
  dmb.join();
  EXPECT_FALSE(deinit);
  EXPECT_FALSE(DShow_Valid());
  EXPECT_EQ(1, Logged("Err -> DShow_Deinit : mutex time out"));
  COM_Deinit();

  // VideoinDeInit closes the handle while owning it: the name is free again.
  EXPECT_TRUE(VideoinDeInit());
  BOOL com = FALSE;
  std::thread again([&] {
    com = COM_Init();
    COM_Deinit();
  });
  again.join();
  EXPECT_TRUE(com);
}

TEST_F(Videoin, AnotherProcessHoldingItMakesComInitWaitUntilItEnds) {
  ASSERT_TRUE(hu::board::SetVideo(3, true, false));
  HANDLE owned = CreateEvent(NULL, TRUE, FALSE, TEXT("HuVideoOwned"));
  HANDLE quit = CreateEvent(NULL, TRUE, FALSE, TEXT("HuVideoQuit"));
  const std::string child = hu::test::BuildPath("system/video/videoin/tests/videoin_child");
  struct Case {
    const char* how;
    BOOL second;             // COM_Init once the child has ended
    int abandoned_lines;     // graphwrap took a mutex its owner left
  } cases[] = {{"deinit", TRUE, 0}, {"exit", TRUE, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    ResetEvent(owned);
    ResetEvent(quit);
    int abandoned = Logged("abandoned");
    int pid = hu::test::SpawnChild(child, {c.how});
    ASSERT_GT(pid, 0);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(owned, INFINITE));
    // dmb's COM_Init while the videoin user owns VIDEC_MANAGER: 4000 ms, then 0.
    BOOL first = TRUE;
    std::thread dmb([&] { first = COM_Init(); });
    ASSERT_TRUE(board_.unit().WaitForDeadline());
    board_.unit().Advance(4000);
    dmb.join();
    EXPECT_FALSE(first);
    COM_Deinit();
    // VideoinDeInit closes the last handle while owning it: the name is free
    // at once. Ending without it, the owner's end leaves the mutex abandoned
    // to the waiter.
    BOOL second = FALSE;
    auto try_again = [&] {
      second = COM_Init();
      COM_Deinit();
    };
    if (std::string(c.how) == "deinit") {
      SetEvent(quit);
      EXPECT_EQ(0, hu::test::WaitChild(pid));
      std::thread(try_again).join();
    } else {
      std::thread again(try_again);
      ASSERT_TRUE(board_.unit().WaitForDeadline());
      SetEvent(quit);
      EXPECT_EQ(0, hu::test::WaitChild(pid));
      again.join();
    }
    EXPECT_EQ(c.second, second);
    EXPECT_EQ(abandoned + c.abandoned_lines, Logged("abandoned"));
  }
  CloseHandle(owned);
  CloseHandle(quit);
}

}  // namespace
