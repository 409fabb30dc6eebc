// The exports with the engine's own threads, on the simulated tuner: the
// radio bit buffer and IRQ 62 come from the device host's board and the
// tuner simulator, as on the unit.
#include <gtest/gtest.h>
#include <pkfuncs.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "RdsManager.h"
#include "devices/board_control.h"
#include "rds_groups.h"
#include "rdsengine.h"
#include "tunerdef.h"
#include "tunerio.h"
#include "tuner_unit.h"

namespace {

// Drives the exported Rdsengine functions while the engine's own threads run, so a test must wait
// for a result before looking at it. The fixture holds the simulated unit and its manual clock.
// Tests move time through the pump helpers, except that the interrupt storm test keeps the clock
// still and the stop test moves it from a second thread. Progress is read from the exports, from
// the global manager behind g_pRdsMan, and from the board record and log lines the engine leaves.
// A test calls Init itself, and the fixture calls DeInit after it.
constexpr WORD kPi = 0xC201;

hu::sim::RdsProgramme Programme() {
  hu::sim::RdsProgramme p;
  p.pi = kPi;
  p.pty = 10;
  p.tp = true;
  p.ps = "RADIO 1 ";
  p.rt = "Hello from the test station";
  // The tuned frequency and one alternative, which is why the tunerio test waits for a live list
  // of two entries.
  p.afs = {9780, 10150};
  p.clock = true;
  p.mjd = hu::sim::Mjd(2024, 3, 3);
  p.hour = 9;
  p.minute = 5;
  // Two half hours are one hour, so 9:05 is expected back as 10:05 local time.
  p.offset_half_hours = 2;
  return p;
}

// Atomic because the callback can run on an engine thread while the test reads the count.
std::atomic<int> g_ctCalls{0};
CT_TIME g_ctTime;
int CtCallback(CT_TIME t, CT_DATE) {
  g_ctTime = t;
  g_ctCalls++;
  // Neither 0 nor 1, so a test can tell that RequestCtNotification hands on the callback's own
  // answer.
  return 3;
}

struct EngineThreads : ::testing::Test {
  // Sleeping does not move this clock; unit time passes when a test advances it. As a member it
  // outlives TearDown, so the engine is shut down while the clock and board it uses still exist.
  hu::test::TunerUnit tu{hu::test::Unit::Options{.manual_clock = true}};

  void TearDown() override { EXPECT_EQ(1, Rdsengine_DeInit()); }

  void AddStation(DWORD freq, BYTE level, const hu::sim::RdsProgramme& p) {
    tu.world().AddStation(hu::sim::StationOf(freq, level, p));
  }
  // Moves the unit's clock in steps of about four RDS words, giving the
  // engine's threads time to follow, until `done` or `steps` run out.
  template <class Pred>
  bool Pump(Pred done, int steps = 2000) {
    // The condition is tested before the first step, so one that already holds costs no unit time.
    // The default 2000 steps of 54 ms give up after 108 seconds of unit time.
    for (int i = 0; i < steps; i++) {
      if (done()) return true;
      Step();
    }
    // One more look, or a result brought by the last step would be missed.
    return done();
  }
  // As Pump, but after each step waits (in real time) until the engine
  // has decoded what the bit buffer holds and parsed every group.
  template <class Pred>
  bool PumpSettled(Pred done, int steps = 2000) {
    for (int i = 0; i < steps; i++) {
      if (done()) return true;
      Step();
      // Bounded at 200 rounds of 100 microseconds, about 20 ms of real time; after that the next
      // step is taken even if the engine lags.
      for (int spin = 0; spin < 200; spin++) {
        // Adding 800, the ring size in words, keeps the distance positive after the write index
        // has wrapped: write 5 and read 798 give 5 - 798 + 800 = 7 words behind. This needs a
        // running manager, so Init must not have been called in disabled mode.
        int behind = (tu.sim().RingWriteIndex() - g_pRdsMan->m_pRdsDec->ReadIndex() + 800) % 800;
        // At 1187.5 bits a second 54 ms bring about 64 bits, or 4 words, so fewer than 4 words
        // behind means less than one step is outstanding. The group buffer must be empty too,
        // since decoded groups may still wait for the parser.
        if (behind < 4 && !g_pRdsMan->m_pGroupBuf->HasGroup()) break;
        usleep(100);
      }
    }
    return done();
  }
  // One step of 54 ms. The interrupt thread times its waits on the unit's
  // clock: before the clock moves on it must be back in its wait, or the
  // step looks like an interrupt storm to it.
  void Step() {
    for (int spin = 0; spin < 200; spin++) {
      CountBoard();
      // As many interrupts finished as were pulsed means none is still being handled.
      if (interrupts_done_ >= irq_pulses_) break;
      usleep(100);
    }
    // The interrupt is reported done before the thread is back in its wait; this short pause
    // covers the gap.
    usleep(100);
    // The storm check counts a gap of up to 52 ms as fast and resets its run from 53 ms on, so 54
    // ms keeps normal pumping clear of it.
    tu.unit().Advance(54);
  }
  void CountBoard() {
    std::vector<hu::board::Access> record;
    hu::board::Record(board_seq_, &record);
    for (const auto& a : record) {
      // Continues behind the last entry seen, so an entry is not counted twice by later calls.
      board_seq_ = a.seq + 1;
      irq_pulses_ += a.text == "irq 62 pulse";
      // A prefix match, as the entry may carry more text after these words; the pulse above is
      // compared whole.
      interrupts_done_ += a.text.rfind("interrupt done", 0) == 0;
    }
  }
  // Compares whole lines, so the text passed in must include the closing \r\n.
  bool HasLine(const std::string& text) {
    auto lines = tu.unit().LogLines();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }
  int BoardCount(const std::string& text) {
    std::vector<hu::board::Access> record;
    // Reads the record from its beginning each time and leaves board_seq_ alone, so calling this
    // does not disturb the counters Step relies on.
    hu::board::Record(0, &record);
    int n = 0;
    for (const auto& a : record) n += a.text.find(text) != std::string::npos;
    return n;
  }
  uint64_t board_seq_ = 0;
  int irq_pulses_ = 0;
  int interrupts_done_ = 0;

  static std::string Ps() {
    char ps[8];
    // The name is 8 characters without a terminator, hence the explicit length. An answer of 0
    // becomes a text no station sends here, so it cannot be mistaken for a name.
    return Rdsengine_GetPs(ps, 8) ? std::string(ps, 8) : "<none>";
  }
  static std::string Rt() {
    char rt[64];
    // A text may fill all 64 bytes without a terminator, so the length is bounded by strnlen.
    return Rdsengine_GetRt(rt, 64) ? std::string(rt, strnlen(rt, 64)) : "<none>";
  }
};

int Dummy(BYTE* level) { return *level = 0, 0; }

TEST_F(EngineThreads, ADisabledLibraryAnswersWithoutDoingAnything) {
  ASSERT_EQ(1, Rdsengine_Init(RDS_INIT_DISABLED));
  WORD pi = 7;
  BYTE b = 7;
  char text[64];
  // The filler shows how far a getter writes: GetPs must clear bytes 0 to 7 and leave byte 8 as it
  // was.
  memset(text, 'x', sizeof(text));
  EXPECT_EQ(1, Rdsengine_GetPi(&pi));
  EXPECT_EQ(0, pi);
  EXPECT_EQ(1, Rdsengine_GetFastPi(&pi));
  EXPECT_EQ(1, Rdsengine_GetPs(text, 8));
  EXPECT_EQ(0, text[7]);
  EXPECT_EQ('x', text[8]);
  EXPECT_EQ(1, Rdsengine_GetRt(text, 64));
  EXPECT_EQ(0, text[63]);
  using Getter = int (*)(BYTE*);
  for (Getter g : {Rdsengine_GetTp, Rdsengine_GetFastTp, Rdsengine_GetTa, Rdsengine_GetMS, Rdsengine_GetFastMS,
                   Rdsengine_GetPty, Rdsengine_GetFastPty}) {
    // Set again before each call, or a getter that wrote nothing would pass on the zero left by
    // the one before.
    b = 7;
    EXPECT_EQ(1, g(&b));
    EXPECT_EQ(0, b);
  }
  CT_TIME t;
  CT_DATE d;
  EXPECT_EQ(0, Rdsengine_GetCt(&t, &d));
  EXPECT_EQ(0, Rdsengine_CheckNewPsReady());
  EXPECT_EQ(0, Rdsengine_CheckNewRtReady());
  EXPECT_EQ(1, Rdsengine_CheckEonTaActive());
  EXPECT_EQ(1, Rdsengine_RequestCtNotification());
  EXPECT_EQ(1, Rdsengine_RdsStart(9780, 1));
  EXPECT_EQ(1, Rdsengine_RdsStop());
  EXPECT_EQ(1, Rdsengine_ConfigureAf(1, 0, 0, 1, 0));
  EXPECT_EQ(1, Rdsengine_LoadNetworkPool(2, 6, 0));
  EXPECT_EQ(1, Rdsengine_SaveNetworkPool());
  EXPECT_EQ(1, Rdsengine_LoadBandNetwork(0, NULL, NULL));
  EXPECT_EQ(0, Rdsengine_RegisterTunerFuncLevelChk(Dummy));
  EXPECT_EQ(0, Rdsengine_RegisterCallBackFuncCtNotification(CtCallback));
  EXPECT_EQ(1, Rdsengine_SetStandAloneMode(1, 3));
  EXPECT_TRUE(HasLine("Rdsengine_SetStandAloneMode Called: bOn=1, bandIdx=3\r\n"));
  // Disabled mode must not even ask for the radio interrupt.
  EXPECT_EQ(0, BoardCount("sysintr request"));
}

// Every export's answer in each state of the library. Columns: disabled
// (Init(0), also after a running Init), initialised, started (no station
// heard), enabled without a manager (after DeInit).
enum { kDisabled, kInitialised, kStarted, kNoManager, kStates };
struct ExportCase {
  const char* name;
  // True for exports that log an error line when there is no manager; the others must fail
  // silently.
  bool logs_missing_manager;
  // The table's lambdas capture nothing, so they convert to this plain function pointer.
  int (*call)();
  // Indexed by the state enum, so the order of the columns must follow the order of the
  // enumerators.
  int want[kStates];
};

// These match the signatures the Register exports take. The table checks what registering answers,
// not what the callbacks return.
int NoCt(CT_TIME, CT_DATE) { return 0; }
int NoAfChk(DWORD, BYTE*) { return 0; }
int NoAfSearch(DWORD*, BYTE, BYTE*, int) { return 0; }
int NoAfChg(DWORD, int) { return 0; }
int NoFlag(int) { return 0; }
int NoPi(WORD) { return 0; }

// Getter rows pack two facts into one number: the return value times ten, plus one if the output
// was cleared. So 11 is success with a zeroed value, 1 is failure with a zeroed value, and 0 is
// failure with the output untouched. GetPs shows all three: 11 when disabled, 0 when initialised,
// and 1 once started with no name received.
const ExportCase kExports[] = {
    {"Rdsengine_ConfigureAf", false, [] { return Rdsengine_ConfigureAf(1, 0, 0, 1, 0); }, {1, 1, 1, 0}},
    {"Rdsengine_ConfigureTa", false, [] { return Rdsengine_ConfigureTa(1); }, {1, 1, 1, 0}},
    {"Rdsengine_ConfigureEon", false, [] { return Rdsengine_ConfigureEon(1); }, {1, 1, 1, 0}},
    {"Rdsengine_QuitEonTa", false, [] { return Rdsengine_QuitEonTa(); }, {1, 1, 1, 0}},
    {"Rdsengine_CheckEonTaActive", false, [] { return Rdsengine_CheckEonTaActive(); }, {1, 0, 0, 0}},
    {"Rdsengine_GetPi", false, [] { WORD v = 7; return Rdsengine_GetPi(&v) * 10 + (v == 0); }, {11, 0, 0, 0}},
    {"Rdsengine_GetFastPi", false, [] { WORD v = 7; return Rdsengine_GetFastPi(&v) * 10 + (v == 0); }, {11, 0, 0, 0}},
    {"Rdsengine_CheckNewPsReady", true, [] { return Rdsengine_CheckNewPsReady(); }, {0, 0, 0, 0}},
    {"Rdsengine_GetPs", true, [] { char v[8] = {'x'}; return Rdsengine_GetPs(v, 8) * 10 + (v[0] == 0); }, {11, 0, 1, 0}},
    {"Rdsengine_GetTp", true, [] { BYTE v = 7; return Rdsengine_GetTp(&v) * 10 + (v == 0); }, {11, 1, 1, 1}},
    {"Rdsengine_GetFastTp", true, [] { BYTE v = 7; return Rdsengine_GetFastTp(&v) * 10 + (v == 0); }, {11, 1, 1, 1}},
    {"Rdsengine_GetTa", true, [] { BYTE v = 7; return Rdsengine_GetTa(&v) * 10 + (v == 0); }, {11, 1, 1, 1}},
    {"Rdsengine_GetMS", true, [] { BYTE v = 7; return Rdsengine_GetMS(&v) * 10 + (v == 0); }, {11, 1, 1, 1}},
    {"Rdsengine_GetFastMS", true, [] { BYTE v = 7; return Rdsengine_GetFastMS(&v) * 10 + (v == 0); }, {11, 1, 1, 1}},
    {"Rdsengine_GetCt", true, [] { CT_TIME t; CT_DATE d; return Rdsengine_GetCt(&t, &d); }, {0, 0, 0, 0}},
    {"Rdsengine_RequestCtNotification", true, [] { return Rdsengine_RequestCtNotification(); }, {1, 0, 0, 0}},
    {"Rdsengine_CheckNewRtReady", true, [] { return Rdsengine_CheckNewRtReady(); }, {0, 0, 0, 0}},
    {"Rdsengine_GetRt", true, [] { char v[64] = {'x'}; return Rdsengine_GetRt(v, 64) * 10 + (v[0] == 0); }, {11, 0, 1, 0}},
    {"Rdsengine_GetPty", true, [] { BYTE v = 7; return Rdsengine_GetPty(&v) * 10 + (v == 0); }, {11, 0, 0, 0}},
    {"Rdsengine_GetFastPty", true, [] { BYTE v = 7; return Rdsengine_GetFastPty(&v) * 10 + (v == 0); }, {11, 0, 0, 0}},
    {"Rdsengine_LoadNetworkPool", true, [] { return Rdsengine_LoadNetworkPool(2, 6, 0); }, {1, 1, 1, 0}},
    {"Rdsengine_SaveNetworkPool", true, [] { return Rdsengine_SaveNetworkPool(); }, {1, 1, 1, 0}},
    {"Rdsengine_ReleaseNetwork", true, [] { return Rdsengine_ReleaseNetwork(); }, {1, 1, 1, 0}},
    {"Rdsengine_LoadBandNetwork", true, [] { DWORD f; char ps[8]; return Rdsengine_LoadBandNetwork(1, &f, ps); }, {1, 1, 1, 0}},
    {"Rdsengine_SaveBandNetwork", true, [] { return Rdsengine_SaveBandNetwork(1); }, {1, 1, 1, 0}},
    {"Rdsengine_LoadPresetNetwork", true, [] { DWORD f; char ps[8]; return Rdsengine_LoadPresetNetwork(5, &f, ps); }, {1, 1, 1, 0}},
    {"Rdsengine_SavePresetNetwork", true, [] { return Rdsengine_SavePresetNetwork(5); }, {1, 1, 1, 0}},
    {"Rdsengine_GetPresetNetworkInfo", true, [] { DWORD f; char ps[8]; return Rdsengine_GetPresetNetworkInfo(5, &f, ps); }, {1, 1, 1, 0}},
    {"Rdsengine_ResetPresetNetwork", true, [] { return Rdsengine_ResetPresetNetwork(5); }, {1, 1, 1, 0}},
    {"Rdsengine_SetStandAloneMode", true, [] { return Rdsengine_SetStandAloneMode(0, 1); }, {1, 1, 1, 0}},
    {"Rdsengine_RegisterCallBackFuncCtNotification", true, [] { return Rdsengine_RegisterCallBackFuncCtNotification(NoCt); }, {0, 1, 1, 0}},
    {"Rdsengine_RegisterTunerFuncLevelChk", true, [] { return Rdsengine_RegisterTunerFuncLevelChk(Dummy); }, {0, 1, 1, 0}},
    {"Rdsengine_RegisterTunerFuncAfChk", true, [] { return Rdsengine_RegisterTunerFuncAfChk(NoAfChk); }, {0, 1, 1, 0}},
    {"Rdsengine_RegisterTunerFuncAfSearch", true, [] { return Rdsengine_RegisterTunerFuncAfSearch(NoAfSearch); }, {0, 1, 1, 0}},
    {"Rdsengine_RegisterTunerFuncAfChg", true, [] { return Rdsengine_RegisterTunerFuncAfChg(NoAfChg); }, {0, 1, 1, 0}},
    {"Rdsengine_RegisterTunerFuncAfChgEnd", true, [] { return Rdsengine_RegisterTunerFuncAfChgEnd(NoFlag); }, {0, 1, 1, 0}},
    {"Rdsengine_RegisterTunerFuncPiSearchStart", true, [] { return Rdsengine_RegisterTunerFuncPiSearchStart(NoPi); }, {0, 1, 1, 0}},
    {"Rdsengine_RdsStop", true, [] { return Rdsengine_RdsStop(); }, {1, 1, 1, 0}},
};

TEST_F(EngineThreads, EveryExportAnswersAsItsStateAsks) {
  auto check = [&](int state, const char* label) {
    for (const ExportCase& c : kExports) {
      if (state == kStarted && std::string(c.name) == "Rdsengine_RdsStop") continue;  // would leave the state
      // Remembered so that the search below sees just the lines this call added, not the same
      // error from an earlier round.
      size_t before = tu.unit().LogLines().size();
      EXPECT_EQ(c.want[state], c.call()) << c.name << " " << label;
      std::string missing = std::string("ERROR: ") + c.name + ": g_pRdsMan == NULL\r\n";
      auto lines = tu.unit().LogLines();
      // The min keeps the start inside the list should the log have become shorter than it was
      // before the call.
      bool logged = std::find(lines.begin() + static_cast<long>(std::min(before, lines.size())), lines.end(),
                              missing) != lines.end();
      // Compares both ways: a missing error line fails, and so does one in a state or row that
      // should have none.
      EXPECT_EQ(state == kNoManager && c.logs_missing_manager, logged) << c.name << " " << label;
    }
  };
  ASSERT_EQ(1, Rdsengine_Init(RDS_INIT_DISABLED));
  check(kDisabled, "before any Init");
  ASSERT_EQ(1, Rdsengine_Init(RDS_INIT_NO_NETWORK_FILE));
  check(kInitialised, "initialised");
  ASSERT_EQ(1, Rdsengine_RdsStart(9780, 0));
  // Starting twice is answered with success as well.
  EXPECT_EQ(1, Rdsengine_RdsStart(9780, 0));
  check(kStarted, "started");
  ASSERT_EQ(1, Rdsengine_Init(RDS_INIT_DISABLED));
  check(kDisabled, "after Init(0)");
  // Enabled again: the manager and the interrupt thread are those already
  // running.
  ASSERT_EQ(1, Rdsengine_Init(RDS_INIT_NO_NETWORK_FILE));
  // The interrupt thread starts in its own time, so this waits up to about a second of real time
  // for its board entry.
  for (int spin = 0; spin < 5000 && BoardCount("interrupt init") == 0; spin++) usleep(200);
  // Still one request after two enabling Inits, so no second interrupt thread was set up.
  EXPECT_EQ(1, BoardCount("sysintr request irq=62"));
  ASSERT_EQ(1, Rdsengine_DeInit());
  check(kNoManager, "after DeInit");
  // RdsStart is checked here and not in the table, because a successful call would change the
  // state under test.
  EXPECT_EQ(0, Rdsengine_RdsStart(9780, 0));
  EXPECT_TRUE(HasLine("ERROR: Rdsengine_RdsStart: g_pRdsMan == NULL\r\n"));
  // A new Init after DeInit starts everything again.
  ASSERT_EQ(1, Rdsengine_Init(RDS_INIT_NO_NETWORK_FILE));
  // This export answers 0 without a manager, so a 1 proves there is a new one.
  EXPECT_EQ(1, Rdsengine_ConfigureTa(1));
}

TEST_F(EngineThreads, DecodesTheTunedStationFromTheBitBuffer) {
  AddStation(9780, 100, Programme());
  tu.world().Tune(9780);
  ASSERT_EQ(1, Rdsengine_Init(RDS_INIT_NO_NETWORK_FILE));
  g_ctCalls = 0;
  ASSERT_EQ(1, Rdsengine_RegisterCallBackFuncCtNotification(CtCallback));
  // NULL is refused and the earlier callback stays registered, as the single call counted below
  // confirms.
  EXPECT_EQ(0, Rdsengine_RegisterCallBackFuncCtNotification(NULL));
  WORD pi = 0;
  EXPECT_EQ(0, Rdsengine_GetPi(&pi));  // not started
  ASSERT_EQ(1, Rdsengine_RdsStart(9780, 0));
  char ps[8] = {'x'};
  // Seven bytes cannot hold a name, so the call fails before touching the buffer.
  EXPECT_EQ(0, Rdsengine_GetPs(ps, 7));
  EXPECT_EQ('x', ps[0]);
  EXPECT_EQ(0, Rdsengine_GetPs(ps, 8));  // no name yet: zeros
  EXPECT_EQ(0, ps[0]);

  ASSERT_TRUE(Pump([] { return Ps() == "RADIO 1 "; }));
  EXPECT_EQ(1, Rdsengine_GetPi(&pi));
  EXPECT_EQ(kPi, pi);
  ASSERT_TRUE(Pump([] { return Rt() == "Hello from the test station"; }));
  BYTE b = 0;
  EXPECT_EQ(1, Rdsengine_GetPty(&b));
  EXPECT_EQ(10, b);
  EXPECT_EQ(1, Rdsengine_GetTp(&b));
  EXPECT_EQ(1, b);
  CT_TIME t;
  CT_DATE d;
  // RDS sends the clock time once a minute, which the 108 seconds of the default pump cover.
  ASSERT_TRUE(Pump([&] { return Rdsengine_GetCt(&t, &d) == 1; }));
  EXPECT_EQ(10, t.hour);
  EXPECT_EQ(5, t.minute);
  // Years count from 1900, so 2024 reads 124.
  EXPECT_EQ(124, d.year);
  EXPECT_EQ(1, g_ctCalls.load());
  EXPECT_EQ(3, Rdsengine_RequestCtNotification());
  // A clean stream: every quality sample finds whole groups.
  EXPECT_TRUE(Pump([] { return g_pRdsMan->DecoderQuality() == 32; }));

  // Stopped: nothing is reported although it was confirmed.
  ASSERT_EQ(1, Rdsengine_RdsStop());
  EXPECT_EQ(0, Rdsengine_GetPi(&pi));
  EXPECT_EQ("<none>", Ps());
  ASSERT_EQ(1, Rdsengine_RdsStart(9780, 0));
  // A restart on the same frequency does not bring the old name back; it has to be received anew.
  EXPECT_EQ("<none>", Ps());
  ASSERT_TRUE(Pump([] { return Ps() == "RADIO 1 "; }));
  EXPECT_FALSE(HasLine("ERROR : Thrd_RdsIST: Too frequent RDS Int! 0\r\n"));
}

TEST_F(EngineThreads, ASecondInitOrStartChangesNothing) {
  AddStation(9780, 100, Programme());
  tu.world().Tune(9780);
  ASSERT_EQ(1, Rdsengine_Init(RDS_INIT_NO_NETWORK_FILE));
  ASSERT_EQ(1, Rdsengine_Init(RDS_INIT_NO_NETWORK_FILE));
  ASSERT_EQ(1, Rdsengine_RdsStart(9780, 0));
  ASSERT_EQ(1, Rdsengine_RdsStart(10150, 0));
  // The AF manager takes the start on its own thread, so the live list is read after it has
  // reached its wait.
  ASSERT_TRUE(Pump([] { return g_pRdsMan->m_pAfMan->State() == AF_STATE_WAIT; }));
  // The second start answered 1, yet its frequency 10150 was not taken over.
  EXPECT_EQ(9780u, g_pRdsMan->m_pAfMan->LiveList()->MainFreq());
  for (int spin = 0; spin < 5000 && BoardCount("interrupt init") == 0; spin++) usleep(200);
  EXPECT_EQ(1, BoardCount("sysintr request irq=62"));
}

TEST_F(EngineThreads, TheFiftyFirstInterruptInARowWithin52MsEndsTheInterruptThread) {
  ASSERT_EQ(1, Rdsengine_Init(RDS_INIT_NO_NETWORK_FILE));
  for (int spin = 0; spin < 5000 && BoardCount("interrupt init") == 0; spin++) usleep(200);
  ASSERT_EQ(1, BoardCount("interrupt init"));
  // The clock stands still: every wake-up comes 0 ms after its wait began.
  for (int i = 1; i <= 50; i++) {
    ASSERT_TRUE(hu::board::PulseIrq(62));
    // Waits for each interrupt to be finished, or two pulses could merge into one wake-up and the
    // count would fall short of 50.
    for (int spin = 0; spin < 5000 && BoardCount("interrupt done") < i; spin++) usleep(200);
    ASSERT_EQ(i, BoardCount("interrupt done"));
  }
  EXPECT_FALSE(HasLine("ERROR : Thrd_RdsIST: Too frequent RDS Int! 0\r\n"));
  ASSERT_TRUE(hu::board::PulseIrq(62));
  for (int spin = 0; spin < 5000 && BoardCount("interrupt disable") == 0; spin++) usleep(200);
  EXPECT_EQ(1, BoardCount("interrupt disable"));
  // The 51st wake-up ends in a disable and is not reported done, so this count stays at 50.
  EXPECT_EQ(50, BoardCount("interrupt done"));
  EXPECT_TRUE(HasLine("ERROR : Thrd_RdsIST: Too frequent RDS Int! 0\r\n"));
}

std::atomic<bool> g_inLevelCheck{false};
std::atomic<bool> g_releaseLevelCheck{false};
int BlockingLevelCheck(BYTE* level) {
  // Tells the test that the AF manager is now inside the callback, where it stays until released.
  g_inLevelCheck = true;
  while (!g_releaseLevelCheck) usleep(1000);
  *level = 90;
  return 1;
}

TEST_F(EngineThreads, StopReturnsEvenWhenTheAfManagerStaysBusy) {
  AddStation(9780, 100, Programme());
  tu.world().Tune(9780);
  ASSERT_EQ(1, Rdsengine_Init(RDS_INIT_NO_NETWORK_FILE));
  g_inLevelCheck = false;
  g_releaseLevelCheck = false;
  ASSERT_EQ(1, Rdsengine_RegisterTunerFuncLevelChk(BlockingLevelCheck));
  EXPECT_EQ(0, Rdsengine_RegisterTunerFuncLevelChk(NULL));  // the blocking one stays
  ASSERT_EQ(1, Rdsengine_ConfigureAf(1, 0, 0, 1, 0));
  ASSERT_EQ(1, Rdsengine_RdsStart(9780, 1));
  ASSERT_TRUE(Pump([] { return g_inLevelCheck.load(); }));

  std::atomic<bool> stopped{false};
  // This thread is about to be held in RdsStop and the manual clock would stand still, so a second
  // thread moves it on for any wait that runs on unit time.
  std::thread clock([&] {
    while (!stopped) {
      tu.unit().Advance(10);
      usleep(1000);
    }
  });
  // EXPECT and not ASSERT: an early return here would destroy a thread that is still joinable,
  // which terminates the process.
  EXPECT_EQ(1, Rdsengine_RdsStop());
  stopped = true;
  clock.join();
  // The line shows that Stop gave up waiting, not that the manager became idle in time.
  EXPECT_TRUE(HasLine("CRdsManager::Stop NG!: i=10\r\n"));
  // Must come before the test ends, or the AF manager would still be stuck in the callback when
  // TearDown shuts the engine down.
  g_releaseLevelCheck = true;
  ASSERT_TRUE(Pump([] { return g_pRdsMan->m_pAfMan->IsIdle(); }));
}

// Adapts the tuner call, which takes no argument, to the callback type; the flag is dropped.
int AfChangeEnd(int) { return TunerApi_AfChangeEnd(); }

TEST_F(EngineThreads, FollowsAStrongerAlternativeAndBackThroughTunerio) {
  hu::sim::RdsProgramme p = Programme();
  p.clock = false;
  AddStation(9780, 100, p);
  AddStation(10150, 60, p);
  ASSERT_EQ(1, TunerApiOpen(0, 0));
  ASSERT_EQ(1, TunerApi_Tune(TUNER_BAND_FM, 9780));
  ASSERT_EQ(1, Rdsengine_Init(RDS_INIT_NO_NETWORK_FILE));
  ASSERT_EQ(1, Rdsengine_RegisterTunerFuncLevelChk(TunerApi_CheckLevel));
  ASSERT_EQ(1, Rdsengine_RegisterTunerFuncAfChk(TunerApi_AfCheck));
  ASSERT_EQ(1, Rdsengine_RegisterTunerFuncAfSearch(TunerApi_AfSearch));
  ASSERT_EQ(1, Rdsengine_RegisterTunerFuncAfChg(TunerApi_AfChange));
  ASSERT_EQ(1, Rdsengine_RegisterTunerFuncAfChgEnd(AfChangeEnd));
  ASSERT_EQ(1, Rdsengine_ConfigureAf(1, 0, 0, 1, 0));
  ASSERT_EQ(1, Rdsengine_RdsStart(9780, 1));
  CAfManager& af = *g_pRdsMan->m_pAfMan;
  WORD pi = 0;
  // The levels are changed only once the PI is confirmed, both frequencies are listed and checking
  // has begun, so the switch starts from a known state.
  ASSERT_TRUE(PumpSettled([&] {
    return Rdsengine_GetPi(&pi) && af.LiveList()->Count() == 2 && af.State() == AF_STATE_AF_CHECK;
  }));

  tu.world().SetLevel(9780, 30);
  tu.world().SetLevel(10150, 120);
  ASSERT_TRUE(PumpSettled([&] { return af.LiveList()->MainFreq() == 10150 && af.State() == AF_STATE_WAIT; }));
  // Asks the simulated chip itself, so the change must have gone through tunerio and not just into
  // the engine's list.
  EXPECT_EQ(10150u, tu.sim().chip().Tuned());
  // After the jump the PI has to be confirmed again on the new frequency, and it must be the same
  // programme.
  ASSERT_TRUE(PumpSettled([&] { return Rdsengine_GetPi(&pi) == 1; }));
  EXPECT_EQ(kPi, pi);

  tu.world().SetLevel(10150, 25);
  tu.world().SetLevel(9780, 120);
  ASSERT_TRUE(PumpSettled([&] { return af.LiveList()->MainFreq() == 9780 && af.State() == AF_STATE_WAIT; }));
  EXPECT_EQ(9780u, tu.sim().chip().Tuned());
  EXPECT_EQ(1, Rdsengine_RdsStop());
  // With no callback blocking, Stop finds the AF manager idle in time, unlike in the test above.
  EXPECT_FALSE(HasLine("CRdsManager::Stop NG!: i=10\r\n"));
  // Closed after the stop, since the registered callbacks lead into this interface.
  TunerApiClose();
}

}  // namespace
