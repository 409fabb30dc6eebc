// The dialogs of dmb against dmbfake: a unit on a manual clock, a device
// host of the test with the fake loaded as DMB0:, and the program's global
// driver object opened on it.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <algorithm>
#include <thread>
#include <vector>

#include "core/utf.h"
#include "devhost/device_host.h"
#include "dmb_globals.h"
#include "dmbfake.h"
#include "hu/testing.h"

struct DmbAppFixture {
  hu::test::Unit unit{{.manual_clock = true, .sleep_advances_clock = true}};
  std::unique_ptr<hu::devhost::DeviceHost> host = std::make_unique<hu::devhost::DeviceHost>();
  std::thread run;
  DmbFakeScript& fake = *DmbFakeControl();

  // `open`: the global driver object opened on the fake (the main dialog
  // opens it itself).
  explicit DmbAppFixture(bool open = true) {
    {
      std::lock_guard<std::mutex> g(fake.lock);
      fake.sys_flag = fake.boot_err = 0;
      fake.status_fails = false;
      fake.levels.clear();
      fake.calls.clear();
      fake.results.clear();
      fake.open_error = 0;
      fake.opens = fake.inits = 0;
      fake.contexts.clear();
      fake.hwnd = 0;
      fake.dls_length = 0;
      fake.last_service[0] = fake.last_service[1] = fake.last_service[2] = 0;
      fake.service_number.clear();
      fake.last_index.clear();
      fake.service_names.clear();
      fake.db_path.clear();
      fake.writes.clear();
      fake.write_fails = false;
      fake.read_fails = false;
      fake.direct = false;
      fake.replies.clear();
    }
    EXPECT_TRUE(host->Start());
    run = std::thread([this] { host->Run(); });
    uint32_t error = 0;
    EXPECT_NE(0u, host->drivers().Load(u"DMB", 0, hu::ToUtf16(hu::test::BuildPath("system/dmb/tests/libdmbfake.so")),
                                       u"", nullptr, false, &error, true));
    DWORD err = 0;
    if (open) {
      EXPECT_EQ(0u, g_Dmb_ictrl.OpenDevice(&err));
    }
    g_Sys_ictrl = CSys_ictrl();
    g_Sys_ictrl.driver_msg = RegisterWindowMessageW(TEXT("DMBDRIVER_INTERFACE_MESSAGE"));
  }
  ~DmbAppFixture() {
    g_Dmb_ictrl.CloseDevice();
    host->Stop();
    run.join();
  }
  // A DLS text as the driver keeps it: UTF-16, little-endian.
  void DlsText(DWORD index, const std::u16string& text) {
    std::vector<BYTE> bytes(text.size() * 2);
    memcpy(bytes.data(), text.data(), bytes.size());
    std::lock_guard<std::mutex> g(fake.lock);
    fake.contexts[{0, index}] = bytes;
  }
  void Status(DWORD sys_flag, DWORD boot_err, bool fails = false) {
    std::lock_guard<std::mutex> g(fake.lock);
    fake.sys_flag = sys_flag;
    fake.boot_err = boot_err;
    fake.status_fails = fails;
  }
  // The inputs of each call of `code`, as words.
  std::vector<std::vector<DWORD>> Inputs(DWORD code) {
    std::lock_guard<std::mutex> g(fake.lock);
    std::vector<std::vector<DWORD>> out;
    for (const auto& c : fake.calls) {
      if (c.code != code) continue;
      std::vector<DWORD> words(c.in.size() / 4);
      if (!words.empty()) memcpy(words.data(), c.in.data(), words.size() * 4);
      out.push_back(words);
    }
    return out;
  }
  std::vector<DWORD> Codes() {
    std::lock_guard<std::mutex> g(fake.lock);
    std::vector<DWORD> out;
    for (const auto& c : fake.calls) out.push_back(c.code);
    return out;
  }
  void ClearCalls() {
    std::lock_guard<std::mutex> g(fake.lock);
    fake.calls.clear();
  }
};

// The modal dialog runs its own loop on the test's thread; a helper thread
// acts meanwhile.
struct Helper {
  std::thread t;
  template <class F>
  explicit Helper(F f) : t(f) {}
  ~Helper() { t.join(); }
};
