// The unit's own files (its log, its settings, its clock, its registry)
// are the unit's whatever is planted in their place: a link is not
// followed, neither by a read nor by a write, and a folder or another read
// error is told, not thrown out of the daemon that reads it at start.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// The unit's files are read as ssh reads its own: one another user owns,
// or may write, could have been planted (a unit.conf naming his library),
// and is refused; a FIFO in a file's place is refused at once, where the
// read waited for a writer for ever.
TEST(UnitFiles, AFileAnotherUserCouldHaveWrittenOrNoFileAtAllIsRefused) {
  hu::test::Unit unit;
  const bool root = geteuid() == 0;
  struct Case {
    const char* what;
    std::function<void(const std::string&)> plant;
    int error;
    const char* says;
  } cases[] = {
      {"its user's, others may read", [](const std::string& p) {
         std::ofstream(p) << "a=1\n";
         chmod(p.c_str(), 0644);
       }, 0, ""},
      {"its group may write", [](const std::string& p) {
         std::ofstream(p) << "a=1\n";
         chmod(p.c_str(), 0664);
       }, hu::kUnitFileOthersWrite, "other users may write it"},
      {"others may write", [](const std::string& p) {
         std::ofstream(p) << "a=1\n";
         chmod(p.c_str(), 0606);
       }, hu::kUnitFileOthersWrite, "(chmod go-w)"},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(0, mkfifo(p.c_str(), 0600)); }, hu::kUnitFileNotRegular,
       "not a regular file"},
      {"another user's", [root](const std::string& p) {
         std::ofstream(p) << "plugin=/theirs/lib.so\n";
         chmod(p.c_str(), 0644);
         if (root) {
           ASSERT_EQ(0, chown(p.c_str(), 65534, 65534));
         }
       }, root ? hu::kUnitFileOtherOwner : 0, root ? "another user owns it" : ""},
  };
  for (const Case& k : cases) {
    const std::string path = unit.root() + "/settings.txt";
    fs::remove_all(path);
    k.plant(path);
    // In a child of its own: a read that waits on the FIFO is ended, and
    // fails the case, rather than holding the test.
    int out[2];
    ASSERT_EQ(0, pipe(out));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(out[0]);
      std::string bytes;
      const int error = hu::ReadUnitFile(path, &bytes);
      const std::string said = std::to_string(error) + "|" + (error ? hu::UnitFileError(error) : bytes);
      ssize_t w = write(out[1], said.data(), said.size());
      _exit(w < 0);
    }
    close(out[1]);
    int status = -1;
    for (int i = 0; i < 500 && waitpid(child, &status, WNOHANG) == 0; i++) usleep(10000);
    if (waitpid(child, &status, WNOHANG) == 0) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << k.what << ": the read did not come back";
      close(out[0]);
      continue;
    }
    std::string said;
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof(buf))) > 0;) said.append(buf, static_cast<size_t>(n));
    close(out[0]);
    const size_t bar = said.find('|');
    ASSERT_NE(std::string::npos, bar) << k.what;
    EXPECT_EQ(k.error, std::stoi(said.substr(0, bar))) << k.what << ": " << said;
    if (k.error) {
      EXPECT_NE(std::string::npos, said.find(k.says)) << k.what << ": " << said;
    }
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

// A save's temporary file left in its place, and held open to write by
// another user who could once write the folder, must not become the
// target: the save makes its temporary file new. What the save leaves no
// other user may write, whatever mode the file had.
TEST(UnitFiles, ASaveMakesItsTemporaryFileNewAndNoOtherUserMayWriteWhatItLeaves) {
  hu::test::Unit unit;
  const std::string path = unit.root() + "/unit.conf";
  std::ofstream(path) << "a=1\n";
  ASSERT_EQ(0, chmod(path.c_str(), 0664));
  const std::string temp = path + ".tmp";
  std::ofstream(temp) << "";
  ASSERT_EQ(0, chmod(temp.c_str(), 0666));
  if (geteuid() == 0) {
    ASSERT_EQ(0, chown(temp.c_str(), 65534, 65534));
  }
  const int held = open(temp.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const std::string text = "a=2\n";
  ASSERT_EQ(0, hu::ReplaceHostFile(path, temp, text.data(), text.size(), 0600));
  const std::string planted = "plugin=/theirs/lib.so\n";
  ASSERT_EQ(static_cast<ssize_t>(planted.size()), pwrite(held, planted.data(), planted.size(), 0));
  close(held);
  EXPECT_EQ(text, ReadWhole(path));
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 07777);
  EXPECT_EQ(geteuid(), st.st_uid);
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
