// The main dialog against dmbfake and fake conductor and dmbwatch windows,
// with helpers that bring it to a state the tests start from: reported up
// with its pop-ups and no timer running, a picture on port 1, message
// boxes answered from a helper thread.
#pragma once

#include <afxwin.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <functional>
#include <string>
#include <vector>

#include "App_newDlg.h"
#include "DmbRes.h"
#include "devices/board_control.h"
#include "dmb_app_fixture.h"
#include "hu/testing_gdi.h"
#include "hu/testing_windows.h"

constexpr DWORD kServing = DMB_SF_BOOTED | DMB_SF_LOCKED | DMB_SF_SERVICE;

struct Main : DmbAppFixture {
  hu::test::FakeWindow conductor{TEXT("HuFake"), TEXT("KVO_Conductor"), WS_POPUP};
  hu::test::FakeWindow watch{TEXT("HuFake"), TEXT("KVO_Ghost_Dmb"), WS_POPUP};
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
  // Started, reported up, with its pop-ups, the display on, the normal
  // screen and no timer running.
  void Ready() {
    Start();
    dlg.KillTimer(1);
    dlg.Create_Popups();
    for (UINT id = 1; id <= 12; id++) dlg.Stop_Timer(id);
    dlg.flags |= DMB_F_DISPLAY_ON | DMB_F_REPORTED;
    dlg.Main_WinSize_Ctrl(1);
  }
  // Port 1 locked to NTSC and the picture shown, as after a tuned service.
  void Picture() {
    ASSERT_TRUE(hu::board::SetVideo(1, true, false));
    ASSERT_TRUE(dlg.Video_Graph_Ctrl(TRUE));
    dlg.Video_Run_Ctrl(TRUE);
    dlg.flags |= DMB_F_SHOWN_ONCE;
    dlg.Video_Show_Ctrl(TRUE);
    ASSERT_TRUE(dlg.flags & DMB_F_VIDEO_VISIBLE);
  }
  bool Visible(int id) { return ::IsWindowVisible(::GetDlgItem(dlg.m_hWnd, id)) != FALSE; }
  bool TimerOn(UINT id) { return dlg.timers[dlg.Timer_Slot(id)] == id; }
  int Logged(const std::string& text) {
    int n = 0;
    for (const std::string& l : unit.LogLines()) n += l.find(text) != std::string::npos;
    return n;
  }
  // dmbwatch's driver notices with code `code`, their lParams in turn.
  std::vector<LPARAM> Notices(WPARAM code) {
    std::vector<LPARAM> out;
    for (const auto& r : watch.Messages(g_Sys_ictrl.driver_msg))
      if (r.wParam == code) out.push_back(r.lParam);
    return out;
  }
  // The conductor's messages among `msgs`, as (message, wParam) in order.
  std::vector<std::pair<UINT, WPARAM>> ToConductor(std::initializer_list<UINT> msgs) {
    std::vector<std::pair<UINT, WPARAM>> out;
    for (const auto& r : conductor.Messages())
      for (UINT m : msgs)
        if (r.msg == m) out.push_back({r.msg, r.wParam});
    return out;
  }
};

// Waits in real time, the clock standing still, until `done()` holds; the
// bound only ends a test that would otherwise hang.
template <class Pred>
bool WaitFor(Pred done, std::chrono::seconds bound = std::chrono::seconds(60)) {
  auto end = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// Answers the message boxes dmb asks, in turn, from a helper thread while
// the test runs the clock for `ms`: a button (1006 YES, 1007 NO), or 0 to
// leave the box to answer by itself after its 10 s. `before(i)` runs just
// before the i-th answer and `after(i)` just after it (a modal dialog the
// answer opens waits for the clock there). Returns how many boxes were
// answered.
inline size_t AnswerBoxes(Main& m, const std::vector<int>& answers, uint64_t ms,
                          std::function<void(size_t)> before = nullptr, std::function<void(size_t)> after = nullptr) {
  std::atomic<size_t> asked{0};
  std::atomic<bool> done{false};
  {
    Helper h([&] {
      HWND last = nullptr;
      while (!done) {
        HWND box = FindWindowW(nullptr, TEXT("CMsgBox Window"));
        if (box && box != last && asked < answers.size()) {
          int a = answers[asked];
          if (before) before(asked);
          last = box;
          asked++;
          if (a) {
            PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(a), 0);
          } else {
            m.unit.WaitForDeadline();  // the box arms its timer at the end of its opening
            m.unit.Advance(10000);
          }
          // A later box may come under the same handle: this one goes first.
          WaitFor([&] { return !IsWindow(box); });
          last = nullptr;
          if (after) after(asked - 1);
        }
        if (!box) last = nullptr;
        std::this_thread::yield();
      }
    });
    hu::test::RunFor(m.unit, ms);
    done = true;
  }
  return asked;
}

// From a helper thread while the test thread runs the boot check modally:
// waits until the check is up with its first status poll armed, lets the
// 1 ms to that poll pass, and waits until `done()` holds. The clock moves
// by that 1 ms only, however slowly the test thread gets there.
template <class Pred>
bool StepFirstBootPoll(Main& m, Pred done) {
  if (!WaitFor([] {
        HWND check = FindWindowW(nullptr, TEXT("DMB Boot Check"));
        return check && IsWindowVisible(check);
      }))
    return false;
  m.unit.Advance(1);
  return WaitFor(done);
}

// Whether any text drawn since the recording started holds `part`.
inline bool DrawnText(const std::u16string& part) {
  for (const hu::test::GdiCall& c : hu::test::AllGdiCalls())
    if (c.text.find(part) != std::u16string::npos) return true;
  return false;
}
