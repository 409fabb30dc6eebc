// What the tests of dmb's pop-ups share: message boxes answered from a
// helper thread, and a main dialog with its lists loaded but its start-up
// chain held, for the buttons that run a pop-up over it.
#pragma once

#include <afxwin.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "App_newDlg.h"
#include "DmbRes.h"
#include "dmb_app_fixture.h"
#include "dmb_main_fixture.h"
#include "hu/testing_windows.h"

namespace popups {

// The text of a dialog's control.
inline std::u16string Text(HWND dlg, int id) {
  WCHAR buf[300] = {};
  GetWindowTextW(GetDlgItem(dlg, id), buf, 300);
  return std::u16string(buf);
}

// The lines of a dialog's list box.
inline std::vector<std::u16string> Lines(HWND dlg, int id) {
  HWND list = GetDlgItem(dlg, id);
  std::vector<std::u16string> out;
  LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; i++) {
    WCHAR buf[300] = {};
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    out.push_back(buf);
  }
  return out;
}

// The window of `title`, once it exists.
inline HWND WaitFor(LPCWSTR title) {
  for (;;) {
    if (HWND h = FindWindowW(nullptr, title)) return h;
    std::this_thread::yield();
  }
}

// Waits up to `ms` real milliseconds for `window` to be destroyed; true
// when it went.
inline bool WaitGone(HWND window, int ms = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (IsWindow(window))
    if (std::chrono::steady_clock::now() > end) return false;
    else std::this_thread::yield();
  return true;
}

// Little-endian words as the driver answers them.
inline std::vector<BYTE> Words(std::initializer_list<DWORD> w) {
  std::vector<BYTE> b(w.size() * 4);
  memcpy(b.data(), std::data(w), b.size());
  return b;
}

constexpr int kYes = 1006, kNo = 1007, kOk = 1006;

// Answers the message boxes as they come, in turn, from its own thread.
struct Answers {
  std::deque<int> ids;
  std::mutex lock;
  std::atomic<bool> stop{false};
  std::atomic<bool> hold{false};  // boxes are left open while set
  std::atomic<int> answered{0};
  std::thread t;
  Answers() {
    t = std::thread([this] {
      while (!stop) {
        HWND box = FindWindowW(nullptr, TEXT("CMsgBox Window"));
        if (!box || hold) {
          std::this_thread::yield();
          continue;
        }
        int id = kNo;
        {
          std::lock_guard<std::mutex> g(lock);
          if (!ids.empty()) id = ids.front(), ids.pop_front();
        }
        PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(id), 0);
        answered++;
        while (!stop && IsWindow(box)) std::this_thread::yield();
      }
    });
  }
  void Push(std::initializer_list<int> more) {
    std::lock_guard<std::mutex> g(lock);
    ids.insert(ids.end(), more);
  }
  ~Answers() {
    stop = true;
    t.join();
  }
};

struct MainRun : Main {
  Answers answers;
  MainRun() : Main(true) {
    std::lock_guard<std::mutex> g(fake.lock);
    fake.service_names.erase({0, 2});
    fake.service_number[0] = 2;
    fake.db_path = u"\\NAND Flash\\APP\\Appls\\use.dmb";
  }
  ~MainRun() {
    if (dlg.m_hWnd) dlg.DestroyWindow();
    g_Sys_ictrl.conductor_wnd = nullptr;
    std::lock_guard<std::mutex> g(fake.lock);
    fake.service_names.clear();
    fake.service_number.clear();
  }
  // The dialog with the list in use loaded and service 1 chosen; the
  // start-up chain is held.
  void Start(std::initializer_list<const char16_t*> lists) {
    g_Sys_ictrl.conductor_wnd = conductor.hwnd();
    ASSERT_TRUE(dlg.Create(IDD_DMB_MAIN));
    dlg.Stop_Timer(1);
    dlg.cur_type = dlg.req_type = 0;
    dlg.Load_Service_List(0);
    dlg.sel_index = dlg.cur_index = 1;
    int i = 0;
    for (const char16_t* n : lists) {
      CString s(n);
      dlg.file_names.AddTail(s);
      if (s == CString(TEXT("use"))) dlg.list_index = i;
      i++;
    }
    dlg.list_text = TEXT("use");
    dlg.channel_text = TEXT("MBC");
  }
  bool Running(UINT timer) { return dlg.timers[dlg.Timer_Slot(timer)] != 0; }
  std::vector<DWORD> WatchCodes() {
    std::vector<DWORD> out;
    for (const auto& r : watch.Messages(g_Sys_ictrl.driver_msg)) out.push_back(static_cast<DWORD>(r.wParam));
    return out;
  }
};

}  // namespace popups
