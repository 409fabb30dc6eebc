// CDmb_ictrl against dmbfake in a device host of the test: the tuning
// verdicts and their counters, level bars, labels, list names and what each
// wrapper passes to the driver.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <thread>

#include "Dmb_ictrl.h"
#include "core/utf.h"
#include "devhost/device_host.h"
#include "dmbfake.h"
#include "hu/testing.h"

namespace {

// Gives each test its own CDmb_ictrl, opened on the fake driver in a device host that runs on a
// second thread. The fake's script is shared between fixtures, so the constructor resets it before
// the driver is loaded. Tests set the script under fake.lock and must release it before calling
// `ctl`, whose calls reach the fake.
struct FakeDriver {
  hu::test::Unit unit;
  std::unique_ptr<hu::devhost::DeviceHost> host = std::make_unique<hu::devhost::DeviceHost>();
  std::thread run;
  DmbFakeScript& fake = *DmbFakeControl();
  CDmb_ictrl ctl;

  FakeDriver() {
    {
      std::lock_guard<std::mutex> g(fake.lock);
      fake.sys_flag = fake.boot_err = 0;
      fake.status_fails = false;
      fake.levels.clear();
      fake.calls.clear();
      fake.results.clear();
      fake.open_error = 0;
      fake.contexts.clear();
      fake.hwnd = 0;
      fake.service_number.clear();
      fake.direct = false;
      fake.read_fails = false;
    }
    EXPECT_TRUE(host->Start());
    // Run() occupies its thread until Stop(), so it cannot run on the test's own thread.
    run = std::thread([this] { host->Run(); });
    uint32_t error = 0;
    EXPECT_NE(0u, host->drivers().Load(u"DMB", 0, hu::ToUtf16(hu::test::BuildPath("system/dmb/tests/libdmbfake.so")),
                                       u"", nullptr, false, &error, true));
    DWORD err = 0;
    EXPECT_EQ(0u, ctl.OpenDevice(&err));
  }
  // The device is closed while the host can still serve the call. Stop() then ends Run(), and the
  // join must come before `run` is destroyed, because destroying a joinable std::thread ends the
  // program.
  ~FakeDriver() {
    ctl.CloseDevice();
    host->Stop();
    run.join();
  }
  // Replaces the script of level reports. A single report answers any number of polls, as the
  // 401-poll case shows, and an empty list makes the read fail.
  void Levels(std::initializer_list<DmbFakeLevel> l) {
    std::lock_guard<std::mutex> g(fake.lock);
    fake.levels = l;
  }
};

constexpr DWORD kServing = DMB_SF_BOOTED | DMB_SF_LOCKED | DMB_SF_SERVICE;

TEST(DmbCtlVerdict, PollSequences) {
  // Bit 31 of the level selects the scale: with it, lower is better and 1030 is the last good
  // value; without it, higher is better and 70 is the first good one. A good poll counts towards
  // ok_max and a bad one towards fail_max, and a final verdict puts both counters back to 0. Rows
  // with 0x80000000 have a good level, so their flags alone decide.
  const struct {
    const char* name;
    DmbFakeLevel report;
    DWORD ok_max, fail_max;
    int polls;        // polls before the verdict
    DWORD verdict;    // of the last poll
    DWORD fail, ok;   // counters after it
  } cases[] = {
      {"level 1030 with bit 31 is good", {0x80000000u | 1030, kServing, 0}, 3, 100, 3, DMB_TUNE_OK, 0, 0},
      {"level 1031 is not", {0x80000000u | 1031, kServing, 0}, 3, 100, 100, DMB_TUNE_FAIL, 0, 0},
      {"still counting", {0x80000000u | 1031, kServing, 0}, 3, 100, 99, DMB_TUNE_WAIT, 99, 0},
      {"level 70 without bit 31 is good", {70, kServing, 0}, 3, 100, 3, DMB_TUNE_OK, 0, 0},
      {"level 69 without bit 31 is not", {69, kServing, 0}, 3, 5, 5, DMB_TUNE_FAIL, 0, 0},
      {"tuning fails after fail_max", {0x80000000u, DMB_SF_TUNING | DMB_SF_SERVICE, 0}, 3, 100, 100, DMB_TUNE_FAIL, 0, 0},
      {"not locked fails after fail_max", {0x80000000u, DMB_SF_SERVICE, 0}, 3, 100, 100, DMB_TUNE_FAIL, 0, 0},
      {"no service waits 4 x fail_max", {0x80000000u, DMB_SF_BOOTED, 0}, 3, 100, 400, DMB_TUNE_WAIT, 400, 0},
      {"no service fails at 401", {0x80000000u, DMB_SF_BOOTED, 0}, 3, 100, 401, DMB_TUNE_FAIL, 0, 0},
      {"scan counts nothing", {0x80000000u, DMB_SF_SCAN | DMB_SF_TUNING, 0}, 3, 1, 10, DMB_TUNE_WAIT, 0, 0},
      {"emergency", {0x80000000u, DMB_SF_EMERGENCY | kServing, 0}, 3, 100, 1, DMB_TUNE_EMERGENCY, 0, 0},
  };
  for (const auto& c : cases) {
    FakeDriver d;
    d.Levels({c.report});
    DWORD v = 99;
    // Just the last verdict is kept, so a limit takes two rows to pin down: level 1031 still waits
    // at poll 99 and fails at poll 100, and a missing service waits at 400 and fails at 401.
    for (int i = 0; i < c.polls; i++) v = d.ctl.Check_Tuning_State(DMB_ARCH_DMB, c.ok_max, c.fail_max);
    EXPECT_EQ(c.verdict, v) << c.name;
    EXPECT_EQ(c.fail, d.ctl.dmb_fail) << c.name;
    EXPECT_EQ(c.ok, d.ctl.dmb_ok) << c.name;
  }
}

TEST(DmbCtlVerdict, FailedLevelReadWaitsAndCountsNothing) {
  FakeDriver d;
  d.Levels({});
  // With fail_max at 1 a single counted failure would already give DMB_TUNE_FAIL, so the wait
  // shows that an unreadable level is not counted as a bad one.
  EXPECT_EQ(DMB_TUNE_WAIT, d.ctl.Check_Tuning_State(DMB_ARCH_DMB, 3, 1));
  EXPECT_EQ(0u, d.ctl.dmb_fail);
  EXPECT_EQ(0u, d.ctl.Get_Rx_Level_Bar(DMB_ARCH_DMB));
  // A good poll, then a selection clears the counters.
  d.Levels({{0x80000000u | 10, kServing, 0}});
  EXPECT_EQ(DMB_TUNE_WAIT, d.ctl.Check_Tuning_State(DMB_ARCH_DMB, 3, 100));
  EXPECT_EQ(1u, d.ctl.dmb_ok);
  // A new selection starts the count again; the good poll for the former service must not help the
  // next one to its verdict.
  d.ctl.Select_Service(0, 0);
  EXPECT_EQ(0u, d.ctl.dmb_ok);
  // The monitor verdict does not look at the level.
  d.Levels({{0x80000000u | 5000, kServing, 0}});
  // Level 5000 with bit 31 would be a bad poll for Check_Tuning_State. Here the flags suffice, and
  // the third poll reaches ok_max, counting from the 0 the selection left.
  for (int i = 0; i < 2; i++) EXPECT_EQ(DMB_TUNE_WAIT, d.ctl.Check_Tuning_State_Moniter(DMB_ARCH_DMB, 3, 100));
  EXPECT_EQ(DMB_TUNE_OK, d.ctl.Check_Tuning_State_Moniter(DMB_ARCH_DMB, 3, 100));
}

TEST(DmbCtlVerdict, SidesKeepTheirOwnCounters) {
  FakeDriver d;
  // The same report is read with different flag bits for each side, so a poll of the TPEG side
  // must raise tpeg_fail and leave the DMB counter alone.
  d.Levels({{0x80000000u, 0x10 | 0x20 | 0x80, 0}});  // TPEG side tuning
  EXPECT_EQ(DMB_TUNE_WAIT, d.ctl.Check_Tuning_State(DMB_ARCH_TPEG, 3, 100));
  EXPECT_EQ(1u, d.ctl.tpeg_fail);
  EXPECT_EQ(0u, d.ctl.dmb_fail);
  d.ctl.Set_State_Flag(2);  // refused, logged
  // The refused value changes nothing: `arch` still names the TPEG side that was polled above.
  EXPECT_EQ(DMB_ARCH_TPEG, d.ctl.arch);
}

TEST(DmbCtlBars, LevelEdges) {
  // Each pair of rows sits on both sides of a step. With bit 31, less is better: below 500 gives 4
  // bars, below 700 gives 3, below 800 gives 2, below 900 gives 1. Without it, more is better:
  // above 200 gives 4, above 160 gives 3, above 120 gives 2, above 90 gives 1. The edges are
  // separate from the tuning limits, so a level of 1030 with bit 31 passes as tuned and shows no
  // bar.
  const struct {
    DWORD level;
    DWORD bars;
  } cases[] = {
      {0x80000000u | 499, 4}, {0x80000000u | 500, 3}, {0x80000000u | 699, 3}, {0x80000000u | 700, 2},
      {0x80000000u | 799, 2}, {0x80000000u | 800, 1}, {0x80000000u | 899, 1}, {0x80000000u | 900, 0},
      {201, 4},               {200, 3},               {161, 3},               {160, 2},
      {121, 2},               {120, 1},               {91, 1},                {90, 0},
  };
  FakeDriver d;
  for (const auto& c : cases) {
    d.Levels({{c.level, kServing, 0}});
    EXPECT_EQ(c.bars, d.ctl.Get_Rx_Level_Bar(DMB_ARCH_DMB)) << std::hex << c.level;
  }
}

TEST(DmbCtlTexts, LabelsAndListNames) {
  FakeDriver d;
  {
    // The block ends the lock before the wrappers below call into the fake.
    std::lock_guard<std::mutex> g(d.fake.lock);
    d.fake.service_names[{1, 0}] = "KBS Music";
    d.fake.ensemble_names[2] = "TPEG Traffic";
  }
  // One buffer serves all the calls, so after the refused one it must still hold the text of the
  // last successful call.
  WCHAR text[32] = {};
  ASSERT_EQ(0u, d.ctl.Get_Service_Name(1, 0, text, 32));
  EXPECT_EQ(u"KBS Music", std::u16string(text));
  ASSERT_EQ(0u, d.ctl.GetEx_Ensemble_Name(2, text, 32));
  EXPECT_EQ(u"TPEG Traffic", std::u16string(text));
  // An unknown service leaves the text as it was.
  EXPECT_EQ(1u, d.ctl.Get_Service_Name(1, 9, text, 32));
  EXPECT_EQ(u"TPEG Traffic", std::u16string(text));

  // The list name is what follows the last slash or backslash, without the extension, whose case
  // does not matter. A path with neither comes back unchanged.
  const struct {
    const char16_t* path;
    const char16_t* name;
  } names[] = {
      {u"\\NAND Flash\\APP\\Appls\\dmb_db.dmb", u"dmb_db"},
      {u"\\x.dmb", u"x"},  // shorter than the folder's 22 characters
      {u"/dmb/seoul.DMB", u"seoul"},
      {u"plain", u"plain"},
  };
  for (const auto& n : names) {
    {
      std::lock_guard<std::mutex> g(d.fake.lock);
      d.fake.db_path = n.path;
    }
    WCHAR name[64] = {};
    ASSERT_EQ(0u, d.ctl.Get_DB_Name(name, 64));
    EXPECT_EQ(std::u16string(n.name), std::u16string(name));
  }
}

TEST(DmbCtlCalls, WhatTheWrappersPass) {
  FakeDriver d;
  d.fake.service_number[1] = 2;  // the driver accepts an index up to the count
  // The two forms of Mute_Ctrl reach different driver calls: with a side it sends code 40, and
  // with one argument, further down, code 41.
  EXPECT_TRUE(d.ctl.Mute_Ctrl(DMB_ARCH_DMB, 1));
  EXPECT_EQ(0u, d.ctl.Open_DB_File(TEXT("seoul")));
  EXPECT_EQ(0u, d.ctl.Write_Last_Service(1, 2));
  std::vector<DmbFakeCall> calls;
  {
    std::lock_guard<std::mutex> g(d.fake.lock);
    // Copied under the lock, so that the checks can read the list without holding it.
    calls = d.fake.calls;
  }
  // Opening the device leaves no entry in the list, so these three belong to the three wrappers in
  // the order they were called.
  ASSERT_EQ(3u, calls.size());
  // Mute_Ctrl(arch, on) is the level report switch.
  EXPECT_EQ(DMB_IOCTL(40), calls[0].code);
  // Two little-endian words, the side 0 and then the switch 1.
  EXPECT_EQ((std::vector<BYTE>{0, 0, 0, 0, 1, 0, 0, 0}), calls[0].in);
  // A list path goes whole, with its terminator.
  EXPECT_EQ(DMB_IOCTL(11), calls[1].code);
  // The wrapper takes a bare name and adds the folder and the extension itself. That makes 22 + 5
  // + 4 = 31 characters, or 64 bytes with the terminator.
  std::u16string want = u"\\NAND Flash\\APP\\Appls\\seoul.dmb";
  EXPECT_EQ((want.size() + 1) * 2, calls[1].in_len);
  EXPECT_EQ(0, memcmp(calls[1].in.data(), want.c_str(), want.size() * 2));
  EXPECT_EQ(DMB_IOCTL(14), calls[2].code);

  // A refused call answers 1 or FALSE after its log line.
  {
    std::lock_guard<std::mutex> g(d.fake.lock);
    // Makes the fake refuse these two codes from here on; the constructor of the next fixture
    // clears the entries.
    d.fake.results[DMB_IOCTL(29)] = FALSE;
    d.fake.results[DMB_IOCTL(41)] = FALSE;
  }
  EXPECT_EQ(1u, d.ctl.Select_Service(0, 9));
  EXPECT_FALSE(d.ctl.Mute_Ctrl(1));
  auto lines = d.unit.LogLines();
  EXPECT_NE(lines.end(), std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
              return l.find("Err -> CDmb_ictrl::Select_Service : err_val = ") != std::string::npos;
            }));
}

// A window procedure has no object to store into, so the notices collect in a global. It outlives
// the test and is cleared before use.
std::vector<std::pair<WPARAM, LPARAM>> g_notices;
UINT g_driver_msg = 0;

LRESULT CALLBACK NoticeProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // The message number is registered at run time and is 0 until then. Without the first condition
  // a WM_NULL would be taken for a notice.
  if (g_driver_msg && m == g_driver_msg) {
    g_notices.push_back({wp, lp});
    return 0;
  }
  return DefWindowProc(w, m, wp, lp);
}

TEST(DmbCtlContexts, TextsQueueStateStatusAndNotices) {
  FakeDriver d;
  const char16_t hello[] = u"Hello";
  {
    std::lock_guard<std::mutex> g(d.fake.lock);
    // sizeof counts the terminator, so the entry is 12 bytes for "Hello" and the text read back
    // ends properly.
    d.fake.contexts[{0, 1}] = std::vector<BYTE>(reinterpret_cast<const BYTE*>(hello),
                                                reinterpret_cast<const BYTE*>(hello) + sizeof(hello));
    d.fake.contexts[{11, 0}] = {1, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0};
  }
  BYTE text[64];
  // The filler makes untouched bytes visible, as the buffer would otherwise hold whatever was on
  // the stack.
  memset(text, 0xEE, sizeof(text));
  EXPECT_EQ(0u, d.ctl.Read_Dls_Text(1, text, sizeof(text)));
  EXPECT_EQ(u"Hello", std::u16string(reinterpret_cast<char16_t*>(text)));
  EXPECT_EQ(1u, d.ctl.Read_Dls_Text(2, text, sizeof(text)));  // no such entry: -1, 87
  EXPECT_EQ(0, text[0]);                                      // zeroed before the read
  // The queue state is read at index 1, which the driver refuses: all 0.
  DWORD rd = 9, wr = 9, n = 9;
  d.ctl.Read_Queue_Info(&rd, &wr, &n);
  EXPECT_EQ(0u, rd + wr + n);

  // Two chips: the driver has not marked its own chip as detected.
  const struct {
    DWORD sys_flag;
    bool fails;
    BOOL dual, emergency, not_booted;
  } status[] = {
      {DMB_SF_DETECTED | DMB_SF_BOOTED, false, FALSE, FALSE, FALSE},
      {DMB_SF_BOOTED, false, TRUE, FALSE, FALSE},
      {DMB_SF_DETECTED | DMB_SF_EMERGENCY, false, FALSE, TRUE, TRUE},
      {DMB_SF_BOOTED, true, FALSE, FALSE, TRUE},  // a failed read: zeroed
  };
  for (const auto& c : status) {
    {
      std::lock_guard<std::mutex> g(d.fake.lock);
      d.fake.sys_flag = c.sys_flag;
      d.fake.status_fails = c.fails;
    }
    EXPECT_EQ(c.dual, d.ctl.Check_Dual_Chip()) << std::hex << c.sys_flag;
    EXPECT_EQ(c.emergency, d.ctl.Check_Emergency()) << std::hex << c.sys_flag;
    EXPECT_EQ(c.not_booted, d.ctl.Check_Boot_State(DMB_ARCH_DMB)) << std::hex << c.sys_flag;
  }

  // Notices reach the window the program set.
  g_driver_msg = RegisterWindowMessage(TEXT("DMBDRIVER_INTERFACE_MESSAGE"));
  g_notices.clear();
  WNDCLASS wc = {};
  wc.lpfnWndProc = NoticeProc;
  wc.lpszClassName = TEXT("DmbNotices");
  RegisterClass(&wc);
  // The window belongs to this thread, so its procedure runs here and needs no lock around
  // g_notices.
  HWND w = CreateWindow(TEXT("DmbNotices"), TEXT("KVO_DMB"), 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(DmbFakeNotify(0x80012114u, 3));  // no window set yet
  ASSERT_EQ(0u, d.ctl.Set_Hwnd(w));
  // The loop below dispatches what was posted to this thread; until then a posted notice has not
  // reached NoticeProc.
  ASSERT_TRUE(DmbFakeNotify(0x80012114u, 3));
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  ASSERT_EQ(1u, g_notices.size());
  EXPECT_EQ(0x80012114u, g_notices[0].first);
  EXPECT_EQ(3, g_notices[0].second);
  DestroyWindow(w);
}

TEST(DmbCtlDevice, OpenFailureKeepsTheError) {
  FakeDriver d;
  // The fixture has already opened the device, so it is closed first to make the next OpenDevice a
  // real attempt. The destructor later closes the object again while it is not open.
  d.ctl.CloseDevice();
  {
    std::lock_guard<std::mutex> g(d.fake.lock);
    d.fake.open_error = ERROR_DEV_NOT_EXIST;
  }
  DWORD err = 0;
  EXPECT_EQ(1u, d.ctl.OpenDevice(&err));
  EXPECT_EQ(static_cast<DWORD>(ERROR_DEV_NOT_EXIST), err);
  EXPECT_FALSE(d.ctl.IsOpen());
}

// Driver_Kill unloads the driver the system loaded, through the handle
// this object holds: without one it only says so and the driver stays.
TEST(DmbCtlDevice, DriverKillUnloadsThroughTheOpenHandle) {
  // Each pass loads the driver anew, since the open one unloads it.
  for (bool open : {true, false}) {
    SCOPED_TRACE(open ? "open" : "closed");
    FakeDriver d;
    if (!open) d.ctl.CloseDevice();
    d.ctl.Driver_Kill();
    EXPECT_FALSE(d.ctl.IsOpen());
    // Probes from outside the object: opening DMB0: succeeds just when the driver is still loaded,
    // which is expected in the closed pass.
    HANDLE dev = CreateFile(TEXT("DMB0:"), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(!open, dev != INVALID_HANDLE_VALUE);
    if (dev != INVALID_HANDLE_VALUE) CloseHandle(dev);
    std::vector<std::string> said;
    for (const std::string& l : d.unit.LogLines())
      if (l.find("Driver_Kill") != std::string::npos || l.find("Driver Kill") != std::string::npos) said.push_back(l);
    // The open pass must log nothing about the kill, and the closed pass exactly one line. The
    // ASSERT guards the access to said[0] below.
    ASSERT_EQ(open ? 0u : 1u, said.size());
    if (!open) {
      EXPECT_NE(std::string::npos, said[0].find("CDmb_ictrl::Driver_Kill - INVALID_HANDLE_VALUE"));
    }
  }
}

}  // namespace
