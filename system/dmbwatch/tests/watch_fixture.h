// dmbwatch's dialog in the test process on the manual clock, DMB0: being
// dmbfake in the test's device host (loaded from \NAND Flash\APP\ as the
// unit loads the driver), and the peers it looks for as fake windows.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "DmbwatchDlg.h"
#include "core/utf.h"
#include "devhost/device_host.h"
#include "dmbfake.h"
#include "hu/testing.h"
#include "hu/testing_windows.h"
#include "kvo_messages.h"

namespace dmbwatch_test {

using hu::test::FakeWindow;

constexpr DWORD kBooted = DMB_SF_BOOTED | DMB_SF_DETECTED;
constexpr DWORD kServing = DMB_SF_BOOTED | DMB_SF_LOCKED | DMB_SF_SERVICE | DMB_SF_DETECTED;

// The dialog with its protected steps in reach.
struct Probe : CDmbwatchDlg {
  using CDmbwatchDlg::m_dwState;
  using CDmbwatchDlg::Request_TpegMsg_Display;
};

template <class T>
std::vector<BYTE> Bytes(const T& v) {
  std::vector<BYTE> b(sizeof(T));
  memcpy(b.data(), &v, sizeof(T));
  return b;
}

inline std::vector<BYTE> Words(std::initializer_list<DWORD> w) {
  std::vector<BYTE> b(w.size() * 4);
  memcpy(b.data(), w.begin(), b.size());
  return b;
}

// A unit folder beside the built libraries, so that the driver the unit
// loads can be a hard link of the one the test holds (one file system);
// removed at the end.
struct UnitFolder {
  std::string path;
  explicit UnitFolder(const char* name) {
    static int n = 0;
    path = hu::test::BuildPath(std::string(name) + "-" + std::to_string(getpid()) + "-" + std::to_string(n++));
    std::filesystem::remove_all(path);
  }
  ~UnitFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

struct Watch {
  UnitFolder folder{"dmbwatch-unit"};
  hu::test::Unit unit{{.manual_clock = true, .start_ms = 1000, .root = folder.path}};
  std::unique_ptr<hu::devhost::DeviceHost> host = std::make_unique<hu::devhost::DeviceHost>();
  std::thread run;
  DmbFakeScript& fake = *DmbFakeControl();
  FakeWindow conductor{TEXT("HuFake"), TEXT("KVO_Conductor")};
  FakeWindow backstage{TEXT("HuFake"), TEXT("KVO_Backstage")};
  std::unique_ptr<Probe> dlg;
  UINT driver_msg = RegisterWindowMessage(TEXT("DMBDRIVER_INTERFACE_MESSAGE"));

  // `loaded`: DMB0: is there at the start, as the device host loads it.
  explicit Watch(bool loaded = true) {
    {
      std::lock_guard<std::mutex> g(fake.lock);
      fake.sys_flag = kServing;
      fake.boot_err = 0;
      fake.status_fails = false;
      fake.levels = {{0x80000000u | 500, kServing, 0x4000}};
      fake.calls.clear();
      fake.results.clear();
      fake.open_error = 0;
      fake.contexts.clear();
      fake.hwnd = 0;
      fake.replies.clear();
      fake.service_names.clear();
      fake.inits = fake.opens = 0;
      // Last service: DAB 1 of 3; 2 DMB services.
      fake.replies[{DMB_IOCTL(22), 0}] = {Words({1, 1})};
      fake.replies[{DMB_IOCTL(17), 0}] = {Words({2})};
      fake.replies[{DMB_IOCTL(17), 1}] = {Words({3})};
      fake.replies[{DMB_IOCTL(21), 0}] = {Words({1})};
      fake.replies[{DMB_IOCTL(21), 1}] = {Words({2})};
      fake.service_names[{1, 1}] = "KBS Music";
    }
    CreateDirectory(TEXT("\\NAND Flash"), nullptr);
    CreateDirectory(TEXT("\\NAND Flash\\APP"), nullptr);
    CreateDirectory(TEXT("\\NAND Flash\\APP\\Appls"), nullptr);
    // A link, not a copy: the loader then finds the library the test holds,
    // so the script above drives the reloaded driver too.
    std::string dll = unit.fs() + "/NAND Flash/APP/DMBDRIVER.DLL";
    EXPECT_EQ(0, link(hu::test::BuildPath("system/dmb/tests/libdmbfake.so").c_str(), dll.c_str()));
    EXPECT_TRUE(host->Start());
    run = std::thread([this] { host->Run(); });
    if (loaded) {
      uint32_t error = 0;
      EXPECT_NE(0u, host->drivers().Load(u"DMB", 0, u"\\NAND Flash\\APP\\DMBDRIVER.DLL", u"", nullptr, false, &error,
                                         false));
    }
  }
  ~Watch() {
    if (dlg && dlg->m_hWnd) dlg->DestroyWindow();
    dlg.reset();
    hu::test::PumpMessages();
    host->Stop();
    run.join();
  }

  void Start() {
    dlg = std::make_unique<Probe>();
    ASSERT_TRUE(dlg->Create(IDD_DMBWATCH));
  }
  void Run(uint64_t ms) { hu::test::RunFor(unit, ms); }
  DWORD State() const { return dlg->State(); }

  template <class F>
  void Script(F f) {
    std::lock_guard<std::mutex> g(fake.lock);
    f(fake);
  }
  // Calls of `code` to the driver since the start (or the last Clear).
  std::vector<DmbFakeCall> Calls(DWORD code) {
    std::lock_guard<std::mutex> g(fake.lock);
    std::vector<DmbFakeCall> out;
    for (const auto& c : fake.calls)
      if (c.code == code) out.push_back(c);
    return out;
  }
  void ClearCalls() {
    std::lock_guard<std::mutex> g(fake.lock);
    fake.calls.clear();
  }
  int Opens() {
    std::lock_guard<std::mutex> g(fake.lock);
    return fake.opens;
  }
  int Inits() {
    std::lock_guard<std::mutex> g(fake.lock);
    return fake.inits;
  }
  bool Logged(const std::string& line) {
    auto lines = unit.LogLines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(line) != std::string::npos; });
  }
  int CountLogged(const std::string& line) {
    auto lines = unit.LogLines();
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(line) != std::string::npos; }));
  }
  // Whether DMB0: is loaded: a handle of the test's own opens.
  bool DriverLoaded() {
    HANDLE h = CreateFile(TEXT("DMB0:"), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
  }
  void Notify(DWORD code, DWORD lp) {
    dlg->SendMessage(driver_msg, code, lp);
  }
  // A key as the window's queue delivers it: pre-translation, then the
  // dialog. Returns wParam as the dialog got it.
  WPARAM Key(UINT msg, WPARAM wp) {
    MSG m = {dlg->m_hWnd, msg, wp, msg == WM_KEYUP ? static_cast<LPARAM>(0xC0000001u) : 1, 0, {}};
    if (!dlg->PreTranslateMessage(&m)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    return m.wParam;
  }
};

// Starts a second dmbwatch beside this test's and waits for it to end: its
// exit code, -1 when it was still running after 10 s. The second start
// paints the first window, so this thread answers while it waits.
inline int RunASecondDmbwatch() {
  int pid = hu::test::SpawnChild(hu::test::BuildPath("system/dmbwatch/dmbwatch"), {});
  std::atomic<int> rc{-2};
  std::thread wait([&] { rc = hu::test::WaitChild(pid, 10000); });
  while (rc == -2) {
    hu::test::PumpMessages();
    usleep(1000);
  }
  wait.join();
  return rc;
}

}  // namespace dmbwatch_test
