// graphwrap's exports on the simulated board, on a manual clock: the
// start-up chain failing at each step, exports without a graph, the sync
// wait, the PAL refusal, the window size, run states and VIDEC_MANAGER.
#include <gtest/gtest.h>
#include <mes_filters.h>
#include <windows.h>

#include <functional>
#include <thread>

#include "board_unit.h"
#include "graphwrap.h"
#include "hu/dshow_testing.h"

namespace {

namespace dt = hu::dshow::test;

LRESULT CALLBACK OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

// Gives each test a board whose clock moves by sleeps and by Advance, an owner window, and port 1
// locked on an NTSC signal. The count of live objects taken before a graph exists is compared
// again in TearDown, so a leaked reference fails the test that leaked it.
class Graphwrap : public ::testing::Test {
 protected:
  Graphwrap() : board_({.manual_clock = true, .sleep_advances_clock = true}) {}
  void SetUp() override {
    WNDCLASS wc = {};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = TEXT("DmbOwner");
    RegisterClass(&wc);
    owner_ = CreateWindow(TEXT("DmbOwner"), TEXT("dmb"), WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, NULL, NULL, NULL, NULL);
    ASSERT_TRUE(owner_);
    ASSERT_TRUE(hu::board::SetVideo(1, true, false));
    live_ = dt::LiveObjects();
  }
  void TearDown() override {
    // A graph still standing is ended here, DShow_Deinit first: it takes VIDEC_MANAGER and
    // COM_Deinit gives it back.
    if (DShow_Valid()) {
      DShow_Deinit();
      COM_Deinit();
    }
    dt::Reset();
    EXPECT_EQ(live_, dt::LiveObjects());
    DestroyWindow(owner_);
    UnregisterClass(TEXT("DmbOwner"), NULL);
  }
  // COM_Init has to come first, as it takes VIDEC_MANAGER, which DShow_Init gives back at its end.
  // The rectangle's fourth member is a height that DShow_Init doubles: the default 210 becomes 420
  // on the renderer.
  BOOL Init(RECT r = {385, 15, 405, 210}) {
    EXPECT_TRUE(COM_Init());
    return DShow_Init(owner_, &r, 0x6CE, 1);
  }
  // Tells whether the name exists, not who owns it: CreateMutex succeeds either way and only the
  // last error differs. That error must be read before CloseHandle can change it, and the handle
  // has to be closed or the probe itself would keep the name in being.
  static bool MutexFree() {
    HANDLE m = CreateMutex(NULL, FALSE, TEXT("VIDEC_MANAGER"));
    bool free = GetLastError() != ERROR_ALREADY_EXISTS;
    CloseHandle(m);
    return free;
  }
  // The count grows through a test, so a caller expecting a new line compares it with a count
  // taken earlier.
  int Logged(const std::string& text) {
    int n = 0;
    for (const std::string& l : board_.unit().LogLines()) n += l.find(text) != std::string::npos;
    return n;
  }

  hu::test::BoardUnit board_;
  HWND owner_ = NULL;
  long live_ = 0;
};

TEST_F(Graphwrap, InitFailingAtEachStepLeavesNothing) {
  struct Case {
    const char* what;
    std::function<void()> fault;
    const char* log;
  } cases[] = {
      {"graph", [] { dt::FailCreate(CLSID_FilterGraph, E_OUTOFMEMORY); }, "CDShow_Base::Create_FilterGraph"},
      {"media control", [] { dt::FailQuery(CLSID_FilterGraph, IID_IMediaControl, E_NOINTERFACE); },
       "CDShow_Base::Create_GBInterface"},
      {"source filter", [] { dt::FailCreate(CLSID_MP2530F_VIPSRCFILTER, E_FAIL); }, "CLSID_MP2530F_VIPSRCFILTER"},
      {"source interface", [] { dt::FailQuery(CLSID_MP2530F_VIPSRCFILTER, IID_IMES_VIP_SOURCE, E_NOINTERFACE); },
       "IID_IMES_VIP_SOURCE"},
      {"renderer's second interface",
       [] { dt::FailQuery(CLSID_MP2530F_MES_VID_RENDERER, IID_IMES_VID_RENDERER2, E_NOINTERFACE); },
       "IID_IMES_VID_RENDERER2"},
      {"PAL input", [] { hu::board::SetVideo(1, true, true); }, "Check_NTSC_Mode - PAL Detected"},
      {"no lock", [] { hu::board::SetVideo(1, false, false); }, "Check_Video_Sync - Sync Error"},
      {"connection", [] { dt::FailConnect(CLSID_MP2530F_MES_VID_RENDERER, E_FAIL); },
       "CDShow_DMB::Connect_DMB_Filter"},
      {"video window", [] { dt::FailQuery(CLSID_FilterGraph, IID_IVideoWindow, E_NOINTERFACE); },
       "CDShow_Base::Create_GBInterface"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two cases expect the same Create_GBInterface text, so the second finds one line already
    // there; the check is for one more than before the fault.
    int logged = Logged(c.log);
    c.fault();
    EXPECT_EQ(FALSE, Init());
    EXPECT_FALSE(DShow_Valid());
    EXPECT_TRUE(MutexFree()) << "the mutex is given back";
    EXPECT_FALSE(dt::Renderer().exists);
    EXPECT_EQ(live_, dt::LiveObjects());
    EXPECT_EQ(logged + 1, Logged(c.log));
    // Balances the COM_Init inside Init, which succeeded although DShow_Init failed. The faults
    // are then cleared and the input put back to locked NTSC, or the PAL and no-lock cases would
    // make later ones fail at the wrong step.
    COM_Deinit();
    dt::Reset();
    hu::board::SetVideo(1, true, false);
  }
  // Nothing failing: the graph stands, hidden, its aspect off and display 1 on.
  ASSERT_EQ(TRUE, Init({385, 15, 405, 210}));
  EXPECT_TRUE(MutexFree());
  dt::RendererState s = dt::Renderer();
  EXPECT_EQ(std::u16string(u"MES_VID_Renderer"), s.name);
  EXPECT_EQ(reinterpret_cast<OAHWND>(owner_), s.owner);
  EXPECT_EQ(reinterpret_cast<OAHWND>(owner_), s.drain);
  EXPECT_EQ(0x46000000, s.style);
  EXPECT_EQ(385, s.window.left);
  EXPECT_EQ(420, s.window.bottom);  // the height doubled
  EXPECT_FALSE(s.visible);
  EXPECT_FALSE(s.auto_show);
  EXPECT_FALSE(s.aspect);
  EXPECT_TRUE(s.display[1]);
  // Run states are 1 after DShow_Run, 2 after DShow_Pause, and 3 after DShow_Stop or on a fresh
  // graph. Visibility is 1 for hidden and 2 for shown. That leaves 0 to mean there is no graph.
  EXPECT_EQ(3u, Get_Run_State());
  EXPECT_EQ(1u, DShow_Get_Visible());
  // Again while it exists: 1, nothing touched, the mutex given back.
  EXPECT_TRUE(COM_Init());
  EXPECT_EQ(TRUE, DShow_Init(owner_, nullptr, 0, 2));
  EXPECT_TRUE(MutexFree());
  EXPECT_EQ(420, dt::Renderer().window.bottom);
  COM_Deinit();
}

TEST_F(Graphwrap, StarredExportsAnswerZeroWithoutAGraph) {
  RECT r = {0, 0, 10, 10};
  std::function<DWORD()> calls[] = {
      [] { return DWORD(DShow_Run(TRUE)); },
      [] { return DWORD(DShow_Pause(TRUE)); },
      [] { return DWORD(DShow_Stop(TRUE)); },
      [&] { return DWORD(Change_Dmb_Size(&r, TRUE)); },
      [] { return DWORD(toggle_fullscreen()); },
      [] { return DWORD(Change_Screen_Mode(2)); },
      [] { return DWORD(Change_Screen_Mode_Ex(2)); },
      [] { return DWORD(graph_event_process()); },
      [] { return DWORD(Set_Aspect_Ratio(TRUE)); },
      [] { return DWORD(Set_VideoRender_Display(1, TRUE)); },
      [] { return DWORD(DShow_Set_Visible(TRUE)); },
      [] { return DShow_Get_Visible(); },
      [] { return Get_Fullscr_State(); },
      [] { return DWORD(Change_Fullscr_State(2)); },
      [] { return Get_Run_State(); },
      [&] { return DWORD(Set_Dmb_Window_Size(&r)); },
  };
  const int n = static_cast<int>(std::size(calls));
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round == 0 ? "before DShow_Init" : "after DShow_Deinit");
    int before = Logged("graphwrap.dll -> DMB Pointer Valid Err");
    for (auto& call : calls) EXPECT_EQ(0u, call());
    // One line per call: the 16 entries must add exactly 16. An export that answered 0 without
    // logging would leave the sum short.
    EXPECT_EQ(before + n, Logged("graphwrap.dll -> DMB Pointer Valid Err"));
    EXPECT_FALSE(DShow_Valid());
    // Only the first round builds and ends a graph, so the second checks the state that a teardown
    // leaves behind.
    if (round == 0) {
      ASSERT_TRUE(Init());
      ASSERT_TRUE(DShow_Valid());
      EXPECT_TRUE(DShow_Deinit());
      EXPECT_FALSE(MutexFree()) << "kept until COM_Deinit";
      COM_Deinit();
      EXPECT_TRUE(MutexFree());
    }
  }
  // Deinit without a graph: 1, and the mutex is held until COM_Deinit.
  EXPECT_TRUE(DShow_Deinit());
  EXPECT_FALSE(MutexFree());
  COM_Deinit();
  EXPECT_TRUE(MutexFree());
}

TEST_F(Graphwrap, RunWaitsAboutASecondForSyncAndRunsAnyway) {
  ASSERT_TRUE(Init());
  // The lock is dropped only after Init, because DShow_Init refuses an input without lock.
  hu::board::SetVideo(1, false, false);
  uint64_t reads = dt::StatusReads();
  DWORD t0 = GetTickCount();
  EXPECT_TRUE(DShow_Run(TRUE));
  // One read up front and one more for each of the 100 sleeps: 1 + 100 = 101. The sleeps move the
  // manual clock, so 100 * 10 ms shows as exactly 1000 in GetTickCount.
  EXPECT_EQ(101u, dt::StatusReads() - reads);
  EXPECT_EQ(1000u, GetTickCount() - t0);  // 100 sleeps of 10 ms
  EXPECT_EQ(1u, Get_Run_State());
  EXPECT_EQ(2u, DShow_Get_Visible());
  EXPECT_EQ(1, Logged("Check_Video_Sync - Sync Error - state = 0x0"));

  // Locked: one read, no sleep; running already, so Run only applies visibility.
  hu::board::SetVideo(1, true, false);
  uint64_t frames = dt::Renderer().frames;
  reads = dt::StatusReads();
  t0 = GetTickCount();
  EXPECT_TRUE(DShow_Run(FALSE));
  EXPECT_EQ(1u, dt::StatusReads() - reads);
  EXPECT_EQ(0u, GetTickCount() - t0);
  EXPECT_EQ(frames, dt::Renderer().frames) << "the graph was not started again";
  EXPECT_EQ(1u, DShow_Get_Visible());
  EXPECT_FALSE(dt::Renderer().visible);

  // Status reads failing: logged, the state stays as it was.
  DShow_Stop(FALSE);
  EXPECT_TRUE(DShow_Pause(TRUE));
  EXPECT_EQ(2u, Get_Run_State());
  EXPECT_TRUE(DShow_Stop(FALSE));
  EXPECT_EQ(3u, Get_Run_State());
}

TEST_F(Graphwrap, WindowSizeDoublesTheHeightAndSkipsTheStoredOne) {
  ASSERT_TRUE(Init({0, 0, 800, 240}));
  RECT stored = {10, 20, 300, 200};
  EXPECT_TRUE(Set_Dmb_Window_Size(&stored));
  // Aspect is switched on as a marker: a real resize turns it off, so finding it still on shows
  // that Change_Dmb_Size did nothing.
  EXPECT_TRUE(Set_Aspect_Ratio(TRUE));
  // Had the stored rectangle been applied, its 200 would show as 400; 480 is still Init's 240
  // doubled.
  EXPECT_EQ(480, dt::Renderer().window.bottom);  // not moved by storing
  // The stored rectangle again: nothing done, not even the aspect.
  EXPECT_TRUE(Change_Dmb_Size(&stored, TRUE));
  EXPECT_TRUE(dt::Renderer().aspect);
  EXPECT_EQ(480, dt::Renderer().window.bottom);
  // A new one: aspect off, then the move with the height doubled.
  RECT next = {385, 15, 405, 420};
  EXPECT_TRUE(Change_Dmb_Size(&next, TRUE));
  dt::RendererState s = dt::Renderer();
  EXPECT_FALSE(s.aspect);
  EXPECT_EQ(385, s.window.left);
  EXPECT_EQ(405, s.window.right);
  EXPECT_EQ(840, s.window.bottom);
}

TEST_F(Graphwrap, ScreenModesAndStates) {
  ASSERT_TRUE(Init({0, 0, 400, 240}));
  // The steps build on each other, so their order matters: toggle_fullscreen goes the other way
  // from the state the step before left, and a mode such as 7 changes neither the renderer nor the
  // state.
  struct Step {
    std::function<BOOL()> call;
    bool full_screen;  // the renderer's mode after
    DWORD state;       // Get_Fullscr_State after
  } steps[] = {
      {[] { return Change_Screen_Mode(2); }, true, 2},
      {[] { return Change_Screen_Mode(2); }, true, 2},
      {[] { return Change_Screen_Mode(7); }, true, 2},
      {[] { return Change_Screen_Mode(1); }, false, 1},
      {[] { return toggle_fullscreen(); }, true, 2},
      {[] { return toggle_fullscreen(); }, false, 1},
      {[] { return Change_Fullscr_State(2); }, false, 2},  // stored only
      {[] { return Change_Fullscr_State(1); }, false, 1},
  };
  int i = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(i++);
    EXPECT_TRUE(s.call());
    EXPECT_EQ(s.full_screen, dt::Renderer().full_screen);
    EXPECT_EQ(s.state, Get_Fullscr_State());
  }
  EXPECT_EQ(480, dt::Renderer().window.bottom);  // back at m_pos
  EXPECT_TRUE(Change_Screen_Mode_Ex(2));
  // Mode 2 of the Ex form gives a window of 800 by 480; mode 1 goes back to Init's rectangle, 400
  // wide.
  EXPECT_EQ(800, dt::Renderer().window.right);
  EXPECT_EQ(480, dt::Renderer().window.bottom);
  EXPECT_TRUE(Change_Screen_Mode_Ex(1));
  EXPECT_EQ(400, dt::Renderer().window.right);
  EXPECT_EQ(0x46000000, dt::Renderer().style);
  EXPECT_TRUE(graph_event_process());
  EXPECT_TRUE(Set_VideoRender_Display(1, FALSE));
  EXPECT_FALSE(dt::Renderer().display[1]);
  EXPECT_FALSE(Set_VideoRender_Display(3, TRUE));  // no such device
}

TEST_F(Graphwrap, MutexTimesOutWhileAnotherThreadOwnsItAndAbandonedIsTaken) {
  HANDLE owned = CreateEvent(NULL, TRUE, FALSE, NULL);
  HANDLE finish = CreateEvent(NULL, TRUE, FALSE, NULL);
  // A videoin user elsewhere holds VIDEC_MANAGER and keeps it.
  HANDLE m = NULL;  // the process keeps the handle; the thread owns the mutex
  // A mutex belongs to a thread, and its owner can wait on it again at once, so the blocking owner
  // has to be a thread other than the one calling COM_Init.
  std::thread user([&] {
    m = CreateMutex(NULL, TRUE, TEXT("VIDEC_MANAGER"));
    SetEvent(owned);
    WaitForSingleObject(finish, INFINITE);
  });
  WaitForSingleObject(owned, INFINITE);
  BOOL result = TRUE;
  std::thread caller([&] { result = COM_Init(); });
  // COM_Init must already be waiting when the clock moves. Advanced too early, the 4000 ms would
  // pass before the wait began, and caller would never finish on a clock that stands still.
  ASSERT_TRUE(board_.unit().WaitForDeadline());
  board_.unit().Advance(4000);
  caller.join();
  EXPECT_FALSE(result);
  EXPECT_EQ(1, Logged("Err -> COM_Init : mutex time out"));
  // Its thread ends owning it: the next COM_Init takes the abandoned mutex.
  SetEvent(finish);
  // Joining makes sure the thread has ended without a ReleaseMutex, which is what makes the mutex
  // abandoned. m stays open so that the object is still there for the next COM_Init.
  user.join();
  std::thread again([&] {
    result = COM_Init();
    // Both calls run on one thread because only the owning thread can release a mutex.
    COM_Deinit();
  });
  again.join();
  EXPECT_TRUE(result);
  EXPECT_EQ(1, Logged("abandoned"));
  CloseHandle(m);
  CloseHandle(owned);
  CloseHandle(finish);
}

}  // namespace
