// Debug output reaches the unit log as one record per call, with the
// process name in front of every line.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/log.h"
#include "hu/testing.h"

namespace {

// Sends text through the debug output calls and macros, then reads it back in two ways.
// unit.LogLines() gives one string per record with the caller's own line ends, while the raw
// unit.log shows the process name before each line and no carriage return at its end. Each test
// makes its own Unit, so exact record counts cover just that test's calls. The last test fills the
// log until a new one begins.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string LogFile(const hu::test::Unit& unit) { return ReadWhole(unit.root() + "/unit.log"); }

TEST(DebugOutput, EachCallIsOneRecordWithTheCallersText) {
  hu::test::Unit unit;
  OutputDebugString(u"::CONDUCTOR:Start \r\n");
  NKDbgPrintfW(u"#### SYSAPI::Error in BuyerCode:Current BuyerCode:%s \r\n", u"BUYERCODE_01_KR_X");
  RETAILMSG(1, (u"ERROR: %S %d\r\n", "CAvMan", 7));
  RETAILMSG(0, (u"never\r\n"));
  DEBUGMSG(TRUE, (u"debug %02X\r\n", 10));
  OutputDebugStringA("narrow \xE9\r\n");
  // Holds the line number of the DEBUGCHK that fails, so the two statements must stay on adjacent
  // lines.
  const int check_line = __LINE__ + 1;
  DEBUGCHK(1 == 2);
  DEBUGCHK(1 == 1);

  std::vector<std::string> lines = unit.LogLines();
  // Eight calls leave six records: RETAILMSG with a zero condition and DEBUGCHK with a true one
  // write nothing.
  ASSERT_EQ(6u, lines.size());
  EXPECT_EQ("::CONDUCTOR:Start \r\n", lines[0]);
  EXPECT_EQ("#### SYSAPI::Error in BuyerCode:Current BuyerCode:BUYERCODE_01_KR_X \r\n", lines[1]);
  EXPECT_EQ("ERROR: CAvMan 7\r\n", lines[2]);
  EXPECT_EQ("debug 0A\r\n", lines[3]);
  EXPECT_EQ("narrow \xC3\xA9\r\n", lines[4]);  // through the ANSI code page, logged as UTF-8
  EXPECT_EQ(std::string("Unknown: DEBUGCHK failed in file ") + __FILE__ + " at line " +
                std::to_string(check_line) + " \r\n",
            lines[5]);

  std::string file = LogFile(unit);
  EXPECT_NE(std::string::npos, file.find("platform_text_test: ::CONDUCTOR:Start \n"));
  EXPECT_NE(std::string::npos, file.find("platform_text_test: ERROR: CAvMan 7\n"));
}

TEST(DebugOutput, LinesOfOneRecordEachCarryThePrefix) {
  hu::test::Unit unit;
  NKDbgPrintfW(u"first\r\nsecond %d", 2);
  // The last expectation finds this call by counting five lines back from itself, so a line added
  // or removed between them breaks it.
  ERRORMSG(1, (u"bad %s\r\n", u"frame"));
  std::string file = LogFile(unit);
  EXPECT_NE(std::string::npos, file.find("platform_text_test: first\nplatform_text_test: second 2\n"));
  std::vector<std::string> lines = unit.LogLines();
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ(std::string("ERROR: ") + __FILE__ + " line " + std::to_string(__LINE__ - 5) + ": bad frame\r\n", lines[1]);
}

TEST(DebugOutput, AFullLogIsKeptAsThePreviousOneAndANewOneBegins) {
  hu::test::Unit unit;
  const std::string log = unit.root() + "/unit.log", previous_log = log + ".1";
  const std::string line(1023, 'x');
  // Writes records until one finds the log full and starts a new one.
  auto turn = [&] {
    uintmax_t last = 0;
    // With the prefix each record exceeds 1024 bytes, so this many are more than enough to fill
    // the log.
    for (size_t i = 0; i < hu::kLogRotateBytes / 1024 + 2; i++) {
      OutputDebugStringA(line.c_str());
      uintmax_t size = std::filesystem::file_size(log);
      // A smaller file means a new log has begun; last starts at 0, so the first pass cannot
      // report a turn.
      if (size < last) return true;
      last = size;
    }
    return false;
  };
  ASSERT_TRUE(turn());
  OutputDebugString(u"after the turn\r\n");
  std::error_code ec;
  const uintmax_t previous = std::filesystem::file_size(previous_log, ec);
  ASSERT_FALSE(ec) << "no previous log";
  EXPECT_GE(previous, hu::kLogRotateBytes);
  EXPECT_LT(previous, hu::kLogRotateBytes + 2 * 1024);
  const std::string now = ReadWhole(log);
  EXPECT_LT(now.size(), 4096u);
  EXPECT_NE(std::string::npos, now.find("platform_text_test: after the turn\n"));
  // A second turn replaces the previous log; nothing piles up.
  ASSERT_TRUE(turn());
  // The marker went into the log begun by the first turn, so finding it here shows that this log
  // became the previous one.
  EXPECT_NE(std::string::npos, ReadWhole(previous_log).find("after the turn"));
  EXPECT_EQ(std::string::npos, ReadWhole(log).find("after the turn"));
  EXPECT_FALSE(std::filesystem::exists(log + ".2"));
}

}  // namespace
