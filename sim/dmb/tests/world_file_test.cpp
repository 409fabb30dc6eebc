// World files, DLS scripts, broadcast times and the stand-in boot image of
// the simulated DMB chip.
#include <gtest/gtest.h>

#include "boot_image.h"
#include "dmb_time.h"
#include "world_file.h"

namespace {

using namespace dmbsim;

TEST(WorldFile, DefaultFileIsTheDefaultAir) {
  World w;
  std::string why;
  ASSERT_TRUE(LoadWorld(std::string(HU_SOURCE_DIR) + "/sim/dmb/data/world.txt", &w, &why)) << why;
  std::vector<Ensemble> want = DefaultWorld();
  ASSERT_EQ(want.size(), w.ensembles.size());
  for (size_t e = 0; e < want.size(); e++) {
    const Ensemble &a = want[e], &b = w.ensembles[e];
    EXPECT_EQ(a.khz, b.khz) << e;
    EXPECT_EQ(a.id, b.id) << e;
    EXPECT_EQ(a.label, b.label) << e;
    EXPECT_EQ(a.level, b.level) << e;
    ASSERT_EQ(a.services.size(), b.services.size()) << e;
    for (size_t s = 0; s < a.services.size(); s++) {
      EXPECT_EQ(a.services[s].sid, b.services[s].sid);
      EXPECT_EQ(a.services[s].label, b.services[s].label);
      EXPECT_EQ(a.services[s].primary_sc_type, b.services[s].primary_sc_type);
      ASSERT_EQ(a.services[s].components.size(), b.services[s].components.size());
      for (size_t c = 0; c < a.services[s].components.size(); c++) {
        const Component &x = a.services[s].components[c], &y = b.services[s].components[c];
        EXPECT_EQ(x.app_type, y.app_type);
        EXPECT_EQ(x.len, y.len);
        EXPECT_EQ(x.complete_after, y.complete_after);
        EXPECT_EQ(x.present, y.present);
      }
    }
  }
  // "KBS Music" carries a DLS script; the clock is set.
  ASSERT_EQ(1u, w.dls.count(0x1102));
  // Indexing the map would insert an empty script for a missing sid, hence the count asserted
  // before it.
  EXPECT_EQ(2u, w.dls[0x1102].size());
  EXPECT_TRUE(w.has_time);
}

TEST(WorldFile, LinesAndTheirFaults) {
  const struct {
    const char* text;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {"ensemble 7A 1 \"A\"\nservice 0x10 \"S\" audio\ncomponent 4 len=4 complete=2", nullptr},
      {"ensemble 181280 0x2 \"B\" level=invalid search=10 lock=20 data=30", nullptr},
      {"ensemble 8A 1 \"C\" lock=no\nensemble 9A 2 \"D\" lock=flap", nullptr},
      {"# only a comment\n\n", nullptr},
      {"service 1 \"S\" audio", "line 1: service before any ensemble"},
      {"ensemble 7A 1 \"A\"\ncomponent 4", "line 2: component before any service"},
      {"ensemble 14A 1 \"A\"", "line 1: no block or frequency: 14A"},
      {"ensemble 7D 1 \"A\"", "line 1: no block or frequency: 7D"},
      {"ensemble 7A 0x10000 \"A\"", "line 1: ensemble id out of range: 0x10000"},
      {"ensemble 7A 1 \"seventeen bytes!!\"", "line 1: label over 16 bytes"},
      {"ensemble 7A 1 \"A", "line 1: unclosed quote"},
      {"ensemble 7A 1 \"A\" level=101", "line 1: bad option level=101"},
      {"ensemble 7A 1 \"A\" search=50 lock=40", "line 1: want search <= lock <= data"},
      {"ensemble 7A 1 \"A\"\nservice 1 \"S\" radio", "line 2: kind is audio, video or data: radio"},
      {"ensemble 7A 1 \"A\"\nservice 1 \"S\" audio dls=x.dls", "line 2: cannot read DLS script x.dls"},
      {"ensemble 7A 1 \"A\"\nservice 1 \"S\" audio\ncomponent 4 len=32", "line 3: bad option len=32"},
      {"time 2026-13-01 10:00:00 +9", "line 1: want time YYYY-MM-DD HH:MM:SS +H[:30]"},
      {"time 2026-12-01 10:00:00 9", "line 1: want time YYYY-MM-DD HH:MM:SS +H[:30]"},
      {"weather fine", "line 1: unknown word weather"},
  };
  for (const auto& c : cases) {
    // A new World for each row: an ensemble left from an earlier row could give a "service" line
    // the parent it must lack.
    World w;
    std::string why;
    bool ok = ParseWorld(c.text, &w, &why);
    if (!c.error) {
      EXPECT_TRUE(ok) << c.text << ": " << why;
    } else {
      EXPECT_FALSE(ok) << c.text;
      EXPECT_EQ(c.error, why) << c.text;
    }
  }
}

TEST(WorldFile, BlocksAndScripts) {
  // The expected values lie 6000 kHz apart per channel number and 1728 per letter: 13C is 175280 +
  // 6 * 6000 + 2 * 1728 = 214736.
  EXPECT_EQ(175280u, BlockKhz("7A"));
  EXPECT_EQ(181280u, BlockKhz("8A"));
  EXPECT_EQ(214736u, BlockKhz("13C"));
  // 0 means no such block: a channel below 7, a missing letter, or a number that merely ends in a
  // valid name, as 107A does.
  EXPECT_EQ(0u, BlockKhz("6A"));
  EXPECT_EQ(0u, BlockKhz("7"));
  EXPECT_EQ(0u, BlockKhz("107A"));

  std::vector<DlsStep> steps;
  std::string why;
  ASSERT_TRUE(ParseDlsScript("# c\n100 Hello there\n0 cs=4 Hi\n", &steps, &why)) << why;
  ASSERT_EQ(2u, steps.size());
  EXPECT_EQ(100u, steps[0].after_ms);
  EXPECT_EQ("Hello there", steps[0].text);
  EXPECT_EQ(4, steps[1].charset);
  EXPECT_FALSE(ParseDlsScript("soon Hello\n", &steps, &why));
  EXPECT_EQ("line 1: want MS [cs=N] TEXT", why);
  EXPECT_FALSE(ParseDlsScript("10 " + std::string(256, 'x'), &steps, &why));
}

// The broadcast clock as the driver reads it back.
TEST(WorldFile, TimesDecodeToTheLocalTimeGiven) {
  // The weekday belongs to the local day, not the UTC one: 00:10 at +9 is 15:10 UTC on Monday the
  // 14th, yet Tuesday, 2, is expected.
  const struct {
    const char *date, *time, *offset;
    int year, month, day, weekday, hour, minute;
  } cases[] = {
      {"2026-12-15", "09:30:00", "+9", 2026, 12, 15, 2, 9, 30},
      {"2026-12-15", "00:10:00", "+9", 2026, 12, 15, 2, 0, 10},   // UTC is the day before
      {"2024-03-01", "23:50:00", "-3:30", 2024, 3, 1, 5, 23, 50},  // UTC is the day after
      {"2024-02-29", "12:00:00", "+0", 2024, 2, 29, 4, 12, 0},
  };
  for (const auto& c : cases) {
    int64_t utc;
    int half;
    ASSERT_TRUE(ParseBroadcastTime(c.date, c.time, c.offset, &utc, &half)) << c.date;
    // A round trip: the local time becomes UTC plus an offset, is packed into three words, and the
    // driver's own decoder must give the local time back.
    TimeBlock b = EncodeTime(utc, half);
    DMB_DATE_TIME t = DmbDecodeDateTime(b.w[0], b.w[1], b.w[2]);
    EXPECT_EQ(c.year, t.year) << c.date << " " << c.time;
    EXPECT_EQ(c.month, t.month) << c.date << " " << c.time;
    EXPECT_EQ(c.day, t.day) << c.date << " " << c.time;
    EXPECT_EQ(c.weekday, t.weekday) << c.date << " " << c.time;
    EXPECT_EQ(c.hour, t.hour) << c.date << " " << c.time;
    EXPECT_EQ(c.minute, t.minute) << c.date << " " << c.time;
    EXPECT_EQ(0, t.second);
  }
}

TEST(StandinImage, FramedAndChecked) {
  std::vector<uint8_t> img = StandinImage();
  ASSERT_EQ(kStandinImageBytes, img.size());
  EXPECT_TRUE(StandinImageIntact(img));
  EXPECT_EQ(img, StandinImage());
  // The size stays right here, so only a check of the contents can notice this single flipped bit.
  img[1000] ^= 1;
  EXPECT_FALSE(StandinImageIntact(img));
  img.pop_back();
  EXPECT_FALSE(StandinImageIntact(img));
}

}  // namespace
