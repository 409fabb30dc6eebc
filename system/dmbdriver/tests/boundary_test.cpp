#include <gtest/gtest.h>

#include <string.h>

#include "chip_fixture.h"
#include "dmb_boundary.h"
#include "dmb_db_file.h"
#include "list_fixture.h"

using namespace dmbtest;

namespace {

// The tasks as the boundary sees them: posts are kept, and a wait finds
// the main task done at once (it changes the bit as the task would).
struct FakeTasks : DmbTasks {
  DmbState* st;
  std::vector<DmbMsg> main, tuning;
  explicit FakeTasks(DmbState* s) : st(s) {}
  void PostMain(const DmbMsg& m) override { main.push_back(m); }
  void PostTuning(const DmbMsg& m) override { tuning.push_back(m); }
  bool WaitFlag(DWORD bit, bool want_set) override {
    if (want_set) {
      st->SetFlag(bit);
    } else {
      st->ClearFlag(bit);
    }
    return true;
  }
};

struct Boundary : ChipBench {
  DmbState st;
  FakeTasks tasks{&st};
  DmbBoundary b{&st, &tasks};
  DmbOpenContext ctx;

  Boundary() {
    CreateDirectory(TEXT("\\NAND Flash\\APP\\Appls"), nullptr);
    st.chip = &nx;
    st.lists[0] = std::make_unique<DmbList>();
    st.lists[2] = std::make_unique<DmbList>();
    wcscpy(st.ctrl.db_path, TEXT("\\NAND Flash\\APP\\Appls\\dmb_db.dmb"));
    DmbList& db = *st.lists[0];
    Add(&db, Ensemble(0x1001, "VIDEO ONLY", {Service(1, Video(), "V1"), Service(2, Video(), "V2")}, 3));
    Add(&db, Ensemble(0x1002, "MIXED", {Service(3, Data(), "D1"), Service(4, Audio(), "A1"), Service(5, Audio(), "A2"),
                                        Service(6, Audio(), "A3")}, 7));
    DmbWriteDbFile(st.ctrl.db_path, db);
  }
  BOOL Io(DWORD i, std::vector<DWORD> in, BYTE* out = nullptr, DWORD out_len = 0) {
    return b.IoControl(DMB_IOCTL(i), in.empty() ? nullptr : reinterpret_cast<BYTE*>(in.data()),
                       static_cast<DWORD>(in.size() * 4), out, out_len);
  }
  DWORD Out(DWORD i, std::vector<DWORD> in = {}) {
    DWORD v = 0xDEADBEEF;
    EXPECT_TRUE(Io(i, in, reinterpret_cast<BYTE*>(&v), 4)) << i;
    return v;
  }
};

TEST(BoundaryCodes, DispatchByFunctionIndexAlone) {
  Boundary t;
  DWORD out[2];
  struct Case {
    DWORD code;
    BOOL result;
  } cases[] = {
      {0x80012040, TRUE},           // GET_STATUS
      {0x80012040 | 3, TRUE},       // method bits are not examined
      {0x80012040 | 0xC000, TRUE},  // nor the access bits
      {DMB_IOCTL(56), FALSE},
      {0x80022040, FALSE},          // another device type
      {DMB_IOCTL(3), FALSE},        // reserved
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, t.b.IoControl(c.code, nullptr, 0, reinterpret_cast<BYTE*>(out), 8)) << std::hex << c.code;
  }
}

TEST(BoundaryCodes, ShortBuffersAreRefusedWithTheirLine) {
  Boundary t;
  BYTE buf[16];
  struct Case {
    DWORD i;
    DWORD in_len, out_len;
    const char* line;
  } cases[] = {
      {15, 0, 7, "Err -> DRV_Get_Status - invalid param\r\n"},
      {16, 0, 4, "Err -> DRV_Get_Version - invalid param\r\n"},
      {17, 3, 4, "Err -> DRV_Get_Service_Number - invalid param\r\n"},
      {22, 0, 7, "Err -> DRV_Get_Last_Service - invalid param\r\n"},
      {23, 0, 11, "Err -> DRV_GetEx_Last_Service - invalid param\r\n"},
      {29, 7, 0, "Err -> DRV_Select_Service : invalid param\r\n"},
      {38, 0, 15, "Err -> DRV_GetEx_Rf_Level : invalid param\r\n"},
      {39, 0, 7, "Err -> DRV_Get_Time_Info : invalid param\r\n"},
  };
  for (const Case& c : cases) {
    memset(buf, 0, sizeof(buf));
    EXPECT_FALSE(t.b.IoControl(DMB_IOCTL(c.i), buf, c.in_len, buf, c.out_len)) << c.i;
    EXPECT_TRUE(t.Logged(c.line)) << c.line;
  }
}

TEST(BoundaryCodes, QueriesOfTheActiveList) {
  Boundary t;
  EXPECT_EQ(2u, t.Out(17, {0}));
  EXPECT_EQ(3u, t.Out(17, {1}));
  EXPECT_EQ(0u, t.Out(17, {3}));
  EXPECT_EQ(2u, t.Out(18));
  EXPECT_EQ(4u, t.Out(19, {1}));
  DWORD v;
  EXPECT_FALSE(t.Io(19, {2}, reinterpret_cast<BYTE*>(&v), 4));
  char name[17];
  ASSERT_TRUE(t.Io(24, {1, 2}, reinterpret_cast<BYTE*>(name), 17));
  EXPECT_STREQ("A3", name);
  ASSERT_TRUE(t.Io(26, {1, 0}, reinterpret_cast<BYTE*>(name), 17));
  EXPECT_STREQ("MIXED", name);
  memset(name, 'x', sizeof(name));
  ASSERT_TRUE(t.Io(25, {1, 0}, reinterpret_cast<BYTE*>(name), 3));
  EXPECT_EQ('D', name[0]);
  EXPECT_EQ('x', name[3]);
  EXPECT_FALSE(t.Io(24, {1, 3}, reinterpret_cast<BYTE*>(name), 17));
  EXPECT_TRUE(t.Logged("Err -> DRV_Check_Valid_Param - unknown service idx - 3\r\n"));
  // Last service as {type, index within its ensemble, ensemble index}.
  ASSERT_TRUE(t.Io(14, {1, 2}));
  DWORD ex[3];
  ASSERT_TRUE(t.Io(23, {}, reinterpret_cast<BYTE*>(ex), 12));
  EXPECT_EQ((std::vector<DWORD>{1, 3, 1}), std::vector<DWORD>(ex, ex + 3));
  DWORD last[3];
  ASSERT_TRUE(t.Io(22, {}, reinterpret_cast<BYTE*>(last), 12));
  EXPECT_EQ((std::vector<DWORD>{1, 2, 3}), std::vector<DWORD>(last, last + 3));
}

TEST(BoundaryCodes, WriteLastServiceAcceptsTheCountAndNotMore) {
  Boundary t;
  EXPECT_TRUE(t.Io(14, {1, 3}));
  EXPECT_FALSE(t.Io(14, {1, 4}));
  EXPECT_FALSE(t.Io(14, {3, 0}));
  EXPECT_TRUE(t.Logged("Err -> DRV_Write_Last_Service - type, index error\r\n"));
  DmbList back;
  ASSERT_EQ(DMB_DB_OK, DmbReadDbFile(t.st.ctrl.db_path, &back));
  EXPECT_EQ(3, back.hdr.last_audio_idx);
}

TEST(BoundaryCodes, RxLevelAlwaysHasBit31) {
  Boundary t;
  t.st.sys.dmb_rssi = 52;
  DWORD out[3] = {};
  ASSERT_TRUE(t.Io(37, {}, reinterpret_cast<BYTE*>(out), 4));
  EXPECT_EQ(0x80000034u, out[0]);
  EXPECT_EQ(0u, out[1]);
}

TEST(BoundaryCodes, ListSelectorRefusesAnUnallocatedList) {
  Boundary t;
  EXPECT_TRUE(t.Io(7, {2}));
  EXPECT_EQ(2u, t.Out(6));
  EXPECT_FALSE(t.Io(7, {3}));  // no list file open
  EXPECT_EQ(2u, t.Out(6));
  EXPECT_TRUE(t.Io(7, {9}));  // logged, nothing changed
  EXPECT_TRUE(t.Logged("Err -> DMB_Set_DB_Mode : sel = 9\r\n"));
  EXPECT_EQ(2u, t.Out(6));
}

TEST(BoundaryCodes, PathsAreTakenWithinTheirLengthAndOnlyListFiles) {
  struct Case {
    std::u16string path;
    DWORD len_chars;  // as given by the caller; 0: the whole path
    bool ok;
  } cases[] = {
      {u"\\NAND Flash\\APP\\Appls\\mine.dmb", 0, true},
      {u"\\nand flash\\app\\appls\\MINE.DMB", 0, true},
      {u"\\NAND Flash\\APP\\Appls\\mine.dmb", 10, false},  // cut by its length
      {u"\\NAND Flash\\APP\\Appls\\..\\x.dmb", 0, false},
      {u"\\NAND Flash\\APP\\Appls\\sub\\x.dmb", 0, false},
      {u"\\NAND Flash\\APP\\dv_dmb.bin", 0, false},
      {u"\\Windows\\x.dmb", 0, false},
      {std::u16string(u"\\NAND Flash\\APP\\Appls\\") + std::u16string(300, u'a') + u".dmb", 0, false},
  };
  for (const Case& c : cases) {
    WCHAR out[DMB_PATH_CHARS];
    std::vector<BYTE> in((c.len_chars ? c.len_chars : c.path.size()) * 2);
    memcpy(in.data(), c.path.data(), std::min(in.size(), c.path.size() * 2));
    bool ok = DmbBoundary::TakePath(in.data(), static_cast<DWORD>(in.size()), out) && DmbBoundary::ListFilePathOk(out);
    EXPECT_EQ(c.ok, ok) << c.path.size();
    EXPECT_LT(wcslen(out), static_cast<size_t>(DMB_PATH_CHARS));
  }
}

TEST(BoundaryCodes, EditListOpensClosesAndWrites) {
  Boundary t;
  std::u16string p = u"\\NAND Flash\\APP\\Appls\\mine.dmb";
  auto io_path = [&](DWORD i) {
    return t.b.IoControl(DMB_IOCTL(i), reinterpret_cast<const BYTE*>(p.data()), static_cast<DWORD>(p.size() * 2),
                         nullptr, 0);
  };
  EXPECT_FALSE(io_path(11));  // not there yet
  ASSERT_TRUE(io_path(10));
  EXPECT_EQ(3u, t.Out(6));
  EXPECT_TRUE(t.st.Flag() & DMB_SF_EDIT);
  ASSERT_TRUE(io_path(13));
  ASSERT_TRUE(t.Io(12, {}));
  EXPECT_EQ(0u, t.Out(6));
  EXPECT_FALSE(t.st.Flag() & DMB_SF_EDIT);
  EXPECT_FALSE(t.st.lists[3]);
  ASSERT_TRUE(io_path(11));
  EXPECT_EQ(0u, t.Out(18));
}

TEST(BoundaryCodes, DamagedListFileIsKeptWhenOpened) {
  Boundary t;
  std::string host = t.unit.fs() + "/NAND Flash/APP/Appls/old.dmb";
  std::vector<BYTE> bytes = DmbBuildDbFile(*t.st.lists[0]);
  bytes[100] ^= 1;
  std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::u16string p = u"\\NAND Flash\\APP\\Appls\\old.dmb";
  ASSERT_TRUE(t.b.IoControl(DMB_IOCTL(11), reinterpret_cast<const BYTE*>(p.data()),
                            static_cast<DWORD>(p.size() * 2), nullptr, 0));
  EXPECT_EQ(0u, t.Out(18));
  std::ifstream bad(host + ".bad", std::ios::binary);
  std::vector<BYTE> kept((std::istreambuf_iterator<char>(bad)), {});
  EXPECT_EQ(bytes, kept);
}

TEST(BoundarySelect, NewEnsembleTunesSameLockedEnsembleSelectsDirectly) {
  Boundary t;
  ASSERT_TRUE(t.Io(29, {1, 0}));
  ASSERT_EQ(1u, t.tasks.tuning.size());
  EXPECT_EQ(MSG_TUNE_SERVICE, t.tasks.tuning[0].id);
  EXPECT_EQ(7u, t.tasks.tuning[0].param);
  EXPECT_TRUE(t.st.Flag() & DMB_SF_TUNING);
  // Same ensemble, now locked and running: the service stops, the new one
  // goes straight to the main task, the tuner to the monitor state.
  t.st.SetFlag(DMB_SF_LOCKED | DMB_SF_SERVICE);
  t.tasks.tuning.clear();
  ASSERT_TRUE(t.Io(29, {1, 1}));
  ASSERT_EQ(2u, t.tasks.main.size());
  EXPECT_EQ(IOCTL_DMB_DISABLE_SERVICE, t.tasks.main[0].id);
  EXPECT_EQ(IOCTL_DMB_SELECT_SERVICE, t.tasks.main[1].id);
  EXPECT_EQ(MSG_MONITOR, t.tasks.tuning.back().id);
  EXPECT_TRUE(t.Io(29, {1, 1}));
  EXPECT_TRUE(t.Logged("Info -> DRV_Select_Service : already selected\r\n"));
  // During a scan nothing happens.
  t.st.SetFlag(DMB_SF_SCAN);
  size_t posts = t.tasks.main.size() + t.tasks.tuning.size();
  EXPECT_TRUE(t.Io(29, {0, 0}));
  EXPECT_EQ(posts, t.tasks.main.size() + t.tasks.tuning.size());
  DmbList back;
  ASSERT_EQ(DMB_DB_OK, DmbReadDbFile(t.st.ctrl.db_path, &back));
  EXPECT_EQ(1, back.hdr.last_audio_idx);
}

// A scan's end (or a list put in place) leaves no current service: a
// re-tune then tunes the list's last service, as a boot does, and not
// while another list than the one in use is active.
TEST(BoundarySelect, ARetuneWithoutACurrentServiceTunesTheLastOne) {
  struct Case {
    const char* name;
    DWORD flags;
    DWORD db_mode;
    bool tunes;
  } cases[] = {
      {"booted", DMB_SF_BOOTED, DMB_DB_MAIN, true},
      {"a stale tuning bit", DMB_SF_BOOTED | DMB_SF_TUNING, DMB_DB_MAIN, true},
      {"not booted", 0, DMB_DB_MAIN, false},
      {"direct mode", DMB_SF_BOOTED, DMB_DB_DIRTUNE, false},
  };
  for (const Case& c : cases) {
    Boundary t;
    t.st.lists[0]->hdr.svc_type = 1;
    t.st.lists[0]->hdr.last_audio_idx = 2;
    t.st.SetFlag(c.flags);
    t.st.sys.db_mode = c.db_mode;
    ASSERT_TRUE(t.Io(32, {})) << c.name;
    bool tuned = !t.tasks.tuning.empty() && t.tasks.tuning.back().id == MSG_TUNE_SERVICE;
    EXPECT_EQ(c.tunes, tuned) << c.name;
    if (!tuned) continue;
    EXPECT_EQ(6u, static_cast<DmbService*>(t.tasks.tuning.back().obj_ext)->rec.svc_id) << c.name;  // A3
    ASSERT_NE(nullptr, t.st.cur_svc) << c.name;
    EXPECT_EQ(6u, t.st.cur_svc->rec.svc_id) << c.name;
    EXPECT_TRUE(t.st.Flag() & DMB_SF_TUNING) << c.name;
  }
}

TEST(BoundarySelect, DeleteKeepsTheCurrentServiceByIdentifier) {
  Boundary t;
  ASSERT_TRUE(t.Io(29, {1, 2}));  // A3, svc 6
  ASSERT_TRUE(t.Io(14, {1, 2}));
  t.st.lists[0]->hdr.last_audio_idx = 2;
  t.st.lists[0]->hdr.svc_type = 1;
  ASSERT_TRUE(t.Io(31, {1, 0}));  // A1 goes; A3 moves down
  ASSERT_NE(nullptr, t.st.cur_svc);
  EXPECT_EQ(6u, t.st.cur_svc->rec.svc_id);
  EXPECT_EQ(1, t.st.lists[0]->hdr.last_audio_idx);
  EXPECT_EQ(2u, t.Out(17, {1}));
  ASSERT_TRUE(t.Io(31, {1, 1}));  // the current one goes
  EXPECT_EQ(nullptr, t.st.cur_svc);
  EXPECT_EQ(nullptr, t.st.cur_esb);
}

// A channel deleted from the edit list before the last one of its kind
// moves that one down with the others: the list saved and put in use
// again tunes the channel that played, not the one after it.
TEST(BoundarySelect, DeletingBeforeTheLastServiceKeepsItsChannel) {
  struct Case {
    DWORD last, deleted;
    DWORD id;  // the service tuned once the saved list is put in use
  } cases[] = {
      {1, 0, 5},  // A2 stays A2 (index 0 now)
      {2, 0, 6},
      {1, 1, 6},  // the last one itself: the next takes its place
      {2, 2, 5},  // past the new end: the new last one
      {0, 2, 4},
  };
  for (const Case& c : cases) {
    Boundary t;
    t.st.SetFlag(DMB_SF_BOOTED);
    ASSERT_TRUE(t.Io(29, {1, c.last}));
    std::u16string p = t.st.ctrl.db_path;
    auto io_path = [&](DWORD i) {
      return t.b.IoControl(DMB_IOCTL(i), reinterpret_cast<const BYTE*>(p.data()), static_cast<DWORD>(p.size() * 2),
                           nullptr, 0);
    };
    ASSERT_TRUE(io_path(11));
    ASSERT_TRUE(t.Io(31, {1, c.deleted}));
    ASSERT_TRUE(io_path(13));
    ASSERT_TRUE(t.Io(12, {}));
    t.tasks.tuning.clear();
    ASSERT_TRUE(io_path(9));
    ASSERT_FALSE(t.tasks.tuning.empty()) << c.last << "/" << c.deleted;
    const DmbMsg& tune = t.tasks.tuning.back();
    ASSERT_EQ(MSG_TUNE_SERVICE, tune.id);
    EXPECT_EQ(c.id, static_cast<DmbService*>(tune.obj_ext)->rec.svc_id) << c.last << "/" << c.deleted;
  }
}

TEST(BoundaryModes, DirectTuneChecksTheFrequencyIndex) {
  Boundary t;
  EXPECT_FALSE(t.Io(46, {0, 5}));  // outside direct mode
  ASSERT_TRUE(t.Io(44, {0x1234}));
  EXPECT_TRUE(t.st.Flag() & DMB_SF_DIRECT);
  struct Case {
    DWORD idx;
    BOOL ok;
  } cases[] = {{0, TRUE}, {20, TRUE}, {21, FALSE}, {22, TRUE}, {44, TRUE}, {45, FALSE}, {0xFFFFFFFF, FALSE}};
  for (const Case& c : cases) EXPECT_EQ(c.ok, t.Io(46, {0, c.idx})) << c.idx;
}

TEST(BoundaryModes, RestartDuringAScanCancelsItAndClosesTheEditList) {
  Boundary t;
  t.st.SetFlag(DMB_SF_SCAN | DMB_SF_EDIT | DMB_SF_BOOTED | DMB_SF_DETECTED);
  t.st.lists[3] = std::make_unique<DmbList>();
  t.st.sys.db_mode = DMB_DB_EDIT;
  ASSERT_TRUE(t.Io(1, {}));
  EXPECT_EQ(IOCTL_DMB_SCAN_CANCEL, t.tasks.main[0].id);
  EXPECT_EQ(IOCTL_DMB_RESTART_DMB, t.tasks.main.back().id);
  EXPECT_FALSE(t.st.lists[3]);
  EXPECT_EQ(0u, t.st.sys.db_mode);
  EXPECT_EQ(DMB_SF_DETECTED, t.st.Flag());
}

// A stop or cancel whose scan has not ended when the wait for it runs out
// (the main task still busy with the chip) is not reported done.
TEST(BoundaryModes, AScanStopThatOutlastsItsWaitFails) {
  struct StuckTasks : FakeTasks {
    using FakeTasks::FakeTasks;
    bool WaitFlag(DWORD, bool) override { return false; }
  };
  for (DWORD code : {34u, 35u}) {
    Boundary t;
    StuckTasks stuck(&t.st);
    DmbBoundary b(&t.st, &stuck);
    t.st.SetFlag(DMB_SF_SCAN);
    EXPECT_FALSE(b.IoControl(DMB_IOCTL(code), nullptr, 0, nullptr, 0)) << code;
    ASSERT_EQ(1u, stuck.tuning.size());
    EXPECT_EQ(DMB_IOCTL(code), stuck.tuning[0].id);
    EXPECT_TRUE(t.st.Flag() & DMB_SF_SCAN);
    // Not scanning: nothing to wait for.
    t.st.ClearFlag(DMB_SF_SCAN);
    EXPECT_TRUE(b.IoControl(DMB_IOCTL(code), nullptr, 0, nullptr, 0)) << code;
  }
}

// A scan that runs was started by another caller: a second start is
// refused, not answered as if its window would hear the scan.
TEST(BoundaryModes, AScanStartDuringAScanIsRefused) {
  Boundary t;
  ASSERT_TRUE(t.Io(33, {0x1234}));
  ASSERT_TRUE(t.st.Flag() & DMB_SF_SCAN);
  size_t posts = t.tasks.main.size();
  EXPECT_FALSE(t.Io(33, {0x5678}));
  EXPECT_TRUE(t.Logged("Err -> DRV_Scan_Start : current scan mode\r\n"));
  EXPECT_EQ(posts, t.tasks.main.size());
}

TEST(BoundaryContexts, SeekReadAndWriteContexts) {
  Boundary t;
  ASSERT_TRUE(t.Start());
  DWORD buf[32];
  struct Case {
    DWORD type, offset, count, result;
  } cases[] = {
      {14, 90, 8, 2},    // two DAC registers
      {1, 70, 64, 6},    // rows 70..75
      {1, 76, 64, 0},
      {3, 0, 131, 0},
      {3, 0, 132, 132},
      {6, 0, 24, 24},
      {8, 1, 48, 1},
      {8, 1, 47, 0},
      {8, 2, 48, 0},
      {9, 1, 160, 1},
      {9, 1, 159, 0},
      {11, 0, 12, 1},
      {11, 1, 12, 0},
      {2, 0, 4, 1},
      {15 - 1, 92, 4, 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(1u, t.b.Seek(&t.ctx, c.offset, c.type));
    std::vector<BYTE> big(4096);
    EXPECT_EQ(c.result, t.b.Read(&t.ctx, big.data(), c.count)) << c.type << "/" << c.offset << "/" << c.count;
  }
  EXPECT_EQ(static_cast<DWORD>(-1), t.b.Seek(&t.ctx, 0, 15));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_EQ(static_cast<DWORD>(-1), t.b.Read(&t.ctx, nullptr, 4));
  t.b.Seek(&t.ctx, 0, 0);
  EXPECT_EQ(static_cast<DWORD>(-1), t.b.Read(&t.ctx, reinterpret_cast<BYTE*>(buf), 4));  // no DLS yet
  t.b.Seek(&t.ctx, 90, 14);
  DWORD vals[2] = {0x11, 0x22};
  EXPECT_EQ(2u, t.b.Write(&t.ctx, reinterpret_cast<BYTE*>(vals), 8));
  t.b.Seek(&t.ctx, 0, 7);
  EXPECT_EQ(0u, t.b.Write(&t.ctx, reinterpret_cast<BYTE*>(vals), 8));
  EXPECT_TRUE(t.chip.Violations().empty());
}

TEST(BoundaryContexts, DlsTextsConvertByCharacterSet) {
  Boundary t;
  ASSERT_TRUE(t.Start());
  t.chip.Dls(4, std::string("\0H\0i", 4));
  t.nx.ServiceInterrupt();
  t.chip.Dls(0, "Hello");
  t.nx.ServiceInterrupt();
  t.chip.Dls(9, "other");
  t.nx.ServiceInterrupt();
  // Texts longer than the DLS panel's 128 characters.
  t.chip.Dls(0, std::string(129, 'A'));
  t.nx.ServiceInterrupt();
  t.chip.Dls(6, std::string(130, 'B'));
  t.nx.ServiceInterrupt();
  char16_t out[140] = {};
  struct Case {
    DWORD index, count, result;
    std::u16string text;
  } cases[] = {
      {0, 80, 4, u"Hi"},
      {1, 80, 80, u"Hello"},  // the caller's count, not the text's
      {2, 80, 80, u""},
      // Cut to the room the caller gives, not dropped.
      {3, 256, 256, std::u16string(128, u'A')},
      {4, 256, 256, std::u16string(128, u'B')},
      {4, 10, 10, u"BBBBB"},
      {4, 260, 260, std::u16string(130, u'B')},
  };
  for (const Case& c : cases) {
    memset(out, 0, sizeof(out));
    t.b.Seek(&t.ctx, c.index, 0);
    EXPECT_EQ(c.result, t.b.Read(&t.ctx, reinterpret_cast<BYTE*>(out), c.count)) << c.index << "/" << c.count;
    EXPECT_EQ(c.text, std::u16string(out)) << c.index << "/" << c.count;
  }
  EXPECT_EQ(5u, t.Out(42));
  t.b.Seek(&t.ctx, 5, 0);
  EXPECT_EQ(static_cast<DWORD>(-1), t.b.Read(&t.ctx, reinterpret_cast<BYTE*>(out), 80));
}

}  // namespace
