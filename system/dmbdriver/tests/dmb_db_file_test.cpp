#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "dmb_db_file.h"
#include "hu/testing.h"
#include "list_fixture.h"

using namespace dmbtest;

namespace {

#define DB_PATH TEXT("\\NAND Flash\\APP\\Appls\\dmb_db.dmb")

struct DbFile : ::testing::Test {
  hu::test::Unit unit;
  void SetUp() override {
    CreateDirectory(TEXT("\\NAND Flash"), nullptr);
    CreateDirectory(TEXT("\\NAND Flash\\APP"), nullptr);
    CreateDirectory(TEXT("\\NAND Flash\\APP\\Appls"), nullptr);
  }
  std::string Host(const char* name = "dmb_db.dmb") { return unit.fs() + "/NAND Flash/APP/Appls/" + name; }
  std::vector<BYTE> Bytes(const char* name = "dmb_db.dmb") {
    std::ifstream in(Host(name), std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
  }
  void Put(const std::vector<BYTE>& b, const char* name = "dmb_db.dmb") {
    std::ofstream out(Host(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), b.size());
  }
  static DmbList TwoServices() {
    DmbList list;
    Add(&list, Ensemble(0x4001, "KBS", {Service(0x1111, Audio(), "ONE", 3), Service(0x2222, Video(), "TWO")}, 4));
    return list;
  }
};

TEST_F(DbFile, OneEnsembleOfTwoServicesIs286BytesAndReadsBack) {
  DmbList list = TwoServices();
  DmbSetLastService(&list, DMB_SVC_VIDEO, 0);
  ASSERT_EQ(0, DmbWriteDbFile(DB_PATH, list));
  std::vector<BYTE> b = Bytes();
  ASSERT_EQ(286u, b.size());
  EXPECT_EQ(34, b[0]);
  EXPECT_EQ('D', b[4]);
  EXPECT_EQ(0, b[5]);
  // Every record closes with its sum.
  for (size_t at : {38u, 62u, 110u, 150u, 182u, 214u, 246u}) {
    size_t size = at == 38 ? 24 : at == 62 ? 48 : (at == 110 || at == 246) ? 40 : 32;
    EXPECT_EQ(b[at + size - 1], DmbRecordSum(b.data() + at, size)) << at;
  }
  DmbList back;
  ASSERT_EQ(DMB_DB_OK, DmbReadDbFile(DB_PATH, &back));
  ASSERT_EQ(1u, back.esb.size());
  ASSERT_EQ(2u, back.esb.front().svc.size());
  EXPECT_EQ(3u, back.esb.front().svc[0].cmp.size());
  EXPECT_EQ(0x2222u, back.esb.front().svc[1].rec.svc_id);
  EXPECT_EQ(DMB_SVC_VIDEO, back.hdr.svc_type);
  EXPECT_EQ(1u, back.hdr.total_vs_num);
}

TEST_F(DbFile, DamagedFilesGiveTheirResult) {
  ASSERT_EQ(0, DmbWriteDbFile(DB_PATH, TwoServices()));
  const std::vector<BYTE> good = Bytes();
  struct Case {
    const char* name;
    std::function<void(std::vector<BYTE>*)> damage;
    int result;
  } cases[] = {
      {"flipped service byte", [](std::vector<BYTE>* b) { (*b)[115] ^= 0x40; }, DMB_DB_BAD_RECORD},
      {"flipped component byte", [](std::vector<BYTE>* b) { (*b)[160] ^= 1; }, DMB_DB_BAD_RECORD},
      {"cut in a component", [](std::vector<BYTE>* b) { b->resize(200); }, DMB_DB_BAD_RECORD},
      {"version text only", [](std::vector<BYTE>* b) { b->resize(38); }, DMB_DB_BAD_RECORD},
      {"other name", [](std::vector<BYTE>* b) { (*b)[4] = 'X'; }, DMB_DB_BAD_VERSION},
      {"no length", [](std::vector<BYTE>* b) { b->resize(2); }, DMB_DB_BAD_VERSION},
      {"text longer than the file",
       [](std::vector<BYTE>* b) {
         // The first 80 bytes of text still parse; skipping 200 fails.
         (*b)[0] = 200;
         b->resize(120);
       },
       DMB_DB_OPEN_FAIL},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> b = good;
    c.damage(&b);
    DmbList list;
    EXPECT_EQ(c.result, DmbParseDbFile(b.data(), b.size(), &list)) << c.name;
  }
  DmbList none;
  EXPECT_EQ(DMB_DB_OPEN_FAIL, DmbReadDbFile(TEXT("\\NAND Flash\\APP\\Appls\\missing.dmb"), &none));
}

TEST_F(DbFile, OldVersionReadsWithResult4AndIsRewrittenCurrent) {
  DmbList list = TwoServices();
  std::vector<BYTE> b = DmbBuildDbFile(list);
  // "DB_VER : 00.04.00": the '7' of the minor number becomes '4'.
  ASSERT_EQ('7', b[4 + 2 * 13]);
  b[4 + 2 * 13] = '4';
  Put(b);
  DmbList back;
  ASSERT_EQ(DMB_DB_OLD_VERSION, DmbReadDbFile(DB_PATH, &back));
  EXPECT_EQ(1u, back.esb.size());
  ASSERT_EQ(0, DmbWriteLastService(DB_PATH, back));
  std::vector<BYTE> now = Bytes();
  EXPECT_EQ('7', now[4 + 2 * 13]);
  EXPECT_EQ(b.size(), now.size());
  DmbList again;
  EXPECT_EQ(DMB_DB_OK, DmbReadDbFile(DB_PATH, &again));
}

// Every channel of an ensemble deleted in the editor: the ensemble is left
// without services. It is not written, one in a file of an older writer is
// skipped, and the last-service rewrite keeps the ensembles its file has:
// the user's other channels read back in each case.
TEST_F(DbFile, AnEnsembleWithoutServicesIsDroppedNotTheList) {
  auto three = [] {
    DmbList list;
    Add(&list, Ensemble(0x4001, "KBS", {Service(0x1111, Video(), "ONE")}, 3));
    Add(&list, Ensemble(0x4002, "MBC", {Service(0x2222, Video(), "TWO"), Service(0x3333, Audio(), "THREE")}, 7));
    Add(&list, Ensemble(0x4003, "SBS", {Service(0x4444, Audio(), "FOUR")}, 10));
    return list;
  };
  auto ids = [](const DmbList& list) {
    std::vector<DWORD> v;
    for (const DmbEnsemble& e : list.esb)
      for (const DmbService& s : e.svc) v.push_back(s.rec.svc_id);
    return v;
  };
  DmbList emptied = three();
  DmbEnsemble& mbc = *std::next(emptied.esb.begin());
  DmbDeleteService(&mbc, 0);
  DmbDeleteService(&mbc, 0);
  DmbRecount(&emptied);

  // Written from the edited list.
  ASSERT_EQ(0, DmbWriteDbFile(DB_PATH, emptied));
  DmbList back;
  ASSERT_EQ(DMB_DB_OK, DmbReadDbFile(DB_PATH, &back));
  EXPECT_EQ((std::vector<DWORD>{0x1111, 0x4444}), ids(back));
  EXPECT_EQ(2u, back.hdr.no_esb);
  EXPECT_EQ(1u, back.hdr.total_vs_num);
  EXPECT_EQ(1u, back.hdr.total_as_num);

  // A file that holds the empty ensemble record (no services follow it).
  std::vector<BYTE> b = DmbBuildDbFile(three());
  const size_t mbc_at = 38 + 24 + 48 + 40;
  b[mbc_at + 30] = 0;
  b[mbc_at + 47] = DmbRecordSum(b.data() + mbc_at, 48);
  b.erase(b.begin() + mbc_at + 48, b.begin() + mbc_at + 48 + 2 * 40);
  Put(b);
  DmbList old_file;
  ASSERT_EQ(DMB_DB_OK, DmbReadDbFile(DB_PATH, &old_file));
  EXPECT_EQ((std::vector<DWORD>{0x1111, 0x4444}), ids(old_file));
  EXPECT_EQ(2u, old_file.hdr.no_esb);

  // The database in use, emptied in memory but not saved: the last service
  // is written over a file that still holds all three.
  ASSERT_EQ(0, DmbWriteDbFile(DB_PATH, three()));
  DmbSetLastService(&emptied, DMB_SVC_AUDIO, 0);
  ASSERT_EQ(0, DmbWriteLastService(DB_PATH, emptied));
  DmbList kept;
  ASSERT_EQ(DMB_DB_OK, DmbReadDbFile(DB_PATH, &kept));
  EXPECT_EQ((std::vector<DWORD>{0x1111, 0x2222, 0x3333, 0x4444}), ids(kept));
  EXPECT_EQ(DMB_SVC_AUDIO, kept.hdr.svc_type);
}

// The header's counts are those of the ensembles that follow it. The last
// service is written from the list in memory, where a channel may have been
// deleted and not saved: the file keeps the channel, and its header counts
// it. A header that says otherwise (an older writer's) is not believed.
TEST_F(DbFile, TheHeaderCountsTheServicesItHeads) {
  DmbList list;
  Add(&list, Ensemble(0x4001, "KBS", {Service(0x1111, Video(), "ONE"), Service(0x2222, Audio(), "TWO")}, 3));
  Add(&list, Ensemble(0x4002, "MBC", {Service(0x3333, Video(), "THREE"), Service(0x4444, Audio(), "FOUR")}, 7));
  ASSERT_EQ(0, DmbWriteDbFile(DB_PATH, list));
  auto header = [&] {
    DMB_INFO h{};
    std::vector<BYTE> b = Bytes();
    if (b.size() >= 38 + sizeof(h)) memcpy(&h, b.data() + 38, sizeof(h));
    return h;
  };
  DmbList edited = list;
  DmbDeleteService(&edited.esb.front(), 0);  // "ONE", not saved
  DmbRecount(&edited);
  DmbSetLastService(&edited, DMB_SVC_AUDIO, 1);
  ASSERT_EQ(0, DmbWriteLastService(DB_PATH, edited));
  DMB_INFO h = header();
  EXPECT_EQ(2, h.total_vs_num);
  EXPECT_EQ(2, h.total_as_num);
  EXPECT_EQ(1, h.last_audio_idx);
  EXPECT_EQ(DMB_SVC_AUDIO, h.svc_type);

  // A header written with the list's counts over the file's ensembles.
  std::vector<BYTE> b = Bytes();
  b[38 + 1] = 1;  // total_vs_num
  b[38 + 23] = DmbRecordSum(b.data() + 38, 24);
  Put(b);
  DmbList back;
  ASSERT_EQ(DMB_DB_OK, DmbReadDbFile(DB_PATH, &back));
  EXPECT_EQ(2u, DmbCountOfType(back, DMB_SVC_VIDEO));
  DmbFound f;
  ASSERT_TRUE(DmbFindByType(back, DMB_SVC_VIDEO, 1, &f));
  EXPECT_EQ(0x3333u, f.svc->rec.svc_id);
}

TEST_F(DbFile, ShorterListReplacesTheWholeFile) {
  DmbList big = TwoServices();
  Add(&big, Ensemble(0x4002, "MBC", {Service(0x3333, Audio(), "THREE")}));
  ASSERT_EQ(0, DmbWriteDbFile(DB_PATH, big));
  DmbList small;
  Add(&small, Ensemble(0x4003, "SBS", {Service(0x4444, Audio(), "FOUR")}));
  ASSERT_EQ(0, DmbWriteDbFile(DB_PATH, small));
  EXPECT_EQ(DmbBuildDbFile(small).size(), Bytes().size());
  DmbList back;
  ASSERT_EQ(DMB_DB_OK, DmbReadDbFile(DB_PATH, &back));
  EXPECT_EQ(1u, back.esb.size());
}

TEST_F(DbFile, LastServiceRewritesOnlyTheHeader) {
  DmbList list = TwoServices();
  ASSERT_EQ(0, DmbWriteDbFile(DB_PATH, list));
  std::vector<BYTE> before = Bytes();
  DmbSetLastService(&list, DMB_SVC_AUDIO, 0);
  ASSERT_EQ(0, DmbWriteLastService(DB_PATH, list));
  std::vector<BYTE> after = Bytes();
  ASSERT_EQ(before.size(), after.size());
  EXPECT_TRUE(std::equal(before.begin() + 62, before.end(), after.begin() + 62));
  DmbList back;
  ASSERT_EQ(DMB_DB_OK, DmbReadDbFile(DB_PATH, &back));
  EXPECT_EQ(DMB_SVC_AUDIO, back.hdr.svc_type);
  EXPECT_EQ(1, DmbWriteLastService(TEXT("\\NAND Flash\\APP\\Appls\\missing.dmb"), list));
}

// What a power cut can leave of a save: the new file beside the old one, or
// the new file alone (the old one renamed over, the folder not yet flushed
// is the same as either). Old or new, whole, is read.
TEST_F(DbFile, CutLeftoversGiveOldOrNewWhole) {
  DmbList old_list = TwoServices();
  DmbList new_list;
  Add(&new_list, Ensemble(0x4009, "NEW", {Service(0x9999, Audio(), "N")}));
  std::vector<BYTE> old_bytes = DmbBuildDbFile(old_list);
  std::vector<BYTE> new_bytes = DmbBuildDbFile(new_list);
  struct Case {
    const char* name;
    bool target;
    size_t new_len;  // bytes of the temporary file written before the cut
    WORD expected_id;
  } cases[] = {
      {"temp half written", true, new_bytes.size() / 2, 0x4001},
      {"temp whole, not renamed", true, new_bytes.size(), 0x4001},
      {"only the whole temp", false, new_bytes.size(), 0x4009},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(Host());
    std::filesystem::remove(Host("dmb_db.dmb.new"));
    if (c.target) Put(old_bytes);
    Put(std::vector<BYTE>(new_bytes.begin(), new_bytes.begin() + c.new_len), "dmb_db.dmb.new");
    DmbList back;
    ASSERT_EQ(DMB_DB_OK, DmbReadDbFile(DB_PATH, &back)) << c.name;
    EXPECT_EQ(c.expected_id, back.esb.front().rec.esb_id) << c.name;
  }
}

TEST_F(DbFile, StartWithADamagedDatabaseBeginsEmptyAndKeepsIt) {
  ASSERT_EQ(0, DmbWriteDbFile(DB_PATH, TwoServices()));
  std::vector<BYTE> b = Bytes();
  b[115] ^= 0x40;
  Put(b);
  DmbList list;
  EXPECT_EQ(DMB_DB_BAD_RECORD, DmbLoadStartDatabase(DB_PATH, &list));
  EXPECT_TRUE(list.esb.empty());
  EXPECT_EQ(0u, list.hdr.no_esb);
  EXPECT_EQ(38u, Bytes().size());
  EXPECT_EQ(b, Bytes("dmb_db.dmb.bad"));
  // A missing database: an empty list and a fresh file, nothing kept.
  DeleteFile(DB_PATH);
  DeleteFile(TEXT("\\NAND Flash\\APP\\Appls\\dmb_db.dmb.bad"));
  EXPECT_EQ(DMB_DB_OPEN_FAIL, DmbLoadStartDatabase(DB_PATH, &list));
  EXPECT_EQ(38u, Bytes().size());
  EXPECT_TRUE(Bytes("dmb_db.dmb.bad").empty());
  // The next start finds that file of the version text alone: still an
  // empty database, nothing to keep.
  EXPECT_EQ(DMB_DB_BAD_RECORD, DmbLoadStartDatabase(DB_PATH, &list));
  EXPECT_EQ(38u, Bytes().size());
  EXPECT_TRUE(Bytes("dmb_db.dmb.bad").empty());
}

TEST_F(DbFile, DamagedFileIsKeptBesideTheNewOne) {
  Put({1, 2, 3});
  DmbKeepDamagedFile(DB_PATH);
  ASSERT_EQ(0, DmbMakeDbFile(DB_PATH));
  EXPECT_EQ((std::vector<BYTE>{1, 2, 3}), Bytes("dmb_db.dmb.bad"));
  EXPECT_EQ(38u, Bytes().size());
}

}  // namespace

#include "dmb_config.h"
#include "hu/cut_safe_save.h"
#include "hu/testing_power_cut.h"

namespace {

// A cut at any step of a save leaves the old file or the new one, whole:
// the channel database (whole list and last-service rewrite) and the
// configuration file.
TEST_F(DbFile, PowerCutAtEveryStepLeavesOldOrNew) {
  std::string folder = unit.fs() + "/NAND Flash/APP/Appls";
  auto list_of = [](int version) {
    DmbList list;
    Add(&list, Ensemble(static_cast<WORD>(100 + version), "E", {Service(1, Audio(), "A", version)}));
    return list;
  };
  auto load_list = [] {
    DmbList back;
    int r = DmbReadDbFile(DB_PATH, &back);
    if (r != DMB_DB_OK || back.esb.empty()) return -1;
    return back.esb.front().rec.esb_id - 100;
  };
  hu::test::PowerCutResult whole =
      hu::test::CheckPowerCuts(folder, [&](int v) { EXPECT_EQ(0, DmbWriteDbFile(DB_PATH, list_of(v))); }, load_list);
  EXPECT_GT(whole.steps, 3);

  // The new empty database in place of a list: version 1 is the empty one,
  // versions 0 and 2 hold lists of their own.
  hu::test::CheckPowerCuts(
      folder,
      [&](int v) {
        if (v == 1) EXPECT_EQ(0, DmbMakeDbFile(DB_PATH));
        else EXPECT_EQ(0, DmbWriteDbFile(DB_PATH, list_of(v)));
      },
      [] {
        std::vector<BYTE> bytes;
        if (hu::LoadFileCutSafe(DB_PATH, &bytes) && bytes == DmbDbVersionBytes()) return 1;
        DmbList back;
        if (DmbReadDbFile(DB_PATH, &back) != DMB_DB_OK || back.esb.empty()) return -1;
        return back.esb.front().rec.esb_id - 100;
      });

  hu::test::CheckPowerCuts(
      folder,
      [&](int v) {
        DmbList list = list_of(0);
        DmbSetLastService(&list, DMB_SVC_AUDIO, static_cast<DWORD>(v));
        if (v == 0) {
          EXPECT_EQ(0, DmbWriteDbFile(DB_PATH, list));
        } else {
          EXPECT_EQ(0, DmbWriteLastService(DB_PATH, list));
        }
      },
      [] {
        DmbList back;
        if (DmbReadDbFile(DB_PATH, &back) != DMB_DB_OK) return -1;
        return static_cast<int>(back.hdr.last_audio_idx);
      });

  hu::test::CheckPowerCuts(
      folder,
      [&](int v) {
        DMB_CTRL_INFO ctrl{};
        wcscpy(ctrl.dmb_path, DMB_DEFAULT_IMAGE);
        swprintf(ctrl.db_path, DMB_PATH_CHARS, TEXT("\\NAND Flash\\APP\\Appls\\v%d.dmb"), v);
        EXPECT_TRUE(DmbWriteConfig(ctrl));
      },
      [] {
        std::vector<BYTE> bytes;
        if (!hu::LoadFileCutSafe(DMB_CFG_PATH, &bytes)) return -1;
        if (!DmbConfigVersionOk(bytes.data(), bytes.size())) return -1;
        WCHAR path[DMB_PATH_CHARS];
        if (!DmbConfigPath(bytes.data(), bytes.size(), DMB_CFG_REC_DB, path)) return -1;
        int v = -1;
        if (swscanf(path, TEXT("\\NAND Flash\\APP\\Appls\\v%d.dmb"), &v) != 1) return -1;
        return v;
      });
}

}  // namespace
