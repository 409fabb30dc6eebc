// A line a flood repeats reaches the log at most once a second: the first
// whole, the rest as their number and the latest, once the second is over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/summarized_log.h"

namespace {

struct Logged {
  std::vector<std::string> lines;
  hu::SummarizedLog log{"connections dropped", [this](const std::string& l) { lines.push_back(l); }};
};

TEST(SummarizedLog, AFloodIsToldOnceASecondWithItsCount) {
  Logged t;
  EXPECT_FALSE(t.log.Note(1000, "drop 1"));
  EXPECT_TRUE(t.log.Note(1001, "drop 2"));  // a summary waits from now on
  for (int i = 3; i <= 500; i++) EXPECT_FALSE(t.log.Note(1001 + i, "drop " + std::to_string(i)));
  EXPECT_EQ((std::vector<std::string>{"drop 1"}), t.lines);
  EXPECT_EQ(2000u, t.log.Flush(1999));  // not before the second is over
  EXPECT_EQ(1u, t.lines.size());
  EXPECT_EQ(hu::SummarizedLog::kNothingWaits, t.log.Flush(2000));
  ASSERT_EQ(2u, t.lines.size());
  EXPECT_EQ("499 more connections dropped in the last 1.0 s; the latest: drop 500", t.lines[1]);
  EXPECT_EQ(hu::SummarizedLog::kNothingWaits, t.log.Flush(5000));  // nothing counted since
  EXPECT_EQ(2u, t.lines.size());
}

TEST(SummarizedLog, AFloodThatGoesOnGivesOneLineASecond) {
  Logged t;
  // 10 drops a millisecond for 5 s, the summaries told by the drops
  // themselves and by the owner's flushes as its loop wakes.
  for (uint64_t ms = 0; ms < 5000; ms++) {
    for (int i = 0; i < 10; i++) t.log.Note(ms, "drop");
    if (ms % 300 == 0) t.log.Flush(ms);
  }
  t.log.Flush(6000);
  EXPECT_LE(t.lines.size(), 6u);
  uint64_t told = 0;
  for (const std::string& l : t.lines) told += l == "drop" ? 1 : std::stoull(l);
  EXPECT_EQ(50000u, told);  // none lost
}

TEST(SummarizedLog, ADropAfterAQuietSecondIsToldWholeAtOnce) {
  Logged t;
  t.log.Note(0, "first");
  t.log.Note(10, "second");
  EXPECT_EQ(1000u, t.log.Flush(500));
  t.log.Flush(1000);
  t.log.Note(3000, "third");
  t.log.Note(4500, "fourth");
  EXPECT_EQ((std::vector<std::string>{"first", "1 more connections dropped in the last 1.0 s; the latest: second",
                                      "third", "fourth"}),
            t.lines);
}

// A summary its owner did not flush in time is told by the next drop,
// before it: the log keeps the order.
TEST(SummarizedLog, ALateSummaryComesBeforeTheDropThatTellsIt) {
  Logged t;
  t.log.Note(0, "first");
  t.log.Note(10, "second");
  t.log.Note(5000, "third");
  EXPECT_EQ((std::vector<std::string>{"first", "1 more connections dropped in the last 5.0 s; the latest: second"}),
            t.lines);
  t.log.Flush(6000);
  EXPECT_EQ("1 more connections dropped in the last 1.0 s; the latest: third", t.lines.back());
}

}  // namespace
