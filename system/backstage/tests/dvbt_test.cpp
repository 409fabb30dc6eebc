// The DVB-T module link against the module simulator: frames, the
// extractor, the keep-alive and its restarts, the service lists, service
// changes and the front end's requests.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "DvbtFrame.h"
#include "ModuleLink.h"
#include "GhostDvbT.h"
#include "core/clock.h"
#include "hu/cut_safe_save.h"
#include "hu/testing_power_cut.h"
#include "backstage_fixture.h"
#include "kvo_messages.h"
#include "sim/dvbt/dvbt_simulator.h"
#include "sim/framework/module_firmware.h"

namespace backstagetest {
namespace {

using hu::test::FakeWindow;

TEST(DvbtFrameTest, Vectors) {
  EXPECT_EQ((Bytes{0x02, 0x00, 0x07, 0x00, 0x00, 0xFF, 0x03, 0xF8}), BuildDvbtFrame(0, 0x0700, nullptr, 0));
  auto buffer = std::make_unique<CDvbtReceiveBuffer>();
  Bytes ready = {0x02, 0x00, 0x07, 0x80, 0x01, 0xFE, 0x01, 0x03, 0x79};
  buffer->Append(ready.data(), static_cast<DWORD>(ready.size()));
  DVBT_REPLY r;
  ASSERT_TRUE(buffer->Next(&r));
  EXPECT_EQ(0x0700, r.code);
  EXPECT_EQ(1, r.length);
  EXPECT_EQ(1, r.data[0]);
}

TEST(DvbtFrameTest, Extractor) {
  Bytes a = BuildDvbtFrame(1, 0x0780, Bytes{1}.data(), 1);
  Bytes b = BuildDvbtFrame(2, 0x0481, Bytes{0x10}.data(), 1);
  Bytes badsum = a;
  badsum.back() ^= 0xFF;
  Bytes badstx = a;
  badstx[0] = 0x55;
  Bytes badetx = a;
  badetx[badetx.size() - 2] = 0x04;
  Bytes badlen = a;
  badlen[5] ^= 1;
  struct Case {
    const char* name;
    std::vector<Bytes> reads;
    std::vector<WORD> codes;
  };
  auto cat = [](const Bytes& x, const Bytes& y) {
    Bytes c = x;
    c.insert(c.end(), y.begin(), y.end());
    return c;
  };
  const Case cases[] = {
      {"split across reads", {Bytes(a.begin(), a.begin() + 4), Bytes(a.begin() + 4, a.end())}, {0x0700}},
      {"two in one read", {cat(a, b)}, {0x0700, 0x0401}},
      {"a bad checksum discards the buffer, the next frame parses", {cat(badsum, a), b}, {0x0401}},
      {"a bad start", {badstx, b}, {0x0401}},
      {"a bad end", {badetx, b}, {0x0401}},
      {"a bad length complement", {badlen, b}, {0x0401}},
  };
  for (const Case& c : cases) {
    auto buffer = std::make_unique<CDvbtReceiveBuffer>();
    std::vector<WORD> got;
    DVBT_REPLY r;
    for (const Bytes& read : c.reads) {
      buffer->Append(read.data(), static_cast<DWORD>(read.size()));
      while (buffer->Next(&r)) got.push_back(r.code);
    }
    EXPECT_EQ(c.codes, got) << c.name;
  }
}

class DvbtTest : public BackstageTest {
 protected:
  void SetUp() override {
    BackstageTest::SetUp();
    // Made on the unit clock: its scheduler takes part in stepping.
    sim_ = std::make_shared<hu::sim::DvbtSimulator>();
    std::string why;
    ASSERT_TRUE(sim_->Start(&why)) << why;
    conductor_ = std::make_unique<FakeWindow>(TEXT("KVO_Conductor"), TEXT("KVO_Conductor"));
  }
  void TearDown() override {
    BackstageTest::TearDown();
    conductor_.reset();
    front_.reset();
    if (sim_) sim_->Stop();
  }
  void Sim(std::vector<std::string> args) {
    std::string reply;
    ASSERT_TRUE(sim_->Command(args, &reply)) << reply;
  }
  // Services: 25 TV (three pages), 2 radio, none favourite.
  void LoadServices() {
    std::string text;
    for (int i = 0; i < 25; i++) text += "tv " + std::to_string(100 + i) + " TV" + std::to_string(i) + "\n";
    text += "radio 900 R1 2\nradio 901 R2 2\n";
    std::string why;
    ASSERT_TRUE(sim_->LoadText(text, &why)) << why;
  }
  DWORD Registry() {
    HKEY key;
    DWORD v = 0xDEAD, size = sizeof(v), type = 0;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\KVO\\SYSTEM"), 0, 0, &key) != ERROR_SUCCESS) return 0xDEAD;
    RegQueryValueEx(key, TEXT("DvbTModuleConnection"), NULL, &type, reinterpret_cast<BYTE*>(&v), &size);
    RegCloseKey(key);
    return v;
  }
  std::vector<Bytes> Commands(WORD code) {
    std::vector<Bytes> out;
    for (const Bytes& f : sim_->record().Received())
      if (f.size() >= 8 && (f[2] << 8 | f[3]) == code) out.push_back(Bytes(f.begin() + 6, f.end() - 2));
    return out;
  }
  void Connected() {
    LoadServices();
    Start(kTurkey);
    ASSERT_TRUE(StepUntil(10000, [] { return g_GhostDvbT.Phase() == 20; }));
    ASSERT_TRUE(StepUntil(3000, [] { return g_GhostDvbT.Status().lists[1].stored == 2; }));
    Step(500);
  }
  LRESULT Request(DWORD code, const void* data, DWORD size) {
    COPYDATASTRUCT cds = {code, size, const_cast<void*>(data)};
    return SendMessage(g_GhostDvbT.GetSafeHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  }

  std::shared_ptr<hu::sim::DvbtSimulator> sim_;
  std::unique_ptr<FakeWindow> conductor_;
  std::unique_ptr<FakeWindow> front_;
};

TEST_F(DvbtTest, KeepAliveConnectsAndFillsTheLists) {
  Connected();
  DVBT_STATUS s = g_GhostDvbT.Status();
  EXPECT_EQ(0x01, s.flags & 0x03);
  EXPECT_EQ(1u, Registry());
  auto told = conductor_->Messages(WM_DVBT_MODULE_STATE);
  ASSERT_EQ(1u, told.size());
  EXPECT_EQ(1u, told[0].wParam);
  // 25 services over three pages, all kept.
  EXPECT_EQ(25, s.lists[0].stored);
  EXPECT_EQ(25, s.lists[0].reported);
  EXPECT_EQ(124, s.lists[0].entries[24].lcn);
  EXPECT_EQ(u"TV24", std::u16string(s.lists[0].entries[24].name));
  EXPECT_EQ(u"DVBT-MOD-1.4.2", std::u16string(s.version));
  // The order of the first commands.
  std::vector<WORD> codes;
  for (const Bytes& f : sim_->record().Received()) codes.push_back(static_cast<WORD>(f[2] << 8 | f[3]));
  std::vector<WORD> head(codes.begin(), codes.begin() + 3);
  EXPECT_EQ((std::vector<WORD>{0x0700, 0x0702, 0x0108}), head);
  // Polling every second from here.
  size_t polls = Commands(0x0401).size() + Commands(0x0700).size();
  Step(3000);
  EXPECT_EQ(polls + 3, Commands(0x0401).size() + Commands(0x0700).size());
}

// backstage's close ends the DVB-T link as it ends the Bluetooth and iPod
// links: left to the process's end, its threads were waited for by a
// static destructor, after the upgrader had closed backstage.
TEST_F(DvbtTest, BackstagesCloseEndsTheLink) {
  Connected();
  ASSERT_TRUE(g_GhostDvbT.IsPortOpen());
  SendMessage(g_MainFrm.GetSafeHwnd(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(g_GhostDvbT.IsPortOpen());
  // The quit backstage's own loop would take.
  MSG quit;
  while (PeekMessage(&quit, NULL, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  const size_t polls = Commands(0x0401).size() + Commands(0x0700).size();
  Step(3000);
  EXPECT_EQ(polls, Commands(0x0401).size() + Commands(0x0700).size()) << "the keep-alive still polls";
}

TEST_F(DvbtTest, ASilentModuleRestartsAtTheSixteenthSecond) {
  Connected();
  Sim({"silence", "on"});
  Step(1000);  // the reply to the last poll is still seen
  DWORD t0 = GetTickCount();
  ASSERT_TRUE(StepUntil(20000, [&] { return Registry() == 0; }));
  DWORD waited = GetTickCount() - t0;
  EXPECT_GE(waited, 15000u);
  EXPECT_LE(waited, 17000u);
  EXPECT_EQ(0u, conductor_->Messages(WM_DVBT_MODULE_STATE).back().wParam);
}

TEST_F(DvbtTest, AnOpenInactiveFrontEndRestartsAtTheThirdSecond) {
  Connected();
  front_ = std::make_unique<FakeWindow>(TEXT("KVO_DvbT"), TEXT("KVO_DvbT"));
  front_->Answer(WM_COPYDATA, 1);
  Sim({"silence", "on"});
  Step(1000);
  DWORD t0 = GetTickCount();
  ASSERT_TRUE(StepUntil(10000, [&] { return Logged("Retry for module connection"); }));
  DWORD waited = GetTickCount() - t0;
  EXPECT_GE(waited, 2000u);
  EXPECT_LE(waited, 4000u);
  EXPECT_EQ(0u, Registry());
}

TEST_F(DvbtTest, ServiceChanges) {
  Connected();
  struct Case {
    const char* name;
    std::vector<DWORD> requests;
    WORD index;
    int tunes;  // 0x0200 commands
  };
  const Case cases[] = {
      {"direct to 3", {0x00000003}, 3, 1},
      {"up at the last", {0x00000018, 0x01000001}, 0, 2},
      {"down at 0", {0x00000000, 0x01000000}, 24, 2},
      {"three quick up-steps tune once", {0x00000000, 0x01000001, 0x01000001, 0x01000001}, 3, 2},
      {"an empty group does nothing", {0x00020000}, 0, 0},
      {"a group above 2 is refused", {0x00030001}, 0, 0},
  };
  // A tune ends with the module's current LCN read back and 0x0107.
  auto tuned = [&](size_t before) { return StepUntil(3000, [&] { return Commands(0x0107).size() > before; }); };
  for (const Case& c : cases) {
    size_t before = Commands(0x0200).size();
    for (DWORD v : c.requests) {
      size_t done = Commands(0x0107).size();
      Request(REQ_DVBT_CHANGE_SERVICE, &v, 4);
      if ((v >> 24) == 0 && (v >> 16) < 2) {
        ASSERT_TRUE(tuned(done)) << c.name;
      } else {
        Step(100);
      }
    }
    if (c.requests.size() > 1) {
      size_t done = Commands(0x0107).size();
      Step(400);
      ASSERT_TRUE(tuned(done)) << c.name;
    }
    Step(300);
    EXPECT_EQ(static_cast<size_t>(c.tunes), Commands(0x0200).size() - before) << c.name;
    if (c.tunes) {
      EXPECT_EQ(c.index, g_GhostDvbT.Status().index) << c.name;
    }
  }
  // The tuned LCN: index 3 of group 0.
  EXPECT_EQ((Bytes{1, 0x00, 103}), Commands(0x0200).back());
}

TEST_F(DvbtTest, Requests) {
  Connected();
  DWORD zero = 0, one = 1, xy = 0x00200010;
  Request(REQ_DVBT_BUTTON_PROCESSOR, &zero, 4);
  Request(REQ_DVBT_BUTTON_PROCESSOR, &one, 4);
  Request(REQ_DVBT_SCREEN_XY, &xy, 4);
  // No payload at all: read as 0.
  EXPECT_EQ(1, Request(REQ_DVBT_STATUS, nullptr, 0));
  EXPECT_EQ(1, Request(REQ_DVBT_CMD0500, nullptr, 0));
  Step(500);
  EXPECT_EQ(1u, Commands(0x0106).size());
  EXPECT_EQ((std::vector<Bytes>{{2}}), Commands(0x0001));
  EXPECT_EQ((std::vector<Bytes>{{0, 0}}), Commands(0x0400));
  EXPECT_EQ((std::vector<Bytes>{{0x03, 0x20, 0x01, 0xE0, 0x00, 0x10, 0x00, 0x20}}), Commands(0x0800));
  EXPECT_EQ((std::vector<Bytes>{{0, 0}}), Commands(0x0500));
}

TEST_F(DvbtTest, AnOvercountedPageKeepsOnlyWhatItHolds) {
  LoadServices();
  Sim({"overcount", "200"});
  Start(kTurkey);
  ASSERT_TRUE(StepUntil(10000, [] { return g_GhostDvbT.Status().lists[1].stored == 2; }));
  // The first page claimed 200 but held 10: 10 + 10 + 5.
  EXPECT_EQ(25, g_GhostDvbT.Status().lists[0].stored);
}

// Lists long enough, on a line slow to answer, that their load still runs
// when the next one is asked for (the UI state seen first, a second after
// the counts): each group keeps its own services, in the lists and in
// every record the front end gets.
TEST_F(DvbtTest, CrossingLoadsKeepEachGroupsOwnServices) {
  std::string text;
  for (int i = 0; i < 200; i++) text += "tv " + std::to_string(1000 + i) + " TV" + std::to_string(i) + "\n";
  for (int i = 0; i < 200; i++) text += "radio " + std::to_string(3000 + i) + " R" + std::to_string(i) + " 2\n";
  for (int i = 0; i < 100; i++) text += "fav " + std::to_string(5000 + i) + " F" + std::to_string(i) + "\n";
  std::string why;
  ASSERT_TRUE(sim_->LoadText(text, &why)) << why;
  Sim({"pace", "on"});
  Sim({"late", "400"});
  front_ = std::make_unique<FakeWindow>(TEXT("KVO_DvbT"), TEXT("KVO_DvbT"));
  front_->Answer(WM_COPYDATA, 1);
  Start(kTurkey);
  ASSERT_TRUE(StepUntil(10000, [] { return g_GhostDvbT.Phase() == 20; }));
  // Both loads through: the second one's last page asks for the LCN.
  ASSERT_TRUE(StepUntil(15000, [&] { return Commands(0x0208).size() >= 2; }));
  Step(2000);
  const char16_t* kPrefix[3] = {u"TV", u"R", u"F"};
  auto own = [&](const DVBT_STATUS& s, const char* where) {
    for (int g = 0; g < 3; g++)
      for (int i = 0; i < s.lists[g].stored; i++) {
        std::u16string name(s.lists[g].entries[i].name);
        if (name.rfind(kPrefix[g], 0) != 0) {
          ADD_FAILURE() << where << ": group " << g << " entry " << i << " is another group's";
          return;
        }
      }
  };
  DVBT_STATUS s = g_GhostDvbT.Status();
  EXPECT_EQ(100, s.lists[0].stored);
  EXPECT_EQ(100, s.lists[1].stored);
  EXPECT_EQ(100, s.lists[2].stored);
  own(s, "the lists");
  auto records = front_->Messages(WM_COPYDATA);
  ASSERT_FALSE(records.empty());
  for (const auto& r : records) {
    ASSERT_EQ(sizeof(DVBT_STATUS), r.data.size());
    auto record = std::make_unique<DVBT_STATUS>();
    memcpy(record.get(), r.data.data(), sizeof(DVBT_STATUS));
    own(*record, "a record");
  }
  // The second load was asked for while the first ran, and waited for it;
  // no page was filed where it was not asked for.
  EXPECT_TRUE(Logged("List load waits for the one running"));
  EXPECT_FALSE(Logged("not asked for"));
}

// A reply that does not come (lost on the line) is asked for again, a few
// times: a load started by the module's UI state, which the unit remembers
// at once, does not leave the lists stale for good.
TEST_F(DvbtTest, AnUnansweredListRequestIsAskedAgain) {
  struct Case {
    const char* name;
    WORD code;
    bool answers;  // the module answers again after the first ask
    size_t asks;   // of `code` in all
  };
  const Case cases[] = {
      {"counts", 0x0108, true, 2},
      {"a list", 0x0102, true, 4},  // group 0 twice, then 1 and 2
      {"the current LCN", 0x0208, true, 2},
      {"counts, never answered", 0x0108, false, 1 + CGhostDvbT::kAskRepeats},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (&c != cases) NewUnit();
    Sim({"v0701", "1"});  // the keep-alive polls the UI state
    Connected();
    std::string why;
    ASSERT_TRUE(sim_->LoadText("tv 300 NEW0\ntv 301 NEW1\nradio 900 R1 2\n", &why)) << why;
    const std::string code = std::to_string(c.code);
    Sim({"mute", code});
    const size_t before = Commands(c.code).size();
    Sim({"ui", "16"});  // the module's UI changed: the unit loads the lists
    ASSERT_TRUE(StepUntil(5000, [&] { return Commands(c.code).size() > before; }));
    if (c.answers) Sim({"mute", code});
    Step(15000);
    DVBT_STATUS s = g_GhostDvbT.Status();
    EXPECT_EQ(before + c.asks, Commands(c.code).size());
    if (!c.answers) {
      EXPECT_TRUE(Logged("No answer to 0x0108, given up"));
      EXPECT_EQ(u"TV0", std::u16string(s.lists[0].entries[0].name));
      continue;
    }
    EXPECT_EQ(2, s.lists[0].stored);
    EXPECT_EQ(u"NEW0", std::u16string(s.lists[0].entries[0].name));
    EXPECT_EQ(1, s.lists[1].stored);
  }
}

// The module's version as backstage keeps it in DVBTVersion.dat: written
// when it differs, so after dvbtflash brought the module to the card's
// version (which the card holds as the module reports it), the version the
// update saved stays and a second update finds DVB-T equal.
struct DvbtVersionCase {
  const char* what;
  const char* module;  // as its updater left it; nullptr: never updated
  const char* saved;   // DVBTVersion.dat before the start; nullptr: none
  const char* kept;
  size_t saves;
};

class DvbtVersionTest : public DvbtTest, public ::testing::WithParamInterface<DvbtVersionCase> {};

TEST_P(DvbtVersionTest, TheVersionFileIsWrittenOnChange) {
  const DvbtVersionCase& c = GetParam();
  if (c.module) {
    ASSERT_TRUE(hu::sim::SetModuleFirmware(hu::sim::kDvbtModule, c.module));
  }
  const std::string file = unit().fs() + "/NAND Flash/DVBTVersion.dat";
  if (c.saved) std::ofstream(file, std::ios::binary) << c.saved;
  Connected();
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(c.kept, std::string(std::istreambuf_iterator<char>(in), {}));
  EXPECT_EQ(c.saves, LogCount("Save Version Info"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DvbtVersionTest,
    ::testing::Values(DvbtVersionCase{"factory", nullptr, nullptr, hu::sim::kDvbtFactoryFirmware, 1},
                      DvbtVersionCase{"updated", "DVBT-MOD-2.0.0", "DVBT-MOD-2.0.0", "DVBT-MOD-2.0.0", 0},
                      DvbtVersionCase{"updated_older_file", "DVBT-MOD-2.0.0", "2\r\n", "DVBT-MOD-2.0.0", 1},
                      DvbtVersionCase{"name_of_20", "ABCDEFGHIJKLMNOPQRST-255.0.9", "x",
                                      "ABCDEFGHIJKLMNOPQRST-255.0.9", 1}),
    [](const auto& info) { return std::string(info.param.what); });

// "Power on" comes again while the unit is on (a stray message, a second
// sender): the running links stay as they are, the next power-off still
// stops them, and backstage's timers and the camera go on.
TEST_F(DvbtTest, StrayPowerOnsLeaveTheLinksAndTheCameraWorking) {
  Install("backview.exe");
  Connected();
  HWND main = g_MainFrm.GetSafeHwnd();
  UBAR_DATA ubar = {};
  COPYDATASTRUCT cds = {CD_UBAR_DATA, sizeof(ubar), &ubar};
  for (int i = 0; i < 20; i++) {
    SendMessage(main, WM_POWER_STATE, 1, 0);
    SendMessage(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    Step(1000);
  }
  EXPECT_EQ(20, g_GhostDvbT.Phase());
  size_t polls = Commands(0x0401).size() + Commands(0x0700).size();
  Step(3000);
  EXPECT_EQ(polls + 3, Commands(0x0401).size() + Commands(0x0700).size());
  // Off and on: the link closes and comes up again.
  SendMessage(main, WM_POWER_STATE, 0, 0);
  EXPECT_FALSE(g_GhostDvbT.IsPortOpen());
  SendMessage(main, WM_POWER_STATE, 1, 0);
  EXPECT_TRUE(StepUntil(10000, [] { return g_GhostDvbT.Phase() == 20; }));
  // Reverse brings the camera.
  hu::board::SetLine(LINE_REVERSE, true);
  EXPECT_TRUE(StepUntil(3000, [&] { return !conductor_->Messages(WM_REAR_CAM_INFO).empty(); }));
  EXPECT_TRUE(StepUntil(1000, [&] { return Running(u"backview.exe") == 1; }));
}

// A link of the test's own on the module's port.
class DvbtCloseTest : public DvbtTest {};

// The close waits for the link's threads five seconds in all: a reader
// that does not end (held here inside its receiver) does not hold the
// window thread for good while status records keep coming every second.
TEST_F(DvbtCloseTest, ACloseWaitsForTheLinkThreadsFiveSecondsInAll) {
  FakeWindow records(TEXT("KVO_Records"), TEXT("KVO_Records"));
  HANDLE release = CreateEvent(NULL, TRUE, FALSE, NULL);
  std::atomic<bool> held{false}, returned{false};
  auto link = std::make_unique<CModuleLink>(TEXT("COM6:"), TEXT("::TEST:"));
  ASSERT_TRUE(link->Open([&](const BYTE*, DWORD) {
    held = true;
    WaitForSingleObject(release, INFINITE);
    returned = true;
  }));
  link->Send(BuildDvbtFrame(0, 0x0700, nullptr, 0));
  ASSERT_TRUE(Until([&] { return held.load(); }));
  std::atomic<bool> closed{false}, done{false};
  // The sender sleeps on the unit clock like the link's threads, so each
  // of its seconds is seen by the close before the next one starts.
  std::thread sender = hu::StartClockThread([&] {
    UBAR_DATA ubar = {};
    COPYDATASTRUCT cds = {CD_UBAR_DATA, sizeof(ubar), &ubar};
    // A record a second while the close waits, then the clock alone.
    for (int i = 0; i < 60 && !closed; i++) {
      Sleep(1000);
      if (i < 30) SendMessage(records.hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    }
    done = true;
  });
  const DWORD start = GetTickCount();
  link->Close();
  const DWORD spent = GetTickCount() - start;
  const size_t taken = records.Messages(WM_COPYDATA).size();
  closed = true;
  while (!done) RunFor(10);
  sender.join();
  EXPECT_EQ(CModuleLink::kThreadEndWaitMs, spent);
  EXPECT_GE(taken, 4u);  // taken while it waited
  EXPECT_TRUE(Logged("::TEST:Link thread did not end"));
  EXPECT_FALSE(link->IsOpen());
  // Let go, the thread ends and its port closes with it: the port opens again.
  SetEvent(release);
  ASSERT_TRUE(Until([&] { return returned.load(); }));
  EXPECT_TRUE(Until([&] { return link->Open([](const BYTE*, DWORD) {}) != FALSE; }));
  link->Close();
  CloseHandle(release);
}

// A cut at any step of the version file's save leaves the old version or
// the new one, whole, twice in a row.
TEST_F(DvbtTest, APowerCutInTheVersionSaveLeavesTheOldOrTheNewVersion) {
  std::filesystem::create_directories(unit().fs() + "/NAND Flash");
  auto save = [](int version) { CGhostDvbT::CheckVersionFile(("DVBT-MOD-" + std::to_string(version) + ".0.0").c_str()); };
  auto load = [] {
    std::vector<BYTE> bytes;
    if (!hu::LoadFileCutSafe(TEXT("\\NAND Flash\\DVBTVersion.dat"), &bytes)) return -1;
    int v = -1;
    const std::string text(bytes.begin(), bytes.end());
    return sscanf(text.c_str(), "DVBT-MOD-%d.0.0", &v) == 1 && text == "DVBT-MOD-" + std::to_string(v) + ".0.0" ? v : -1;
  };
  EXPECT_GT(hu::test::CheckPowerCuts(unit().fs() + "/NAND Flash", save, load).cuts, 0);
}

}  // namespace
}  // namespace backstagetest
