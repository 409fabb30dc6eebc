/*
 * Drives the receive state machine by hand against a simulated chip. A test hands it a message
 * through Send, then RunUntil sleeps for the machine's own wait time and wakes it without a
 * message until the expected notice lands in `posted`. Outcomes are judged by those notices, by
 * State and Wait, and by the chip's list of violations. The last test repeats this for each
 * channel of the band and compares the resulting database bytes with a stored fixture.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include "chip_fixture.h"
#include "dmb_db_file.h"
#include "rx_ctrl.h"
#include "scan_info.h"

using namespace dmbtest;

namespace {

struct Tuner : ChipBench {
  // Declared ahead of `rx`, whose callback appends here, so the vector is built first and
  // destroyed last.
  std::vector<DmbMsg> posted;
  RxCtrl rx{&nx, &sys, [this](const DmbMsg& m) { posted.push_back(m); }};

  Tuner() {
    chip.SetWorld(dmbsim::DefaultWorld());
    EXPECT_TRUE(Start());
  }
  void Send(DWORD id, DWORD param = 0, void* obj_ext = nullptr) {
    DmbMsg m;
    m.id = id;
    m.param = param;
    m.obj_ext = obj_ext;
    rx.Wake(&m);
  }
  // Lets the machine run on its time-outs until `id` is posted (or the
  // machine waits without limit, or `limit` wakes have passed).
  const DmbMsg* RunUntil(DWORD id, int limit = 20000) {
    // Only messages posted after this point count, so a notice caused directly by the preceding
    // Send is not found. The returned pointer goes into the vector and can dangle after the next
    // post.
    size_t seen = posted.size();
    for (int i = 0; i < limit && rx.Wait() != INFINITE; i++) {
      Sleep(rx.Wait());
      rx.Wake(nullptr);
      for (size_t k = seen; k < posted.size(); k++) {
        if (posted[k].id == id) return &posted[k];
      }
    }
    for (size_t k = seen; k < posted.size(); k++) {
      if (posted[k].id == id) return &posted[k];
    }
    return nullptr;
  }
};

TEST(TuningTask, TuneServiceLocksSelectsAndReportsTheLevel) {
  Tuner t;
  int service = 0;
  t.Send(MSG_TUNE_SERVICE, 7, &service);
  const DmbMsg* r = t.RunUntil(MSG_TUNE_RESULT);
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(7u, r->param);
  EXPECT_EQ(0u, r->param_ext);
  const DmbMsg* sel = t.RunUntil(IOCTL_DMB_SELECT_SERVICE);
  ASSERT_NE(nullptr, sel);
  EXPECT_EQ(&service, sel->obj);
  ASSERT_EQ(MSG_RSSI_REPORT, t.posted.back().id);
  // The level travels in the high word: 55 gives 0x370000.
  EXPECT_EQ(55u << 16, t.posted.back().param);
  EXPECT_EQ(0u, t.posted.back().param_ext);
  EXPECT_EQ(6, t.rx.State());
  EXPECT_EQ(450u, t.rx.Wait());
  // In the monitor state a level report comes every fifth time-out.
  size_t before = t.posted.size();
  // Ten wakes at one report in five add two messages; the exact count also proves that nothing
  // else was posted.
  for (int i = 0; i < 10; i++) {
    Sleep(t.rx.Wait());
    t.rx.Wake(nullptr);
  }
  EXPECT_EQ(before + 2, t.posted.size());
  EXPECT_TRUE(t.chip.Violations().empty());
}

TEST(TuningTask, ScanStepWithoutSignalFailsAndGoesIdle) {
  Tuner t;
  // Without this flag the scan step is ignored and the state stays 0, as the next test checks.
  t.sys.sys_flag |= DMB_SF_SCAN;
  t.Send(MSG_SCAN_PROGRESS, 0);
  const DmbMsg* r = t.RunUntil(MSG_SCAN_RESULT);
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(0u, r->param);
  EXPECT_EQ(1u, r->param_ext);
  EXPECT_EQ(0, t.rx.State());
  EXPECT_EQ(INFINITE, t.rx.Wait());
}

TEST(TuningTask, MessagesThatChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(Tuner&)> act;
    int state;
  } cases[] = {
      {"scan step outside a scan", [](Tuner& t) { t.Send(MSG_SCAN_PROGRESS, 3); }, 0},
      {"tune while stopped",
       [](Tuner& t) {
         // After this report the tune request only records its index, 7; the state stays 0.
         t.Send(MSG_ERROR_REPORT);
         t.Send(MSG_TUNE_SERVICE, 7);
         EXPECT_EQ(7u, t.rx.FreqIdx());
         EXPECT_TRUE(t.rx.Stopped());
       },
       0},
      {"reset clears the stop",
       [](Tuner& t) {
         t.Send(MSG_ERROR_REPORT);
         t.Send(MSG_RESET);
         t.Send(MSG_TUNE_SERVICE, 7);
       },
       3},
  };
  for (const Case& c : cases) {
    // A fresh bench for each case keeps one case's stop from reaching the next.
    Tuner t;
    c.act(t);
    EXPECT_EQ(c.state, t.rx.State()) << c.name;
  }
}

TEST(TuningTask, OneLockBitRestartsWithTheLongLimit) {
  Tuner t;
  auto world = dmbsim::DefaultWorld();
  world[1].flap = true;
  t.chip.SetWorld(world);
  t.Send(MSG_TUNE_SERVICE, 7);
  bool restarted = false;
  // The bound makes a machine that never returns to state 2 fail the test instead of hanging it.
  for (int i = 0; i < 20 && !restarted; i++) {
    Sleep(t.rx.Wait());
    t.rx.Wake(nullptr);
    restarted = t.rx.State() == 2;
  }
  EXPECT_TRUE(restarted);
}

// The whole band: the default world has three ensembles with services and
// a fourth without, which is not added. The result is the fixture database.
TEST(TuningTask, DefaultWorldScansToThreeEnsembles) {
  Tuner t;
  t.sys.sys_flag |= DMB_SF_SCAN;
  DmbList list;
  DWORD t0 = GetTickCount();
  for (DWORD idx = 0; idx < 21; idx++) {
    t.Send(MSG_SCAN_PROGRESS, idx);
    const DmbMsg* r = t.RunUntil(MSG_SCAN_RESULT);
    ASSERT_NE(nullptr, r) << idx;
    if (r->param_ext != 0) continue;
    DmbEnsemble e;
    if (!DmbReadScanChannelInfo(&t.nx, idx, &e)) continue;
    // The index is the place in the list, so skipped channels leave no gaps. It is set before the
    // move empties `e`.
    e.rec.index = static_cast<BYTE>(list.esb.size());
    list.esb.push_back(std::move(e));
  }
  DmbRecount(&list);
  DmbTpegCount(&list);
  ASSERT_EQ(3u, list.esb.size());
  EXPECT_EQ(2u, list.hdr.total_vs_num);
  EXPECT_EQ(2u, list.hdr.total_as_num);
  EXPECT_EQ(1u, list.hdr.total_ds_num);
  EXPECT_EQ(1u, list.hdr.total_tpeg_num);
  EXPECT_EQ(3, list.esb.front().rec.freq_idx);
  EXPECT_EQ(4u, list.esb.back().svc[0].cmp[0].user_app_type);
  EXPECT_EQ(0x84, list.esb.back().svc[0].cmp[0].user_app_datalen);
  EXPECT_TRUE(t.Logged("Err -> list_alloc_service_info : no_svc is zero\r\n"));
  EXPECT_TRUE(t.chip.Violations().empty());
  // Unit time of the whole band, beside the world's own waits.
  RecordProperty("scan_unit_ms", static_cast<int>(GetTickCount() - t0));

  std::vector<BYTE> bytes = DmbBuildDbFile(list);
  std::string fixture = std::string(HU_SOURCE_DIR) + "/sim/dmb/data/dmb_db.dmb";
  // With this variable set the fixture is rewritten first, so the comparison below reads back the
  // bytes just written.
  if (getenv("HU_UPDATE_FIXTURES")) {
    std::ofstream out(fixture, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  std::ifstream in(fixture, std::ios::binary);
  std::vector<BYTE> want((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(want, bytes);
}

}  // namespace
