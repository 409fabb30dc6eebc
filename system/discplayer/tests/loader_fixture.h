// discplayer's main window in the test process, on a unit with the clock
// in the test's hand: the test thread is the window's thread, so RunFor
// runs its messages and timers. The deck link, the conductor and the
// navigation are fake windows on the same thread; the video input and the
// screens are recorders.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <windows.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "LoaderFrm.h"
#include "buyercode.h"
#include "hu/testing.h"
#include "hu/testing_windows.h"

namespace loadertest {

using Bytes = std::vector<uint8_t>;

struct Command {
  int code;
  Bytes params;  // all 9 bytes
  bool operator==(const Command& o) const { return code == o.code && params == o.params; }
};
inline Command Cmd(int code, Bytes leading = {}) {
  leading.resize(9);
  return {code, leading};
}
inline std::ostream& operator<<(std::ostream& os, const Command& c) {
  os << c.code << " {";
  for (size_t i = 0; i < c.params.size(); i++) os << (i ? "," : "") << int(c.params[i]);
  return os << "}";
}

class RecordingVideo : public CLoaderVideo {
 public:
  BOOL Init(HWND, DWORD port) override { return Note("init " + std::to_string(port)); }
  BOOL DeInit() override { return Note("deinit"); }
  LONG ScreenSize(int split) override { return Note("size " + std::to_string(split)); }
  BOOL SetPort(DWORD port) override { return Note("port " + std::to_string(port)); }
  BOOL GetSync() override {
    std::lock_guard<std::mutex> g(lock);
    if (syncs.empty()) return sync;
    sync = syncs.front();
    syncs.pop_front();
    return sync;
  }
  BOOL Start() override { return Note("start"); }
  BOOL Stop() override { return Note("stop"); }
  int SetRenderDisplay(int idev, int on, int split) override {
    return Note("render " + std::to_string(idev) + " " + std::to_string(on) + " " + std::to_string(split));
  }
  LONG HandleGraphEvent() override { return Note("event"); }
  void SetAlphaBlend(int level) override { Note("blend " + std::to_string(level)); }

  BOOL Note(const std::string& s) {
    std::lock_guard<std::mutex> g(lock);
    calls.push_back(s);
    return TRUE;
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> g(lock);
    return calls;
  }
  void Clear() {
    std::lock_guard<std::mutex> g(lock);
    calls.clear();
  }
  std::mutex lock;
  std::vector<std::string> calls;
  std::deque<BOOL> syncs;  // answers of the next polls; then `sync`
  BOOL sync = TRUE;
};

struct ScreenOp {
  LOADER_OP op;
  int a, b;
  bool operator==(const ScreenOp& o) const { return op == o.op && a == o.a && b == o.b; }
};

class RecordingScreens : public CLoaderScreens {
 public:
  void Op(LOADER_OP op, int a, int b) override {
    ops.push_back({op, a, b});
    CLoaderScreens::Op(op, a, b);
  }
  int Count(LOADER_OP op, int a = -1) const {
    int n = 0;
    for (const ScreenOp& o : ops)
      if (o.op == op && (a == -1 || o.a == a)) n++;
    return n;
  }
  std::vector<ScreenOp> ops;
};

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unit_ = std::make_unique<hu::test::Unit>(
        hu::test::Unit::Options{.manual_clock = true, .steps_when_quiet = true});
    std::filesystem::create_directories(unit_->fs() + "/NAND Flash/APP/Appls");
    link_ = std::make_unique<hu::test::FakeWindow>(TEXT("TestGhostLoader"), GHOST_LOADER_WND);
    conductor_ = std::make_unique<hu::test::FakeWindow>(TEXT("TestConductor"), CONDUCTOR_WND);
    conductor_->OnMessage(WM_SOURCE_STATE, [this](HWND, UINT, WPARAM w, LPARAM l) -> LRESULT {
      AnswerSourceState(w, l);
      return 0;
    });
    MakeFrame();
  }

  // The conductor answers a source coming up inside the call.
  void AnswerSourceState(WPARAM w, LPARAM l) {
    if (w == LOADER_SOURCE && l == 1 && frame_ && frame_->GetSafeHwnd()) {
      HWND f = frame_->GetSafeHwnd();
      SendMessage(f, WM_VOLUME_CHANGE, 10 << 16, 1);
      SendMessage(f, WM_AV_PORT_INFO, avPort_, 0);
      SendMessage(f, WM_SOURCE_PARAM, deckVersion_, 0);
    }
  }

  // Ends the main window and makes a new one, as a new run of the program.
  void Restart() {
    Close();
    frame_.reset();
    UnregisterClass(LOADER_WND, GetModuleHandle(NULL));
    MakeFrame();
    Start();
  }

  // A main window object with the recorders, not yet made.
  void MakeFrame() {
    frame_ = std::make_unique<CLoaderFrm>();
    auto video = std::make_unique<RecordingVideo>();
    video_ = video.get();
    frame_->SetVideo(std::move(video));
    auto screens = std::make_unique<RecordingScreens>();
    screens_ = screens.get();
    frame_->SetScreens(std::move(screens));
  }

  void TearDown() override {
    if (frame_) Close();
    frame_.reset();
    UnregisterClass(LOADER_WND, GetModuleHandle(NULL));
    navi_.reset();
    conductor_.reset();
    link_.reset();
    hu::test::PumpMessages();
    unit_.reset();
  }

  void Close() {
    if (frame_->GetSafeHwnd() && IsWindow(frame_->GetSafeHwnd())) {
      SendMessage(frame_->GetSafeHwnd(), WM_CLOSE, 0, 0);
      DestroyWindow(frame_->GetSafeHwnd());
    }
    MSG m;
    while (PeekMessage(&m, NULL, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }

  // Writes the edition of row `index` (region 0 by default, so no status text).
  void WriteEdition(DWORD index) {
    std::string bytes;
    for (const char16_t* p = BUYERCODE_NAMES[index]; *p; p++) {
      bytes.push_back(static_cast<char>(*p & 0xFF));
      bytes.push_back(static_cast<char>(*p >> 8));
    }
    WriteFile("NAND Flash/APP/BuyerCode.kvo", bytes);
  }
  void WriteFile(const std::string& rel, const std::string& bytes) {
    FILE* f = ::fopen((unit_->fs() + "/" + rel).c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  std::string ReadFile(const std::string& rel) {
    FILE* f = ::fopen((unit_->fs() + "/" + rel).c_str(), "rb");
    if (!f) return "<missing>";
    std::string s;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
  }

  // Makes the main window as the program's entry does, in front.
  void Start() {
    ASSERT_TRUE(frame_->Create(WS_EX_NOANIMATION, LOADER_WND, LOADER_WND, WS_VISIBLE, 0, 0, 800, 480, NULL, NULL,
                               GetModuleHandle(NULL)));
    SetForegroundWindow(hwnd());
    hu::test::PumpMessages();
  }
  HWND hwnd() { return frame_->GetSafeHwnd(); }
  CLoaderFrm& f() { return *frame_; }

  void RunFor(uint64_t ms) { hu::test::RunFor(*unit_, ms); }
  // Runs the clock in small steps; each step waits until the name thread
  // and the others have done what was due, however busy the machine is.
  template <class Pred>
  bool StepUntil(uint64_t ms, Pred pred) {
    const uint64_t end = GetTickCount() + ms;
    for (;;) {
      Sleep(0);  // what the other threads do at this moment is done
      if (pred()) return true;
      const uint64_t now = GetTickCount();
      if (now >= end) return false;
      RunFor(end - now < 10 ? end - now : 10);
    }
  }
  void Step(uint64_t ms) {
    StepUntil(ms, [] { return false; });
  }

  std::vector<Command> Commands() {
    std::vector<Command> out;
    for (const auto& m : link_->Messages(WM_COPYDATA)) out.push_back({static_cast<int>(m.data_word), m.data});
    return out;
  }
  std::vector<Command> CommandsCoded(int code) {
    std::vector<Command> out;
    for (const Command& c : Commands())
      if (c.code == code) out.push_back(c);
    return out;
  }
  void ClearCommands() { link_->Clear(); }

  // A deck status as the conductor relays it: the record keeps every
  // earlier status's slot.
  void Deck(int code, const Bytes& data) {
    static const std::pair<int, int> kSlots[] = {{0xCB, DECK_SLOT_CB}, {0xCC, DECK_SLOT_CC}, {0xCD, DECK_SLOT_CD},
                                                 {0xCE, DECK_SLOT_CE}, {0xCF, DECK_SLOT_CF}, {0xD2, DECK_SLOT_D2},
                                                 {0xD5, DECK_SLOT_D5}, {0xDA, DECK_SLOT_DA}};
    int slot = 0;
    for (auto [c, s] : kSlots)
      if (c == code) slot = s;
    ASSERT_NE(0, slot);
    state_.code = static_cast<BYTE>(code);
    // The frame's length less 2: its data count + 1.
    state_.length = static_cast<BYTE>(data.size() + 1);
    BYTE* s = reinterpret_cast<BYTE*>(&state_);
    for (size_t i = 0; i < data.size() && slot + i < sizeof(state_); i++) s[slot + i] = data[i];
    COPYDATASTRUCT cds = {CD_DECK_STATE, sizeof(state_), &state_};
    SendMessage(hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  }
  // A disc of kind 1-6 through its type byte, tray loaded and playing.
  void Insert(int typeByte) {
    Deck(0xCB, {3, 0});
    Deck(0xCD, {static_cast<uint8_t>(typeByte), 0});
    Deck(0xCC, {2, 0, 0});
  }
  // 0xCF of a file disc: item, folder, count, length, list position.
  void FileItem(int item, int count, int position, int folder = 1) {
    Deck(0xCF, {0, static_cast<uint8_t>(item >> 8), static_cast<uint8_t>(item), static_cast<uint8_t>(folder >> 8),
                static_cast<uint8_t>(folder), static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count), 0,
                0x03, 0x00, 0, static_cast<uint8_t>(position >> 8), static_cast<uint8_t>(position)});
  }
  // 0xD5 kind 2: the name of `item` as 16-bit big-endian bytes (ASCII),
  // to the end of the data as a deck sends it.
  void Name(int item, const std::string& name, int type = 3) {
    Bytes d = {2, static_cast<uint8_t>(item >> 8), static_cast<uint8_t>(item), static_cast<uint8_t>(type), 0, 0, 0,
               0, 0, 0, 0};
    for (char c : name) {
      d.push_back(0);
      d.push_back(static_cast<uint8_t>(c));
    }
    Deck(0xD5, d);
  }
  void Ubar(DWORD discState) {
    UBAR_DATA u = {};
    u.discState = discState;
    COPYDATASTRUCT cds = {CD_UBAR_DATA, sizeof(u), &u};
    SendMessage(hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  }
  void Button(int id, int event) { SendMessage(hwnd(), WM_BUTTON_EVENT, id | event << 16, 0); }
  void KeyUp(int vk) { SendMessage(hwnd(), WM_KEYUP, vk, 0); }

  bool Logged(const std::string& text) {
    for (const std::string& l : unit_->LogLines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  std::unique_ptr<hu::test::Unit> unit_;
  std::unique_ptr<hu::test::FakeWindow> link_, conductor_, navi_;
  std::unique_ptr<CLoaderFrm> frame_;
  RecordingVideo* video_ = nullptr;
  RecordingScreens* screens_ = nullptr;
  DECK_STATE state_ = {};
  WPARAM avPort_ = 0;
  WPARAM deckVersion_ = 300;
};

}  // namespace loadertest
