// The driver's three sides (boundary, main task, tuning task) run together
// on one thread: the two queues are pumped in order and the tuning task's
// time-outs pass on the manual clock. Every flow runs against the
// simulated chip and ends without protocol violations.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

#include "chip_fixture.h"
#include "dmb_boundary.h"
#include "dmb_config.h"
#include "dmb_db_file.h"
#include "main_task.h"
#include "rx_ctrl.h"

using namespace dmbtest;

namespace {

struct Flow : ChipBench, DmbTasks {
  DmbState st;
  DmbBoundary b{&st, this};
  MainTask mt{&st, this, &b};
  RxCtrl rx{&nx, &st.sys, [this](const DmbMsg& m) { main_q.push_back(m); }};
  std::deque<DmbMsg> main_q, tuning_q;
  std::vector<std::pair<DWORD, DWORD>> notices;

  Flow() {
    CreateDirectory(TEXT("\\NAND Flash\\APP\\Appls"), nullptr);
    HKEY key;
    DWORD disp;
    RegCreateKeyEx(HKEY_LOCAL_MACHINE, DMB_REG_KEY, 0, nullptr, 0, 0, nullptr, &key, &disp);
    RegCloseKey(key);
    chip.SetWorld(dmbsim::DefaultWorld());
    chip.SetImage(PutImage(4096));
    st.chip = &nx;
    nx.SetSysInfo(&st.sys);
    st.lists[0] = std::make_unique<DmbList>();
    st.lists[2] = std::make_unique<DmbList>();
    DmbLoadConfig(&st.ctrl);
    DmbLoadStartDatabase(st.ctrl.db_path, st.lists[0].get());
    nx.on_error_report = [this](DWORD v) {
      DmbMsg m;
      m.id = MSG_ERROR_REPORT;
      m.param = v;
      main_q.push_back(m);
    };
    nx.on_dls = [this](DmbDlsSlot* s) {
      DmbMsg m;
      m.id = MSG_DLS_READY;
      m.obj = s;
      main_q.push_back(m);
    };
    mt.notify = [this](DWORD code, DWORD lp) { notices.push_back({code, lp}); };
    nx.Setup();
    if (nx.Detect()) st.SetFlag(DMB_SF_DETECTED);
    st.ctrl.isr_handle = 1;
    mt.Start();
  }

  void PostMain(const DmbMsg& m) override { main_q.push_back(m); }
  void PostTuning(const DmbMsg& m) override { tuning_q.push_back(m); }
  bool WaitFlag(DWORD bit, bool want_set) override {
    for (int i = 0; i < 200000; i++) {
      if (!!(st.Flag() & bit) == want_set) return true;
      if (!PumpOne()) Sleep(5);
    }
    return false;
  }

  // One unit of work of whichever side has some; false when all wait.
  bool PumpOne() {
    if (chip.Interrupt() && !main_q.size()) {
      nx.ServiceInterrupt();
      if (!main_q.empty()) return true;
    }
    if (!main_q.empty()) {
      DmbMsg m = main_q.front();
      main_q.pop_front();
      mt.Handle(m);
      return true;
    }
    if (!tuning_q.empty()) {
      DmbMsg m = tuning_q.front();
      tuning_q.pop_front();
      rx.Wake(&m);
      return true;
    }
    if (rx.Wait() != INFINITE) {
      Sleep(rx.Wait());
      rx.Wake(nullptr);
      return true;
    }
    return false;
  }
  // Pumps until pred holds (or `limit` units ran).
  bool RunUntil(const std::function<bool()>& pred, int limit = 500000) {
    for (int i = 0; i < limit; i++) {
      if (pred()) return true;
      if (!PumpOne()) return pred();
    }
    return pred();
  }
  void Idle() { RunUntil([] { return false; }, 5000); }
  int Count(DWORD code) {
    int n = 0;
    for (auto& x : notices) n += x.first == code;
    return n;
  }
  BOOL Io(DWORD i, std::vector<DWORD> in, BYTE* out = nullptr, DWORD out_len = 0) {
    return b.IoControl(DMB_IOCTL(i), in.empty() ? nullptr : reinterpret_cast<BYTE*>(in.data()),
                       static_cast<DWORD>(in.size() * 4), out, out_len);
  }
  void Scan() {
    ASSERT_TRUE(Io(33, {0x1000}));
    ASSERT_TRUE(RunUntil([&] { return Count(MSG_SCAN_DONE) == 1; }));
  }
};

TEST(DriverFlow, BootWithAnEmptyDatabaseLeavesTuningSet) {
  Flow f;
  f.Idle();
  EXPECT_EQ(DMB_SF_BOOTED | DMB_SF_TUNING | DMB_SF_DETECTED, f.st.Flag());
  EXPECT_EQ(DMB_BE_BOOTED, f.st.sys.boot_err);
  HKEY key;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_LOCAL_MACHINE, DMB_REG_KEY, 0, 0, &key));
  WCHAR v[64] = {};
  DWORD size = sizeof(v), type;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(key, TEXT("VER_NX3K"), nullptr, &type, reinterpret_cast<BYTE*>(v), &size));
  EXPECT_EQ(0, wcscmp(v, TEXT("NX3K_DMB - V1.2.3.4")));
  RegCloseKey(key);
  EXPECT_TRUE(f.chip.Violations().empty());
}

TEST(DriverFlow, DefaultWorldScansToThreeAndWritesTheDatabase) {
  Flow f;
  f.Idle();
  DWORD t0 = GetTickCount();
  f.Scan();
  EXPECT_EQ(21, f.Count(MSG_SCAN_PROGRESS));
  EXPECT_EQ(3, f.Count(MSG_ENSEMBLE_FOUND));
  EXPECT_EQ((std::pair<DWORD, DWORD>{MSG_SCAN_DONE, 3}), f.notices.back());
  EXPECT_EQ((std::pair<DWORD, DWORD>{MSG_SCAN_PROGRESS, (20u << 16) | 21}), f.notices[f.notices.size() - 2]);
  EXPECT_EQ(0u, f.st.sys.db_mode);
  EXPECT_FALSE(f.st.Flag() & DMB_SF_SCAN);
  std::ifstream in(std::string(HU_SOURCE_DIR) + "/sim/dmb/data/dmb_db.dmb", std::ios::binary);
  std::vector<BYTE> want((std::istreambuf_iterator<char>(in)), {});
  std::ifstream got_in(f.unit.fs() + "/NAND Flash/APP/Appls/dmb_db.dmb", std::ios::binary);
  std::vector<BYTE> got((std::istreambuf_iterator<char>(got_in)), {});
  EXPECT_EQ(want, got);
  EXPECT_TRUE(f.chip.Violations().empty());
  RecordProperty("scan_unit_ms", static_cast<int>(GetTickCount() - t0));
}

// The counts the chip reports size the records read and the commands sent
// for them: one beyond what the air carries fails that ensemble's read,
// and the scan goes on over the band in about its usual time.
TEST(DriverFlow, CountsBeyondTheAirFailOnlyTheirEnsemble) {
  auto more = [](size_t n) {
    return [n](std::vector<dmbsim::Ensemble>* w) {
      auto& svcs = (*w)[0].services;  // "KBS Korea" on 8A
      while (svcs.size() < n) {
        dmbsim::Service x = svcs[0];
        x.sid = 0x1300 + static_cast<uint32_t>(svcs.size());
        svcs.push_back(x);
      }
    };
  };
  struct Case {
    const char* name;
    std::function<void(std::vector<dmbsim::Ensemble>*)> world;
    bool garbage;  // the reply to the first command of 8A's read is garbage
    size_t found;
  } cases[] = {
      {"default air", nullptr, false, 3},
      {"64 services", more(64), false, 3},
      {"65 services", more(65), false, 2},
      {"15 components", [](auto* w) { (*w)[0].services[1].components.assign(15, dmbsim::Component{}); }, false, 3},
      {"16 components", [](auto* w) { (*w)[0].services[1].components.assign(16, dmbsim::Component{}); }, false, 2},
      {"garbage count", nullptr, true, 2},
  };
  DWORD usual = 0;  // unit ms of the default air's scan (the first case)
  for (const Case& c : cases) {
    Flow f;
    std::vector<dmbsim::Ensemble> w = dmbsim::DefaultWorld();
    if (c.world) c.world(&w);
    f.chip.SetWorld(w);
    f.Idle();
    DWORD t0 = GetTickCount();
    ASSERT_TRUE(f.Io(33, {0x1000}));
    if (c.garbage) {
      // Index 3 is 8A: its tune takes no reply, its read begins with the
      // ensemble's information and its service count.
      ASSERT_TRUE(f.RunUntil([&] { return f.Count(MSG_SCAN_PROGRESS) == 4; }));
      f.chip.Garbage(1);
    }
    ASSERT_TRUE(f.RunUntil([&] { return f.Count(MSG_SCAN_DONE) == 1; }, 2000000)) << c.name;
    EXPECT_EQ((std::pair<DWORD, DWORD>{MSG_SCAN_DONE, static_cast<DWORD>(c.found)}), f.notices.back()) << c.name;
    DWORD took = GetTickCount() - t0;
    if (!usual) usual = took;
    EXPECT_LT(took, usual + 5000) << c.name;
    bool kbs = false;
    for (const DmbEnsemble& e : f.st.lists[0]->esb) kbs |= e.rec.esb_id == 0x1001;
    EXPECT_EQ(c.found == 3, kbs) << c.name;
    EXPECT_EQ(c.found, f.st.lists[0]->esb.size()) << c.name;
  }
}

// A full air: more services of one kind than the header's 8-bit total
// holds. The lists show the first 255 of them, not none.
TEST(DriverFlow, AFullAirListsTheFirst255OfAKind) {
  Flow f;
  std::vector<dmbsim::Ensemble> w = dmbsim::DefaultWorld();
  dmbsim::Service tv = w[0].services[0];
  w.resize(4);
  for (uint32_t e = 0; e < 4; e++) {
    w[e].khz = dmbsim::FrequencyKhz(e);
    w[e].id = static_cast<uint16_t>(0x2000 + e);
    w[e].label = "Full " + std::to_string(e);
    w[e].services.clear();
    for (uint32_t k = 0; k < 64; k++) {
      tv.sid = 0x20000 + e * 64 + k;
      tv.label = "TV " + std::to_string(e * 64 + k);
      w[e].services.push_back(tv);
    }
  }
  f.chip.SetWorld(w);
  f.Idle();
  f.Scan();
  EXPECT_EQ((std::pair<DWORD, DWORD>{MSG_SCAN_DONE, 4}), f.notices.back());
  DWORD n = 0;
  ASSERT_TRUE(f.Io(17, {0}, reinterpret_cast<BYTE*>(&n), 4));
  EXPECT_EQ(255u, n);
  char name[17] = {};
  ASSERT_TRUE(f.Io(24, {0, 254}, reinterpret_cast<BYTE*>(name), 17));
  EXPECT_EQ(std::string("TV 254"), std::string(name).substr(0, 6));
  EXPECT_FALSE(f.Io(24, {0, 255}, reinterpret_cast<BYTE*>(name), 17));
  DWORD last[3] = {};
  ASSERT_TRUE(f.Io(22, {}, reinterpret_cast<BYTE*>(last), 12));
  EXPECT_EQ(255u, last[2]);
  EXPECT_TRUE(f.chip.Violations().empty());
}

// Ensembles lock, but the chip answers their information wrongly: the scan
// reads none of what it found. The database it would replace stays, in
// memory and in its file, whether the scan runs out or is stopped.
TEST(DriverFlow, AScanThatReadsNothingItFoundKeepsTheDatabase) {
  struct Case {
    const char* name;
    bool stop;  // stopped after the first ensemble's block (8A, index 3)
  } cases[] = {{"done", false}, {"stopped", true}};
  for (const Case& c : cases) {
    Flow f;
    f.Idle();
    f.Scan();
    ASSERT_EQ(3u, f.st.lists[0]->esb.size());
    std::ifstream in(f.unit.fs() + "/NAND Flash/APP/Appls/dmb_db.dmb", std::ios::binary);
    std::vector<BYTE> before((std::istreambuf_iterator<char>(in)), {});
    f.notices.clear();
    f.chip.FaultCommand(0x10, {dmbsim::CommandFault::kWrong, 0, 50});
    ASSERT_TRUE(f.Io(33, {0x1000}));
    if (c.stop) {
      ASSERT_TRUE(f.RunUntil([&] { return f.Count(MSG_SCAN_PROGRESS) == 5; }));
      ASSERT_TRUE(f.Io(34, {}));
    } else {
      ASSERT_TRUE(f.RunUntil([&] { return f.Count(MSG_SCAN_DONE) == 1; }, 2000000)) << c.name;
      EXPECT_EQ((std::pair<DWORD, DWORD>{MSG_SCAN_DONE, 0}), f.notices.back()) << c.name;
    }
    EXPECT_EQ(0, f.Count(MSG_ENSEMBLE_FOUND)) << c.name;
    EXPECT_FALSE(f.st.Flag() & DMB_SF_SCAN) << c.name;
    EXPECT_EQ(3u, f.st.lists[0]->esb.size()) << c.name;
    std::ifstream again(f.unit.fs() + "/NAND Flash/APP/Appls/dmb_db.dmb", std::ios::binary);
    EXPECT_EQ(before, std::vector<BYTE>((std::istreambuf_iterator<char>(again)), {})) << c.name;
    bool said = false;
    for (const std::string& l : f.unit.LogLines()) said |= l.find("ensembles not read, dmb_db kept") != std::string::npos;
    EXPECT_TRUE(said) << c.name;
  }
}

TEST(DriverFlow, StopAfterFiveStepsKeepsWhatWasFoundCancelKeepsNothing) {
  struct Case {
    DWORD code;
    size_t ensembles;
  } cases[] = {{34, 1}, {35, 0}};
  for (const Case& c : cases) {
    Flow f;
    f.Idle();
    ASSERT_TRUE(f.Io(33, {0x1000}));
    ASSERT_TRUE(f.RunUntil([&] { return f.Count(MSG_SCAN_PROGRESS) == 5; }));
    ASSERT_TRUE(f.Io(c.code, {}));
    EXPECT_FALSE(f.st.Flag() & DMB_SF_SCAN);
    EXPECT_EQ(c.ensembles, f.st.lists[0]->esb.size()) << c.code;
    EXPECT_EQ(0, f.Count(MSG_SCAN_DONE));
    f.Idle();
    EXPECT_EQ(0, f.rx.State());
    EXPECT_TRUE(f.chip.Violations().empty());
  }
}

TEST(DriverFlow, SelectTunesLocksAndRunsThenDlsArrives) {
  Flow f;
  f.Idle();
  f.Scan();
  ASSERT_TRUE(f.Io(5, {0x2000}));
  f.Idle();
  ASSERT_TRUE(f.Io(29, {1, 1}));  // MBC Radio
  ASSERT_TRUE(f.RunUntil([&] { return (f.st.Flag() & DMB_SF_SERVICE) && f.st.sys.dmb_rssi != DWORD(-1); }));
  EXPECT_TRUE(f.st.Flag() & DMB_SF_LOCKED);
  EXPECT_FALSE(f.st.Flag() & DMB_SF_TUNING);
  EXPECT_EQ(55u, f.st.sys.dmb_rssi);
  auto sel = f.chip.Selections();
  ASSERT_EQ(1u, sel.size());
  EXPECT_EQ((std::pair<uint16_t, uint32_t>{5, 0x1202}), sel.begin()->second);
  f.chip.Dls(0, "Hello\n");
  ASSERT_TRUE(f.RunUntil([&] { return f.Count(MSG_DLS_READY) == 1; }));
  EXPECT_EQ((std::pair<DWORD, DWORD>{MSG_DLS_READY, 0}), f.notices.back());
  DmbOpenContext ctx;
  f.b.Seek(&ctx, 0, 0);
  char16_t text[16] = {};
  EXPECT_EQ(32u, f.b.Read(&ctx, reinterpret_cast<BYTE*>(text), 32));
  EXPECT_EQ(std::u16string(u"Hello "), std::u16string(text));
  // The database remembers the service; a new driver tunes it again.
  DmbList back;
  ASSERT_EQ(DMB_DB_OK, DmbReadDbFile(f.st.ctrl.db_path, &back));
  EXPECT_EQ(1, back.hdr.svc_type);
  EXPECT_EQ(1, back.hdr.last_audio_idx);
  EXPECT_TRUE(f.chip.Violations().empty());
}

TEST(DriverFlow, ReloadTunesTheLastService) {
  {
    Flow f;
    f.Idle();
    f.Scan();
    ASSERT_TRUE(f.Io(29, {0, 1}));  // MBC TV
    ASSERT_TRUE(f.RunUntil([&] { return (f.st.Flag() & DMB_SF_SERVICE) != 0; }));
    // Same unit, a second driver instance over the saved files.
    DmbState st2;
    st2.lists[0] = std::make_unique<DmbList>();
    ASSERT_EQ(DMB_DB_OK, DmbReadDbFile(f.st.ctrl.db_path, st2.lists[0].get()));
    DWORD type, idx;
    DmbGetLastService(*st2.lists[0], &type, &idx);
    EXPECT_EQ(0u, type);
    EXPECT_EQ(1u, idx);
    // Booting again (a restart) re-tunes that service by itself.
    f.main_q.clear();
    f.tuning_q.clear();
    f.st.ClearFlag(DMB_SF_SERVICE);
    ASSERT_TRUE(f.Io(1, {}));
    ASSERT_TRUE(f.RunUntil([&] { return (f.st.Flag() & DMB_SF_SERVICE) != 0; }));
    EXPECT_EQ(0x1201u, f.st.cur_svc->rec.svc_id);
    EXPECT_TRUE(f.chip.Violations().empty());
  }
}

TEST(DriverFlow, StuckChipEntersEmergencyAndARestartBootsAgain) {
  Flow f;
  f.Idle();
  ASSERT_TRUE(f.Io(5, {0x2000}));
  f.Idle();
  f.chip.Stuck(true);
  ASSERT_TRUE(f.Io(33, {0x1000}));
  for (int i = 0; i < 6; i++) f.nx.Set_Volume(10);
  f.Idle();
  EXPECT_TRUE(f.st.Flag() & DMB_SF_EMERGENCY);
  EXPECT_TRUE(f.st.sys.boot_err & DMB_BE_EMERGENCY);
  EXPECT_TRUE(f.rx.Stopped());
  EXPECT_EQ(1, f.Count(MSG_ERROR_REPORT));
  HKEY key;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_LOCAL_MACHINE, DMB_REG_KEY, 0, 0, &key));
  DWORD v = 0, size = sizeof(v), type;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(key, TEXT("DMB_ERR"), nullptr, &type, reinterpret_cast<BYTE*>(&v), &size));
  RegCloseKey(key);
  // The reset pulse of the next boot frees the chip.
  ASSERT_TRUE(f.Io(1, {}));
  f.Idle();
  EXPECT_TRUE(f.st.Flag() & DMB_SF_BOOTED);
}

TEST(DriverFlow, DirectTuneOfBlock13BListsItsServices) {
  for (bool playing : {false, true}) {
  Flow f;
  f.Idle();
  if (playing) {
    f.Scan();
    ASSERT_TRUE(f.Io(29, {0, 0}));  // KBS1 TV
    ASSERT_TRUE(f.RunUntil([&] { return (f.st.Flag() & DMB_SF_SERVICE) != 0; }));
    f.Idle();
    f.notices.clear();
  }
  ASSERT_TRUE(f.Io(44, {0x3000}));
  ASSERT_TRUE(f.Io(46, {0, 7}));  // 213.008 MHz, "MBC Seoul"
  ASSERT_TRUE(f.RunUntil([&] { return f.Count(IOCTL_DMB_DIRDMB_TUNE) == 1; }));
  EXPECT_EQ((std::pair<DWORD, DWORD>{IOCTL_DMB_DIRDMB_TUNE, 0}), f.notices.back());
  ASSERT_EQ(1u, f.st.lists[2]->esb.size());
  const DmbEnsemble& e = f.st.lists[2]->esb.front();
  EXPECT_EQ(0x1002, e.rec.esb_id);
  EXPECT_EQ(7, e.rec.freq_idx);
  ASSERT_EQ(2u, e.svc.size());
  EXPECT_EQ(0x1201u, e.svc[0].rec.svc_id);
  EXPECT_EQ(0x1202u, e.svc[1].rec.svc_id);
  EXPECT_TRUE(f.chip.Violations().empty());
  }
}

}  // namespace
