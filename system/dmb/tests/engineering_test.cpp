// The technician's menu and the dialogs it opens, against dmbfake: what the
// menu enables by the driver's status, dmbwatch's control, closing with a
// child open, the versions, the video DAC's registers and the baseband
// register dump.
#include <afxwin.h>
#include <gtest/gtest.h>
#include <sipapi.h>

#include "Cx25874Dlg.h"
#include "DmbRes.h"
#include "DmbTestDlg.h"
#include "RegViewDlg.h"
#include "VersionDlg.h"
#include "dmb_app_fixture.h"
#include "hu/testing_windows.h"
#include "kvo_messages.h"
#include "popups_fixture.h"

namespace {

using hu::test::FakeWindow;
using namespace popups;



// Gives lower-case digits with no prefix and no leading zeros, so 0x400001 becomes "400001"; the
// caller adds the "0x" itself. A DWORD needs at most eight digits and the terminator, so 16
// characters are enough.
std::string ToHex(DWORD v) {
  char buf[16];
  snprintf(buf, sizeof(buf), "%x", v);
  return buf;
}

// A control id the dialog lacks gives a null handle, which reads as disabled. A check that expects
// false therefore does not prove that the control exists.
bool Enabled(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != FALSE; }


// The order of the members matters: the constructor of `dlg` takes the handle of `main`, so `main`
// has to be declared first. The destructor's body runs before any member goes, so the dialog is
// destroyed while its parent window still exists. A test that never calls Open leaves m_hWnd null
// and skips that step.
struct Menu : DmbAppFixture {
  FakeWindow main{TEXT("HuFake"), TEXT("KVO_DMB"), WS_POPUP | WS_VISIBLE};
  CDmbTestDlg dlg{CWnd::FromHandle(main.hwnd())};
  ~Menu() {
    if (dlg.m_hWnd) dlg.DestroyWindow();
    // This pointer is global and outlives the test. Left set, it would carry the handle of a
    // destroyed window into the next case, which checks it against null.
    g_Sys_ictrl.partner_wnd = nullptr;
  }
  // A failed ASSERT_TRUE leaves only this function, not the test that called it, so the caller
  // still runs on with a dialog that has no window.
  void Open() {
    ASSERT_TRUE(dlg.Create(IDD_DMB_TEST, CWnd::FromHandle(main.hwnd())));
    hu::test::RunFor(unit, 0);
  }
  // SendMessage returns after the command's handler has run, so the caller can check the result at
  // once. A command that opens a modal dialog would block here until that dialog ends; the tests
  // for those post the command from a Helper instead.
  void Press(UINT id) {
    dlg.SendMessage(WM_COMMAND, id, 0);
    hu::test::RunFor(unit, 0);
  }
};

// Bit 0x400000 decides the buttons: clear (0x1), TPEG and FCI are enabled; set (0x400001), CX is
// enabled instead. Bit 0x100000 on top of it (0x500001) leaves all three disabled.
TEST(DmbEngineering, TheMenuEnablesByTheChipBitsAndShowsServiceStatusAndDmbwatch) {
  struct Case {
    const char* name;
    DWORD sys_flag;
    DWORD count;  // services of the last type
    bool watch;
    bool tpeg, fci, cx;
    const char16_t* service;
    const char16_t* watch_line;
  } cases[] = {
      {"this system: one chip", 0x400001, 3, true, false, false, true,
       u"SvcNum : 3, Type : 0, Svc_idx : 1, Name : MBC\r\n", u"Dmbwatch - Running"},
      {"two chips", 0x1, 0, false, true, true, false, u"SvcNum : 0, Type : 0, Svc_idx : 1, Name : None\r\n",
       u"Dmbwatch - Not Running"},
      {"one chip and the second tuner", 0x500001, 0, false, false, false, false,
       u"SvcNum : 0, Type : 0, Svc_idx : 1, Name : None\r\n", u"Dmbwatch - Not Running"},
  };
  for (const Case& c : cases) {
    Menu m;
    std::unique_ptr<FakeWindow> watch;
    // The window has to exist before Open, because the state line and partner_wnd are checked with
    // no button pressed in between.
    if (c.watch) watch = std::make_unique<FakeWindow>(TEXT("HuFake"), TEXT("KVO_Ghost_Dmb"), WS_POPUP);
    m.Status(c.sys_flag, 0x20);
    {
      // The guard's scope ends before Open. The fake's driver entry points take this same mutex,
      // which is not recursive, so a call made while it is held here would never return.
      std::lock_guard<std::mutex> g(m.fake.lock);
      m.fake.last_service[0] = 0;
      m.fake.last_service[1] = 1;
      m.fake.last_service[2] = c.count;
      // The name is present in every case, yet the two cases with a count of 0 expect "None", so
      // the count decides whether a name is shown. The fake pads the label to 16 characters, here
      // "MBC" and 13 spaces, and the expected line holds none of that padding.
      m.fake.service_names[{0, 1}] = "MBC";
    }
    m.Open();
    HWND h = m.dlg.m_hWnd;
    EXPECT_EQ(c.tpeg, Enabled(h, IDC_TEST_TPEG)) << c.name;
    EXPECT_EQ(c.fci, Enabled(h, IDC_TEST_FCI)) << c.name;
    EXPECT_EQ(c.cx, Enabled(h, IDC_TEST_CX)) << c.name;
    EXPECT_EQ(std::u16string(c.service), Text(h, IDC_TEST_SERVICE)) << c.name;
    EXPECT_EQ(std::u16string(c.watch_line), Text(h, IDC_TEST_WATCH_STATE)) << c.name;
    EXPECT_EQ(u"sys_flag : 0x" + hu::ToUtf16(ToHex(c.sys_flag)) + u", boot_state : 0x20", Text(h, IDC_TEST_STATUS))
        << c.name;
    EXPECT_EQ(c.watch, g_Sys_ictrl.partner_wnd != nullptr) << c.name;
    // Being declared last, this guard is released before `m` is destroyed, so the dialog goes down
    // with the mutex free.
    std::lock_guard<std::mutex> g(m.fake.lock);
    m.fake.service_names.clear();
  }
}

TEST(DmbEngineering, DmbwatchRunViewAndQuit) {
  Menu m;
  m.Open();
  HWND h = m.dlg.m_hWnd;
  m.Press(IDC_TEST_WATCH_VIEW);  // not running: only the beep
  m.Press(IDC_TEST_WATCH_RUN);   // the program does not come up
  EXPECT_EQ(u"Dmbwatch - Not Running", Text(h, IDC_TEST_WATCH_STATE));
  EXPECT_EQ(nullptr, g_Sys_ictrl.partner_wnd);

  // Created only now, so that the first Run finds no partner and the second one does.
  FakeWindow watch(TEXT("HuFake"), TEXT("KVO_Ghost_Dmb"), WS_POPUP);
  m.Press(IDC_TEST_WATCH_RUN);
  EXPECT_EQ(u"Dmbwatch - Running", Text(h, IDC_TEST_WATCH_STATE));
  ASSERT_EQ(1u, watch.Messages(WM_SOURCE_STATE).size());
  EXPECT_EQ(1u, watch.Messages(WM_SOURCE_STATE)[0].wParam);
  // The partner is given the handle of the main window, not that of the menu that sent the
  // message.
  EXPECT_EQ(reinterpret_cast<LPARAM>(m.main.hwnd()), watch.Messages(WM_SOURCE_STATE)[0].lParam);
  m.Press(IDC_TEST_WATCH_VIEW);
  auto shown = watch.Messages(g_Sys_ictrl.driver_msg);
  ASSERT_EQ(1u, shown.size());
  EXPECT_EQ(CDmbTestDlg::kMsgShowWindow, static_cast<DWORD>(shown[0].wParam));
  EXPECT_EQ(1, shown[0].lParam);
  m.Press(IDC_TEST_WATCH_QUIT);
  EXPECT_EQ(1u, watch.Messages(WM_CLOSE).size());
  EXPECT_EQ(u"Dmbwatch - Not Running", Text(h, IDC_TEST_WATCH_STATE));
  EXPECT_EQ(nullptr, g_Sys_ictrl.partner_wnd);
}

TEST(DmbEngineering, ClosingTheMenuEndsAnOpenChildThenTheMenu) {
  Menu m;
  INT_PTR result = 0;
  {
    // DoModal holds this thread until the menu ends, so the steps have to come from the Helper.
    // They are posted, not sent: sending IDC_TEST_VERSION would block the Helper for as long as
    // the version dialog is open, and the WM_CLOSE would never follow.
    Helper h([&] {
      HWND menu = WaitFor(TEXT("KVO DMB TEST"));
      PostMessageW(menu, WM_COMMAND, IDC_TEST_VERSION, 0);
      WaitFor(TEXT("DMB Version"));
      PostMessageW(menu, WM_CLOSE, 0, 0);
    });
    CDmbTestDlg menu(CWnd::FromHandle(m.main.hwnd()));
    result = menu.DoModal();
    EXPECT_EQ(nullptr, menu.Open_Child());
  }
  EXPECT_EQ(IDCANCEL, result);
  EXPECT_EQ(nullptr, FindWindowW(nullptr, TEXT("DMB Version")));
}

TEST(DmbEngineering, ExploreRunStartsTheExplorerAndClosesDmb) {
  Menu m;
  m.Open();
  m.Press(IDC_TEST_EXPLORE);
  EXPECT_EQ(1u, m.main.Messages(WM_CLOSE).size());
}

TEST(DmbEngineering, VersionLinesComeFromTheRegistryByTheChipBit) {
  // All four version values are written in both rounds, so the empty TPEG line under 0x400000
  // comes from the chip bit and not from a value that is absent.
  struct Case {
    DWORD sys_flag;
    const char16_t* sdk;
    const char16_t* tpeg;
  } cases[] = {{0x400000, u"3.1", u""}, {0, u"2.0", u"2.5"}};
  for (const Case& c : cases) {
    Menu m;
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\KVO\\DMB"), 0, nullptr, 0, 0,
                                             nullptr, &key, nullptr));
    struct Value {
      LPCWSTR name, text;
    } values[] = {{TEXT("VER_APP"), TEXT("1.2")},
                  {TEXT("VER_NX3K"), TEXT("3.1")},
                  {TEXT("VER_NX2G_DMB"), TEXT("2.0")},
                  {TEXT("VER_NX2G_TPEG"), TEXT("2.5")}};
    // The size given to the registry is in bytes and includes the terminating zero: "1.2" is (3 +
    // 1) * 2 = 8.
    for (const Value& v : values)
      RegSetValueExW(key, v.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.text),
                     static_cast<DWORD>((wcslen(v.text) + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
    m.Status(c.sys_flag, 0);
    CVersionDlg dlg(CWnd::FromHandle(m.main.hwnd()));
    ASSERT_TRUE(dlg.Create(IDD_VERSION, CWnd::FromHandle(m.main.hwnd())));
    EXPECT_EQ(u"1.2", Text(dlg.m_hWnd, IDC_VER_APP));
    EXPECT_EQ(u"", Text(dlg.m_hWnd, IDC_VER_DRV));  // no value: an empty line
    EXPECT_EQ(std::u16string(c.sdk), Text(dlg.m_hWnd, IDC_VER_SDK));
    EXPECT_EQ(std::u16string(c.tpeg), Text(dlg.m_hWnd, IDC_VER_TPEG));
    dlg.DestroyWindow();
  }
}

TEST(DmbEngineering, TheMainDialogRunsTheMenuAndResumesItsTimers) {
  for (bool no_signal : {false, true}) {
    popups::MainRun m;
    m.Start({u"use"});
    if (no_signal) m.dlg.flags |= DMB_F_NO_SIGNAL;
    {
      // IDC_DEBUG runs the menu modally, so the SendMessage below returns only after this IDOK has
      // closed it. The timers are therefore checked in their state after the menu: 7 alone of the
      // three without a signal, 9 and 10 with one.
      Helper h([&] { PostMessageW(WaitFor(TEXT("KVO DMB TEST")), WM_COMMAND, IDOK, 0); });
      m.dlg.SendMessage(WM_COMMAND, IDC_DEBUG, 0);
    }
    EXPECT_EQ(no_signal, m.Running(7)) << no_signal;
    EXPECT_EQ(!no_signal, m.Running(9)) << no_signal;
    EXPECT_EQ(!no_signal, m.Running(10)) << no_signal;
  }
}

// A driver emergency found while the menu is open (the tuning check still
// runs when there was no signal) closes the menu before the driver goes.
TEST(DmbEngineering, AnEmergencyClosesTheMenu) {
  popups::MainRun m;
  m.Start({u"use"});
  m.dlg.flags |= DMB_F_NO_SIGNAL;
  {
    std::lock_guard<std::mutex> g(m.fake.lock);
    // The fake repeats the last level report, so with this single entry every later level read
    // shows the emergency as well.
    m.fake.levels = {{150, DMB_SF_BOOTED | DMB_SF_EMERGENCY, 0}};
  }
  m.dlg.Start_Timer(7, 50);
  bool closed_by_dmb = false;
  {
    Helper h([&] {
      HWND menu = WaitFor(TEXT("KVO DMB TEST"));
      // The clock is moved only once the menu is up, so the 50 ms timer falls due while the menu
      // is open.
      m.unit.Advance(50);
      closed_by_dmb = popups::WaitGone(menu);
      // Should the menu stay open, this closes it, so the test fails at its check instead of
      // hanging in the SendMessage below.
      if (!closed_by_dmb) PostMessageW(menu, WM_COMMAND, IDOK, 0);
    });
    m.dlg.SendMessage(WM_COMMAND, IDC_DEBUG, 0);
  }
  EXPECT_TRUE(closed_by_dmb);
  EXPECT_EQ(CString(TEXT(" DMB Emergency \n Process ")).str(), m.dlg.message.str());
  EXPECT_EQ(std::vector<DWORD>{MSG_ERROR_REPORT}, m.WatchCodes());
}

// The shell closes dmb while direct mode, under the engineering menu, has
// its own question open: the question ends, then direct mode, the menu and
// dmb, each once its child is gone, none turning its close over meanwhile.
TEST(DmbEngineering, AClosingShellEndsDirectModesQuestionAndEveryDialog) {
  popups::MainRun m;
  m.Start({u"use"});
  bool box_ended = false;
  {
    Helper h([&] {
      HWND menu = WaitFor(TEXT("KVO DMB TEST"));
      PostMessageW(menu, WM_COMMAND, IDC_TEST_DIRECT, 0);
      HWND direct = WaitFor(TEXT("Direct DMB"));
      // Both commands go to the same window and are handled in the order posted, so the reset
      // comes before the tune that raises the question.
      PostMessageW(direct, WM_COMMAND, IDC_DIR_DMB_RESET, 0);
      PostMessageW(direct, WM_COMMAND, IDC_DIR_DMB_TUNE, 0);  // "DMB Reset State."
      HWND box = WaitFor(TEXT("DMB Test"));
      while (!IsWindowVisible(box)) std::this_thread::yield();  // up, with its buttons
      SendMessageW(m.dlg.m_hWnd, WM_CLOSE, 0, 0);  // as the conductor sends it
      // Gone by its title: its handle may be a new window's by then.
      box_ended = ::WaitFor([] { return !FindWindowW(nullptr, TEXT("DMB Test")); }, std::chrono::seconds(3));
      if (!box_ended) PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    m.dlg.SendMessage(WM_COMMAND, IDC_DEBUG, 0);
  }
  hu::test::RunFor(m.unit, 0);
  EXPECT_TRUE(box_ended);
  EXPECT_EQ(IDCANCEL, m.dlg.Result());
  EXPECT_EQ(nullptr, FindWindowW(nullptr, TEXT("Direct DMB")));
  EXPECT_EQ(nullptr, FindWindowW(nullptr, TEXT("KVO DMB TEST")));
}

// ---- the video DAC ----

TEST(DmbVideoDac, HexFieldsAndRegisterRows) {
  // Parsing and the row lookup are separate steps: "2F" is a good hex number but has no row, while
  // a prefix, an empty text or a trailing space already fails the parse. The rows listed from 0x6C
  // on are two addresses apart: 37 + (0xBA - 0x6C) / 2 = 76 and 37 + (0xD8 - 0x6C) / 2 = 91.
  struct Case {
    const char16_t* text;
    bool ok;
    DWORD value;
    int row;
  } cases[] = {
      {u"ba", true, 0xBA, 76}, {u"6C", true, 0x6C, 37}, {u"0", true, 0, 0},     {u"d8", true, 0xD8, 91},
      {u"2F", true, 0x2F, -1}, {u"27", true, 0x27, -1}, {u"0x2E", false, 0, -1}, {u"", false, 0, -1},
      {u"G1", false, 0, -1},   {u"1 ", false, 0, -1},
  };
  for (const Case& c : cases) {
    DWORD v = 0;
    EXPECT_EQ(c.ok, Parse_Hex_Field(CString(c.text), &v)) << hu::ToUtf8(c.text);
    if (!c.ok) continue;
    EXPECT_EQ(c.value, v);
    EXPECT_EQ(c.row, Cx_Register_Row(v));
  }
}

struct Dac : DmbAppFixture {
  FakeWindow main{TEXT("HuFake"), TEXT("KVO_DMB"), WS_POPUP | WS_VISIBLE};
  CCx25874Dlg dlg{CWnd::FromHandle(main.hwnd())};
  // EXPECT_TRUE, because a fatal assertion returns from its function and cannot be used in a
  // constructor.
  Dac() { EXPECT_TRUE(dlg.Create(IDD_CX25874, CWnd::FromHandle(main.hwnd()))); }
  ~Dac() { dlg.DestroyWindow(); }
  void Press(UINT id) { dlg.SendMessage(WM_COMMAND, id, 0); }
  std::u16string Message() { return Text(dlg.m_hWnd, IDC_CX_MESSAGE); }
  // The fake looks for the exact {14, row} before it falls back to the dump at {14, 0}, so this
  // overrides one row of a dump. Row 0 is different: it shares the dump's key and would replace
  // all of it. Writes do not change these contexts, so a later read still gives the value set
  // here.
  void Register(DWORD row, DWORD value) {
    std::vector<BYTE> b(4);
    memcpy(b.data(), &value, 4);
    std::lock_guard<std::mutex> g(fake.lock);
    fake.contexts[{14, row}] = b;
  }
  // Takes the script's lock, so it must not be called with that lock held. Each pair is {row,
  // value}; a write that is not exactly one register long shows up with the value 0.
  std::vector<std::pair<DWORD, DWORD>> Writes() {
    std::lock_guard<std::mutex> g(fake.lock);
    std::vector<std::pair<DWORD, DWORD>> out;
    for (const auto& w : fake.writes) {
      DWORD v = 0;
      if (w.first.first == 14 && w.second.size() == 4) memcpy(&v, w.second.data(), 4);
      out.push_back({w.first.second, v});
    }
    return out;
  }
};

TEST(DmbVideoDac, WriteChecksBothFieldsAndTheAddress) {
  struct Case {
    const char16_t *addr, *value;
    bool write_fails;
    const char16_t* message;
    // Empty for refused input and also for the failed write, since the fake returns its error
    // before it records anything.
    std::vector<std::pair<DWORD, DWORD>> writes;
  } cases[] = {
      {u"ba", u"80", false, u"0xba Regsiter Write Done", {{76, 0x80}}},
      {u"0x2E", u"1", false, u"Invalid Address String", {}},
      {u"2F", u"1", false, u"Invalid Register Address", {}},
      {u"6c", u"", false, u"Invalid Data String", {}},
      {u"6c", u"1", true, u"0x6c Regsiter Write Fail", {}},
  };
  for (const Case& c : cases) {
    Dac d;
    d.fake.write_fails = c.write_fails;
    SetDlgItemTextW(d.dlg.m_hWnd, IDC_CX_ADDR, c.addr);
    SetDlgItemTextW(d.dlg.m_hWnd, IDC_CX_VALUE, c.value);
    d.Press(IDC_CX_WRITE);
    EXPECT_EQ(std::u16string(c.message), d.Message()) << hu::ToUtf8(c.addr);
    EXPECT_EQ(c.writes, d.Writes()) << hu::ToUtf8(c.addr);
  }
}

TEST(DmbVideoDac, DumpAndResetsReportFailuresAndNeverWriteWhatWasNotRead) {
  Dac d;
  d.fake.read_fails = true;
  d.Press(IDC_CX_UPDATE);
  EXPECT_EQ(u"Cx25874 All Register Read Fail", d.Message());
  d.Press(IDC_CX_SOFT_RESET);  // row 76 cannot be read
  EXPECT_EQ(u"Cx25874 Soft Reset Fail", d.Message());
  // A reset reads the register, sets bit 7 and writes it back. With the read failed there is no
  // value to write back, so nothing may reach the driver.
  EXPECT_TRUE(d.Writes().empty());
  d.fake.read_fails = false;
  {
    // 92 rows of 4 bytes each; row 91, the last, starts at byte 364.
    std::vector<BYTE> all(368, 0);
    all[0] = 0x11;
    all[91 * 4] = 0x22;
    std::lock_guard<std::mutex> g(d.fake.lock);
    d.fake.contexts[{14, 0}] = all;
  }
  d.Press(IDC_CX_UPDATE);
  EXPECT_EQ(u"Cx25874 All Register Read Done", d.Message());
  auto lines = Lines(d.dlg.m_hWnd, IDC_CX_LIST);
  ASSERT_EQ(92u, lines.size());
  EXPECT_EQ(u"RegAddr 0x00 : 0x11", lines.front());
  EXPECT_EQ(u"RegAddr 0x6c : 0x00", lines[37]);
  EXPECT_EQ(u"RegAddr 0xd8 : 0x22", lines.back());

  d.Register(76, 0x85);  // bit 7 already set: written again unchanged
  d.Register(37, 0x01);
  d.Press(IDC_CX_SOFT_RESET);
  EXPECT_EQ(u"Cx25874 Soft Reset Done", d.Message());
  d.Press(IDC_CX_TIMING_RESET);
  EXPECT_EQ(u"Cx25874 Timing Reset Done", d.Message());
  // The soft reset goes to row 76 and the timing reset to row 37, each with bit 7 set: 0x85 | 0x80
  // stays 0x85, and 0x01 | 0x80 gives 0x81.
  EXPECT_EQ((std::vector<std::pair<DWORD, DWORD>>{{76, 0x85}, {37, 0x81}}), d.Writes());
  d.Press(IDC_CX_RECONFIG);
  EXPECT_EQ(u"Cx25874 ReConfig Done", d.Message());
  d.fake.results[DMB_IOCTL(55)] = FALSE;
  d.Press(IDC_CX_RECONFIG);
  EXPECT_EQ(u"Cx25874 ReConfig Fail", d.Message());
}

TEST(DmbVideoDac, TheInputPanelFollowsTheHexFields) {
  Dac d;
  SIPINFO info = {};
  info.cbSize = sizeof(info);
  for (int id : {IDC_CX_ADDR, IDC_CX_VALUE}) {
    d.dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, EN_SETFOCUS), 0);
    ASSERT_TRUE(SipGetInfo(&info));
    // The flags are compared as a whole, so any further flag beside SIPF_ON would fail the check.
    EXPECT_EQ(DWORD{SIPF_ON}, info.fdwFlags);
    d.dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), 0);
    ASSERT_TRUE(SipGetInfo(&info));
    EXPECT_EQ(DWORD{SIPF_OFF}, info.fdwFlags);
  }
}

// ---- the baseband registers ----

TEST(DmbRegisterView, TheDumpListsTheTableOfTheChipArchitecture) {
  struct Case {
    const char* name;
    DWORD sys_flag;
    bool tpeg;  // press TPEG Select
    size_t lines;
    const char16_t* first;
    bool tpeg_enabled;
  } cases[] = {
      {"this system", 0x400000, false, 76, u"EH2AR_CMD(0x0) : 0x7", false},
      {"two chips, DMB", 0, false, 69, u"EH2NX_CMD(0x0) : 0x7", true},
      // The TPEG chip's dump is context 2, which this fake leaves unread.
      {"two chips, TPEG", 0, true, 69, u"EH2NX_CMD(0x0) : 0x0", true},
  };
  for (const Case& c : cases) {
    Menu m;
    m.Status(c.sys_flag, 0);
    {
      // Sized for the longer table of 76 registers. The 9 in row 75 can show only there, as the
      // 69-line table ends at row 68.
      std::vector<BYTE> dump(76 * 4, 0);
      dump[0] = 7;
      dump[75 * 4] = 9;
      std::lock_guard<std::mutex> g(m.fake.lock);
      m.fake.contexts[{1, 0}] = dump;
    }
    CRegViewDlg dlg(CWnd::FromHandle(m.main.hwnd()));
    ASSERT_TRUE(dlg.Create(IDD_REG_VIEW, CWnd::FromHandle(m.main.hwnd())));
    EXPECT_EQ(c.tpeg_enabled, Enabled(dlg.m_hWnd, IDC_REG_TPEG)) << c.name;
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dlg.m_hWnd, IDC_REG_DMB)) << c.name;
    if (c.tpeg) dlg.SendMessage(WM_COMMAND, IDC_REG_TPEG, 0);
    dlg.SendMessage(WM_COMMAND, IDC_REG_READ, 0);
    // Without the emptying, the second read would append and the list would hold 152 lines instead
    // of 76.
    dlg.SendMessage(WM_COMMAND, IDC_REG_READ, 0);  // emptied first
    auto lines = Lines(dlg.m_hWnd, IDC_REG_LIST);
    ASSERT_EQ(c.lines, lines.size()) << c.name;
    EXPECT_EQ(std::u16string(c.first), lines.front()) << c.name;
    if (c.lines == 76) {
      EXPECT_EQ(u"TAP_OUT_HEIGHT(0x9a) : 0x9", lines.back()) << c.name;
    }
    dlg.DestroyWindow();
  }
}

}  // namespace
