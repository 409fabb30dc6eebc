// The deck simulator playing disc files, on a manual clock: the statuses of
// insertion, the player's commands, names and tags, the knobs, and the
// disc file format itself.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "deck_port.h"
#include "core/device_open.h"
#include "devices/board_control.h"
#include "devices/com_port.h"
#include "board_unit.h"
#include "hu/testing.h"
#include "hu/testing_power_cut.h"
#include "core/unit.h"
#include "sim/deck/deck_simulator.h"
#include "sim/deck/deck_tray.h"
#include "sim/deck/disc_file.h"

namespace {

using Bytes = std::vector<uint8_t>;
using FrameList = std::vector<Bytes>;  // {code, data...}

TEST(DiscFileTest, LinesByTable) {
  struct Case {
    std::string text;
    bool ok;
    std::string why;  // part of the reason
  } cases[] = {
      {"type dvd\ntitle 5:00 4:30\ntitle 90\n", true, ""},
      {"type 19\ncodepage 949\nfile /a/b.mp3 3 5 title=x y artist=z genre=13\n", true, ""},
      {"# comment\n\ntype cd\ntrack 1:00\r\n", true, ""},
      {"type vinyl\n", false, "line 1"},
      {"type cd\ntrack 1:75\n", false, "line 2"},
      {"file /a.mp3 16 5\n", false, "TYPECODE"},
      {"file /a.mp3 3 5 colour=red\n", false, "unknown tag"},
      {"video secam\n", false, "unknown line"},
  };
  for (const Case& c : cases) {
    hu::sim::Disc disc;
    std::string why;
    EXPECT_EQ(c.ok, hu::sim::ParseDisc(c.text, &disc, &why)) << c.text;
    if (!c.ok) {
      EXPECT_NE(std::string::npos, why.find(c.why)) << why;
    }
  }
  hu::sim::Disc disc;
  std::string why;
  ASSERT_TRUE(hu::sim::ParseDisc("type 3\nfile /x.mp3 3 5 title=a b c album=d\nfolder /f\nfile /f/y.mp3 3 1:05\n",
                                 &disc, &why));
  ASSERT_EQ(4u, disc.entries.size());
  EXPECT_EQ("a b c", disc.entries[1].title);
  EXPECT_EQ("d", disc.entries[1].album);
  EXPECT_EQ(65, disc.entries[3].length);
  EXPECT_EQ((std::vector<int>{1, 2}), disc.Listing(0, true));
  EXPECT_EQ((std::vector<int>{-1, 3}), disc.Listing(2, true));
  EXPECT_EQ((std::vector<int>{3}), disc.Listing(2, false));
}

class DeckPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(sim_.Start(&why)) << why;
    port_ = OpenDeckPort();
    ASSERT_NE(INVALID_HANDLE_VALUE, port_);
    Run({"ack", "none"});
    Run({"version", "3", "0", "0"});
    Frames();
  }
  void TearDown() override {
    CloseHandle(port_);
    sim_.Stop();
  }
  bool Run(std::vector<std::string> args) {
    std::string reply;
    return sim_.Command(args, &reply);
  }
  void Command(uint8_t code, Bytes params) {
    Bytes f = {static_cast<uint8_t>(params.size() + 2), code};
    f.insert(f.end(), params.begin(), params.end());
    uint8_t sum = 0;
    for (uint8_t b : f) sum = static_cast<uint8_t>(sum + b);
    f.push_back(static_cast<uint8_t>(~sum));
    DWORD put = 0;
    ASSERT_TRUE(hu::ComPortOf(port_)->Write(f.data(), static_cast<DWORD>(f.size()), &put));
  }
  // Bytes waiting on the line, read now.
  size_t Drain() {
    auto p = hu::ComPortOf(port_);
    COMSTAT st;
    DWORD errors;
    p->ClearError(&errors, &st);
    if (!st.cbInQue) return 0;
    Bytes buf(st.cbInQue);
    DWORD n = 0;
    p->Read(buf.data(), st.cbInQue, &n);
    rx_.insert(rx_.end(), buf.begin(), buf.begin() + n);
    read_ += n;
    return n;
  }
  // Every frame the deck has sent so far, once it has done what the time
  // and the commands asked: it counts what it wrote, so this reads exactly
  // that much, however long the kernel's terminal holds some of it.
  FrameList Frames() {
    CatchUp();
    for (int waited = 0; read_ < deck_->BytesSent() && waited < 2000; waited++)
      if (!Drain()) usleep(5000);
    EXPECT_EQ(deck_->BytesSent(), read_) << "the deck's bytes did not all arrive";
    FrameList out;
    for (size_t i = 0; i + 1 < rx_.size() && i + rx_[i] < rx_.size(); i += rx_[i] + 1)
      out.push_back(Bytes(rx_.begin() + i + 1, rx_.begin() + i + rx_[i]));
    rx_.clear();
    return out;
  }
  static Bytes Find(const FrameList& frames, uint8_t code) {
    for (const Bytes& f : frames)
      if (f[0] == code) return Bytes(f.begin() + 1, f.end());
    return {};
  }
  // Data byte `i` of the first `code` frame; -1 when there is none.
  static int Byte(const FrameList& frames, uint8_t code, size_t i) {
    Bytes d = Find(frames, code);
    return i < d.size() ? d[i] : -1;
  }
  static Bytes FindLast(const FrameList& frames, uint8_t code) {
    Bytes last;
    for (const Bytes& f : frames)
      if (f[0] == code) last = Bytes(f.begin() + 1, f.end());
    return last;
  }
  static std::vector<uint8_t> Codes(const FrameList& frames) {
    std::vector<uint8_t> out;
    for (const Bytes& f : frames) out.push_back(f[0]);
    return out;
  }
  // Moves the unit clock on in steps, giving the deck's thread time for
  // each and keeping what it sends.
  void Advance(int ms) {
    for (int t = 0; t < ms; t += 100) {
      board_.unit().Advance(100);
      CatchUp();
      Drain();
    }
  }
  // The deck has done what the time so far and the commands sent so far
  // asked of it, however long a loaded machine kept its threads.
  void CatchUp() {
    for (int waited = 0; !(deck_->scheduler().CaughtUp() && deck_->AllHandled()) && waited < 1000; waited++)
      usleep(5000);
  }

  // The unit stops, the deck on the line with it; then a deck starts again
  // and has its first tick with the port open.
  void StartAgain(const std::function<void()>& while_stopped = {}) {
    CloseHandle(port_);
    deck_->Stop();
    if (while_stopped) while_stopped();
    again_.push_back(std::make_unique<hu::sim::DeckSimulator>());
    deck_ = again_.back().get();
    std::string reply;
    ASSERT_TRUE(deck_->Start(&reply)) << reply;
    port_ = OpenDeckPort();
    ASSERT_NE(INVALID_HANDLE_VALUE, port_);
    read_ = 0;
    deck_->Command({"ack", "none"}, &reply);
    Advance(1000);
  }

  hu::test::BoardUnit board_{hu::test::Unit::Options{.manual_clock = true}};
  hu::sim::DeckSimulator sim_;
  HANDLE port_ = INVALID_HANDLE_VALUE;
  Bytes rx_;
  uint64_t read_ = 0;  // bytes taken from the line since the port opened
  hu::sim::DeckSimulator* deck_ = &sim_;  // the deck on the line now
  std::vector<std::unique_ptr<hu::sim::DeckSimulator>> again_;  // the decks started again
};

TEST_F(DeckPlayerTest, WhatHoldsNoDiscIsRefusedWithAPlainReason) {
  char tmpl[] = "/tmp/hu-deck-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    return dir + "/" + name;
  };
  struct Case {
    std::string path;
    const char* why;  // part of the reason
  } cases[] = {
      {dir, "is not a disc file"},
      {write("empty.disc", ""), "is empty"},
      {write("noise.disc", std::string("\x1b[2J\x00\xff\xfe garbage\x07", 17)), "binary data"},
      {write("notes.disc", "# nothing here\n\n"), "no title, track or file"},
      {write("bad.disc", "type cd\nsmell \xe2\x80\x8b\tfunny\n"), "line 2: unknown line"},
      {dir + "/none.disc", "cannot read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string reply;
    EXPECT_FALSE(sim_.Command({"insert", c.path}, &reply));
    EXPECT_NE(std::string::npos, reply.find(c.why)) << reply;
    for (char ch : reply) EXPECT_FALSE(static_cast<uint8_t>(ch) < 0x20 || ch == 0x7F) << reply;
    // The deck reported nothing: no disc is loading.
    EXPECT_TRUE(Find(Frames(), 0xCB).empty());
  }
  std::filesystem::remove_all(dir);
}

TEST_F(DeckPlayerTest, LockedFilmDiscAsksForThePassword) {
  ASSERT_TRUE(Run({"insert", DECK_DATA_DIR "/dvd.disc"}));
  FrameList f = Frames();
  EXPECT_EQ((std::vector<uint8_t>{0xCB, 0xCD, 0xCB, 0xCB, 0xCF, 0xD2, 0xCC}), Codes(f));
  EXPECT_EQ(5, f[3][1]);  // loaded and ready: trayState 1
  EXPECT_EQ(11, Byte(f, 0xD2, 4));
  EXPECT_EQ((Bytes{1, 0, 1, 0, 2, 0, 3, 0, 0, 0, 0x00, 0x05, 0x00}), Find(f, 0xCF));
  uint32_t status = 0;
  // No picture while the disc waits for its password.
  ASSERT_TRUE(hu::board::VideoStatus(3, &status));
  EXPECT_EQ(0u, status & 0x0E);
  // Play is refused while locked; a wrong answer asks again.
  Command(70, {});
  EXPECT_EQ(11, Byte(Frames(), 0xD2, 4));
  Command(106, {0});
  f = Frames();
  EXPECT_EQ(11, Byte(f, 0xD2, 4));
  EXPECT_TRUE(Find(f, 0xCC).empty());
  ASSERT_TRUE(hu::board::VideoStatus(3, &status));
  EXPECT_EQ(0u, status & 0x0E);
  Command(106, {1});
  f = Frames();
  EXPECT_EQ(0, Byte(f, 0xD2, 4));
  EXPECT_EQ(2, Byte(f, 0xCC, 0));
  ASSERT_TRUE(hu::board::VideoStatus(3, &status));
  EXPECT_EQ(0x0Eu, status & 0x0E);  // port 3 locked, NTSC
  EXPECT_EQ(0u, status & 0x20);
  // The second title.
  Command(99, {2});
  EXPECT_EQ((Bytes{2, 0, 1, 0, 2, 0, 1, 0, 0, 0, 0x00, 0x01, 0x30}), Find(Frames(), 0xCF));
  ASSERT_TRUE(Run({"eject"}));
  Frames();
  ASSERT_TRUE(hu::board::VideoStatus(3, &status));
  EXPECT_EQ(0u, status & 0x0E);
}

// The deck's own discs are discs like any disc file: loaded and ready, they
// play, pause and answer the player's status request.
TEST_F(DeckPlayerTest, ItsOwnDiscsPlayAsDiscFiles) {
  struct Case {
    const char* disc;
    uint8_t type;
    uint8_t items;  // 0xCF's item count
  } cases[] = {{"dvd", 1, 3}, {"cd", 9, 4}, {"mp3", 3, 4}, {"video", 0x30, 2}, {"5", 5, 4}, {"2", 2, 3}};
  for (const Case& c : cases) {
    ASSERT_TRUE(Run({"insert", c.disc}));
    FrameList f = Frames();
    std::vector<uint8_t> codes = Codes(f);
    ASSERT_LE(5u, codes.size()) << c.disc;
    EXPECT_EQ((std::vector<uint8_t>{0xCB, 0xCD, 0xCB, 0xCB, 0xCF}), std::vector<uint8_t>(codes.begin(), codes.begin() + 5))
        << c.disc;
    EXPECT_EQ(5, f[3][1]) << c.disc << ": loaded and ready";
    EXPECT_EQ(c.type, Byte(f, 0xCD, 0)) << c.disc;
    EXPECT_EQ(c.items, Byte(f, 0xCF, 6)) << c.disc;
    EXPECT_EQ((Bytes{2, 0, 0}), FindLast(f, 0xCC)) << c.disc << ": playing";
    Command(74, {});
    EXPECT_EQ((Bytes{8, 0, 0}), FindLast(Frames(), 0xCC)) << c.disc << ": paused";
    Command(133, {});
    f = Frames();
    EXPECT_EQ(5, Byte(f, 0xCB, 0)) << c.disc;
    EXPECT_EQ(8, Byte(f, 0xCC, 0)) << c.disc;
    EXPECT_EQ(c.type, Byte(f, 0xCD, 0)) << c.disc;
    Command(70, {});
    EXPECT_EQ((Bytes{2, 0, 0}), FindLast(Frames(), 0xCC)) << c.disc << ": playing again";
  }
  EXPECT_FALSE(Run({"insert", "vinyl"}));
}

// A disc stays in the tray of a deck that is stopped and started again,
// until it is ejected.
TEST_F(DeckPlayerTest, TheDiscStaysInTheTrayAcrossStarts) {
  struct Case {
    std::vector<std::string> before;  // what the first deck was told
    int disc;                         // the state the next deck reports at its start
    int type;                         // the type it reports with it, -1: none
  } cases[] = {
      {{"insert", "cd"}, 5, 9},
      {{"insert", DECK_DATA_DIR "/korean.disc"}, 5, 19},
      {{"eject"}, 7, -1},
  };
  for (const Case& c : cases) {
    const std::string& what = c.before.back();
    std::string reply;
    ASSERT_TRUE(deck_->Command(c.before, &reply)) << reply;
    Frames();
    ASSERT_NO_FATAL_FAILURE(StartAgain());
    FrameList f = Frames();
    EXPECT_EQ(c.disc, Byte(f, 0xCB, 0)) << what;
    EXPECT_EQ(c.type, Byte(f, 0xCD, 0)) << what;
    if (c.type < 0) continue;
    // Ready and stopped: it plays when the player asks.
    Command(133, {});
    EXPECT_EQ(1, Byte(Frames(), 0xCC, 0)) << what;
    Command(70, {});
    EXPECT_EQ(2, Byte(Frames(), 0xCC, 0)) << what;
  }
}

// The deck keeps a file disc's place with the disc: started again, it is at
// the file it was playing (the player keeps only the item's number and the
// time, and seeks the time in it). A track disc comes back at its first
// track: its player selects the track. A place that names no file of the
// disc is not taken.
TEST_F(DeckPlayerTest, AKeptFileDiscComesBackAtItsFile) {
  struct Case {
    const char* what;
    std::vector<std::string> disc;
    Bytes select;               // command 100's bytes, empty: none
    const char* place;          // written in the place file instead, or null
    const char* item;           // what `state` says after the start
  } cases[] = {
      {"file 3", {"insert", "mp3"}, {0, 3}, nullptr, "item 3 "},
      {"a file in a folder", {"insert", "mp3"}, {}, "4 2\n", "item 2 "},
      {"a folder is no place", {"insert", "mp3"}, {}, "0 4\n", "item 1 "},
      {"past the folder's end", {"insert", "mp3"}, {}, "0 9\n", "item 1 "},
      {"no folder", {"insert", "mp3"}, {}, "3 1\n", "item 1 "},
      {"not numbers", {"insert", "mp3"}, {}, "x\n", "item 1 "},
      {"track 3 of a CD", {"insert", "cd"}, {0, 3}, nullptr, "item 1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string reply;
    ASSERT_TRUE(deck_->Command(c.disc, &reply)) << reply;
    if (!c.select.empty()) Command(100, c.select);
    Frames();
    if (c.place) std::ofstream(hu::UnitRoot() + "/deck.place") << c.place;
    ASSERT_NO_FATAL_FAILURE(StartAgain());
    Frames();
    deck_->Command({"state"}, &reply);
    EXPECT_NE(std::string::npos, reply.find(c.item)) << reply;
  }
  // Ejected, the disc's place goes with it.
  std::string reply;
  deck_->Command({"eject"}, &reply);
  Frames();
  EXPECT_FALSE(std::filesystem::exists(hu::UnitRoot() + "/deck.place"));
}

// A DVD comes back at its title, chapter and time: where it was paused, or
// where it had played to when the unit stopped; started, it plays on from
// there. A kept place the disc has not (a title or chapter beyond its own, a
// time past the chapter's end, a file disc's place) brings it back at its
// start, or at its chapter's.
TEST_F(DeckPlayerTest, AKeptDvdComesBackAtItsTitleChapterAndTime) {
  struct Case {
    const char* what;
    std::function<void()> play;
    const char* place;  // written in the place file instead, or null
    int title, chapter, seconds;  // seconds -1: where it had played to
  } cases[] = {
      {"chapter 2, 7 s in",
       [this] {
         Command(100, {0, 2});
         Advance(7000);
       },
       nullptr, 1, 2, -1},
      {"title 2, paused 4 s in",
       [this] {
         Command(99, {2});
         Advance(4000);
         Command(74, {});
         Advance(3000);
       },
       nullptr, 2, 1, -1},
      {"stopped in chapter 3",
       [this] {
         Command(100, {0, 3});
         Advance(5000);
         Command(66, {1});
       },
       nullptr, 1, 3, 0},
      {"a title it has not", [] {}, "title 3 1 10\n", 1, 1, 0},
      {"a chapter its title has not", [] {}, "title 2 2 5\n", 1, 1, 0},
      {"past the chapter's end", [] {}, "title 2 1 95\n", 2, 1, 0},
      {"a file disc's place", [] {}, "1 2\n", 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string reply;
    ASSERT_TRUE(deck_->Command({"insert", "dvd"}, &reply)) << reply;
    c.play();
    Frames();
    deck_->Command({"state"}, &reply);
    int seconds = c.seconds;
    if (seconds < 0) {
      const size_t at = reply.find(" at ");
      ASSERT_NE(std::string::npos, at) << reply;
      seconds = atoi(reply.c_str() + at + 4);
      ASSERT_GT(seconds, 2) << reply;
    }
    ASSERT_NO_FATAL_FAILURE(StartAgain([&] {
      if (c.place) std::ofstream(hu::UnitRoot() + "/deck.place") << c.place;
    }));
    Frames();
    deck_->Command({"state"}, &reply);
    const std::string at = "item " + std::to_string(c.chapter) + " at " + std::to_string(seconds) + " s";
    EXPECT_NE(std::string::npos, reply.find(at)) << reply;
    EXPECT_NE(std::string::npos, reply.find("title " + std::to_string(c.title) + ",")) << reply;
    // It tells the player so, and told to play it goes on from there.
    Command(133, {});
    FrameList f = Frames();
    const Bytes item = Find(f, 0xCF);
    ASSERT_GE(item.size(), 3u);
    EXPECT_EQ((Bytes{static_cast<uint8_t>(c.title), 0, static_cast<uint8_t>(c.chapter)}),
              Bytes(item.begin(), item.begin() + 3));
    EXPECT_EQ((Bytes{0, 0, static_cast<uint8_t>(seconds), 0}), Find(f, 0xCE));
    Command(70, {});
    Advance(1000);
    f = Frames();
    EXPECT_EQ((Bytes{0, 0, static_cast<uint8_t>(seconds + 1), 0}), FindLast(f, 0xCE));
  }
}

// Kept in the unit's folder, the tray holds the old disc or the new one
// wherever the power goes while it is written.
TEST(DeckTrayTest, APowerCutLeavesTheOldDiscOrTheNew) {
  hu::test::Unit unit;
  const std::string discs[] = {"type cd\ntrack 1:00\n", "type dvd\ntitle 1:00\n", ""};
  auto load = [&] {
    const std::string text = hu::sim::TrayDisc();
    for (int i = 0; i < 3; i++)
      if (text == discs[i]) return i;
    return -1;
  };
  hu::test::PowerCutResult r = hu::test::CheckPowerCuts(
      hu::UnitRoot(), [&](int version) { ASSERT_TRUE(hu::sim::SetTrayDisc(discs[version])); }, load);
  EXPECT_GT(r.steps, 0);
}

// The place is kept the same way: the old one or the new one.
TEST(DeckTrayTest, APowerCutLeavesTheOldPlaceOrTheNew) {
  hu::test::Unit unit;
  const hu::sim::TrayPlace places[] = {{0, 1}, {4, 12}, {7, 300}};
  auto load = [&] {
    hu::sim::TrayPlace p;
    if (!hu::sim::TrayPlaceOf(&p)) return -1;
    for (int i = 0; i < 3; i++)
      if (p.folder == places[i].folder && p.item == places[i].item) return i;
    return -1;
  };
  hu::test::PowerCutResult r = hu::test::CheckPowerCuts(
      hu::UnitRoot(), [&](int version) { ASSERT_TRUE(hu::sim::SetTrayPlace(&places[version])); }, load);
  EXPECT_GT(r.steps, 0);
}

// A DVD's kept place is read back as it was written, and only a whole one
// is taken.
TEST(DeckTrayTest, OnlyAWholeTitlePlaceIsTaken) {
  struct Case {
    const char* text;
    bool taken;
    int title, chapter, seconds;
  } cases[] = {
      {"title 2 3 125\n", true, 2, 3, 125},
      {"title\t1 1 0 \r\nlater lines\n", true, 1, 1, 0},
      {"title 0 1 0\n", false, 0, 0, 0},
      {"title 1 0 0\n", false, 0, 0, 0},
      {"title 1 1\n", false, 0, 0, 0},
      {"title 1 1 1 1\n", false, 0, 0, 0},
      {"title1 1 1\n", false, 0, 0, 0},
      {"title 1 1 2147483648\n", false, 0, 0, 0},
      {"4 12\n", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    hu::sim::TitlePlace p = {-5, -5, -5};
    EXPECT_EQ(c.taken, hu::sim::ParseTitlePlace(c.text, &p)) << c.text;
    if (c.taken) {
      EXPECT_EQ(c.title, p.title) << c.text;
      EXPECT_EQ(c.chapter, p.chapter) << c.text;
      EXPECT_EQ(c.seconds, p.seconds) << c.text;
      hu::sim::TitlePlace again;
      ASSERT_TRUE(hu::sim::ParseTitlePlace(hu::sim::TitlePlaceText(p), &again));
      EXPECT_EQ(p.seconds, again.seconds);
    } else {
      EXPECT_EQ(-5, p.title) << c.text;
    }
  }
  // Kept as the tray's place is: the old one or the new one through a cut.
  hu::test::Unit unit;
  const hu::sim::TitlePlace places[] = {{1, 1, 0}, {2, 1, 40}, {1, 3, 300}};
  auto load = [&] {
    hu::sim::TitlePlace p;
    if (!hu::sim::TitlePlaceOf(&p)) return -1;
    for (int i = 0; i < 3; i++)
      if (p.title == places[i].title && p.chapter == places[i].chapter && p.seconds == places[i].seconds) return i;
    return -1;
  };
  hu::test::PowerCutResult r = hu::test::CheckPowerCuts(
      hu::UnitRoot(), [&](int version) { ASSERT_TRUE(hu::sim::SetTitlePlace(places[version])); }, load);
  EXPECT_GT(r.steps, 0);
}

// A kept place is two numbers that fit their fields, or none: a file that
// holds anything else brings the disc back at its first file.
TEST(DeckTrayTest, OnlyAWholePlaceIsTaken) {
  struct Case {
    const char* text;
    bool taken;
    int folder, item;
  } cases[] = {
      {"4 12\n", true, 4, 12},
      {"0 1", true, 0, 1},
      {"  7\t300 \r\nlater lines\n", true, 7, 300},
      {"2147483647 2147483647\n", true, 2147483647, 2147483647},
      {"2147483648 1\n", false, 0, 0},
      {"1 99999999999999999999\n", false, 0, 0},
      {"-1 3\n", false, 0, 0},
      {"3 0\n", false, 0, 0},
      {"3\n", false, 0, 0},
      {"3 4 5\n", false, 0, 0},
      {"3 4x\n", false, 0, 0},
      {"\n3 4\n", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    hu::sim::TrayPlace p = {-5, -5};
    EXPECT_EQ(c.taken, hu::sim::ParseTrayPlace(c.text, &p)) << c.text;
    if (c.taken) {
      EXPECT_EQ(c.folder, p.folder) << c.text;
      EXPECT_EQ(c.item, p.item) << c.text;
    } else {
      EXPECT_EQ(-5, p.folder) << c.text;
    }
  }
}

// `state` names the last command with its bytes, past the set-up poll that
// keeps coming, and the settings groups as the deck holds them.
TEST_F(DeckPlayerTest, StateShowsTheLastCommandButThePoll) {
  ASSERT_TRUE(Run({"insert", DECK_DATA_DIR "/cd.disc"}));
  Frames();
  Command(4, {0, 128, 0, 0, 0, 0, 0, 0, 7});
  Command(99, {2});
  Command(130, Bytes(hu::sim::DeckSimulator::ParamCount(130), 0));
  Frames();
  std::string reply;
  ASSERT_TRUE(sim_.Command({"state"}, &reply));
  EXPECT_NE(std::string::npos, reply.find("last but the poll 99 {2}\n")) << reply;
  EXPECT_NE(std::string::npos, reply.find("group 4 0 128 0 0 0 0 0 0 7\n")) << reply;
}

TEST_F(DeckPlayerTest, StatusRequestReportsEveryStatus) {
  ASSERT_TRUE(Run({"insert", DECK_DATA_DIR "/cd.disc"}));
  Frames();
  Command(133, {});
  EXPECT_EQ((std::vector<uint8_t>{0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD2}), Codes(Frames()));
  Run({"version", "2", "9", "9"});
  Frames();
  Command(133, {});
  EXPECT_EQ((std::vector<uint8_t>{0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD2, 0xDA}), Codes(Frames()));
}

TEST_F(DeckPlayerTest, PlayTimeRunsAndTheNextItemFollows) {
  ASSERT_TRUE(Run({"insert", DECK_DATA_DIR "/cd.disc"}));
  Frames();
  Command(100, {0, 3});  // the 10-s track
  Frames();
  Advance(3000);  // one second a tick (the first may report the disc state)
  Bytes time = FindLast(Frames(), 0xCE);
  ASSERT_EQ(4u, time.size());
  EXPECT_LE(1, time[2]);
  EXPECT_GE(3, time[2]);
  Advance(9000);
  FrameList f = Frames();
  EXPECT_EQ(4, Byte(f, 0xCF, 0));  // the track ended: the next plays
  // Fast forward doubles the speed each time: state 7, n in 0xD2 byte 1.
  Command(77, {128});
  f = Frames();
  EXPECT_EQ(7, Byte(f, 0xCC, 0));
  EXPECT_EQ(1, Byte(f, 0xD2, 1));
  Command(77, {128});
  EXPECT_EQ(2, Byte(Frames(), 0xD2, 1));
  Command(70, {});
  Frames();
  // Play modes: 0xD2 byte 2, sent only on a change.
  Command(88, {1});
  EXPECT_EQ(4, Byte(Frames(), 0xD2, 2));
  Command(88, {1});
  EXPECT_TRUE(Find(Frames(), 0xD2).empty());
  Command(90, {1});
  EXPECT_EQ(15, Byte(Frames(), 0xD2, 2));
  // The last track ends: the deck stops.
  Command(100, {0, 4});
  Command(72, {0, 2, 40, 0});  // 5 s before its end
  EXPECT_EQ((Bytes{0, 2, 40, 0}), FindLast(Frames(), 0xCE));
  Advance(7000);
  EXPECT_EQ((Bytes{1, 0, 0}), FindLast(Frames(), 0xCC));
}

// Ejected by the knob or by command 67, the deck stops playing: no more
// play time, its tray reported again every few seconds and its status
// answered without a disc, so that a player started now learns it is empty.
TEST_F(DeckPlayerTest, AnEjectedDeckStopsAndReportsItsEmptyTray) {
  for (bool knob : {true, false}) {
    SCOPED_TRACE(knob ? "eject knob" : "command 67");
    ASSERT_TRUE(Run({"insert", DECK_DATA_DIR "/cd.disc"}));
    Advance(2000);
    ASSERT_FALSE(Find(Frames(), 0xCE).empty()) << "it plays";
    if (knob) {
      ASSERT_TRUE(Run({"eject"}));
    } else {
      Command(67, {});
    }
    FrameList f = Frames();
    EXPECT_EQ(7, FindLast(f, 0xCB)[0]);
    EXPECT_EQ((Bytes{1, 0, 0}), FindLast(f, 0xCC));
    Advance(6000);
    f = Frames();
    EXPECT_TRUE(Find(f, 0xCE).empty()) << "no play time without a disc";
    EXPECT_EQ((Bytes{7, 0}), FindLast(f, 0xCB));
    Command(133, {});
    f = Frames();
    EXPECT_EQ(7, Byte(f, 0xCB, 0));
    EXPECT_EQ(1, Byte(f, 0xCC, 0));
    EXPECT_EQ(0, Byte(f, 0xCD, 0));
    EXPECT_TRUE(Find(f, 0xCF).empty());
    // Nothing to pause or step through.
    Command(74, {});
    Command(79, {});
    f = Frames();
    EXPECT_TRUE(Find(f, 0xCC).empty());
    EXPECT_TRUE(Find(f, 0xCE).empty());
  }
}

// While it plays the deck reports its play mode with each second's time, so
// that the player, which sets a mode only when a report differs from the
// user's choice, reaches it. Repeat (88) and random (90) are settings of
// their own: turning one off leaves the other; repeat turned on ends random.
TEST_F(DeckPlayerTest, ThePlayModeIsReportedWhilePlaying) {
  ASSERT_TRUE(Run({"insert", DECK_DATA_DIR "/cd.disc"}));
  Frames();
  Advance(3000);
  FrameList f = Frames();
  size_t modes = 0;
  for (const Bytes& frame : f) modes += frame[0] == 0xD2;
  EXPECT_LE(2u, modes);
  EXPECT_EQ(3, Byte(f, 0xD2, 2));
  Command(74, {});  // paused: no reports
  Frames();
  Advance(3000);
  EXPECT_TRUE(Find(Frames(), 0xD2).empty());
  Command(70, {});
  Frames();
  struct Step {
    uint8_t command, value;
    int mode;  // reported at once, -1 none (no change)
  } steps[] = {{88, 1, 4},  {90, 1, 15}, {88, 0, -1}, {90, 0, 3},  {90, 1, 15},
               {90, 0, 3},  {88, 1, 4},  {90, 0, -1}, {90, 1, 15}, {88, 1, 4}};
  for (const Step& s : steps) {
    Command(s.command, {s.value});
    Bytes mode = FindLast(Frames(), 0xD2);
    EXPECT_EQ(s.mode, mode.empty() ? -1 : mode[2]) << int(s.command) << " " << int(s.value);
  }
  Advance(1000);
  EXPECT_EQ(4, FindLast(Frames(), 0xD2)[2]);
  // A film reports its normal mode as a film's once told it.
  ASSERT_TRUE(Run({"insert", "dvd"}));
  Frames();
  Command(88, {0});
  EXPECT_EQ(2, FindLast(Frames(), 0xD2)[2]);
}

TEST_F(DeckPlayerTest, NamesInTheDiscsCodePage) {
  ASSERT_TRUE(Run({"insert", DECK_DATA_DIR "/korean.disc"}));
  FrameList f = Frames();
  EXPECT_EQ(19, Byte(f, 0xCD, 0));
  EXPECT_EQ(2, Byte(f, 0xCC, 0));
  Command(140, {2, 0, 1});
  Bytes d = Find(Frames(), 0xD5);
  ASSERT_LE(12u, d.size());
  EXPECT_EQ((Bytes{2, 0, 1, 3}), Bytes(d.begin(), d.begin() + 4));
  // 봄날.mp3 in code page 949, to the end of the data: nothing pads it.
  EXPECT_EQ((Bytes{0xBA, 0xBD, 0xB3, 0xAF, '.', 'm', 'p', '3'}), Bytes(d.begin() + 11, d.end()));
  // Tags in the code page, the genre byte at 131.
  Command(140, {3, 0, 1});
  d = Find(Frames(), 0xD5);
  ASSERT_EQ(132u, d.size());
  EXPECT_EQ(0xBA, d[7]);
  EXPECT_EQ(13, d[131]);
  // The folder: entered at once, " .." first.
  Command(81, {2});
  Command(81, {2});
  Command(81, {2});
  Frames();
  Command(81, {5});
  f = Frames();
  Bytes folder = Find(f, 0xD5);
  ASSERT_LE(5u, folder.size());
  EXPECT_EQ((Bytes{1, 0, 4, 0, 3}), Bytes(folder.begin(), folder.begin() + 5));
  // Its path ("\겨울" in the code page: five bytes) ends the data.
  ASSERT_LE(17u, folder.size());
  EXPECT_EQ(5, folder[16]);
  EXPECT_EQ(17u + 5, folder.size());
  Command(140, {2, 0, 1});
  d = Find(Frames(), 0xD5);
  EXPECT_EQ((Bytes{16}), Bytes(d.begin() + 3, d.begin() + 4));
  EXPECT_EQ((Bytes{' ', '.', '.'}), Bytes(d.begin() + 11, d.end()));  // in the code page too
}

TEST_F(DeckPlayerTest, WideNamesWithTagsInTheCodePage) {
  ASSERT_TRUE(Run({"insert", DECK_DATA_DIR "/arabic.disc"}));
  EXPECT_EQ(3, Byte(Frames(), 0xCD, 0));
  // Row 1 of the folder the deck starts in is " ..", row 2 its first song.
  Command(140, {2, 0, 2});
  Bytes d = Find(Frames(), 0xD5);
  ASSERT_LE(16u, d.size());
  // An Arabic letter in 16-bit text, the extension in single bytes.
  EXPECT_EQ(0x06, d[11]);
  EXPECT_EQ((Bytes{'.', 'm', 'p', '3'}), Bytes(d.end() - 4, d.end()));
  Command(140, {3, 0, 2});
  d = Find(Frames(), 0xD5);
  ASSERT_EQ(132u, d.size());
  EXPECT_GE(d[7], 0xC1) << "an Arabic letter of code page 1256";
}

TEST_F(DeckPlayerTest, TheTopFolderIsRequestedAsOneOnEveryDeck) {
  struct Case {
    std::string major, minor;  // version major.minor.minor
    uint8_t reported;          // the top folder's number in the report
    uint8_t startFolder;       // the number of the folder of the disc's first song, where the deck starts
    uint8_t startItems;        // its entries (" .." counts on a 300 deck)
    bool toldAtInsert;         // a 300 deck reports the folder it starts in; an older one is asked
  } cases[] = {{"3", "0", 0, 1, 4, true}, {"2", "9", 1, 2, 3, false}};
  for (const Case& c : cases) {
    Run({"version", c.major, c.minor, c.minor});
    ASSERT_TRUE(Run({"insert", DECK_DATA_DIR "/arabic.disc"}));
    const Bytes start{1, 0, c.startFolder, 0, c.startItems};
    FrameList frames = Frames();
    Bytes told = Find(frames, 0xD5);
    EXPECT_EQ(c.toldAtInsert, told.size() >= 5 && Bytes(told.begin(), told.begin() + 5) == start) << c.major;
    // The item report names the start folder on an older deck (a 300 deck
    // leaves it 0 and says it in the folder report).
    Bytes item = Find(frames, 0xCF);
    ASSERT_LE(5u, item.size()) << c.major;
    EXPECT_EQ(c.toldAtInsert ? 0 : c.startFolder, item[4]) << c.major;
    // And again in its status, for a player that was not there to hear it.
    Command(133, {});
    told = Find(Frames(), 0xD5);
    EXPECT_EQ(c.toldAtInsert, told.size() >= 5 && Bytes(told.begin(), told.begin() + 5) == start) << c.major;
    Command(140, {1, 0, 1});
    Bytes d = Find(Frames(), 0xD5);
    ASSERT_LE(5u, d.size()) << c.major;
    // Kind 1, the top folder, its six entries (five files and a folder).
    EXPECT_EQ((Bytes{1, 0, c.reported, 0, 6}), Bytes(d.begin(), d.begin() + 5)) << c.major;
  }
}

TEST_F(DeckPlayerTest, AFileDiscRepeatsItsItemStatus) {
  ASSERT_TRUE(Run({"insert", DECK_DATA_DIR "/arabic.disc"}));
  Frames();
  Command(81, {2});  // the cursor on row 2
  Frames();
  // Every third second of the deck's own ticks; a loaded machine can run a
  // tick late and push the next ones on, so the clock goes on until it comes.
  Bytes item;
  for (int s = 0; s < 10 && item.empty(); s++) {
    Advance(1000);
    item = FindLast(Frames(), 0xCF);
  }
  ASSERT_EQ(13u, item.size());
  EXPECT_EQ(2, item[12]);  // the cursor, again
  EXPECT_EQ(4, item[6]);   // items of the folder it started in: " .." and three songs
  // A disc of tracks does not repeat it.
  ASSERT_TRUE(Run({"insert", DECK_DATA_DIR "/cd.disc"}));
  Frames();
  Advance(3000);
  EXPECT_TRUE(Find(Frames(), 0xCF).empty());
}

TEST_F(DeckPlayerTest, NameKnobs) {
  ASSERT_TRUE(Run({"insert", DECK_DATA_DIR "/korean.disc"}));
  Frames();
  ASSERT_TRUE(Run({"names", "never"}));
  Command(140, {2, 0, 1});
  EXPECT_TRUE(Find(Frames(), 0xD5).empty());
  ASSERT_TRUE(Run({"names", "other"}));
  Command(140, {2, 0, 1});
  EXPECT_EQ(2, Byte(Frames(), 0xD5, 2));  // item 2 instead of 1
  ASSERT_TRUE(Run({"names", "late", "500"}));
  Command(140, {2, 0, 1});
  EXPECT_TRUE(Find(Frames(), 0xD5).empty());
  Advance(600);
  EXPECT_EQ(1, Byte(Frames(), 0xD5, 2)) << sim_.record().Dump();
  EXPECT_FALSE(Run({"names", "late"}));
  ASSERT_TRUE(Run({"popup", "8"}));
  EXPECT_EQ(8, Byte(Frames(), 0xD2, 4));
}

TEST_F(DeckPlayerTest, WideNamesFromAnOlderDeck) {
  Run({"version", "2", "9", "9"});
  ASSERT_TRUE(Run({"insert", DECK_DATA_DIR "/korean.disc"}));
  Frames();
  Command(140, {2, 0, 1});
  Bytes d = Find(Frames(), 0xD5);
  // 16-bit text, the extension too, on a deck below 300.
  EXPECT_EQ((Bytes{0xBD, 0x04, 0xB0, 0xA0, 0, '.', 0, 'm', 0, 'p', 0, '3'}), Bytes(d.begin() + 11, d.end()));
  Command(112, {1});
  EXPECT_EQ((Bytes{1, 7}), Find(Frames(), 0xDA));
}

}  // namespace
