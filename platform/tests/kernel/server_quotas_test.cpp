// What the unit server keeps for a process has bounds, kind by kind: a
// stranger (a process the unit did not start) that makes one kind without
// end is refused with ERROR_NOT_ENOUGH_QUOTA at its share, strangers
// together leave a reserve to the unit's own programs, the server's memory
// and CPU stay bounded, and it goes on answering. Before, each kind grew
// the server until it died or stopped answering, and the unit with it.
#include <gtest/gtest.h>
#include <winerror.h>

#include <string>
#include <vector>

#include "protocol/registry.h"
#include "server/quotas.h"
#include "server_process.h"

namespace {

using namespace hu::test;

// What a quota child says: how many it made, the refusal's error, and
// whether its last event has a slot.
struct Made {
  int made = -1;
  unsigned error = 0;
  int slot = -1;
};

Made ParseMade(const std::string& line) {
  Made m;
  sscanf(line.c_str(), "made %d error %u slot %d", &m.made, &m.error, &m.slot);
  return m;
}

std::string QuotaChild() { return BuildPath("platform/tests/kernel/quota_child"); }

// A stranger making `kind` until refused, or until it made `most` (twice
// a share: a server that refuses nothing is not flooded for good); it
// holds what it made until the object goes.
class Stranger {
 public:
  Stranger(const std::string& root, const std::string& kind, uint64_t most = 1000000) {
    child_ = Start({QuotaChild(), kind, "flood", std::to_string(most)}, {"HU_UNIT=" + root});
    made_ = ParseMade(Line(child_));
  }
  ~Stranger() { End(child_); }
  const Made& made() const { return made_; }

 private:
  Child child_;
  Made made_;
};

// One of the unit's own programs making one `kind`.
Made OwnMakesOne(const std::string& root, const std::string& kind) {
  Child c = Start({QuotaChild(), kind, "once"}, {"HU_UNIT=" + root, "HU_CE_PATH=\\NAND Flash\\APP\\Own.exe"});
  Made m = ParseMade(Line(c));
  End(c);
  return m;
}

// The server answers a call, within its Hello's time.
bool Answers(const std::string& root) {
  RawClient client(root);
  hu::WireMessage reply;
  hu::WireWriter w;
  w.Put(0u);
  return client.hello_ok() && client.Call(hu::op::kEnumWindows, w, reply) && reply.hdr.status == 0;
}

using hu::server::Kept;

struct Case {
  const char* kind;
  Kept bound;          // the one the strangers meet
  int strangers;       // how many flood, one after the other
  unsigned error;      // what refuses them
  long max_growth_kb;  // of the server's memory while they hold what they made
};

// Each kind in turn, from strangers that each make it until refused: each
// is refused at its share, or, with more of them, the last at the total
// less the reserve; the unit's own program still makes one, the server
// answers, its memory stays within what the bounds allow, and it idles
// while they hold it all.
TEST(ServerQuotas, StrangersAreRefusedAtTheirBoundsAndTheUnitsOwnProgramsAreServed) {
  RaiseOwnDescriptorLimit(8192);
  const hu::server::Quotas q;
  constexpr unsigned kQuota = ERROR_NOT_ENOUGH_QUOTA;
  const Case cases[] = {
      {"texts", Kept::kWindowText, 1, kQuota, 64 * 1024},
      {"windows", Kept::kWindows, 1, kQuota, 32 * 1024},
      // Each of 1 MiB, waiting for an answer that never comes.
      {"sends", Kept::kMessageBytes, 1, kQuota, 96 * 1024},
      {"notifications", Kept::kSends, 1, kQuota, 32 * 1024},
      {"posts", Kept::kPosted, 1, kQuota, 32 * 1024},
      {"mappings", Kept::kDescriptors, 1, kQuota, 32 * 1024},
      {"timers", Kept::kTimers, 1, kQuota, 16 * 1024},
      // Three strangers' shares are the total less the reserve.
      {"names", Kept::kMessageNames, 4, kQuota, 16 * 1024},
      {"events", Kept::kHandles, 4, kQuota, 64 * 1024},
      // Past their share, a stranger's events live in the server.
      {"slots", Kept::kEventSlots, 4, 0, 32 * 1024},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.kind);
    ServerProcess server(20000);
    ASSERT_TRUE(server.ready());
    const long before = server.RssKb();
    // In the kind's units: texts of 2 MiB, sends of 1 MiB.
    const uint64_t share = k.bound == Kept::kWindowText ? q.bound(k.bound).share / (2u << 20)
                           : k.bound == Kept::kMessageBytes ? q.bound(k.bound).share / (1u << 20)
                                                            : q.bound(k.bound).share;
    std::vector<std::unique_ptr<Stranger>> strangers;
    for (int i = 0; i < k.strangers; i++)
      strangers.push_back(std::make_unique<Stranger>(server.root(), k.kind, 2 * share + 16));
    for (int i = 0; i < k.strangers; i++) {
      SCOPED_TRACE("stranger " + std::to_string(i));
      const Made& m = strangers[static_cast<size_t>(i)]->made();
      EXPECT_EQ(k.error, m.error);
      if (i == 0 || i + 1 < k.strangers) {
        EXPECT_GT(m.made, 0);
        // Mappings' descriptors are shared out from what the server may open.
        if (k.bound != Kept::kDescriptors) {
          EXPECT_LE(static_cast<uint64_t>(m.made), share);
        }
      } else {
        EXPECT_LT(m.made, strangers.front()->made().made) << "the strangers took the reserve";
      }
    }
    const Made& first = strangers.front()->made();
    const long during = server.RssKb();
    // A second while they hold it all, before the server works for anyone.
    const long cpu_before = server.CpuTicks();
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(1)) usleep(50000);
    const long cpu = server.CpuTicks() - cpu_before;
    const Made own = OwnMakesOne(server.root(), k.kind);
    EXPECT_TRUE(Answers(server.root()));
    printf("[ quotas   ] %s: %d strangers, the first made %d, the last %d (error %u); +%ld kB; %ld ticks in a "
           "second; own: made %d (error %u)\n",
           k.kind, k.strangers, first.made, strangers.back()->made().made, first.error, during - before, cpu,
           own.made, own.error);
    EXPECT_EQ(1, own.made) << "the unit's own program was refused (" << own.error << ")";
    if (k.bound == Kept::kEventSlots) {
      EXPECT_EQ(1, own.slot) << "the unit's own program's event has no slot";
    }
    if (kBoundsMemory) {
      EXPECT_LT(during - before, k.max_growth_kb);
    }
    EXPECT_LT(cpu, sysconf(_SC_CLK_TCK) / 5) << "the server does not idle";
    if (k.error == kQuota) {
      EXPECT_NE(std::string::npos, server.Log().find("refused: " + std::string(hu::server::Quotas::Name(k.bound))))
          << server.Log();
    }
  }
}

// A process's posts, sends and texts count while they wait, and are given
// back once taken or once the process is gone: a stranger that ended
// leaves its share to the next.
TEST(ServerQuotas, WhatAStrangerHeldIsGivenBackWhenItEnds) {
  RaiseOwnDescriptorLimit(8192);
  for (const char* kind : {"texts", "sends", "timers"}) {
    SCOPED_TRACE(kind);
    ServerProcess server(20000);
    ASSERT_TRUE(server.ready());
    int first = 0;
    { first = Stranger(server.root(), kind, 100000).made().made; }
    ASSERT_GT(first, 0);
    // The next stranger makes as many, once the server has seen the
    // first one's end.
    int second = 0;
    for (int i = 0; i < 20 && second != first; i++) {
      if (i) usleep(100000);
      second = Stranger(server.root(), kind, 100000).made().made;
    }
    EXPECT_EQ(first, second);
  }
}

// A stranger filling one key with small values is refused at the key's
// bound; a registry written with more than a key holds (by an older unit)
// loads what fits, keeps the file as it stood beside it, and the server
// answers its first Hello as soon as ever: loading 96,729 values of one key
// took it 224 s, every `hu start` failing meanwhile.
TEST(ServerQuotas, ARegistryOfManySmallValuesIsBoundedByTheirNumber) {
  RaiseOwnDescriptorLimit(8192);
  {
    ServerProcess server(20000);
    ASSERT_TRUE(server.ready());
    Stranger stranger(server.root(), "values", 2 * hu::op::kRegMaxKeyEntries);
    EXPECT_EQ(static_cast<int>(hu::op::kRegMaxKeyEntries), stranger.made().made);
    EXPECT_EQ(static_cast<unsigned>(ERROR_NOT_ENOUGH_QUOTA), stranger.made().error);
    EXPECT_EQ(1, OwnMakesOne(server.root(), "values").made);
    EXPECT_NE(std::string::npos, server.Log().find("the key is full"));
  }
  char tmpl[] = "/tmp/hu-quotas-XXXXXX";
  const std::string root = mkdtemp(tmpl);
  {
    std::ofstream out(root + "/registry.txt");
    out << "[HKEY_LOCAL_MACHINE\\Many]\n";
    for (int i = 0; i < 100000; i++) out << "\"v" << i << "\"=binary:01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n";
  }
  ServerProcess server(20000, root);
  ASSERT_TRUE(server.ready()) << "the server did not answer while it loaded the registry";
  EXPECT_NE(std::string::npos, server.Log().find("damaged lines skipped")) << server.Log();
  EXPECT_TRUE(std::filesystem::exists(root + "/registry.txt.bad"));
  EXPECT_EQ(1, OwnMakesOne(server.root(), "values").made);
}

}  // namespace
