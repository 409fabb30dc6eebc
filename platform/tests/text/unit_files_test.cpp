// The unit's own files (its log, its settings, its clock, its registry)
// are the unit's whatever is planted in their place: a link is not
// followed, neither by a read nor by a write, and a folder or another read
// error is told, not thrown out of the daemon that reads it at start.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "core/file_ops.h"
#include "core/log.h"
#include "core/text_lines.h"
#include "core/unit.h"
#include "hu/testing.h"

namespace {

namespace fs = std::filesystem;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A file outside the unit that a planted link points at.
struct Target {
  Target() {
    char tmpl[] = "/tmp/hu-target-XXXXXX";
    dir = mkdtemp(tmpl);
    path = dir + "/target";
    std::ofstream(path) << "not the unit's\n";
  }
  ~Target() { fs::remove_all(dir); }
  std::string dir, path;
};

TEST(UnitFiles, ALinkInTheLogsPlaceIsNotFollowed) {
  hu::test::Unit unit;
  Target target;
  const std::string log = unit.root() + "/unit.log";
  fs::remove(log);
  ASSERT_EQ(0, symlink(target.path.c_str(), log.c_str()));
  hu::LogText("a record the link must not get");
  EXPECT_EQ("not the unit's\n", ReadWhole(target.path));
}

TEST(UnitFiles, ReadingAFileOfTheUnitFollowsNoLinkAndTellsItsError) {
  hu::test::Unit unit;
  Target target;
  std::ofstream(target.path) << "plugin=/elsewhere/lib.so\n";
  struct Case {
    const char* what;
    std::function<void(const std::string&)> plant;
    int error;
  } cases[] = {
      {"a file", [](const std::string& p) { std::ofstream(p) << "a=1\r\nb=2\n"; }, 0},
      {"none", [](const std::string&) {}, ENOENT},
      {"a folder", [](const std::string& p) { fs::create_directory(p); }, EISDIR},
      {"a link", [&](const std::string& p) { ASSERT_EQ(0, symlink(target.path.c_str(), p.c_str())); }, ELOOP},
  };
  for (const Case& k : cases) {
    const std::string path = unit.root() + "/settings.txt";
    fs::remove_all(path);
    k.plant(path);
    int error = -1;
    const std::vector<std::string> lines = hu::ReadTextLines(path, &error);
    EXPECT_EQ(k.error, error) << k.what;
    const std::vector<std::string> want = k.error ? std::vector<std::string>() : std::vector<std::string>({"a=1", "b=2"});
    EXPECT_EQ(want, lines) << k.what;
  }
}

// unit.conf as a folder: every process reads its settings from it at
// start; the defaults hold and the log says why, once.
TEST(UnitFiles, AUnitConfThatCannotBeReadLeavesTheDefaultsAndIsTold) {
  hu::test::Unit unit;
  fs::create_directory(unit.root() + "/unit.conf");
  EXPECT_EQ("1252", hu::UnitSetting("ansi_codepage", "1252"));
  EXPECT_EQ("1252", hu::UnitSetting("ansi_codepage", "1252"));
  const std::string log = ReadWhole(unit.root() + "/unit.log");
  const std::string said = "unit.conf: cannot read it: Is a directory; the unit runs on its default settings";
  EXPECT_NE(std::string::npos, log.find(said)) << log;
  EXPECT_EQ(log.find(said), log.rfind(said)) << log;
}

// A link left where a save writes its temporary file: the save replaces
// the link, and what it pointed at is untouched.
TEST(UnitFiles, ASaveReplacesALinkInItsTemporaryFilesPlace) {
  hu::test::Unit unit;
  Target target;
  const std::string path = unit.root() + "/clock.txt";
  std::ofstream(path) << "offset_ms=1\n";
  ASSERT_EQ(0, symlink(target.path.c_str(), (path + ".tmp").c_str()));
  const std::string text = "offset_ms=5\n";
  ASSERT_EQ(0, hu::ReplaceHostFile(path, path + ".tmp", text.data(), text.size(), 0600));
  EXPECT_EQ(text, ReadWhole(path));
  EXPECT_EQ("not the unit's\n", ReadWhole(target.path));
  struct stat st;
  EXPECT_NE(0, lstat((path + ".tmp").c_str(), &st));
}

// clock.txt as a folder: the server starts on the host's time, and says so.
TEST(UnitFiles, AClockFileThatCannotBeReadIsToldAndTheServerStarts) {
  char tmpl[] = "/tmp/hu-clockdir-XXXXXX";
  const std::string root = mkdtemp(tmpl);
  fs::create_directory(root + "/clock.txt");
  {
    hu::test::Unit unit({.root = root});
    EXPECT_NE(std::string::npos, ReadWhole(root + "/unit.log").find("clock.txt: cannot read it: Is a directory"));
  }
  fs::remove_all(root);
}

}  // namespace
