// rdsdump end to end: a group file decoded through the engine, and the
// engine on the unit's simulated tuner.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tuner_unit.h"

namespace {

struct Output {
  int status;
  std::string out;
};

Output Shell(const std::string& cmd_line) {
  std::string cmd = cmd_line + " 2>&1";
  Output r{-1, ""};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (fgets(buf, sizeof(buf), p)) r.out += buf;
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

Output Rdsdump(const std::string& args) { return Shell(hu::test::BuildPath("tools/rdsdump/rdsdump") + " " + args); }

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

std::string Data(const char* name) { return std::string(RDS_DATA_DIR) + "/" + name; }

bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

TEST(Rdsdump, DecodesAGroupFileEndToEnd) {
  Output r = Rdsdump(Data("radio1.rds"));
  ASSERT_EQ(0, r.status) << r.out;
  for (const char* line : {"PI    C201", "PTY   10", "TP 1  TA 0  MS 1", "PS    \"RADIO 1 \"",
                           "RT    \"Radio One - the best hits all day long\"", "CT    2024-03-03 10:05 Sun",
                           "AF    97.80 101.50 106.50", "end: 84 of 84 groups received, quality 3"}) {
    EXPECT_TRUE(Has(r.out, line)) << line << "\n" << r.out;
  }
  // The name comes after the PI: it takes two whole cycles of its four groups.
  EXPECT_LT(r.out.find("PI    C201"), r.out.find("PS    \"RADIO 1 \""));

  Output b = Rdsdump(Data("jazz.rds"));
  EXPECT_TRUE(Has(b.out, "PS    \"JAZZ FM \"")) << b.out;
  EXPECT_TRUE(Has(b.out, "RT    \"Late night jazz with Ann\"")) << b.out;
}

TEST(Rdsdump, ErrorsAndSyncLossCostGroups) {
  Output slipped = Rdsdump("--slip 2000:5 --slip 5000:3 " + Data("radio1.rds"));
  ASSERT_EQ(0, slipped.status) << slipped.out;
  EXPECT_TRUE(Has(slipped.out, "PS    \"RADIO 1 \"")) << slipped.out;
  EXPECT_FALSE(Has(slipped.out, "end: 84 of 84")) << slipped.out;
  Output offset = Rdsdump("--offset 11 " + Data("radio1.rds"));
  EXPECT_TRUE(Has(offset.out, "end: 84 of 84")) << offset.out;
}

TEST(Rdsdump, RefusesWhatItCannotRead) {
  char path[] = "/tmp/rdsdump-test-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE* f = fdopen(fd, "w");
  fputs("C201 0408 E0CD 4B42\nC201 0408 E0CD\n", f);
  fclose(f);
  Output bad = Rdsdump(path);
  unlink(path);
  EXPECT_EQ(1, bad.status);
  EXPECT_TRUE(Has(bad.out, ":2: a group has four blocks")) << bad.out;
  EXPECT_EQ(2, Rdsdump("").status);
  EXPECT_EQ(1, Rdsdump("/nonexistent.rds").status);
}

TEST(Rdsdump, RunsTheEngineOnTheUnitsSimulatedTuner) {
  hu::test::TunerUnit tu;
  std::string why;
  ASSERT_TRUE(tu.sim().LoadStations(Data("stations.txt"), &why)) << why;
  Output r = Rdsdump("--tune 8930 --seconds 3");
  ASSERT_EQ(0, r.status) << r.out;
  EXPECT_TRUE(Has(r.out, "PI    E402")) << r.out;
  EXPECT_TRUE(Has(r.out, "PS    \"JAZZ FM \"")) << r.out;
  EXPECT_EQ(8930u, tu.sim().chip().Tuned());
}

// The unit as the run command starts it, its daemons in processes of their
// own: the engine's interrupt thread binds IRQ 62, and the decoder wakes on
// each interrupt rather than on its 300 ms poll.
TEST(Rdsdump, TheEngineWakesOnTheInterruptInAStartedUnit) {
  char tmpl[] = "/tmp/hu-rdsunit-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(tmpl));
  std::string dir = std::string(tmpl) + "/unit";
  std::string hu = hu::test::BuildPath("tools/hu/hu") + " --unit '" + dir + "' ";
  Output r = Shell(hu + "start --bare");
  ASSERT_EQ(0, r.status) << r.out;
  r = Shell(hu + "sim tuner load '" + Data("stations.txt") + "'");
  EXPECT_EQ(0, r.status) << r.out;
  r = Shell("HU_UNIT='" + dir + "' " + hu::test::BuildPath("tools/rdsdump/rdsdump") + " --tune 8930 --seconds 3");
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_TRUE(Has(r.out, "PS    \"JAZZ FM \"")) << r.out;
  std::string board = Shell(hu + "board").out;
  Shell(hu + "stop");
  std::ifstream in(dir + "/unit.log");
  std::stringstream log;
  log << in.rdbuf();
  std::filesystem::remove_all(tmpl);

  EXPECT_FALSE(Has(log.str(), "InterruptInitialize fail")) << log.str();
  EXPECT_EQ(1, Count(board, "sysintr request irq=62 -> ")) << board;
  EXPECT_EQ(1, Count(board, "interrupt init sysintr=")) << board;
  std::istringstream lines(board);
  for (std::string line; std::getline(lines, line);)
    if (line.find("interrupt init") != std::string::npos) {
      EXPECT_EQ(std::string::npos, line.find("failed")) << line;
    }
  // Three seconds hold ten polls; the ring's interrupts come every 54 ms,
  // and each one the thread handles wakes the decoder.
  EXPECT_GT(Count(board, "interrupt done sysintr="), 30) << board;
}

}  // namespace
