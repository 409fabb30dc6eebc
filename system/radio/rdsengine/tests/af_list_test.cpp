/*
 * Pins down the level averager, the frequency list and the message ring of the AF manager by
 * calling them directly. Times are plain seconds passed in by each test, so ageing is checked
 * without waiting. In the list, index 0 is the main frequency and the alternatives follow from 1.
 * Picking a candidate sorts those alternatives in place, so an index taken before it may
 * afterwards name another entry.
 */
#include <gtest/gtest.h>

#include "AfList.h"
#include "AfManager.h"

namespace {

TEST(LevelAverager, RawUntilFullThenTheTrimmedMean) {
  CLevelAverager avg;
  EXPECT_EQ(10, avg.Push(10));
  EXPECT_EQ(90, avg.Push(90));
  EXPECT_EQ(20, avg.Push(20));
  EXPECT_EQ(30, avg.Push(30));
  EXPECT_EQ(40, avg.Push(40));   // the fifth still raw
  // The sixth reading pushes the first, 10, out of the window of five; the division cuts 53.33 to
  // 53.
  EXPECT_EQ(53, avg.Push(100));  // 90 20 30 40 100: (280 - 100 - 20) / 3
  EXPECT_EQ(30, avg.Push(10));   // 20 30 40 100 10: (200 - 100 - 10) / 3
  avg.Clear();
  EXPECT_EQ(7, avg.Push(7));
}

TEST(AfList, MainFrequencyAndAnnouncedAlternatives) {
  CAfList list;
  EXPECT_FALSE(list.SetMain(0, 5));
  ASSERT_TRUE(list.SetMain(9780, 5));
  // Only the main frequency: the list counts nothing yet.
  EXPECT_EQ(0, list.Count());
  EXPECT_EQ(9780u, list.MainFreq());
  // With a count of 0 even index 0 is refused, so the main frequency is reachable only through
  // MainFreq.
  EXPECT_EQ(0u, list.Freq(0));
  list.AddAf(9780, 6);  // the main frequency announced: only refreshed
  EXPECT_EQ(0, list.Count());
  list.AddAf(10150, 7);
  list.AddAf(10400, 7);
  list.AddAf(10150, 9);
  // The first alternative brings the main frequency into the count, which goes from 0 to 2; the
  // second makes 3, and the repeated 10150 adds nothing.
  ASSERT_EQ(3, list.Count());
  EXPECT_EQ(9780u, list.Freq(0));
  EXPECT_EQ(10150u, list.Freq(1));
  EXPECT_EQ(RDS_PI_NONE, list.Pi(1));
  EXPECT_EQ(-1, list.PiTime(1));

  // A listed frequency made main changes places with the old main.
  ASSERT_TRUE(list.SetPi(2, 0xC201, 20));
  ASSERT_TRUE(list.SetMain(10400, 21));
  EXPECT_EQ(10400u, list.Freq(0));
  // The PI moves along with its frequency, from index 2 to index 0.
  EXPECT_EQ(0xC201, list.Pi(0));
  EXPECT_EQ(9780u, list.Freq(2));
  // A new one pushes the old main to the end.
  ASSERT_TRUE(list.SetMain(8900, 22));
  EXPECT_EQ(4, list.Count());
  EXPECT_EQ(8900u, list.Freq(0));
  EXPECT_EQ(10400u, list.Freq(3));
  // Indexes beyond the count are refused.
  EXPECT_FALSE(list.SetLevel(4, 50));
  EXPECT_FALSE(list.SetPi(25, 1, 1));
  EXPECT_EQ(0u, list.Freq(-1));
}

TEST(AfList, AFullListReplacesItsLastEntry) {
  CAfList list;
  list.SetMain(8760, 0);
  // Adds 24 alternatives, 8770 to 9000, which with the main frequency fill all 25 places.
  for (DWORD f = 8770; f < 8770 + 24 * 10; f += 10) list.AddAf(f, 1);
  ASSERT_EQ(25, list.Count());
  list.AddAf(10000, 2);
  EXPECT_EQ(25, list.Count());
  // 10000 has taken the place of 9000; the entry before it is untouched.
  EXPECT_EQ(10000u, list.Freq(24));
  EXPECT_EQ(8990u, list.Freq(23));
}

TEST(AfList, PiMatchWithTheRegionalRule) {
  CAfList list;
  list.SetMain(9780, 0);
  list.SetMainPi(0xC201, 0);
  struct Case {
    WORD pi;
    bool regional;
    bool match;
  } cases[] = {
      {0xC201, false, true}, {0xC201, true, true},  {0xC301, false, true},
      {0xC301, true, false}, {0xD201, false, false}, {0xC202, false, false},
  };
  // Without the regional rule 0xC301 matches 0xC201, as they differ only in the second hex digit;
  // a difference in the first or the last digit is refused either way.
  for (const Case& c : cases) EXPECT_EQ(c.match, bool(list.PiMatch(c.pi, c.regional))) << std::hex << c.pi;
}

TEST(AfList, CandidateIsTheStrongestUsableEntryEqualLevelsKeepTheirOrder) {
  CAfList list;
  list.SetMain(9780, 0);
  list.SetMainPi(0xC201, 0);
  const DWORD freqs[] = {8800, 8900, 9000, 9100, 9200};
  const BYTE levels[] = {50, 80, 80, 90, 80};
  for (DWORD f : freqs) list.AddAf(f, 0);
  for (int i = 0; i < 5; i++) list.SetLevel(i + 1, levels[i]);
  list.SetPi(4, 0xD301, 1000);  // 9100: another programme, recorded recently
  int c = -1;
  ASSERT_TRUE(list.PickCandidate(FALSE, 1000, &c));
  // Sorted: 9100 (90), then 8900, 9000, 9200 (80 each, in their order), 8800.
  EXPECT_EQ(9100u, list.Freq(1));
  EXPECT_EQ(8900u, list.Freq(2));
  EXPECT_EQ(9000u, list.Freq(3));
  EXPECT_EQ(9200u, list.Freq(4));
  EXPECT_EQ(8800u, list.Freq(5));
  EXPECT_EQ(2, c);  // 9100's PI differs and is fresh
  // 601 seconds later that PI is stale and 9100 is usable again.
  ASSERT_TRUE(list.PickCandidate(FALSE, 1601, &c));
  EXPECT_EQ(1, c);
  // The PI was recorded at 1000: an age of exactly 600 seconds is still fresh, 601 is stale.
  EXPECT_TRUE(list.IsStale(1, 1601));
  EXPECT_FALSE(list.IsStale(1, 1600));

  CAfList alone;
  alone.SetMain(9780, 0);
  // The main frequency is no candidate for itself, so a list without alternatives gives FALSE and
  // index 0.
  EXPECT_FALSE(alone.PickCandidate(FALSE, 0, &c));
  EXPECT_EQ(0, c);
}

TEST(AfList, PruningTakesTheLeastRecentlySeenThenTheWeakest) {
  CAfList list;
  list.SetMain(9780, 100);
  list.AddAf(8800, 50);
  list.AddAf(8900, 40);
  list.AddAf(9000, 40);
  list.AddAf(9100, 60);
  list.SetLevel(2, 30);
  list.SetLevel(3, 20);
  EXPECT_EQ(3, list.PickPruningVictim());  // seen at 40 like 8900, but weaker
  ASSERT_TRUE(list.Remove(3));
  EXPECT_EQ(4, list.Count());
  // Removal closes the gap: 9100 moves from index 4 to 3.
  EXPECT_EQ(9100u, list.Freq(3));
  EXPECT_EQ(0u, list.Freq(4));
  // The main frequency cannot be removed, and index 4 now lies beyond the count.
  EXPECT_FALSE(list.Remove(0));
  EXPECT_FALSE(list.Remove(4));
}

TEST(AfManagerRing, AFullRingRefusesInsteadOfOverwriting) {
  CAfManager af(FALSE);
  // Nine messages fill the ring of ten slots, so the Stop that follows is refused until a pass has
  // taken something out.
  for (int i = 0; i < AF_MSG_SLOTS - 1; i++) EXPECT_TRUE(af.Start(9000 + i * 10, TRUE));
  EXPECT_FALSE(af.Stop());
  af.RunPass(TRUE);
  EXPECT_TRUE(af.Stop());
}

}  // namespace
