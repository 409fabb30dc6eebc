/*
 * Exercises the channel-list helpers on lists built in memory: telling a service's kind, finding
 * services by kind or by position, deleting one, and recomputing the header's totals. Each
 * ensemble record carries its own counts, and DmbRecount adds those into the list header, so a
 * test that changes an ensemble recounts before it reads a header total. The tests on the Lists
 * fixture start from the same two fresh ensembles; the others build the list they need.
 */
#include <gtest/gtest.h>

#include "list_fixture.h"

using namespace dmbtest;

namespace {

TEST(ServiceKind, FollowsTransportModeAndComponentType) {
  struct Case {
    WORD mode, type;
    DWORD kind;
  } cases[] = {
      {0, 0, DMB_SVC_AUDIO},  {0, 24, DMB_SVC_AUDIO}, {1, 24, DMB_SVC_VIDEO}, {1, 23, DMB_SVC_DATA},
      {1, 0, DMB_SVC_DATA},   {2, 24, DMB_SVC_DATA},  {3, 24, DMB_SVC_DATA},  {3, 0, DMB_SVC_DATA},
  };
  for (const Case& c : cases) {
    SERVICE_INFO s{};
    // The mode sits from bit 7 up and the component type from bit 1: mode 1 with type 24 gives 128
    // + 48 = 176, the one row expected to be video. Mode 0 is audio with either type, and the
    // remaining rows are data.
    s.primary_sc_type = static_cast<WORD>((c.mode << 7) | (c.type << 1));
    EXPECT_EQ(c.kind, DmbServiceKind(s)) << "mode " << c.mode << " type " << c.type;
  }
}

// Ids run from 1 to 6 over both ensembles, so a found id names one place. The second ensemble
// opens with a data service, which keeps an audio index apart from a position: audio 0 is id 4 at
// position 1.
struct Lists : ::testing::Test {
  DmbList list;
  void SetUp() override {
    Add(&list, Ensemble(0x1001, "VIDEO ONLY", {Service(1, Video(), "V1"), Service(2, Video(), "V2")}));
    Add(&list, Ensemble(0x1002, "MIXED", {Service(3, Data(), "D1"), Service(4, Audio(), "A1"),
                                          Service(5, Audio(), "A2"), Service(6, Audio(), "A3")}));
  }
};

TEST_F(Lists, FindByTypeCountsOnlyThatKindAcrossEnsembles) {
  DmbFound f;
  ASSERT_TRUE(DmbFindByType(list, DMB_SVC_AUDIO, 0, &f));
  EXPECT_EQ(4u, f.svc->rec.svc_id);
  EXPECT_EQ(1u, f.esb_pos);
  EXPECT_EQ(1u, f.svc_pos);
  ASSERT_TRUE(DmbFindByType(list, DMB_SVC_VIDEO, 1, &f));
  EXPECT_EQ(2u, f.svc->rec.svc_id);
  // Three audio services make index 3 the first one past the end, and 3 is no kind at all. Both
  // are refused.
  EXPECT_FALSE(DmbFindByType(list, DMB_SVC_AUDIO, 3, &f));
  EXPECT_FALSE(DmbFindByType(list, 3, 0, &f));
  // This lookup takes positions and ignores the kind: ensemble 1, service 3 is id 6. Service 4 and
  // ensemble 2 are each one past the end.
  ASSERT_TRUE(DmbFindByIndex(list, 1, 3, &f));
  EXPECT_EQ(6u, f.svc->rec.svc_id);
  EXPECT_FALSE(DmbFindByIndex(list, 1, 4, &f));
  EXPECT_FALSE(DmbFindByIndex(list, 2, 0, &f));
}

TEST_F(Lists, CountsAndLastService) {
  EXPECT_EQ(2u, DmbCountOfType(list, DMB_SVC_VIDEO));
  EXPECT_EQ(3u, DmbCountOfType(list, DMB_SVC_AUDIO));
  EXPECT_EQ(1u, DmbCountOfType(list, DMB_SVC_DATA));
  EXPECT_EQ(0u, DmbCountOfType(list, 3));
  // The second call must leave this pair in place, as the read below expects audio with index 2.
  DmbSetLastService(&list, DMB_SVC_AUDIO, 2);
  DmbSetLastService(&list, 7, 1);  // ignored
  DWORD type, idx;
  DmbGetLastService(list, &type, &idx);
  EXPECT_EQ(DMB_SVC_AUDIO, type);
  EXPECT_EQ(2u, idx);
  EXPECT_EQ(0u, DmbLastIndexOfType(list, 5));
}

TEST_F(Lists, DeleteMovesLaterServicesDownAndDropsCounts) {
  DmbEnsemble& e = list.esb.back();
  // Removes id 4. Id 5 moves into position 1, and the ensemble's own counts fall from 4 to 3
  // services and from 3 to 2 audio.
  DmbDeleteService(&e, 1);
  ASSERT_EQ(3u, e.svc.size());
  EXPECT_EQ(5u, e.svc[1].rec.svc_id);
  EXPECT_EQ(3u, e.rec.no_svc);
  EXPECT_EQ(2u, e.rec.as_num);
  DmbRecount(&list);
  EXPECT_EQ(2u, list.hdr.total_as_num);
}

// The header's totals are 8-bit: a sum that does not fit is held at 255,
// so that a full air still lists its first 255 services of the kind (its
// low byte would list none, or a few).
TEST(Recount, TotalsBeyond255AreHeldThere) {
  struct Case {
    WORD per_ensemble;
    DWORD total;
  } cases[] = {{100, 200}, {127, 254}, {128, 255}, {129, 255}, {200, 255}, {60000, 255}};
  for (const Case& c : cases) {
    DmbList list;
    for (int i = 0; i < 2; i++) {
      DmbEnsemble e;
      // No services are added, so the totals can come from the record counts alone: 127 twice is
      // 254 and fits, 128 twice is 256 and is held at 255.
      e.rec.vs_num = e.rec.as_num = e.rec.ds_num = c.per_ensemble;
      list.esb.push_back(e);
    }
    DmbRecount(&list);
    EXPECT_EQ(c.total, list.hdr.total_vs_num) << c.per_ensemble;
    EXPECT_EQ(c.total, list.hdr.total_as_num) << c.per_ensemble;
    EXPECT_EQ(c.total, list.hdr.total_ds_num) << c.per_ensemble;
  }
}

TEST(TpegCount, ByServicesOrByComponents) {
  struct Case {
    const char* name;
    // Component count of the very first service, which decides the way of counting. With 0, T1 and
    // T2 count as 2 services; with 1, their 2 + 1 components give 3. X stays out both times,
    // though it has three components of type 4.
    int first_components;
    DWORD expected;
  } cases[] = {
      // The first service of the first ensemble without components: TPEG
      // services are counted.
      {"services", 0, 2},
      // With components there: components of type 4 inside TPEG services.
      {"components", 1, 3},
  };
  for (const Case& c : cases) {
    DmbList list;
    Add(&list, Ensemble(1, "E", {Service(0x100, Video(), "V", c.first_components),
                                 Service(0xF1E00448, Data(), "T1", c.first_components ? 2 : 0, 4)}));
    Add(&list, Ensemble(2, "F", {Service(0xF1E00245, Data(), "T2", c.first_components ? 1 : 0, 4),
                                 Service(0x200, Data(), "X", 3, 4)}));
    // Set to a nonzero value so that the reset to 0 shows.
    list.hdr.last_tpeg_idx = 9;
    DmbTpegCount(&list);
    EXPECT_EQ(c.expected, list.hdr.total_tpeg_num) << c.name;
    EXPECT_EQ(0u, list.hdr.last_tpeg_idx);
  }
  DmbList empty;
  // With no first service to look at, the old total must still be cleared.
  empty.hdr.total_tpeg_num = 5;
  DmbTpegCount(&empty);
  EXPECT_EQ(0u, empty.hdr.total_tpeg_num);
}

}  // namespace
