// backstage's windows in the test process, on a unit with the simulated
// board and the unit clock in the test's hand: the test thread is
// backstage's window thread, so RunFor runs its messages and timers; peers
// are fake windows on the same thread or programs started in the unit.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <windows.h>
#include <tlhelp32.h>

#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "BackstageApp.h"
#include "BackstageDef.h"
#include "board_unit.h"
#include "buyercode.h"
#include "hu/testing.h"
#include "hu/testing_windows.h"

namespace backstagetest {

using Bytes = std::vector<uint8_t>;

// Editions the tests use (rows of the edition tables).
constexpr DWORD kUsa = 0;         // region 0, satellite radio
constexpr DWORD kUsaVoxa = 2;     // region 0, VOXA (code bit 0x20)
constexpr DWORD kRussiaNet = 15;  // analogue TV
constexpr DWORD kEurope = 17;     // analogue TV
constexpr DWORD kTurkey = 19;     // DVB-T

template <class T>
void Renew(T& object) {
  object.~T();
  new (&object) T();
}

struct BoardAccess {
  uint64_t ms;
  std::string text;
};

class BackstageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_.clear();
    seen_.clear();
    board_ = std::make_unique<hu::test::BoardUnit>(
        hu::test::Unit::Options{.manual_clock = true, .steps_when_quiet = true});
  }

  void TearDown() override {
    g_MainFrm.StopInterruptThreads();
    for (TWnd* w : std::initializer_list<TWnd*>{&g_MainFrm, &g_GhostBlueTooth, &g_GhostIpod, &g_GhostDvbT})
      w->Destroy();
    for (HWND h : made_)
      if (IsWindow(h)) DestroyWindow(h);
    for (LPCWSTR cls : {BACKSTAGE_WND, GHOST_BT_WND, GHOST_IPOD_WND, GHOST_DVBT_WND})
      UnregisterClass(cls, GetModuleHandle(NULL));
    if (mutex_) CloseHandle(mutex_);
    mutex_ = NULL;
    RenewAll();
  }

  // A new unit for the next case of a table whose cases each start one.
  void NewUnit() {
    TearDown();
    board_.reset();
    SetUp();
  }

  static void RenewAll() {
    Renew(g_MainFrm);
    Renew(g_GhostBlueTooth);
    Renew(g_GhostIpod);
    Renew(g_GhostDvbT);
  }

  // Writes the edition and makes backstage's windows as its entry does.
  void Start(DWORD edition) {
    WriteEdition(edition);
    RenewAll();
    ASSERT_EQ(1, StartBackstage(GetModuleHandle(NULL), &mutex_));
    for (HWND h : {g_MainFrm.GetSafeHwnd(), g_GhostBlueTooth.GetSafeHwnd(), g_GhostIpod.GetSafeHwnd(),
                   g_GhostDvbT.GetSafeHwnd()})
      if (h) made_.push_back(h);
    hu::test::PumpMessages();
  }

  hu::test::Unit& unit() { return board_->unit(); }

  void WriteEdition(DWORD index) {
    std::filesystem::create_directories(unit().fs() + "/NAND Flash/APP");
    std::string bytes;
    for (const char16_t* p = BUYERCODE_NAMES[index]; *p; p++) {
      bytes.push_back(static_cast<char>(*p & 0xFF));
      bytes.push_back(static_cast<char>(*p >> 8));
    }
    FILE* f = ::fopen((unit().fs() + "/NAND Flash/APP/BuyerCode.kvo").c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }

  // Installs the stand-in program as \NAND Flash\APP\<file>.
  void Install(const std::string& file) {
    std::filesystem::create_directories(unit().fs() + "/NAND Flash/APP");
    std::filesystem::copy_file(hu::test::BuildPath("tools/standin/standin"), unit().fs() + "/NAND Flash/APP/" + file,
                               std::filesystem::copy_options::overwrite_existing);
  }

  void RunFor(uint64_t ms) { hu::test::RunFor(unit(), ms); }

  // The unit clock steps when every thread of backstage, of its simulators
  // and of the test waits on it: a link thread waiting on its port, a
  // detector on its interrupt, a simulator's answer on the wire all keep it
  // where it is until they are done, so `ms` of unit time run in one order
  // however busy the machine.
  void Step(uint64_t ms) { RunFor(ms); }
  // Runs backstage's messages until `pred` holds, for what runs outside
  // the unit clock (programs backstage starts), at most 5 s of real time;
  // the unit clock stands still.
  template <class Pred>
  bool Until(Pred pred) {
    for (int i = 0; i < 5000; i++) {
      hu::test::PumpMessages();
      Sleep(0);  // what the other threads do at this moment is done
      if (pred()) return true;
      usleep(1000);
    }
    return pred();
  }

  // Steps until `pred` holds, at most `ms` of unit time.
  template <class Pred>
  bool StepUntil(uint64_t ms, Pred pred) {
    const uint64_t end = Now() + ms;
    for (;;) {
      Sleep(0);
      if (pred()) return true;
      const uint64_t now = Now();
      if (now >= end) return false;
      RunFor(end - now < 10 ? end - now : 10);
    }
  }
  uint64_t Now() const { return GetTickCount(); }

  bool Logged(const std::string& text) { return LogCount(text) > 0; }
  // Counts the lines with `text`; only the lines written since the last
  // look are read.
  size_t LogCount(const std::string& text) {
    for (std::string& l : unit().LogLinesFrom(log_.size())) log_.push_back(std::move(l));
    LogSeen& seen = seen_[text];
    for (; seen.lines < log_.size(); seen.lines++)
      if (log_[seen.lines].find(text) != std::string::npos) seen.count++;
    return seen.count;
  }

  // Board accesses whose text starts with `prefix`, with their times on
  // the unit clock.
  std::vector<BoardAccess> BoardAccesses(const std::string& prefix) {
    std::vector<hu::board::Access> rec;
    hu::board::Record(0, &rec);
    std::vector<BoardAccess> out;
    for (const auto& a : rec)
      if (a.text.compare(0, prefix.size(), prefix) == 0) out.push_back({a.time_ms, a.text});
    return out;
  }

  // Pids of the unit's processes named `name`.
  size_t Running(const char16_t* name) {
    size_t n = 0;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 pe = {};
    pe.dwSize = sizeof(pe);
    for (BOOL ok = Process32First(snap, &pe); ok; ok = Process32Next(snap, &pe))
      if (std::u16string(pe.szExeFile) == name) n++;
    CloseToolhelp32Snapshot(snap);
    return n;
  }

  std::unique_ptr<hu::test::BoardUnit> board_;
  HANDLE mutex_ = NULL;
  std::vector<HWND> made_;
  struct LogSeen {
    size_t lines = 0;
    size_t count = 0;
  };
  std::vector<std::string> log_;
  std::map<std::string, LogSeen> seen_;
};

}  // namespace backstagetest
