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
#include "dmb_main_fixture.h"
#include "hu/testing_gdi.h"
#include "hu/testing_windows.h"
#include "kvo_messages.h"
#include "kvo_records.h"
#include "vol_ctrl.h"
#include "work_bar.h"

namespace {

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
    const size_t asked = AnswerBoxes(m, c.answers, 100);
    EXPECT_EQ(c.answers.size(), asked) << c.name;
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
  m.dlg.KillTimer(1);
  m.dlg.Create_Popups();
  for (UINT id = 1; id <= 12; id++) m.dlg.Stop_Timer(id);
  m.dlg.flags |= DMB_F_DISPLAY_ON;
  struct Case {
    DWORD mode;
    CRect dialog, message, logo;
    std::vector<int> shown, hidden;
  } cases[] = {
      {2, CRect(400, 0, 800, 480), CRect(400, 180, 800, 300), CRect(538, 0, 677, 53),
       {IDC_LOGO, IDC_EXIT, IDC_EDIT, IDC_LEVEL}, {IDC_MENU, IDC_CHANNEL, IDC_DMB}},
      {4, CRect(200, 0, 800, 480), CRect(300, 180, 700, 300), CRect(438, 0, 577, 53), {IDC_LOGO, IDC_EXIT, IDC_EDIT},
       {IDC_LEVEL, IDC_LIST, IDC_DAB}},
      {8, CRect(0, 0, 800, 480), CRect(200, 180, 600, 300), CRect(338, 0, 477, 53), {IDC_LOGO},
       {IDC_EXIT, IDC_PREV, IDC_NEXT, IDC_SCAN}},
      {1, CRect(0, 0, 800, 480), CRect(200, 180, 600, 300), CRect(338, 0, 477, 53),
       {IDC_LOGO, IDC_MENU, IDC_EXIT, IDC_EDIT, IDC_PREV, IDC_NEXT, IDC_SCAN, IDC_LIST, IDC_CHANNEL, IDC_DMB, IDC_DAB,
        IDC_LEVEL},
       {}},
  };
  ASSERT_TRUE(m.dlg.bar() && m.dlg.vol());
  for (const Case& c : cases) {
    m.dlg.Main_WinSize_Ctrl(c.mode);
    EXPECT_EQ(c.mode, m.dlg.flags & DMB_F_MODE_MASK);
    CRect r;
    m.dlg.GetWindowRect(&r);
    EXPECT_EQ(c.dialog, r) << c.mode;
    ::GetWindowRect(::GetDlgItem(m.dlg.m_hWnd, IDC_MESSAGE), &r);
    EXPECT_EQ(c.message, r) << c.mode;
    ::GetWindowRect(::GetDlgItem(m.dlg.m_hWnd, IDC_LOGO), &r);
    EXPECT_EQ(c.logo, r) << c.mode;
    // The status bar stays on the screen's bottom edge: above everything on
    // the normal screen, below everything else in the other modes.
    HWND bar = m.dlg.bar()->m_hWnd;
    ::GetWindowRect(bar, &r);
    EXPECT_EQ(CRect(0, 448, 800, 480), r) << c.mode;
    EXPECT_EQ(c.mode == 1, ::GetWindow(bar, GW_HWNDPREV) == nullptr) << c.mode;
    EXPECT_EQ(c.mode != 1, ::GetWindow(bar, GW_HWNDNEXT) == nullptr) << c.mode;
    EXPECT_EQ(c.mode == 1, ::IsWindowVisible(m.dlg.vol()->m_hWnd) != FALSE) << c.mode;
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

// Every centre message keeps its two lines whole in the 400 x 120 box, in
// the font the box draws it with, on the normal screen and the half one.
TEST(DmbMain, EveryCentreMessageKeepsItsLinesInItsBox) {
  Main m(true);
  m.Start();
  m.dlg.KillTimer(1);
  m.dlg.flags |= DMB_F_DISPLAY_ON;
  const char16_t* texts[] = {
      u"DMB Driver \n Open ",        u" DMB VIDEO \n INITIALIZING ", u" DMB VIDEO \n NOT DETECTED ",
      u" DMB Channel \n None ",      u" DAB Channel \n Tuning ",     u" DMB Channel \n No Signal ",
      u" VIDEO SAFETY \n LOCK OUT ", u" DMB Emergency \n Process ",  u"Backview \n On",
  };
  HWND box = ::GetDlgItem(m.dlg.m_hWnd, IDC_MESSAGE);
  for (DWORD mode : {1u, 2u}) {
    m.dlg.Main_WinSize_Ctrl(mode);
    for (const char16_t* t : texts) {
      LPCWSTR text = reinterpret_cast<LPCWSTR>(t);
      hu::test::StartGdiRecording();
      m.dlg.Show_Message(text);
      ::UpdateWindow(box);
      hu::test::StopGdiRecording();
      hu::test::GdiCall draw;
      for (const hu::test::GdiCall& c : hu::test::GdiCalls(box))
        if (c.op == "DrawText") draw = c;
      ASSERT_EQ(std::u16string(t), draw.text) << mode;
      HDC dc = CreateCompatibleDC(nullptr);
      HFONT font = CreateFont(draw.font_height, 0, 0, 0, static_cast<int>(draw.font_weight), 0, 0, 0, DEFAULT_CHARSET,
                              0, 0, 0, 0, reinterpret_cast<LPCWSTR>(draw.font_face.c_str()));
      HGDIOBJ old = SelectObject(dc, font);
      TEXTMETRIC tm = {};
      GetTextMetrics(dc, &tm);
      RECT r = {0, 0, 400, 120};
      EXPECT_EQ(2 * tm.tmHeight, DrawText(dc, text, -1, &r, draw.format | DT_CALCRECT)) << mode << " " << hu::ToUtf8(t);
      SelectObject(dc, old);
      DeleteObject(font);
      DeleteDC(dc);
    }
  }
}

// The driver keeps a data service as the last one (a TPEG service chosen
// by another program): the screen, which has DMB and DAB lists only, starts
// on the DMB list with that list's own last index, count and names, and
// selects that service, which the driver does not play.
TEST(DmbMain, ADataServiceKeptLastStartsOnTheWholeDmbList) {
  Main m(true);
  {
    std::lock_guard<std::mutex> g(m.fake.lock);
    m.fake.sys_flag = kServing;
    m.fake.last_service[0] = 2;
    m.fake.last_service[1] = 0;
    m.fake.last_service[2] = 1;
    m.fake.service_names[{2, 0}] = "TPEG";
    m.fake.service_number[2] = 1;
    m.fake.last_index[0] = 2;
  }
  m.Start();
  m.dlg.KillTimer(1);
  m.dlg.Boot_And_Lists();
  EXPECT_EQ(0, m.dlg.cur_type);
  EXPECT_EQ(2, m.dlg.sel_index);
  EXPECT_EQ(3u, m.dlg.service_count);
  EXPECT_EQ(-1, m.dlg.cur_index);
  EXPECT_EQ(CString(TEXT("SBS")), m.dlg.channel_text);
  std::vector<CString> names;
  for (POSITION p = m.dlg.service_names.GetHeadPosition(); p;) names.push_back(m.dlg.service_names.GetNext(p));
  EXPECT_EQ((std::vector<CString>{TEXT("KBS"), TEXT("MBC"), TEXT("SBS")}), names);
  EXPECT_FALSE(m.dlg.flags & DMB_F_NO_SERVICE);
}

// The level indicator ORs one to four whole bars (a strip 4, 11, 18 or 25
// pixels wide) over its frame; a level outside 0..4 lights the first bar.
TEST(DmbMain, LevelStripsLightWholeBars) {
  Main m(true);
  m.Start();
  m.dlg.KillTimer(1);
  HWND level = ::GetDlgItem(m.dlg.m_hWnd, IDC_LEVEL);
  const struct {
    DWORD level;
    LONG strip;  // 0: none
  } cases[] = {{1, 4}, {2, 11}, {3, 18}, {4, 25}, {7, 4}, {0, 0}};
  for (const auto& c : cases) {
    hu::test::StartGdiRecording();
    m.dlg.level_ctrl().Set_Level(c.level);
    ::UpdateWindow(level);
    hu::test::StopGdiRecording();
    LONG strip = 0;
    bool shown = false;
    for (const hu::test::GdiCall& call : hu::test::AllGdiCalls()) {
      if (call.op == "BitBlt" && call.rop == SRCPAINT && call.rect.left == 39 && call.rect.top == 22)
        strip = call.rect.right - call.rect.left;
      shown = shown || (call.op == "BitBlt" && call.hwnd == level);
    }
    EXPECT_TRUE(shown) << c.level;
    EXPECT_EQ(c.strip, strip) << c.level;
  }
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

  // Choosing the other list makes its file, in the data folder, the list in use.
  const int seoul = names[0] == m.dlg.file_names.GetAt(m.dlg.file_names.FindIndex(0)).str() ? 1 : 0;
  ::SendMessage(m.dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_LIST, BN_CLICKED), 0);
  ASSERT_TRUE(m.dlg.flags & DMB_F_LIST_FILES);
  ::SendMessage(m.dlg.m_hWnd, m.dlg.skinctl_msg, SKINCTL_LIST_SELECT, seoul);
  {
    std::lock_guard<std::mutex> g(m.fake.lock);
    EXPECT_EQ(u"\\NAND Flash\\APP\\Appls\\seoul.dmb", m.fake.db_path);
  }
  EXPECT_EQ(CString(TEXT("seoul")), m.dlg.list_text);
  EXPECT_EQ(seoul, m.dlg.list_index);
}

// A list the driver refuses to put in use (another program's scan runs,
// its file went, a name it refuses): the list in use stays, the service
// that played before the change is selected again (and the sound back on),
// and the refusal is shown.
TEST(DmbMain, ARefusedListChangeSelectsTheServiceAgainAndSaysSo) {
  Main m(true);
  m.Ready();
  m.dlg.cur_type = m.dlg.req_type = 0;
  ASSERT_EQ(1u, m.dlg.Load_Service_List(0));
  m.dlg.sel_index = m.dlg.cur_index = 1;
  for (const char16_t* n : {u"KVO_TEST_air", u"sbs"}) {
    CString s(n);
    m.dlg.file_names.AddTail(s);
  }
  m.dlg.list_index = 0;
  m.dlg.list_text = TEXT("KVO_TEST_air");
  {
    std::lock_guard<std::mutex> g(m.fake.lock);
    m.fake.results[DMB_IOCTL(9)] = FALSE;
  }
  ::SendMessage(m.dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_LIST, BN_CLICKED), 0);
  ASSERT_TRUE(m.dlg.flags & DMB_F_LIST_FILES);
  m.ClearCalls();
  hu::test::StartGdiRecording();
  ::PostMessage(m.dlg.m_hWnd, m.dlg.skinctl_msg, SKINCTL_LIST_SELECT, 1);
  EXPECT_EQ(1u, AnswerBoxes(m, {1006}, 10, [](size_t) {
    EXPECT_TRUE(WaitFor([] { return DrawnText(u"'sbs' List Can not Use !!"); }));
  }));
  hu::test::StopGdiRecording();
  hu::test::RunFor(m.unit, 10);
  EXPECT_EQ((std::vector<std::vector<DWORD>>{{0, 1}}), m.Inputs(DMB_IOCTL(29)));
  auto mutes = m.Inputs(DMB_IOCTL(41));
  ASSERT_FALSE(mutes.empty());
  EXPECT_EQ((std::vector<DWORD>{0}), mutes.back());
  EXPECT_EQ(1, m.dlg.cur_index);
  EXPECT_EQ(0, m.dlg.list_index);
  EXPECT_EQ(CString(TEXT("KVO_TEST_air")), m.dlg.list_text);
}

// The shell's messages and touches once dmb has reported up, without a
// picture: the screen mode and the quiet-period timer each leaves.
TEST(DmbMain, ShellMessagesAndTouchesOnceReportedUp) {
  Main m(true);
  m.Start();
  m.dlg.KillTimer(1);
  m.dlg.Create_Popups();
  for (UINT id = 1; id <= 12; id++) m.dlg.Stop_Timer(id);
  m.dlg.flags |= DMB_F_DISPLAY_ON;
  m.dlg.Main_WinSize_Ctrl(1);
  ASSERT_TRUE(m.dlg.vol());
  // Before the report up the volume is not taken.
  m.dlg.SendMessage(WM_VOLUME_CHANGE, 9u << 16, 0);
  EXPECT_NE(9u << 16, m.dlg.vol()->Get_VolCtrl_Value());
  m.dlg.flags |= DMB_F_REPORTED;

  const CString none;
  struct Case {
    const char* name;
    DWORD mode, split;
    UINT msg;
    WPARAM w;
    DWORD want_mode;
    bool quiet_timer;
    DWORD volume;  // the pop-up's value afterwards (0: not checked)
    DWORD flag;    // a flag set afterwards (0: none)
    const char16_t* text;  // the centre message afterwards (null: unchanged)
  } cases[] = {
      {"volume, normal screen", 1, 3, WM_VOLUME_CHANGE, 12u << 16, 1, true, 12u << 16, 0, nullptr},
      {"the same volume again", 1, 3, WM_VOLUME_CHANGE, 12u << 16, 1, false, 12u << 16, 0, nullptr},
      {"volume, full video of its own", 8, 3, WM_VOLUME_CHANGE, (13u << 16) | 1, 1, true, (13u << 16) | 1, 0, nullptr},
      {"volume, full video beside navigation", 8, 0, WM_VOLUME_CHANGE, 14u << 16, 8, false, 14u << 16, 0, nullptr},
      {"touch, full video", 8, 3, WM_LBUTTONDOWN, 0, 1, true, 0, 0, nullptr},
      {"touch, normal screen without a picture", 1, 3, WM_LBUTTONDOWN, 0, 1, false, 0, 0, nullptr},
      {"split state unchanged", 8, 3, WM_PIP_CHANGE, 3, 8, false, 0, 0, nullptr},
      {"video lock while driving", 1, 3, WM_AV_PORT_INFO, 2, 1, false, 0, DMB_F_VIDEO_LOCK, nullptr},
      {"rear camera on", 1, 3, WM_REAR_CAM_INFO, 1, 1, false, 0, DMB_F_REAR_CAM, u"Backview \n On"},
  };
  for (const Case& c : cases) {
    g_Navi_Ctrl.pip_state = g_Navi_Ctrl.pip_request = c.split;
    m.dlg.Main_WinSize_Ctrl(c.mode);
    m.dlg.Stop_Timer(10);
    CString before = m.dlg.message;
    m.dlg.SendMessage(c.msg, c.w, 0);
    EXPECT_EQ(c.want_mode, m.dlg.flags & DMB_F_MODE_MASK) << c.name;
    EXPECT_EQ(c.quiet_timer, m.dlg.timers[m.dlg.Timer_Slot(10)] == 10) << c.name;
    if (c.volume) {
      EXPECT_EQ(c.volume, m.dlg.vol()->Get_VolCtrl_Value()) << c.name;
    }
    EXPECT_EQ(c.flag, m.dlg.flags & c.flag) << c.name;
    EXPECT_EQ(c.text ? CString(reinterpret_cast<LPCWSTR>(c.text)) : before, m.dlg.message) << c.name;
  }
  g_Navi_Ctrl.pip_state = g_Navi_Ctrl.pip_request = 3;

  // Volume keys of the pop-up go to the conductor as shell keys.
  m.conductor.Clear();
  for (WPARAM code : {SKINCTL_VOL_UP, SKINCTL_VOL_DOWN, SKINCTL_VOL_MUTE}) m.dlg.SendMessage(m.dlg.skinctl_msg, code, 0);
  std::vector<WPARAM> keys;
  for (const auto& r : m.conductor.Messages(WM_SHELL_KEY)) keys.push_back(r.wParam);
  EXPECT_EQ((std::vector<WPARAM>{0x4000F, 0x4000E, 0x10016}), keys);

  // Only a whole status record reaches the status bar, whoever sends it.
  ASSERT_TRUE(m.dlg.bar());
  std::vector<BYTE> bytes(sizeof(UBAR_DATA) + 8, 0);
  DWORD bt = 0;
  for (DWORD size : {DWORD{sizeof(UBAR_DATA) - 1}, DWORD{sizeof(UBAR_DATA) + 1}, DWORD{sizeof(UBAR_DATA)}}) {
    m.dlg.bar()->Invalidate();
    m.dlg.bar()->UpdateWindow();
    ASSERT_EQ(0u, m.dlg.bar()->Get_Dirty() & 63) << size;
    UBAR_DATA rec = {};
    rec.btState = ++bt + 40;
    memcpy(bytes.data(), &rec, sizeof(rec));
    COPYDATASTRUCT cd = {CD_UBAR_DATA, size, bytes.data()};
    m.dlg.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cd));
    EXPECT_EQ(size == sizeof(UBAR_DATA), (m.dlg.bar()->Get_Dirty() & 63) != 0) << size;
  }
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
