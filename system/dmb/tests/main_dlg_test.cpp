// The main dialog against dmbfake and fake shell windows: the start-up
// chain and what it tells the conductor and dmbwatch, the screen modes,
// service stepping and keys, the Debug gate and the channel-list files.
#include <afxwin.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>

#include "App_newDlg.h"
#include "DlsDlg.h"
#include "DmbRes.h"
#include "dmb_app_fixture.h"
#include "hu/testing_windows.h"
#include "kvo_messages.h"

namespace {

using hu::test::FakeWindow;

constexpr DWORD kServing = DMB_SF_BOOTED | DMB_SF_LOCKED | DMB_SF_SERVICE;

struct Main : DmbAppFixture {
  FakeWindow conductor{TEXT("HuFake"), TEXT("KVO_Conductor"), WS_POPUP};
  FakeWindow watch{TEXT("HuFake"), TEXT("KVO_Ghost_Dmb"), WS_POPUP};
  CApp_newDlg dlg;
  explicit Main(bool open = false) : DmbAppFixture(open) {
    std::lock_guard<std::mutex> g(fake.lock);
    fake.service_names[{0, 0}] = "KBS";
    fake.service_names[{0, 1}] = "MBC";
    fake.service_names[{0, 2}] = "SBS";
    fake.service_number[0] = 3;
    fake.db_path = u"\\NAND Flash\\APP\\Appls\\KVO_TEST_air.dmb";
  }
  ~Main() {
    if (dlg.m_hWnd) dlg.DestroyWindow();
  }
  void Start() {
    g_Sys_ictrl.conductor_wnd = conductor.hwnd();
    ASSERT_TRUE(dlg.Create(IDD_DMB_MAIN));
  }
  bool Visible(int id) { return ::IsWindowVisible(::GetDlgItem(dlg.m_hWnd, id)) != FALSE; }
};

TEST(DmbMain, StartUpReportsOpensChecksTheVideoAndTunesWithoutReselecting) {
  Main m;
  {
    std::lock_guard<std::mutex> g(m.fake.lock);
    m.fake.sys_flag = kServing;
    m.fake.last_service[0] = 0;
    m.fake.last_service[1] = 1;
    m.fake.last_service[2] = 3;
    m.fake.levels = {{150, kServing, 0}};
  }
  m.Start();
  std::atomic<bool> asked{false}, done{false};
  {
    // The simulated board has no picture on port 1 here: each video start
    // waits 1 s for sync and fails; after sixteen tries and three
    // reconfigurations it asks, and NO goes on without the picture.
    Helper h([&] {
      while (!done) {
        if (HWND box = FindWindowW(nullptr, TEXT("CMsgBox Window"))) {
          if (!asked) PostMessageW(box, WM_COMMAND, 1007, 0);
          asked = true;
        }
        std::this_thread::yield();
      }
    });
    hu::test::RunFor(m.unit, 20000);
    done = true;
  }
  EXPECT_TRUE(asked);
  EXPECT_EQ(3u, m.Inputs(DMB_IOCTL(55)).size());  // video-DAC reconfigurations
  // The driver already plays the last service: it is not selected again.
  EXPECT_TRUE(m.Inputs(DMB_IOCTL(29)).empty());
  EXPECT_EQ(1, m.dlg.cur_index);
  EXPECT_EQ(CString(TEXT("MBC")), m.dlg.channel_text);
  EXPECT_EQ(CString(TEXT("KVO_TEST_air")), m.dlg.list_text);
  EXPECT_TRUE(m.Visible(IDC_DEBUG));
  EXPECT_TRUE(m.dlg.flags & DMB_F_NOT_DETECTED);
  EXPECT_EQ(CString(TEXT(" DMB VIDEO \n NOT DETECTED ")), m.dlg.message);
  // The DLS panel is the driver's notification window.
  EXPECT_EQ(static_cast<DWORD>(reinterpret_cast<uintptr_t>(m.dlg.dls()->m_hWnd)), m.fake.hwnd);

  std::vector<std::pair<UINT, std::pair<WPARAM, LPARAM>>> got;
  for (const auto& r : m.conductor.Messages())
    if (r.msg == WM_SOURCE_STATE || r.msg == WM_AUDIO_INPUT_SET || r.msg == WM_DMB_TUNE_STATE)
      got.push_back({r.msg, {r.wParam, r.lParam}});
  std::vector<std::pair<UINT, std::pair<WPARAM, LPARAM>>> want = {
      {WM_SOURCE_STATE, {5, 1}},
      {WM_AUDIO_INPUT_SET, {5, 1}},
      {WM_DMB_TUNE_STATE, {1, 0}},
      {WM_AUDIO_INPUT_SET, {5, 0}},
  };
  EXPECT_EQ(want, got);
  auto attach = m.watch.Messages(WM_SOURCE_STATE);
  ASSERT_EQ(1u, attach.size());
  EXPECT_EQ(1u, attach[0].wParam);
  EXPECT_EQ(reinterpret_cast<LPARAM>(m.dlg.m_hWnd), attach[0].lParam);

  // Exit with dmbwatch running: only the handle is closed; both hear of it.
  m.dlg.DestroyWindow();
  EXPECT_FALSE(g_Dmb_ictrl.IsOpen());
  EXPECT_EQ(2u, m.watch.Messages(WM_SOURCE_STATE).size());
  EXPECT_EQ(0u, m.watch.Messages(WM_SOURCE_STATE).back().wParam);
  EXPECT_EQ(5u, m.conductor.Messages(WM_SOURCE_STATE).back().wParam);
  EXPECT_EQ(0, m.conductor.Messages(WM_SOURCE_STATE).back().lParam);
}

TEST(DmbMain, OpenFailuresAndEmergenciesAskAndTellTheShellInOrder) {
  struct Case {
    const char* name;
    DWORD sys_flag;
    DWORD open_error;
    std::vector<int> answers;  // the prompts' buttons in turn: 1006 YES, 1007 NO
    std::vector<std::pair<UINT, WPARAM>> conductor;
    bool error_report;
    const char16_t* message;
  } cases[] = {
      {"open fails, NO", DMB_SF_BOOTED, 55, {1007},
       {{WM_SOURCE_STATE, 5}, {WM_AUDIO_INPUT_SET, 5}}, false, u"DMB Driver \n Open "},
      {"open fails, YES then NO", DMB_SF_BOOTED, 55, {1006, 1007},
       {{WM_SOURCE_STATE, 5}, {WM_AUDIO_INPUT_SET, 5}}, false, u"DMB Driver \n Open "},
      {"emergency at the open", DMB_SF_BOOTED | DMB_SF_EMERGENCY, 0, {1007},
       // busy before the open, busy and not tuned at the emergency, busy before the reopen
       {{WM_SOURCE_STATE, 5},
        {WM_AUDIO_INPUT_SET, 5},
        {WM_AUDIO_INPUT_SET, 5},
        {WM_DMB_TUNE_STATE, 0},
        {WM_AUDIO_INPUT_SET, 5}},
       true,
       u" DMB Emergency \n Process "},
  };
  for (const Case& c : cases) {
    Main m;
    {
      std::lock_guard<std::mutex> g(m.fake.lock);
      m.fake.sys_flag = c.sys_flag;
      m.fake.open_error = c.open_error;
    }
    m.Start();
    std::atomic<size_t> asked{0};
    std::atomic<bool> done{false};
    {
      Helper h([&] {
        HWND last = nullptr;
        while (!done) {
          HWND box = FindWindowW(nullptr, TEXT("CMsgBox Window"));
          if (box && box != last && asked < c.answers.size()) {
            PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(c.answers[asked]), 0);
            last = box;
            asked++;
          }
          if (!box) last = nullptr;
          std::this_thread::yield();
        }
      });
      hu::test::RunFor(m.unit, 100);
      done = true;
    }
    EXPECT_EQ(c.answers.size(), asked.load()) << c.name;
    std::vector<std::pair<UINT, WPARAM>> got;
    for (const auto& r : m.conductor.Messages())
      if (r.msg == WM_SOURCE_STATE || r.msg == WM_AUDIO_INPUT_SET || r.msg == WM_DMB_TUNE_STATE)
        got.push_back({r.msg, r.wParam});
    EXPECT_EQ(c.conductor, got) << c.name;
    EXPECT_EQ(c.error_report ? 1u : 0u, m.watch.Messages(g_Sys_ictrl.driver_msg).size()) << c.name;
    EXPECT_EQ(CString(reinterpret_cast<LPCWSTR>(c.message)), m.dlg.message) << c.name;
    // A refusal closes dmb and the chain stops there.
    for (DWORD t : m.dlg.timers) EXPECT_EQ(0u, t) << c.name;
  }
}

TEST(DmbMain, ScreenModesPlaceTheMessageAndShowTheirControls) {
  Main m(true);
  m.Start();
  m.dlg.flags |= DMB_F_DISPLAY_ON;
  struct Case {
    DWORD mode;
    CRect dialog, message;
    std::vector<int> shown, hidden;
  } cases[] = {
      {2, CRect(400, 0, 800, 480), CRect(400, 180, 800, 300), {IDC_LOGO, IDC_EXIT, IDC_EDIT, IDC_LEVEL},
       {IDC_MENU, IDC_CHANNEL, IDC_DMB}},
      {4, CRect(200, 0, 800, 480), CRect(300, 180, 700, 300), {IDC_LOGO, IDC_EXIT, IDC_EDIT},
       {IDC_LEVEL, IDC_LIST, IDC_DAB}},
      {8, CRect(0, 0, 800, 480), CRect(200, 180, 600, 300), {IDC_LOGO}, {IDC_EXIT, IDC_PREV, IDC_NEXT, IDC_SCAN}},
      {1, CRect(0, 0, 800, 480), CRect(200, 180, 600, 300),
       {IDC_LOGO, IDC_MENU, IDC_EXIT, IDC_EDIT, IDC_PREV, IDC_NEXT, IDC_SCAN, IDC_LIST, IDC_CHANNEL, IDC_DMB, IDC_DAB,
        IDC_LEVEL},
       {}},
  };
  for (const Case& c : cases) {
    m.dlg.Main_WinSize_Ctrl(c.mode);
    EXPECT_EQ(c.mode, m.dlg.flags & DMB_F_MODE_MASK);
    CRect r;
    m.dlg.GetWindowRect(&r);
    EXPECT_EQ(c.dialog, r) << c.mode;
    ::GetWindowRect(::GetDlgItem(m.dlg.m_hWnd, IDC_MESSAGE), &r);
    EXPECT_EQ(c.message, r) << c.mode;
    for (int id : c.shown) EXPECT_TRUE(m.Visible(id)) << c.mode << " " << id;
    for (int id : c.hidden) EXPECT_FALSE(m.Visible(id)) << c.mode << " " << id;
  }
  // With the renderer's display off the change waits for the next paint.
  m.dlg.flags &= ~DMB_F_DISPLAY_ON;
  m.dlg.Main_WinSize_Ctrl(8);
  EXPECT_TRUE(m.dlg.flags & DMB_F_MODE_PENDING);
  EXPECT_TRUE(m.Visible(IDC_MENU));
  m.dlg.flags |= DMB_F_DISPLAY_ON;
  m.dlg.Invalidate();
  m.dlg.UpdateWindow();
  EXPECT_FALSE(m.dlg.flags & DMB_F_MODE_PENDING);
  EXPECT_FALSE(m.Visible(IDC_MENU));
  // An invalid mode is logged and changes nothing on screen.
  m.dlg.Main_WinSize_Ctrl(3);
  bool logged = false;
  for (const std::string& l : m.unit.LogLines())
    logged = logged || l.find("CApp_newDlg::Main_WinSize_Ctrl - invalid size : 0x3") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST(DmbMain, QuickNextPressesSelectOnlyTheLastOneASecondAfterIt) {
  Main m(true);
  {
    std::lock_guard<std::mutex> g(m.fake.lock);
    m.fake.service_number[0] = 7;
    for (DWORD i = 3; i < 7; i++) m.fake.service_names[{0, i}] = "CH" + std::to_string(i);
    m.fake.levels = {{150, DMB_SF_BOOTED | DMB_SF_TUNING, 0}};
  }
  m.Start();
  m.dlg.KillTimer(1);  // the start-up chain stays out of this
  m.dlg.cur_type = m.dlg.req_type = 0;
  ASSERT_EQ(1u, m.dlg.Load_Service_List(0));
  m.dlg.cur_index = m.dlg.sel_index = 0;
  // A key-up without its key-down is not a key.
  m.dlg.SendMessage(WM_KEYUP, VK_DOWN, 0);
  hu::test::RunFor(m.unit, 10);
  EXPECT_EQ(0, m.dlg.sel_index);
  for (int i = 0; i < 5; i++) {
    m.dlg.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    m.dlg.SendMessage(WM_KEYUP, VK_DOWN, 0);
    hu::test::RunFor(m.unit, 200);
  }
  EXPECT_EQ(5, m.dlg.sel_index);
  EXPECT_EQ(CString(TEXT("CH5")), m.dlg.channel_text);
  hu::test::RunFor(m.unit, 790);
  EXPECT_TRUE(m.Inputs(DMB_IOCTL(29)).empty());
  hu::test::RunFor(m.unit, 20);
  auto selects = m.Inputs(DMB_IOCTL(29));
  ASSERT_EQ(1u, selects.size());
  EXPECT_EQ((std::vector<DWORD>{0, 5}), selects[0]);
  EXPECT_EQ(5, m.dlg.cur_index);
  EXPECT_TRUE(m.dlg.flags & DMB_F_TUNING);
  // While tuning the keys do nothing; "prev" wraps from the first to the last.
  m.dlg.SendMessage(WM_KEYDOWN, VK_UP, 0);
  m.dlg.SendMessage(WM_KEYUP, VK_UP, 0);
  hu::test::RunFor(m.unit, 0);
  EXPECT_EQ(5, m.dlg.sel_index);
  m.dlg.flags &= ~DMB_F_TUNING;
  m.dlg.sel_index = 0;
  m.dlg.SendMessage(WM_KEYDOWN, 0xB1 << 16, 0);  // a media key moved to the high word
  m.dlg.SendMessage(WM_KEYUP, 0xB1 << 16, 0);
  hu::test::RunFor(m.unit, 0);
  EXPECT_EQ(6, m.dlg.sel_index);
}

TEST(DmbMain, TheTypeBoxesChangeTheTypeOneSecondAfterTheLastPress) {
  Main m(true);
  m.Start();
  m.dlg.KillTimer(1);
  m.dlg.cur_type = m.dlg.req_type = 0;
  ASSERT_EQ(1u, m.dlg.Load_Service_List(0));
  m.dlg.cur_index = m.dlg.sel_index;
  auto press = [&](int id) {
    m.dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(m.dlg.m_hWnd, id)));
  };
  // DAB and back to DMB within a second: nothing changes.
  press(IDC_DAB);
  EXPECT_EQ(1, m.dlg.req_type);
  EXPECT_EQ(1u, m.dlg.dab_box().Get_State());
  EXPECT_EQ(0u, m.dlg.dmb_box().Get_State());
  hu::test::RunFor(m.unit, 500);
  press(IDC_DMB);
  hu::test::RunFor(m.unit, 1500);
  EXPECT_EQ(0, m.dlg.cur_type);
  EXPECT_TRUE(m.Inputs(DMB_IOCTL(14)).empty());
  // DAB, which has no services here: after a second the type changes, the
  // last service is written as (1, 0) and dmbwatch hears index 0, type 1.
  m.watch.Clear();
  press(IDC_DAB);
  hu::test::RunFor(m.unit, 999);
  EXPECT_EQ(0, m.dlg.cur_type);
  hu::test::RunFor(m.unit, 2);
  EXPECT_EQ(1, m.dlg.cur_type);
  EXPECT_TRUE(m.dlg.flags & DMB_F_NO_SERVICE);
  EXPECT_EQ(CString(TEXT(" DAB Channel \n None ")), m.dlg.message);
  auto writes = m.Inputs(DMB_IOCTL(14));
  ASSERT_EQ(1u, writes.size());
  EXPECT_EQ((std::vector<DWORD>{1, 0}), writes[0]);
  auto notices = m.watch.Messages(g_Sys_ictrl.driver_msg);
  ASSERT_EQ(1u, notices.size());
  EXPECT_EQ(0x8001212Cu, notices[0].wParam);
  EXPECT_EQ(1 << 8, notices[0].lParam);
}

TEST(DmbMain, TheDebugButtonFollowsTheListName) {
  Main m(true);
  m.Start();
  struct Case {
    const char16_t* name;
    bool shown;
  } cases[] = {
      {u"KVO_TEST_air", true}, {u"kvo_test_air", false}, {u"KVO_TES", false}, {u"KVO_TEST_", true}, {u"air", false},
  };
  for (const Case& c : cases) {
    m.dlg.Debug_Button_Ctrl(reinterpret_cast<LPCWSTR>(c.name));
    EXPECT_EQ(c.shown, m.Visible(IDC_DEBUG));
    EXPECT_EQ(c.shown, ::IsWindowEnabled(::GetDlgItem(m.dlg.m_hWnd, IDC_DEBUG)) != FALSE);
    EXPECT_EQ(c.shown, (m.dlg.flags & DMB_F_DEBUG_SHOWN) != 0);
  }
}

TEST(DmbMain, ChannelListFilesAreTheDataFolderDmbFilesWithoutFolders) {
  Main m(true);
  m.Start();
  m.dlg.Search_DB_List();
  EXPECT_EQ(0, m.dlg.file_names.GetCount());
  bool logged = false;
  for (const std::string& l : m.unit.LogLines())
    logged = logged || l.find("CApp_newDlg::Search_DB_List - Can't find playlist") != std::string::npos;
  EXPECT_TRUE(logged);

  std::string folder = m.unit.fs() + "/NAND Flash/APP/Appls";
  std::filesystem::create_directories(folder + "/folder.dmb");
  for (const char* f : {"KVO_TEST_air.dmb", "seoul.dmb", "notes.txt"}) std::ofstream(folder + "/" + f) << "x";
  m.dlg.Search_DB_List();
  std::vector<std::u16string> names;
  for (POSITION p = m.dlg.file_names.GetHeadPosition(); p;) names.push_back(m.dlg.file_names.GetNext(p).str());
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::u16string>{u"KVO_TEST_air", u"seoul"}), names);
  ASSERT_GE(m.dlg.list_index, 0);
  POSITION at = m.dlg.file_names.FindIndex(m.dlg.list_index);
  EXPECT_EQ(CString(TEXT("KVO_TEST_air")), m.dlg.file_names.GetAt(at));
}

}  // namespace

// Exit with and without dmbwatch: with it, only the handle closes and the
// driver stays for dmbwatch; without it, the exit unloads the driver the
// system loaded.
TEST(DmbMain, ExitUnloadsTheDriverOnlyWithoutDmbwatch) {
  for (bool with_watch : {true, false}) {
    SCOPED_TRACE(with_watch ? "with dmbwatch" : "without dmbwatch");
    Main m;
    {
      std::lock_guard<std::mutex> g(m.fake.lock);
      m.fake.sys_flag = kServing;
      m.fake.levels = {{150, kServing, 0}};
    }
    if (!with_watch) ::DestroyWindow(m.watch.hwnd());
    m.Start();
    hu::test::RunFor(m.unit, 1500);
    ASSERT_TRUE(g_Dmb_ictrl.IsOpen());
    EXPECT_EQ(with_watch, g_Sys_ictrl.partner_wnd != nullptr);
    m.dlg.DestroyWindow();
    EXPECT_FALSE(g_Dmb_ictrl.IsOpen());
    HANDLE dev = CreateFile(TEXT("DMB0:"), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(with_watch, dev != INVALID_HANDLE_VALUE);
    if (dev != INVALID_HANDLE_VALUE) CloseHandle(dev);
    EXPECT_EQ(5u, m.conductor.Messages(WM_SOURCE_STATE).back().wParam);
  }
}
