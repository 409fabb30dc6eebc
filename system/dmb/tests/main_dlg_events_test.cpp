// The main dialog's prompts and what it does on its own or on the shell's
// word: the driver's open failure, the video start's tries and its prompt,
// a selection that finds no signal, dmbwatch's service notice, activation,
// the rear camera, the split screen with the navigation and the video lock.
#include <afxwin.h>
#include <gtest/gtest.h>

#include "DlsDlg.h"
#include "Navi_Ctrl.h"
#include "dmb_main_fixture.h"
#include "graphwrap.h"
#include "kvo_messages.h"
#include "skinctl.h"
#include "vol_ctrl.h"

namespace {

constexpr int kYes = 1006, kNo = 1007, kByItself = 0;
constexpr WPARAM kRestartDmb = 0x80012008u;
constexpr WPARAM kServiceChanged = 0x8001212Cu;

// A failed open asks with the system's error number; NO closes dmb, YES (a
// press, or no answer for 10 s) registers the driver file and opens again,
// and dmbwatch hears of the restart once the lists are read.
TEST(DmbMainEvents, OpenFailureAsksWithTheErrorAndRetriesOnYes) {
  struct Case {
    const char* name;
    int answer;
    int opens;
    bool goes_on;
  } cases[] = {
      {"NO", kNo, 1, false},
      {"YES", kYes, 2, true},
      {"no answer for 10 s", kByItself, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Main m;
    {
      std::lock_guard<std::mutex> g(m.fake.lock);
      m.fake.sys_flag = kServing;
      m.fake.open_error = 55;
    }
    m.Start();
    hu::test::StartGdiRecording();
    // The driver can be opened by the time the user answers.
    EXPECT_EQ(1u, AnswerBoxes(m, {c.answer}, 100, [&](size_t) {
      // The box is answered once it has shown its question.
      EXPECT_TRUE(WaitFor([] { return DrawnText(u"DMB Driver Load Fail(55). Retry ?"); }));
      std::lock_guard<std::mutex> g(m.fake.lock);
      m.fake.open_error = 0;
    }));
    hu::test::StopGdiRecording();
    hu::test::RunFor(m.unit, 100);  // the box's own 10 s moved the clock past the run's end
    EXPECT_TRUE(DrawnText(u"DMB Driver Load Fail(55). Retry ?"));
    {
      std::lock_guard<std::mutex> g(m.fake.lock);
      EXPECT_EQ(c.opens, m.fake.opens);
    }
    EXPECT_EQ(c.goes_on ? 1 : 0, m.Logged("CDmb_ictrl::LoadDevice"));
    EXPECT_EQ(c.goes_on, g_Dmb_ictrl.IsOpen());
    EXPECT_EQ(c.goes_on ? 1u : 0u, m.Notices(kRestartDmb).size());
    // The reopen is told once; a refusal leaves it marked for the exit.
    EXPECT_EQ(!c.goes_on, (m.dlg.flags & DMB_F_REOPEN) != 0);
    if (!c.goes_on) {
      for (DWORD t : m.dlg.timers) EXPECT_EQ(0u, t);
    }
  }
}

// A refused boot check after a failed open closes dmb: the handle is
// released all the same, and without dmbwatch (the refusal closes it) the
// driver is unloaded.
TEST(DmbMainEvents, ARefusedBootCheckAfterAFailedOpenStillReleasesTheDriver) {
  Main m;
  {
    std::lock_guard<std::mutex> g(m.fake.lock);
    m.fake.sys_flag = 0x20000000;  // an initialisation error, no boot bit
    m.fake.boot_err = 0x4;
    m.fake.open_error = 55;
  }
  m.Start();
  EXPECT_EQ(2u, AnswerBoxes(m, {kYes, kNo}, 100, [&](size_t i) {
    if (i > 0) return;
    std::lock_guard<std::mutex> g(m.fake.lock);
    m.fake.open_error = 0;
  }, [&](size_t i) {
    // The boot check asks at its first status poll.
    if (i == 0) {
      EXPECT_TRUE(StepFirstBootPoll(m, [] { return FindWindowW(nullptr, TEXT("CMsgBox Window")) != nullptr; }));
    }
  }));
  EXPECT_TRUE(m.dlg.flags & DMB_F_REOPEN);
  EXPECT_EQ(1u, m.watch.Messages(WM_CLOSE).size());
  EXPECT_EQ(nullptr, g_Sys_ictrl.partner_wnd);
  m.dlg.DestroyWindow();
  EXPECT_FALSE(g_Dmb_ictrl.IsOpen());
  HANDLE dev = CreateFile(TEXT("DMB0:"), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(INVALID_HANDLE_VALUE, dev);
  if (dev != INVALID_HANDLE_VALUE) CloseHandle(dev);
}

// Without a picture on port 1 the video start tries four times per cycle,
// asks for a video-DAC reconfiguration between cycles, and after sixteen
// tries asks. NO plays on without video; YES restarts the chip, waits for
// its boot and tries again.
TEST(DmbMainEvents, VideoStartAsksAfterSixteenTriesAndEachAnswerGoesOn) {
  struct Case {
    const char* name;
    int answer;
    bool picture;  // port 1 locked by the time the user answers
    bool detected;
  } cases[] = {
      {"NO", kNo, false, false},
      {"YES, the picture back", kYes, true, true},
      {"no answer for 10 s, the picture back", kByItself, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Main m;
    {
      std::lock_guard<std::mutex> g(m.fake.lock);
      m.fake.sys_flag = kServing;
      m.fake.levels = {{150, kServing, 0}};
      m.fake.last_service[2] = 3;
    }
    ASSERT_TRUE(hu::board::SetVideo(1, false, false));
    m.Start();
    size_t tries_at_prompt = 0, dac_at_prompt = 0;
    EXPECT_EQ(1u, AnswerBoxes(m, {c.answer}, 20000, [&](size_t) {
      tries_at_prompt = m.Logged("CDShow_DMB::Check_Video_Sync - Sync Error");
      dac_at_prompt = m.Inputs(DMB_IOCTL(55)).size();
      if (c.picture) hu::board::SetVideo(1, true, false);
    }, [&](size_t) {
      // YES runs the boot check modally: its first status poll is 1 ms on.
      if (c.answer == kNo) return;
      EXPECT_TRUE(WaitFor([&] { return !m.Inputs(DMB_IOCTL(1)).empty(); }));
      const size_t polls = m.Inputs(DMB_IOCTL(15)).size();
      EXPECT_TRUE(StepFirstBootPoll(m, [&] { return m.Inputs(DMB_IOCTL(15)).size() > polls; }));
    }));
    hu::test::RunFor(m.unit, 3000);
    EXPECT_EQ(16u, tries_at_prompt);
    EXPECT_EQ(3u, dac_at_prompt);
    // YES restarts the chip without a path; NO leaves it.
    auto restarts = m.Inputs(DMB_IOCTL(1));
    ASSERT_EQ(c.answer == kNo ? 0u : 1u, restarts.size());
    if (!restarts.empty()) {
      EXPECT_TRUE(restarts[0].empty());
    }
    EXPECT_EQ(c.detected, (m.dlg.flags & DMB_F_NOT_DETECTED) == 0);
    EXPECT_EQ(c.detected, (m.dlg.flags & DMB_F_VIDEO_VISIBLE) != 0);
    if (!c.detected) {
      EXPECT_EQ(CString(TEXT(" DMB VIDEO \n NOT DETECTED ")), m.dlg.message);
    }
    // Either way the service plays: the source is ready for the conductor.
    auto told = m.ToConductor({WM_AUDIO_INPUT_SET});
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(WPARAM{5}, told.back().second);
    EXPECT_EQ(0, m.conductor.Messages(WM_AUDIO_INPUT_SET).back().lParam);
  }
}

// A selection that never locks: after 100 polls "No Signal" shows and the
// conductor hears "not tuned" once; every verdict asks the driver to tune
// again. When the signal comes the conductor hears "tuned" and the show and
// monitor steps are armed.
TEST(DmbMainEvents, NoSignalIsToldOnceAndEachVerdictRetunes) {
  Main m(true);
  {
    std::lock_guard<std::mutex> g(m.fake.lock);
    m.fake.levels = {{150, DMB_SF_BOOTED | DMB_SF_TUNING, 0}};
  }
  m.Ready();
  m.dlg.cur_type = m.dlg.req_type = 0;
  ASSERT_EQ(1u, m.dlg.Load_Service_List(0));
  m.dlg.sel_index = 1;
  m.dlg.Start_Timer(6, 1);
  auto not_tuned = [&] {
    size_t n = 0;
    for (const auto& r : m.conductor.Messages(WM_DMB_TUNE_STATE)) n += r.wParam == 0;
    return n;
  };
  const CString no_signal(TEXT(" DMB Channel \n No Signal "));
  hu::test::RunFor(m.unit, 1 + 99 * 50);
  EXPECT_EQ(0u, not_tuned());
  EXPECT_EQ(CString(TEXT(" DMB Channel \n Tuning ")), m.dlg.message);
  hu::test::RunFor(m.unit, 60);
  EXPECT_EQ(1u, not_tuned());
  EXPECT_EQ(no_signal, m.dlg.message);
  EXPECT_EQ(1u, m.Inputs(DMB_IOCTL(32)).size());
  // The message box is drawn no more: the next verdicts only retune.
  m.dlg.message.Empty();
  hu::test::RunFor(m.unit, 100 * 50 * 2);
  EXPECT_EQ(1u, not_tuned());
  EXPECT_TRUE(m.dlg.message.IsEmpty());
  EXPECT_EQ(3u, m.Inputs(DMB_IOCTL(32)).size());
  EXPECT_TRUE(m.dlg.flags & DMB_F_NO_SIGNAL);

  {
    std::lock_guard<std::mutex> g(m.fake.lock);
    m.fake.levels = {{150, kServing, 0}};
  }
  hu::test::RunFor(m.unit, 200);
  auto states = m.conductor.Messages(WM_DMB_TUNE_STATE);
  ASSERT_EQ(2u, states.size());
  EXPECT_EQ(1u, states.back().wParam);
  EXPECT_FALSE(m.dlg.flags & DMB_F_NO_SIGNAL);
  EXPECT_TRUE(m.TimerOn(8));
  EXPECT_TRUE(m.TimerOn(9));
  EXPECT_FALSE(m.TimerOn(7));
}

// The driver's status while another program's scan runs, or once it has
// ended.
void OutsideScan(Main& m, bool running) {
  const DWORD flag = running ? DMB_SF_BOOTED | DMB_SF_SCAN : DMB_SF_BOOTED;
  std::lock_guard<std::mutex> g(m.fake.lock);
  m.fake.sys_flag = flag;
  m.fake.levels = {{0x80000190u, flag, 0}};
}

// A scan another program runs (dmbcmd, or the scan of a dmb that was ended
// and opened again) replaces the database and forgets the service that
// played. The screen follows it: once the scan has ended the lists are read
// again, the list's last service is selected, dmbwatch hears of the new
// list and the DLS panel gets the driver's notices back, which the scan's
// own window had meanwhile.
TEST(DmbMainEvents, AScanAnotherProgramRunsIsFollowedToItsEnd) {
  enum Start { kPlaying, kStartUp };
  struct Case {
    const char* name;
    Start start;
    DWORD services_before;  // of the list as the screen read it
  } cases[] = {
      {"playing", kPlaying, 3},
      {"started mid-scan", kStartUp, 2},
      {"started mid-scan, no service read yet", kStartUp, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Main m(true);
    OutsideScan(m, true);
    {
      std::lock_guard<std::mutex> g(m.fake.lock);
      m.fake.service_number[0] = c.services_before;
      m.fake.last_service[2] = c.services_before;
    }
    m.Ready();
    if (c.start == kPlaying) {
      m.dlg.cur_type = m.dlg.req_type = 0;
      ASSERT_EQ(1u, m.dlg.Load_Service_List(0));
      m.dlg.sel_index = m.dlg.cur_index = 0;
      m.dlg.Start_Timer(9, 1200);
    } else {
      m.dlg.Boot_And_Lists();
      m.dlg.Stop_Timer(4);
      m.dlg.Start_Timer(6, 3);  // as the video start does
    }
    hu::test::RunFor(m.unit, 2500);
    EXPECT_TRUE(m.dlg.flags & DMB_F_OUTSIDE_SCAN);
    {
      std::lock_guard<std::mutex> g(m.fake.lock);
      EXPECT_EQ(0u, m.fake.hwnd);  // the scan's notices stay its own
    }
    m.ClearCalls();
    OutsideScan(m, false);
    {
      std::lock_guard<std::mutex> g(m.fake.lock);
      m.fake.service_number[0] = 3;
      m.fake.last_index[0] = 2;
    }
    hu::test::RunFor(m.unit, 1300);
    EXPECT_FALSE(m.dlg.flags & DMB_F_OUTSIDE_SCAN);
    EXPECT_EQ((std::vector<std::vector<DWORD>>{{0, 2}}), m.Inputs(DMB_IOCTL(29)));
    EXPECT_EQ(CString(TEXT("SBS")), m.dlg.channel_text);
    EXPECT_EQ(3u, m.dlg.service_count);
    EXPECT_EQ(1u, m.Notices(0x8001202Cu).size());
    std::lock_guard<std::mutex> g(m.fake.lock);
    EXPECT_EQ(static_cast<DWORD>(reinterpret_cast<uintptr_t>(m.dlg.dls()->m_hWnd)), m.fake.hwnd);
  }
}

// dmb opened while another program scans reads the scan's own list, whose
// last service is of its first type (DMB): once the scan's list is in use
// the type is the database's, which the scan's end keeps. A DAB listener
// got DMB video, and its selection wrote DMB over the saved type.
TEST(DmbMainEvents, AStartDuringAnotherProgramsScanTakesTheListsOwnType) {
  struct Case {
    const char* name;
    DWORD type;  // of the database's last service
  } cases[] = {{"a DAB listener", 1}, {"a DMB watcher", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Main m(true);
    OutsideScan(m, true);
    {
      std::lock_guard<std::mutex> g(m.fake.lock);
      // The scan's list as it fills: DMB, the first type.
      m.fake.last_service[0] = 0;
      m.fake.last_service[2] = 1;
      m.fake.service_number[0] = 1;
    }
    m.Ready();
    m.dlg.Boot_And_Lists();
    m.dlg.Stop_Timer(4);
    m.dlg.Start_Timer(6, 3);  // as the video start does
    hu::test::RunFor(m.unit, 2500);
    ASSERT_TRUE(m.dlg.flags & DMB_F_OUTSIDE_SCAN);
    // Meanwhile the screen says the scan runs.
    EXPECT_EQ(CString(TEXT("Scanning")), m.dlg.channel_text);
    m.ClearCalls();
    OutsideScan(m, false);
    {
      std::lock_guard<std::mutex> g(m.fake.lock);
      m.fake.last_service[0] = c.type;
      m.fake.last_service[2] = 3;
      m.fake.service_number[c.type] = 3;
      m.fake.last_index[c.type] = 1;
    }
    hu::test::RunFor(m.unit, 1300);
    EXPECT_FALSE(m.dlg.flags & DMB_F_OUTSIDE_SCAN);
    EXPECT_EQ(static_cast<int>(c.type), m.dlg.cur_type);
    EXPECT_EQ(static_cast<int>(c.type), m.dlg.req_type);
    EXPECT_EQ((std::vector<std::vector<DWORD>>{{c.type, 1}}), m.Inputs(DMB_IOCTL(29)));
    EXPECT_EQ(3u, m.dlg.service_count);
  }
}

// The shell closes dmb (the ignition off) while the boot check asks Retry
// or Quit: the question ends as Quit, the boot check with it, and dmb
// closes at once, neither waiting for an answer nobody gives nor turning
// over its close meanwhile. dmbwatch, which only the user's own Quit
// closes, stays.
TEST(DmbMainEvents, AClosingShellEndsTheBootErrorQuestionAsQuit) {
  Main m;
  {
    std::lock_guard<std::mutex> g(m.fake.lock);
    m.fake.sys_flag = 0x20000000;  // an initialisation error, no boot bit
    m.fake.boot_err = 0x4;
  }
  m.Start();
  std::atomic<bool> box_ended{false};
  {
    Helper h([&] {
      if (!StepFirstBootPoll(m, [] { return FindWindowW(nullptr, TEXT("CMsgBox Window")) != nullptr; })) return;
      HWND box = FindWindowW(nullptr, TEXT("CMsgBox Window"));
      ::SendMessageW(m.dlg.m_hWnd, WM_CLOSE, 0, 0);  // as the conductor sends it
      box_ended = WaitFor([] { return !FindWindowW(nullptr, TEXT("CMsgBox Window")); }, std::chrono::seconds(3));
      if (!box_ended) PostMessageW(box, WM_COMMAND, kNo, 0);
    });
    hu::test::RunFor(m.unit, 10);
  }
  hu::test::RunFor(m.unit, 10);
  EXPECT_TRUE(box_ended);
  EXPECT_EQ(IDCANCEL, m.dlg.Result());
  EXPECT_EQ(nullptr, FindWindowW(nullptr, TEXT("DMB Boot Check")));
  EXPECT_TRUE(m.watch.Messages(WM_CLOSE).empty());
  EXPECT_EQ(m.watch.hwnd(), g_Sys_ictrl.partner_wnd);
  EXPECT_EQ(1, m.Logged("CBootCheck::Check_Boot_State - closed, Quit"));
}

// dmbwatch hears each real selection as index | type << 8 | count << 16,
// and a type without services as index 0.
TEST(DmbMainEvents, ServiceChangedCarriesIndexTypeAndCount) {
  struct Case {
    const char* name;
    int type;
    DWORD services;
    int index;
    LPARAM want;
  } cases[] = {
      {"DMB, third of three", 0, 3, 2, 2 | (0 << 8) | (3 << 16)},
      {"DAB, second of two", 1, 2, 1, 1 | (1 << 8) | (2 << 16)},
      {"DAB, first of two", 1, 2, 0, 0 | (1 << 8) | (2 << 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Main m(true);
    {
      std::lock_guard<std::mutex> g(m.fake.lock);
      m.fake.service_number[1] = 2;
      m.fake.service_names[{1, 0}] = "KBS RADIO";
      m.fake.service_names[{1, 1}] = "MBC FM";
      m.fake.levels = {{150, DMB_SF_BOOTED | DMB_SF_TUNING, 0}};
    }
    m.Ready();
    m.dlg.cur_type = m.dlg.req_type = c.type;
    ASSERT_EQ(1u, m.dlg.Load_Service_List(c.type));
    ASSERT_EQ(c.services, m.dlg.service_count);
    m.dlg.sel_index = c.index;
    m.dlg.Start_Timer(6, 1);
    hu::test::RunFor(m.unit, 2);
    auto selects = m.Inputs(DMB_IOCTL(29));
    ASSERT_EQ(1u, selects.size());
    EXPECT_EQ((std::vector<DWORD>{static_cast<DWORD>(c.type), static_cast<DWORD>(c.index)}), selects[0]);
    EXPECT_EQ((std::vector<LPARAM>{c.want}), m.Notices(kServiceChanged));
    // The same service again selects nothing and says nothing.
    m.dlg.Start_Timer(6, 1);
    hu::test::RunFor(m.unit, 2);
    EXPECT_EQ(1u, m.Inputs(DMB_IOCTL(29)).size());
    EXPECT_EQ(1u, m.Notices(kServiceChanged).size());
  }
}

// Losing the activation turns the renderer's display off unless a child of
// dmb's takes it or a message box is up; regaining it turns it on again.
TEST(DmbMainEvents, ActivationTurnsTheDisplayOffAndOn) {
  enum Other { kNone, kForeign, kVolume, kDls };
  struct Case {
    const char* name;
    UINT state;
    Other other;
    DWORD mode;
    bool list_open, box_up, pending_split;
    bool display_before, display_after;
  } cases[] = {
      {"to another program", WA_INACTIVE, kForeign, 1, false, false, false, true, false},
      {"to the volume pop-up", WA_INACTIVE, kVolume, 1, false, false, false, true, true},
      {"to the DLS panel", WA_INACTIVE, kDls, 1, false, false, false, true, true},
      {"to another program over the list pop-up", WA_INACTIVE, kForeign, 1, true, false, false, true, true},
      {"to nobody, normal screen", WA_INACTIVE, kNone, 1, false, false, false, true, false},
      {"to nobody, full video", WA_INACTIVE, kNone, 8, false, false, false, true, false},
      {"to nobody under a message box", WA_INACTIVE, kNone, 1, false, true, false, true, true},
      {"to nobody, half screen", WA_INACTIVE, kNone, 2, false, false, false, true, true},
      {"while a split request is pending", WA_INACTIVE, kForeign, 1, false, false, true, true, true},
      {"back again", WA_ACTIVE, kForeign, 1, false, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Main m(true);
    m.Ready();
    m.Picture();
    hu::test::FakeWindow foreign(TEXT("HuFake"), TEXT("Other"), WS_POPUP);
    std::unique_ptr<hu::test::FakeWindow> box;
    if (c.box_up) box = std::make_unique<hu::test::FakeWindow>(TEXT("HuFake"), TEXT("CMsgBox Window"), WS_POPUP);
    if (c.list_open) m.dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CHANNEL, BN_CLICKED), 0);
    m.dlg.Main_WinSize_Ctrl(c.mode);
    m.dlg.Video_Display_Ctrl(c.display_before);
    g_Navi_Ctrl.pip_state = 3;
    g_Navi_Ctrl.pip_request = c.pending_split ? 0 : 3;
    m.dlg.Start_Timer(10, 5000);
    HWND other = c.other == kForeign ? foreign.hwnd()
                 : c.other == kVolume ? m.dlg.vol()->m_hWnd
                 : c.other == kDls    ? m.dlg.dls()->m_hWnd
                                      : nullptr;
    m.dlg.SendMessage(WM_ACTIVATE, c.state, reinterpret_cast<LPARAM>(other));
    EXPECT_EQ(c.display_after, (m.dlg.flags & DMB_F_DISPLAY_ON) != 0);
    // Going away stops the quiet period; coming back with the picture on
    // the normal screen starts it again.
    EXPECT_EQ(c.state != WA_INACTIVE || c.pending_split, m.TimerOn(10));
    g_Navi_Ctrl.pip_state = g_Navi_Ctrl.pip_request = 3;
  }
}

// The rear camera takes the video input: dmb deletes its graph and says so.
// When the camera lets go the graph is built again and the picture comes
// back, unless there is no signal, the video is locked or port 1 has no
// picture; with setup open, dmb comes to the front and then setup again.
TEST(DmbMainEvents, RearCameraReleasesAndRetakesTheVideo) {
  struct Case {
    const char* name;
    DWORD flag;  // set while the camera is on
    bool picture_after;
    bool setup;
    bool visible;
    const char16_t* message;  // null: not checked
  } cases[] = {
      {"picture back", 0, true, false, true, nullptr},
      {"no signal", DMB_F_NO_SIGNAL, true, false, false, u" DMB Channel \n No Signal "},
      {"video lock", DMB_F_VIDEO_LOCK, true, false, false, u" VIDEO SAFETY \n LOCK OUT "},
      {"no picture on port 1", 0, false, false, false, u" DMB VIDEO \n NOT DETECTED "},
      {"setup open", 0, true, true, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Main m(true);
    m.Ready();
    m.Picture();
    m.dlg.SendMessage(WM_REAR_CAM_INFO, 1, 0);
    EXPECT_FALSE(m.dlg.flags & (DMB_F_GRAPH | DMB_F_GRAPH_RUN | DMB_F_VIDEO_VISIBLE));
    EXPECT_FALSE(DShow_Valid());
    EXPECT_EQ(CString(TEXT("Backview \n On")), m.dlg.message);
    // The same word again does nothing.
    m.dlg.SendMessage(WM_REAR_CAM_INFO, 1, 0);
    EXPECT_FALSE(DShow_Valid());

    m.dlg.flags |= c.flag;
    if (!c.picture_after) {
      ASSERT_TRUE(hu::board::SetVideo(1, false, false));
    }
    std::unique_ptr<hu::test::FakeWindow> setup;
    if (c.setup) {
      setup = std::make_unique<hu::test::FakeWindow>(TEXT("HuFake"), TEXT("KVO_Setup"), WS_POPUP | WS_VISIBLE);
      ::SetForegroundWindow(setup->hwnd());
    }
    m.dlg.SendMessage(WM_REAR_CAM_INFO, 0, 0);
    EXPECT_EQ(c.picture_after, DShow_Valid());
    EXPECT_EQ(c.picture_after, (m.dlg.flags & DMB_F_GRAPH_RUN) != 0);
    EXPECT_EQ(!c.picture_after, (m.dlg.flags & DMB_F_NOT_DETECTED) != 0);
    EXPECT_EQ(c.visible, (m.dlg.flags & DMB_F_VIDEO_VISIBLE) != 0);
    if (c.message) {
      EXPECT_EQ(CString(reinterpret_cast<LPCWSTR>(c.message)), m.dlg.message);
    }
    EXPECT_EQ(c.visible && !c.setup, m.TimerOn(10));
    if (c.setup) {
      hu::test::RunFor(m.unit, 10);
      EXPECT_EQ(m.dlg.m_hWnd, ::GetForegroundWindow());
      hu::test::RunFor(m.unit, 200);
      EXPECT_EQ(setup->hwnd(), ::GetForegroundWindow());
      EXPECT_EQ(1, m.Logged("CApp_newDlg::Setup_Detect1_Sequence2"));
    }
  }
}

// Started while the rear camera shows, dmb leaves the video input to it as
// the other video programs do, and takes it when the camera lets go: its
// graph would wait on the camera's hold of the input (4 s a try, a dozen
// tries), its window answering nothing meanwhile.
TEST(DmbMainEvents, StartedUnderTheRearCameraLeavesItTheVideo) {
  Main m(true);
  hu::test::FakeWindow camera(TEXT("HuFake"), TEXT("KVO_Backview"), WS_POPUP | WS_VISIBLE);
  m.Ready();
  ASSERT_TRUE(hu::board::SetVideo(1, true, false));
  m.dlg.Video_Start();
  EXPECT_FALSE(DShow_Valid());
  EXPECT_TRUE(m.dlg.flags & DMB_F_REAR_CAM);
  m.dlg.SendMessage(WM_REAR_CAM_INFO, 0, 0);
  EXPECT_TRUE(DShow_Valid());
  EXPECT_TRUE(m.dlg.flags & DMB_F_GRAPH_RUN);
}

// One step of the split screen with the navigation (key 0xC6): the cycle
// with the picture visible, on and off without it, the foreground's say
// over the state, and nothing while a request is pending.
TEST(DmbMainEvents, SplitScreenStepsFollowThePictureAndTheForeground) {
  enum Front { kDmb, kNavi };
  struct Case {
    DWORD state, request;
    Front front;
    bool visible, lock;
    DWORD want;    // the request afterwards
    DWORD code;    // WM_COPYDATA to the navigation (0: none)
  } cases[] = {
      {0, 0, kNavi, true, false, 1, CD_NAV_PIP_1},
      {1, 1, kNavi, true, false, 2, CD_NAV_PIP_2},
      {2, 2, kNavi, true, false, 3, CD_NAV_PIP_OFF},
      {3, 3, kDmb, true, false, 0, CD_NAV_PIP_OFF},
      {0, 0, kDmb, true, false, 0, CD_NAV_PIP_OFF},   // dmb in front: taken as 3
      {3, 3, kNavi, true, false, 1, CD_NAV_PIP_1},    // the navigation in front: taken as 0
      {0, 0, kNavi, false, false, 3, CD_NAV_PIP_OFF},
      {2, 2, kNavi, false, false, 0, CD_NAV_PIP_OFF},
      {3, 3, kDmb, false, false, 0, CD_NAV_PIP_OFF},
      {0, 0, kNavi, true, true, 3, CD_NAV_PIP_OFF},
      {0, 1, kNavi, true, false, 1, 0},  // pending
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.state << "/" << c.request << " front " << c.front << " visible "
                                    << c.visible << " lock " << c.lock);
    Main m(true);
    hu::test::FakeWindow lumo(TEXT("HuFake"), TEXT("Lumo"), WS_POPUP | WS_VISIBLE);
    m.Ready();
    m.Picture();
    if (!c.visible) m.dlg.Video_Show_Ctrl(FALSE);
    if (c.lock) m.dlg.flags |= DMB_F_VIDEO_LOCK;
    g_Navi_Ctrl.navi_wnd = lumo.hwnd();
    g_Navi_Ctrl.navi_flags |= NAVI_ACTIVE;
    g_Navi_Ctrl.pip_state = c.state;
    g_Navi_Ctrl.pip_request = c.request;
    ::SetForegroundWindow(c.front == kDmb ? m.dlg.m_hWnd : lumo.hwnd());
    lumo.Clear();
    m.dlg.SendMessage(WM_KEYDOWN, 0xC6, 0);
    m.dlg.SendMessage(WM_KEYUP, 0xC6, 0);
    EXPECT_EQ(c.want, g_Navi_Ctrl.pip_request);
    auto sent = lumo.Messages(WM_COPYDATA);
    ASSERT_EQ(c.code ? 1u : 0u, sent.size());
    if (c.code) {
      EXPECT_EQ(c.code, sent[0].data_word);
    }
    g_Navi_Ctrl.navi_wnd = nullptr;
    g_Navi_Ctrl.navi_flags = 0;
    g_Navi_Ctrl.pip_state = g_Navi_Ctrl.pip_request = 3;
  }
}

// The split state's word, from the conductor or from the navigation link
// (lParam 0x73F): the screen mode, the renderer's display and the state;
// and the exit from a split screen.
TEST(DmbMainEvents, SplitChangesPlaceTheScreenAndTheDisplay) {
  struct Case {
    const char* name;
    DWORD state;
    WPARAM w;
    LPARAM l;
    DWORD mode;
    bool display;
    DWORD state_after;
    bool told_navi;  // CD_NAV_PIP_OFF to the navigation
  } cases[] = {
      {"same state", 3, 3, 0x73F, 1, true, 3, false},
      {"link: half screen", 3, 1, 0x73F, 2, true, 1, false},
      {"link: three quarters", 1, 2, 0x73F, 4, true, 2, false},
      {"link: whole screen", 2, 3, 0x73F, 8, true, 3, false},
      {"link: navigation only", 3, 0, 0x73F, 8, false, 0, false},
      {"conductor: navigation only", 3, 0, 0, 8, false, 0, false},
      {"conductor: dmb takes the screen", 0, 3, 0, 8, true, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Main m(true);
    hu::test::FakeWindow lumo(TEXT("HuFake"), TEXT("Lumo"), WS_POPUP | WS_VISIBLE);
    m.Ready();
    m.Picture();
    g_Navi_Ctrl.navi_wnd = lumo.hwnd();
    g_Navi_Ctrl.navi_flags |= NAVI_ACTIVE;
    g_Navi_Ctrl.pip_state = g_Navi_Ctrl.pip_request = c.state;
    lumo.Clear();
    m.dlg.SendMessage(WM_PIP_CHANGE, c.w, c.l);
    EXPECT_EQ(c.mode, m.dlg.flags & DMB_F_MODE_MASK);
    EXPECT_EQ(c.display, (m.dlg.flags & DMB_F_DISPLAY_ON) != 0);
    EXPECT_EQ(c.state_after, g_Navi_Ctrl.pip_state);
    if (c.w == 1 && c.l == 0x73F) {
      EXPECT_EQ(m.dlg.m_hWnd, ::GetForegroundWindow());
    }
    EXPECT_EQ(c.told_navi, !lumo.Messages(WM_COPYDATA).empty());
    // Leaving with the screen split gives the navigation the whole screen.
    lumo.Clear();
    m.dlg.DestroyWindow();
    auto sent = lumo.Messages(WM_COPYDATA);
    const bool split = c.state_after == 1 || c.state_after == 2;
    ASSERT_EQ(split ? 1u : 0u, sent.size());
    if (split) {
      EXPECT_EQ(ULONG_PTR{CD_NAV_PIP_OFF}, sent[0].data_word);
    }
    g_Navi_Ctrl.navi_wnd = nullptr;
    g_Navi_Ctrl.navi_flags = 0;
    g_Navi_Ctrl.pip_state = g_Navi_Ctrl.pip_request = 3;
  }
}

// Only a change of the lock acts: it hides the picture (leaving full video)
// and says why; the unlock shows it again once it was shown and the signal
// is there.
TEST(DmbMainEvents, VideoLockHidesThePictureAndTheUnlockBringsItBack) {
  Main m(true);
  m.Ready();
  m.Picture();
  m.dlg.Main_WinSize_Ctrl(8);
  struct Step {
    const char* name;
    WPARAM w;
    DWORD set;  // flags set before
    bool visible;
    DWORD mode;
    const char16_t* message;
  } steps[] = {
      {"lock", 2, 0, false, 1, u" VIDEO SAFETY \n LOCK OUT "},
      {"unlock", 0, 0, true, 1, u" VIDEO SAFETY \n LOCK OUT "},
      {"other bits only", 1, 0, true, 1, u" VIDEO SAFETY \n LOCK OUT "},
      {"lock again", 3, 0, false, 1, u" VIDEO SAFETY \n LOCK OUT "},
      {"unlock without signal", 0, DMB_F_NO_SIGNAL, false, 1, u" VIDEO SAFETY \n LOCK OUT "},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    m.dlg.flags |= s.set;
    m.dlg.SendMessage(WM_AV_PORT_INFO, s.w, 0);
    EXPECT_EQ(s.visible, (m.dlg.flags & DMB_F_VIDEO_VISIBLE) != 0);
    EXPECT_EQ(s.mode, m.dlg.flags & DMB_F_MODE_MASK);
    EXPECT_EQ(CString(reinterpret_cast<LPCWSTR>(s.message)), m.dlg.message);
    EXPECT_EQ((s.w & 2) != 0, (m.dlg.flags & DMB_F_VIDEO_LOCK) != 0);
  }
}

}  // namespace
