// Extern's and backview's main windows in the test process, on a unit with
// the clock in the test's hand: the test thread is the windows' thread, so
// RunFor runs their messages and timers. The conductor, backstage and the
// other video programs are fake windows on the same thread; the video input
// is a recorder that writes into one log with the messages the fakes get,
// so that the order of everything shows.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AuxVideoFrm.h"
#include "LoaderDef.h"
#include "buyercode.h"
#include "hu/testing.h"
#include "hu/testing_windows.h"

namespace auxtest {

class EventLog {
 public:
  void Note(const std::string& s) { events.push_back({s, GetTickCount()}); }
  int At(const std::string& e, int from = 0) const {
    for (size_t i = from; i < events.size(); i++)
      if (events[i].first == e) return static_cast<int>(i);
    return -1;
  }
  int Count(const std::string& e) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(), [&](auto& x) { return x.first == e; }));
  }
  DWORD TimeOf(const std::string& e) const { return events[At(e)].second; }
  void Clear() { events.clear(); }
  std::vector<std::pair<std::string, DWORD>> events;
};

class RecordingVideo : public CLoaderVideo {
 public:
  explicit RecordingVideo(EventLog* log) : log_(log) {}
  BOOL Init(HWND, DWORD port) override { return Note("init " + std::to_string(port)) && initOk; }
  BOOL DeInit() override { return Note("deinit"); }
  LONG ScreenSize(int split) override { return Note("size " + std::to_string(split)); }
  LONG ScreenSizeFull() override { return Note("size full"); }
  BOOL SetPort(DWORD port) override { return Note("port " + std::to_string(port)); }
  BOOL GetSync() override {
    if (!syncs.empty()) {
      sync = syncs.front();
      syncs.pop_front();
    }
    return sync;
  }
  BOOL Start() override { return Note("start"); }
  BOOL Stop() override { return Note("stop"); }
  BOOL Flip(int on) override { return Note("flip " + std::to_string(on)); }
  int SetRenderDisplay(int idev, int on, int split) override {
    return Note("render " + std::to_string(idev) + " " + std::to_string(on) + " " + std::to_string(split));
  }
  LONG HandleGraphEvent() override { return Note("event"); }
  void SetAlphaBlend(int level) override { Note("blend " + std::to_string(level)); }

  BOOL Note(const std::string& s) {
    log_->Note(s);
    return TRUE;
  }
  std::deque<BOOL> syncs;  // answers of the next polls; then `sync`
  BOOL sync = FALSE;
  BOOL initOk = TRUE;

 private:
  EventLog* log_;
};

class AuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_.Clear();
    frame_ = nullptr;
    name_ = nullptr;
    unit_ = std::make_unique<hu::test::Unit>(
        hu::test::Unit::Options{.manual_clock = true, .sleep_advances_clock = true});
    std::filesystem::create_directories(unit_->fs() + "/NAND Flash/APP/Appls");
    conductor_ = Fake(CONDUCTOR_WND);
    conductor_->OnMessage(WM_SOURCE_STATE, [this](HWND, UINT, WPARAM w, LPARAM l) -> LRESULT {
      log_.Note("source " + std::to_string(w) + " " + std::to_string(l));
      return 0;
    });
  }
  void TearDown() override {
    End();
    frame_ = nullptr;
    fakes_.clear();
    conductor_.reset();
    hu::test::PumpMessages();
    unit_.reset();
  }

  // A fake program window whose WM_REAR_CAM_INFO goes into the log.
  std::unique_ptr<hu::test::FakeWindow> Fake(LPCWSTR title, LPCWSTR cls = NULL) {
    auto w = std::make_unique<hu::test::FakeWindow>(cls ? cls : title, title, WS_POPUP | WS_VISIBLE);
    std::string name;
    for (const WCHAR* p = title; *p; p++) name.push_back(static_cast<char>(*p));
    w->OnMessage(WM_REAR_CAM_INFO, [this, name](HWND, UINT, WPARAM on, LPARAM) -> LRESULT {
      log_.Note("cam " + std::to_string(on) + " " + name);
      return 0;
    });
    return w;
  }
  hu::test::FakeWindow* AddFake(LPCWSTR title, LPCWSTR cls = NULL) {
    fakes_.push_back(Fake(title, cls));
    return fakes_.back().get();
  }

  // Makes `frame` with the recorder and starts it in front.
  void Start(CAuxVideoFrm* frame, LPCWSTR name) {
    frame_ = frame;
    name_ = name;
    auto video = std::make_unique<RecordingVideo>(&log_);
    video_ = video.get();
    video_->initOk = initOk_;
    video_->syncs = syncs_;
    video_->sync = sync_;
    frame->SetVideo(std::move(video));
    ASSERT_TRUE(frame->Create(WS_EX_NOANIMATION, name, name, WS_VISIBLE, 0, 0, 800, 480, NULL, NULL,
                              GetModuleHandle(NULL)));
    SetForegroundWindow(hwnd());
    hu::test::PumpMessages();
  }
  // Ends the window as its program does.
  void End() {
    if (frame_ && frame_->GetSafeHwnd() && IsWindow(frame_->GetSafeHwnd())) DestroyWindow(frame_->GetSafeHwnd());
    MSG m;
    while (PeekMessage(&m, NULL, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    if (name_) UnregisterClass(name_, GetModuleHandle(NULL));
    // The test frees the frame after this; the base's tear-down ends again.
    frame_ = nullptr;
    name_ = nullptr;
  }
  bool QuitPosted() {
    MSG m;
    return PeekMessage(&m, NULL, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0;
  }
  HWND hwnd() { return frame_->GetSafeHwnd(); }
  void RunFor(uint64_t ms) { hu::test::RunFor(*unit_, ms); }
  void Polls(int n) { RunFor(300 * n); }

  // The edition of row `index` decides the region (GetLCIDNumber).
  void WriteEdition(DWORD index) {
    std::string bytes;
    for (const char16_t* p = BUYERCODE_NAMES[index]; *p; p++) {
      bytes.push_back(static_cast<char>(*p & 0xFF));
      bytes.push_back(static_cast<char>(*p >> 8));
    }
    FILE* f = ::fopen((unit_->fs() + "/NAND Flash/APP/BuyerCode.kvo").c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  bool Logged(const std::string& text) {
    for (const std::string& l : unit_->LogLines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  void Touch(HWND w, UINT msg, int x, int y) { SendMessage(w, msg, 0, MAKELPARAM(x, y)); }

  std::unique_ptr<hu::test::Unit> unit_;
  EventLog log_;
  std::unique_ptr<hu::test::FakeWindow> conductor_;
  std::vector<std::unique_ptr<hu::test::FakeWindow>> fakes_;
  CAuxVideoFrm* frame_ = nullptr;
  LPCWSTR name_ = nullptr;
  RecordingVideo* video_ = nullptr;
  // The recorder's answers, set before Start.
  std::deque<BOOL> syncs_;
  BOOL sync_ = FALSE;
  BOOL initOk_ = TRUE;
};

}  // namespace auxtest
