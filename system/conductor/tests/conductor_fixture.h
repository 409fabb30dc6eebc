// The conductor's windows in the test process, on a unit with the simulated
// board, the micom simulator on COM2 and the unit clock in the test's hand:
// the test thread is the conductor's window thread, so RunFor and Until run
// its messages; peers are fake windows (on the same thread) or the
// stand-in program installed under a sibling program's name.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <windows.h>
#include <tlhelp32.h>

#include <filesystem>
#include <ostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ConductorApp.h"
#include "board_unit.h"
#include "core/clock.h"
#include "buyercode.h"
#include "conductor_objects.h"
#include "hu/testing.h"
#include "hu/testing_windows.h"
#include "sim/micom/micom_simulator.h"

inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline void PrintTo(const RECT& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
}

namespace conductortest {

using Bytes = std::vector<uint8_t>;

// Editions the tests use (rows of the edition tables).
constexpr DWORD kEurope = 17;      // region 4, analogue TV, no partner program
constexpr DWORD kRussiaNet = 15;   // region 3, analogue TV, internet program
constexpr DWORD kUsaFenwatch = 1;  // region 0, satellite radio, tracking service
constexpr DWORD kUsaVoxa = 2;      // region 0, VOXA, no TV
constexpr DWORD kUsaVoxaSat = 3;   // region 0, VOXA, satellite radio
constexpr DWORD kKorea = 4;        // region 1, DMB
constexpr DWORD kThailand = 13;    // region 2, code 0x200, no TV
constexpr DWORD kTurkey = 19;      // region 6, DVB-T
constexpr DWORD kArabiaVoxa = 22;  // region 7, VOXA, no TV

inline Bytes Hex(const std::string& s) {
  Bytes b;
  for (size_t i = 0; i + 2 <= s.size(); i += 3) b.push_back(static_cast<uint8_t>(std::stoul(s.substr(i, 2), nullptr, 16)));
  return b;
}

class ConductorTest : public ::testing::Test {
 protected:
  // Writes the edition, starts the micom simulator, creates the conductor's
  // windows as its entry does. Settled, the first second has passed: the
  // restore of the last source has had its first step (with nothing
  // recorded it ends there and the shell takes input) and what the start
  // sent the micom is cleared from its record.
  void Start(DWORD edition, bool settle = true) {
    WriteEdition(edition);
    std::string why;
    ASSERT_TRUE(sim_->Start(&why)) << why;
    // The micom's clock would report the host's minute changes in the
    // middle of a test; a test that needs it running says so.
    Micom({"clock", "freeze"});
    RenewAll();
    CreateConductorWindows(GetModuleHandle(NULL));
    ASSERT_TRUE(g_MainFrm.GetSafeHwnd());
    hu::test::PumpMessages();
    if (!settle) return;
    hu::test::RunFor(unit(), 1000);
    // What the start queued for the micom (the audio manager's notices) goes
    // out one frame every 20 ms of the clock; the record is cleared once the
    // micom has taken the last of it.
    if (hu::ClockStepsWhenQuiet()) {
      for (int i = 0; i < 300; i++) {
        Sleep(0);
        if (g_GhostAVCom.IsQueueIdle()) break;
        hu::test::RunFor(unit(), 10);
      }
    } else {
      for (int idle = 0, i = 0; idle < 3 && i < 300; i++) {
        hu::test::RunFor(unit(), 10);
        usleep(2000);
        idle = g_GhostAVCom.IsQueueIdle() ? idle + 1 : 0;
      }
    }
    ASSERT_TRUE(MicomTookAll());
    sim_->record().Clear();
  }
  // Every byte the shell wrote to the micom is read and handled by it. On
  // the clock that steps when quiet the line holds time back until then,
  // so waiting for the other threads is enough.
  bool MicomTookAll() {
    if (hu::ClockStepsWhenQuiet()) Sleep(0);
    return Until([&] { return sim_->AllHandled(); });
  }

  void TearDown() override {
    TWnd* windows[] = {&g_MainFrm, &g_GhostNaviCom, &g_NaviStatusWindow, &g_PhoneMuteWindow,
                       &g_LoadingWindow, &g_GhostLoader, &g_GhostAVCom};
    for (TWnd* w : windows) w->Destroy();
    // The main window's end posts the thread's quit: a test that starts the
    // shell again must not find it in the queue.
    MSG quit;
    while (PeekMessage(&quit, NULL, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    for (LPCWSTR cls : {CONDUCTOR_WND, GHOST_AVCOM_WND, GHOST_LOADER_WND, GHOST_NAVICOM_WND, LOADING_WND,
                        PHONEMUTE_WND, NAVISTATUS_WND})
      UnregisterClass(cls, GetModuleHandle(NULL));
    sim_->Stop();
    sim_ = std::make_shared<hu::sim::MicomSimulator>();
    // Fresh objects hold nothing of this unit when the program ends.
    RenewAll();
  }

  void RenewAll() { RenewConductorObjects(); }

  void SetUp() override { board_ = std::make_unique<hu::test::BoardUnit>(UnitOptions()); }
  // Ends this unit and starts a fresh one, for a table of cases that each
  // need the shell started anew.
  void Restart() {
    TearDown();
    board_.reset();
    SetUp();
  }
  // The unit clock: in the test's hand unless a test needs real time.
  virtual hu::test::Unit::Options UnitOptions() { return {.manual_clock = true, .sleep_advances_clock = true}; }
  // For tests that look at what crosses the micom's line: time steps only
  // once the shell's threads, the micom simulator and the line between them
  // have done what they can, so frames cross in one order in unit time
  // however busy the machine.
  static hu::test::Unit::Options StepsWhenQuiet() { return {.manual_clock = true, .steps_when_quiet = true}; }

  hu::test::Unit& unit() { return board_->unit(); }

  // The audio manager on its simulated chips (ADD1:), for tests that read
  // what it was set to; the amplifier reports no fault.
  void LoadAudioChips() {
    ASSERT_TRUE(board_->LoadDriver(u"ADD", 1, "sim/audiochips/libsim_audiochips.so"));
    board_->board().SetLevel({}, 85, true);
  }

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

  // Runs the conductor's messages until `pred` holds (at most 5 s of real
  // time; the unit clock stands still). On the clock that steps when quiet
  // every other thread of the unit has done what it can before each look.
  template <class Pred>
  bool Until(Pred pred) {
    for (int i = 0; i < 1000; i++) {
      if (hu::ClockStepsWhenQuiet()) Sleep(0);
      hu::test::PumpMessages();
      if (pred()) return true;
      usleep(5000);
    }
    return pred();
  }

  void RunFor(uint64_t ms) { hu::test::RunFor(unit(), ms); }

  // A micom simulator command that must be taken.
  void Micom(std::vector<std::string> args) {
    std::string reply;
    ASSERT_TRUE(sim_->Command(args, &reply)) << reply;
  }

  // Frames the micom received, oldest first, without the audio manager's
  // own notices of its amplifier (command 5 with id 9 or 10): the audio
  // manager sends them from its amplifier thread, on its own time.
  std::vector<Bytes> Received() {
    std::vector<Bytes> out;
    for (const Bytes& f : sim_->record().Received())
      if (!(f.size() == 7 && f[3] == 5 && (f[4] == 9 || f[4] == 10))) out.push_back(f);
    return out;
  }

  // Waits until the micom has received `n` frames in all, letting unit
  // time pass 20 ms at a time (a frame's turn).
  bool ReceivedCount(size_t n) {
    return Until([&] {
      if (Received().size() >= n) return true;
      hu::test::RunFor(unit(), 20);
      return false;
    });
  }

  bool Logged(const std::string& text) {
    for (const std::string& l : unit().LogLines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  // Pids of the unit's processes named `name`, oldest first.
  std::vector<DWORD> Running(const char16_t* name) {
    std::vector<DWORD> pids;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 pe = {};
    pe.dwSize = sizeof(pe);
    for (BOOL ok = Process32First(snap, &pe); ok; ok = Process32Next(snap, &pe))
      if (std::u16string(pe.szExeFile) == name) pids.push_back(pe.th32ProcessID);
    CloseToolhelp32Snapshot(snap);
    return pids;
  }

  // Ends every process of the unit named `name` as a crash or a kill does:
  // without a word to anyone.
  void Kill(const char16_t* name) {
    for (DWORD pid : Running(name)) {
      HANDLE h = OpenProcess(0, FALSE, pid);
      TerminateProcess(h, 9);
      CloseHandle(h);
    }
  }

  std::unique_ptr<hu::test::BoardUnit> board_;
  std::shared_ptr<hu::sim::MicomSimulator> sim_ = std::make_shared<hu::sim::MicomSimulator>();
};

// The shell with the audio manager on its simulated chips.
class ConductorAudioTest : public ConductorTest {
 protected:
  void SetUp() override {
    ConductorTest::SetUp();
    LoadAudioChips();
  }
};

}  // namespace conductortest
