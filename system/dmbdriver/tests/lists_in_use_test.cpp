// The lists the entry points read, while the driver's own threads replace
// them: DMB0: in the test's device host over the simulated chip, and beside
// it another thread (outside the clock, so it never holds time back) asking
// for names as fast as the driver answers.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "clocked_driver.h"
#include "devhost/device_host.h"
#include "dmb_ioctl.h"
#include "dmb_records.h"
#include "hu/testing.h"
#include "hu/testing_windows.h"
#include "sim/framework/control.h"
#include "testing_unit.h"

namespace {

#define DMB_DB u"\\NAND Flash\\APP\\Appls\\dmb_db.dmb"
#define OTHER_DB u"\\NAND Flash\\APP\\Appls\\other.dmb"

// Another program's thread asking, on its own handle, for what `ask` reads,
// over and over until the test ends it.
struct Asker {
  std::atomic<bool> stop{false};
  std::atomic<int> asked{0};
  std::thread t;
  explicit Asker(const std::function<void(HANDLE)>& ask) {
    t = std::thread([this, ask] {
      HANDLE h = ClockedDriver::Open();
      while (!stop) {
        ask(h);
        asked++;
      }
      CloseHandle(h);
    });
  }
  ~Asker() {
    stop = true;
    t.join();
  }
};

std::string EnsembleName(HANDLE h, DWORD esb) {
  char label[17] = {};
  DWORD ret = 0;
  if (!DeviceIoControl(h, DMB_IOCTL(27), &esb, 4, label, 17, &ret, nullptr)) return "";
  std::string s(label);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// Every block carries an ensemble, 10C (the last one scanned) included: the
// scan ends by putting its list in place of the database at once after
// announcing the 21st ensemble, whose name the scan's pop-up asks for.
TEST(DriverScanRace, NamesAskedThroughoutAScanOfEveryBlock) {
  ClockedDriver d(false);
  ASSERT_TRUE(d.Load());
  ASSERT_EQ("", d.Sim({"load", std::string(HU_SOURCE_DIR) + "/sim/dmb/data/every_block.txt"}));
  ASSERT_TRUE(d.Booted()) << d.Sim({"state"});
  std::atomic<int> named{0};
  Asker asker([&](HANDLE h) {
    DWORD n = 0, ret = 0;
    DeviceIoControl(h, DMB_IOCTL(18), nullptr, 0, &n, 4, &ret, nullptr);
    for (DWORD i = 0; i <= n; i++) named += !EnsembleName(h, i).empty();
  });
  DWORD hwnd = 0x1234;
  ASSERT_TRUE(d.Io(33, {hwnd}));
  ASSERT_TRUE(d.RunUntil([&] { return (d.Flag() & DMB_SF_SCAN) != 0; }, 1000, 1));
  int before = asker.asked;
  ASSERT_TRUE(d.RunUntil([&] { return !(d.Flag() & DMB_SF_SCAN); }, 120000, 5)) << d.Sim({"state"});
  EXPECT_GT(asker.asked - before, 21);
  EXPECT_GT(named, 0);

  DWORD n = 0;
  ASSERT_TRUE(d.Io(18, {}, &n, 4));
  EXPECT_EQ(21u, n);
  EXPECT_EQ("Last Block", EnsembleName(d.dev, 20));
  DWORD mode = 9;
  ASSERT_TRUE(d.Io(6, {}, &mode, 4));
  EXPECT_EQ(0u, mode);
  EXPECT_EQ("", d.Sim({"violations"}));
}

// A service chosen while the editor has the database open comes from the
// edit list; closing the editor frees that list. The service stops with it
// and the driver forgets it, so nothing later reads the freed records.
TEST(DriverListsInUse, ClosingTheEditListStopsTheServiceChosenFromIt) {
  ClockedDriver d(true);
  ASSERT_TRUE(d.Load());
  ASSERT_TRUE(d.Booted()) << d.Sim({"state"});
  ASSERT_TRUE(d.Path(11, DMB_DB));  // the editor opens the list in use
  ASSERT_TRUE(d.Io(29, {1, 0}));     // "KBS Music" of the edit list
  ASSERT_TRUE(d.RunUntil([&] { return (d.Flag() & DMB_SF_SERVICE) != 0; }, 5000, 1)) << d.Sim({"state"});
  size_t before = d.Selections().size();
  ASSERT_EQ((std::pair<int, unsigned>{5, 0x1102}), d.Selections().back());
  ASSERT_TRUE(d.Io(12, {}));  // the editor closes
  EXPECT_FALSE(d.Flag() & DMB_SF_SERVICE);
  DWORD freq[2] = {};
  ASSERT_TRUE(d.Io(28, {}, freq, 8));
  EXPECT_EQ(0xFFFFFFFFu, freq[0]);
  ASSERT_TRUE(d.Io(30, {}));
  d.RunUntil([] { return false; }, 2000, 10);
  auto sel = d.Selections();
  ASSERT_EQ(before + 1, sel.size()) << d.Sim({"commands"});
  EXPECT_EQ((std::pair<int, unsigned>{37, 0x1102}), sel.back());  // stopped when its list went
  EXPECT_FALSE(d.Flag() & DMB_SF_SERVICE);
  // A re-tune now tunes the last service of the list in use ("KBS1 TV"),
  // a record of its own.
  DWORD last[2] = {};
  ASSERT_TRUE(d.Io(22, {}, last, 8));
  ASSERT_EQ((std::vector<DWORD>{0, 0}), std::vector<DWORD>(last, last + 2));
  ASSERT_TRUE(d.Io(32, {}));
  ASSERT_TRUE(d.RunUntil([&] { return (d.Flag() & DMB_SF_SERVICE) != 0; }, 5000, 1)) << d.Sim({"state"});
  EXPECT_EQ((std::pair<int, unsigned>{4, 0x1101}), d.Selections().back());
  EXPECT_EQ("", d.Sim({"violations"}));
}

// Another list is put in use while a selection still tunes, and the new
// list has no service to tune in its place: the running tune ends with the
// old list, and no selection of a freed record reaches the chip.
TEST(DriverListsInUse, SwitchingTheDatabaseEndsATuneOfTheOldList) {
  ClockedDriver d(true);
  ASSERT_TRUE(d.Load());
  ASSERT_TRUE(d.Booted()) << d.Sim({"state"});
  ASSERT_TRUE(d.Path(10, OTHER_DB));  // an empty list file
  ASSERT_TRUE(d.Io(12, {}));
  ASSERT_TRUE(d.Io(29, {0, 1}));  // "MBC TV" starts tuning
  ASSERT_TRUE(d.RunUntil([&] { return (d.Flag() & DMB_SF_LOCKED) != 0; }, 5000, 1)) << d.Sim({"state"});
  ASSERT_FALSE(d.Flag() & DMB_SF_SERVICE);
  size_t before = d.Selections().size();
  ASSERT_TRUE(d.Path(9, OTHER_DB));
  d.RunUntil([] { return false; }, 3000, 10);
  EXPECT_FALSE(d.Flag() & DMB_SF_SERVICE);
  EXPECT_EQ(before, d.Selections().size()) << d.Sim({"commands"});
  DWORD n = 9;
  ASSERT_TRUE(d.Io(18, {}, &n, 4));
  EXPECT_EQ(0u, n);
  EXPECT_EQ("", d.Sim({"violations"}));
}

// The editor deletes both channels of "KBS Korea" from the list in use,
// saves it and leaves: the list in use is loaded again from its file, and
// the other ensembles' channels are still there.
TEST(DriverListsInUse, DeletingEveryChannelOfAnEnsembleKeepsTheOthers) {
  ClockedDriver d(true);
  ASSERT_TRUE(d.Load());
  ASSERT_TRUE(d.Booted()) << d.Sim({"state"});
  ASSERT_TRUE(d.Path(11, DMB_DB));
  ASSERT_TRUE(d.Io(31, {0, 0}));  // "KBS1 TV"
  ASSERT_TRUE(d.Io(31, {1, 0}));  // "KBS Music"
  ASSERT_TRUE(d.Path(13, DMB_DB));
  ASSERT_TRUE(d.Io(12, {}));
  ASSERT_TRUE(d.Path(9, DMB_DB));
  DWORD n = 0;
  ASSERT_TRUE(d.Io(18, {}, &n, 4));
  EXPECT_EQ(2u, n);
  EXPECT_EQ("MBC Seoul", EnsembleName(d.dev, 0));
  EXPECT_EQ("TPEG Traffic", EnsembleName(d.dev, 1));
  for (DWORD type : {0u, 1u, 2u}) {
    ASSERT_TRUE(d.Io(17, {type}, &n, 4));
    EXPECT_EQ(1u, n) << type;
  }
  EXPECT_EQ("", d.Sim({"violations"}));
}

// A channel deleted from the list in use itself (no edit list open) and
// never saved, then a selection, which writes the last service into the
// file: the file keeps the channel and its header counts it, so that the
// list loaded again (as at the next start) reaches every channel.
TEST(DriverListsInUse, ASelectionAfterAnUnsavedDeleteKeepsTheFilesCounts) {
  ClockedDriver d(true);
  ASSERT_TRUE(d.Load());
  ASSERT_TRUE(d.Booted()) << d.Sim({"state"});
  ASSERT_TRUE(d.Io(31, {0, 0}));  // "KBS1 TV"
  DWORD n = 0;
  ASSERT_TRUE(d.Io(17, {0}, &n, 4));
  ASSERT_EQ(1u, n);
  ASSERT_TRUE(d.Io(29, {1, 1}));  // "MBC Radio"
  ASSERT_TRUE(d.Path(9, DMB_DB));
  ASSERT_TRUE(d.Io(17, {0}, &n, 4));
  EXPECT_EQ(2u, n);
  for (DWORD i = 0; i < 2; i++) {
    char name[17] = {};
    DWORD in[2] = {0, i}, ret = 0;
    ASSERT_TRUE(DeviceIoControl(d.dev, DMB_IOCTL(24), in, 8, name, 17, &ret, nullptr)) << i;
    std::string s(name);
    EXPECT_EQ(i == 0 ? "KBS1 TV" : "MBC TV", s.substr(0, s.find_last_not_of(' ') + 1));
  }
  DWORD last[3] = {};
  ASSERT_TRUE(d.Io(22, {}, last, 12));
  EXPECT_EQ((std::vector<DWORD>{1, 1, 2}), std::vector<DWORD>(last, last + 3));
  EXPECT_EQ("", d.Sim({"violations"}));
}

// The editor has the list in use open while a service of it plays; a
// channel deleted there is not the one playing, which stays the driver's
// current service: a re-tune tunes it again, the next selection stops it
// in the chip first.
TEST(DriverListsInUse, ADeleteInTheEditListLeavesThePlayingServiceAlone) {
  ClockedDriver d(true);
  ASSERT_TRUE(d.Load());
  ASSERT_TRUE(d.Booted()) << d.Sim({"state"});
  ASSERT_TRUE(d.Io(29, {1, 0}));  // "KBS Music" of the list in use
  ASSERT_TRUE(d.RunUntil([&] { return (d.Flag() & DMB_SF_SERVICE) != 0; }, 5000, 1)) << d.Sim({"state"});
  ASSERT_TRUE(d.Path(11, DMB_DB));
  ASSERT_TRUE(d.Io(31, {1, 1}));  // "MBC Radio" of the edit list
  ASSERT_TRUE(d.Io(12, {}));
  DWORD freq[2] = {};
  ASSERT_TRUE(d.Io(28, {}, freq, 8));
  EXPECT_EQ(3u, freq[0]);  // 8A
  size_t before = d.Selections().size();
  ASSERT_TRUE(d.Io(32, {}));
  ASSERT_TRUE(d.RunUntil([&] { return d.Selections().size() >= before + 2; }, 5000, 1)) << d.Sim({"commands"});
  auto sel = d.Selections();
  EXPECT_EQ((std::pair<int, unsigned>{37, 0x1102}), sel[before]);
  EXPECT_EQ((std::pair<int, unsigned>{5, 0x1102}), sel[before + 1]);
  ASSERT_TRUE(d.Io(29, {0, 1}));  // "MBC TV"
  ASSERT_TRUE(d.RunUntil([&] { return d.Selections().size() >= before + 4; }, 5000, 1)) << d.Sim({"commands"});
  sel = d.Selections();
  EXPECT_EQ((std::pair<int, unsigned>{37, 0x1102}), sel[before + 2]);
  EXPECT_EQ((std::pair<int, unsigned>{4, 0x1201}), sel[before + 3]);
  EXPECT_EQ("", d.Sim({"violations"}));
}

// During a scan the lists are the scan's: another list put in use, made or
// opened for editing, a re-tune or direct mode would take the tuning task
// or the notices off the scan's steps. They are refused, and the scan runs
// over the band to its end.
TEST(DriverListsInUse, AListSwitchDuringAScanIsRefused) {
  ClockedDriver d(true);
  ASSERT_TRUE(d.Load());
  ASSERT_TRUE(d.Booted()) << d.Sim({"state"});
  ASSERT_TRUE(d.Io(29, {0, 0}));
  ASSERT_TRUE(d.RunUntil([&] { return (d.Flag() & DMB_SF_SERVICE) != 0; }, 5000, 1)) << d.Sim({"state"});
  ASSERT_TRUE(d.Io(33, {0x1234}));
  ASSERT_TRUE(d.RunUntil([&] { return (d.Flag() & DMB_SF_SCAN) != 0; }, 1000, 1));
  ASSERT_TRUE(d.RunUntil([&] {
    DWORD st[2] = {};
    d.Io(36, {}, st, 8);
    return st[0] >= 2;
  }, 10000, 5));
  size_t selections = d.Selections().size();
  struct Case {
    const char* name;
    std::function<BOOL()> call;
    BOOL result;
  } cases[] = {
      {"put in use", [&] { return d.Path(9, OTHER_DB); }, FALSE},
      {"new list", [&] { return d.Path(10, OTHER_DB); }, FALSE},
      {"open list", [&] { return d.Path(11, DMB_DB); }, FALSE},
      {"direct mode", [&] { return d.Io(44, {0x5678}); }, FALSE},
      {"re-tune", [&] { return d.Io(32, {}); }, TRUE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, c.call()) << c.name;
    DWORD mode = 9;
    ASSERT_TRUE(d.Io(6, {}, &mode, 4));
    EXPECT_EQ(1u, mode) << c.name;
  }
  EXPECT_FALSE(d.Flag() & (DMB_SF_EDIT | DMB_SF_DIRECT));
  // A scan of the default air takes about 75 s.
  ASSERT_TRUE(d.RunUntil([&] { return !(d.Flag() & DMB_SF_SCAN); }, 90000, 50)) << d.Sim({"state"});
  DWORD n = 0;
  ASSERT_TRUE(d.Io(18, {}, &n, 4));
  EXPECT_EQ(3u, n);
  EXPECT_EQ(selections, d.Selections().size());
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributes(reinterpret_cast<LPCWSTR>(OTHER_DB)));
  EXPECT_EQ("", d.Sim({"violations"}));
}

// The records as the database view reads them name the driver's threads,
// queues and interrupt; the overall view writes both records and the
// database list with its ensembles and services.
TEST(DriverListsInUse, TheRecordsAndTheOverallViewShowWhatRuns) {
  ClockedDriver d(true);
  ASSERT_TRUE(d.Load());
  ASSERT_TRUE(d.Booted()) << d.Sim({"state"});
  DMB_CTRL_INFO ctrl = {};
  SetFilePointer(d.dev, 0, nullptr, 4);
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(d.dev, &ctrl, sizeof(ctrl), &got, nullptr));
  for (DWORD v : {ctrl.mtask_handle, ctrl.mtask_qwr, ctrl.mtask_qrd, ctrl.rxtask_handle, ctrl.rxtask_qwr,
                  ctrl.rxtask_qrd, ctrl.isr_handle, ctrl.isr_event, ctrl.sys_intr}) {
    EXPECT_NE(0u, v);
  }
  ASSERT_TRUE(d.Io(43, {}));
  auto logged = [&](const std::string& text) {
    for (const std::string& l : d.unit.LogLines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(logged("ctrl_info : db_path = \\NAND Flash\\APP\\Appls\\dmb_db.dmb"));
  EXPECT_TRUE(logged("dmb_db : no_esb = 3"));
  EXPECT_TRUE(logged("esb 1 : id = 0x1002, freq_idx = 7, label = MBC Seoul"));
  EXPECT_TRUE(logged("svc 1 : sid = 0x1202, label = MBC Radio"));
  EXPECT_TRUE(logged("dmb_dirtune : no_esb = 0"));
}

}  // namespace
