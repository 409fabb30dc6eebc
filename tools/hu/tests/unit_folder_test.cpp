// The files the tool writes into a unit's folder: each is whole, old or new,
// after a power cut at any step of its save.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "core/unit_folder_check.h"
#include "hu/testing_power_cut.h"
#include "tools/hu/editions.h"
#include "tools/hu/launcher.h"

namespace {

namespace fs = std::filesystem;
using namespace hu::launcher;

class UnitFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/hu-unit-folder-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    top_ = tmpl;
    unit_ = top_ + "/unit";
    build_ = top_ + "/build";
    fs::create_directories(build_);
    CreateLayout(unit_);
  }
  void TearDown() override { fs::remove_all(top_); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  std::string top_, unit_, build_;
};

TEST_F(UnitFolderTest, TheEditionFileIsOldOrNewAfterACut) {
  const std::vector<Edition> editions = Editions();
  ASSERT_GE(editions.size(), 3u);
  hu::test::PowerCutResult r = hu::test::CheckPowerCuts(
      unit_ + "/fs/NAND Flash/APP", [&](int v) { WriteEdition(unit_, editions[v].name); },
      [&] {
        const std::string e = UnitEdition(unit_);
        for (int v = 0; v < 3; v++)
          if (e == editions[v].name) return v;
        return -1;
      });
  EXPECT_GT(r.steps, 0);
}

TEST_F(UnitFolderTest, UnitConfIsOldOrNewAfterACut) {
  // The user's own line stays through every save.
  Write(unit_ + "/unit.conf", "com2=/dev/ttyUSB0\n");
  hu::test::PowerCutResult r = hu::test::CheckPowerCuts(
      unit_,
      [&](int v) {
        Write(build_ + "/sim-manifest.txt", "devhost|/sims/v" + std::to_string(v) + "\n");
        WriteConfig(unit_, build_);
      },
      [&] {
        const std::string conf = Read(unit_ + "/unit.conf");
        if (conf.find("com2=/dev/ttyUSB0\n") == std::string::npos) return -1;
        for (int v = 0; v < 3; v++)
          if (conf.find("plugin=/sims/v" + std::to_string(v) + "\n") != std::string::npos) return v;
        return -1;
      });
  EXPECT_GT(r.steps, 0);
}

TEST_F(UnitFolderTest, AnInstalledProgramIsOldOrNewAfterACut) {
  hu::test::PowerCutResult r = hu::test::CheckPowerCuts(
      unit_ + "/fs/NAND Flash/APP",
      [&](int v) {
        const std::string built = build_ + "/prog" + std::to_string(v);
        Write(built, "program of build " + std::to_string(v) + std::string(static_cast<size_t>(v) * 100, '.'));
        Write(build_ + "/unit-manifest.txt", "Prog.exe|" + built + "\n");
        Install(unit_, build_);
      },
      [&] {
        const std::string p = Read(unit_ + "/fs/NAND Flash/APP/Prog.exe");
        for (int v = 0; v < 3; v++)
          if (p == "program of build " + std::to_string(v) + std::string(static_cast<size_t>(v) * 100, '.')) return v;
        return -1;
      });
  EXPECT_GT(r.steps, 0);
}

TEST_F(UnitFolderTest, TheRegistryFileIsOldOrNewAfterAKeyIsAdded) {
  hu::test::PowerCutResult r = hu::test::CheckPowerCuts(
      unit_, [&](int v) { EnsureRegistryKey(unit_, "HKEY_LOCAL_MACHINE\\K" + std::to_string(v), "\"V\"=dword:1\n"); },
      [&] {
        const std::string reg = Read(unit_ + "/registry.txt");
        int found = -1;
        for (int v = 0; v < 3; v++)
          if (reg.find("[HKEY_LOCAL_MACHINE\\K" + std::to_string(v) + "]\n\"V\"=dword:1\n") != std::string::npos) found = v;
        return found;
      });
  EXPECT_GT(r.steps, 0);
}

// A unit runs only in a folder its user alone may change, as ssh keeps its
// files: another user who owns it, or may change a folder above it without
// the sticky rule, could put his own unit.conf (a library the device host
// loads) or a link in its place.
TEST_F(UnitFolderTest, AFolderAnotherUserMayChangeIsRefused) {
  const bool root = geteuid() == 0;
  struct Case {
    const char* what;
    const char* folder;  // below top_
    mode_t mode;         // of `folder` (0: as made)
    uid_t owner;         // of `folder` (0: this user); only root can give a folder away
    const char* says;    // "" when the unit is taken
  } cases[] = {
      {"its user's", "mine", 0700, 0, ""},
      {"one its user's group and others may read", "readable", 0755, 0, ""},
      {"one others may write", "open", 0777, 0, "may be written by other users (mode 0777)"},
      {"one its group may write", "group", 0770, 0, "may be written by other users (mode 0770)"},
      {"another user's", "theirs", 0700, 65534, "is owned by another user (uid 65534)"},
  };
  for (const Case& k : cases) {
    if (k.owner && !root) continue;
    const std::string folder = top_ + "/" + k.folder;
    fs::create_directories(folder);
    ASSERT_EQ(0, chmod(folder.c_str(), k.mode));
    if (k.owner) {
      ASSERT_EQ(0, chown(folder.c_str(), k.owner, k.owner));
    }
    const std::string problem = hu::UnitFolderProblem(folder);
    if (!*k.says) {
      EXPECT_EQ("", problem) << k.what;
      EXPECT_NO_THROW(CheckUnitFolder(folder)) << k.what;
      continue;
    }
    EXPECT_EQ(0u, problem.find("the unit folder " + folder + " ")) << k.what << ": " << problem;
    EXPECT_NE(std::string::npos, problem.find(k.says)) << k.what << ": " << problem;
    EXPECT_THROW(CheckUnitFolder(folder), Failure) << k.what;
  }
}

TEST_F(UnitFolderTest, AFolderAboveItThatOthersMayChangeKeepsTheStickyRule) {
  struct Case {
    const char* what;
    mode_t mode;  // of the folder above the unit
    bool taken;
  } cases[] = {
      {"others may write it", 0777, false},
      {"others may write it, with the sticky rule (as /tmp)", 01777, true},
      {"only its user writes it", 0755, true},
  };
  for (const Case& k : cases) {
    const std::string above = top_ + "/above";
    fs::remove_all(above);
    fs::create_directories(above);
    ASSERT_EQ(0, chmod(above.c_str(), k.mode));
    // The unit folder itself need not exist yet: it would be made there.
    for (const std::string& unit : {above + "/unit", above + "/new/unit"}) {
      const std::string problem = hu::UnitFolderProblem(unit);
      EXPECT_EQ(k.taken, problem.empty()) << k.what << ": " << unit << ": " << problem;
      if (!k.taken) {
        EXPECT_EQ(0u, problem.find(above + ", above the unit folder, may be written")) << problem;
      }
    }
  }
  if (geteuid() != 0) return;
  // A folder above it of another user (not root): he could rename the unit away.
  const std::string theirs = top_ + "/theirs";
  fs::create_directories(theirs + "/unit");
  ASSERT_EQ(0, chown(theirs.c_str(), 65534, 65534));
  EXPECT_EQ(theirs + ", above the unit folder, is owned by another user (uid 65534): a unit runs only below "
                     "folders of its user or root (give --unit or HU_UNIT a folder elsewhere)",
            hu::UnitFolderProblem(theirs + "/unit"));
}

// The folder's own files are the unit's: a link left in the place of one
// of its folders is not followed when the layout is made private.
TEST_F(UnitFolderTest, ALinkInTheUnitIsNotFollowedWhenItIsMadePrivate) {
  const std::string outside = top_ + "/outside";
  fs::create_directories(outside);
  ASSERT_EQ(0, chmod(outside.c_str(), 0755));
  const std::string unit = top_ + "/linked";
  fs::create_directories(unit);
  ASSERT_EQ(0, symlink(outside.c_str(), (unit + "/run").c_str()));
  CreateLayout(unit);
  struct stat st;
  ASSERT_EQ(0, stat(outside.c_str(), &st));
  EXPECT_EQ(0755u, st.st_mode & 07777) << "chmod followed the link";
  ASSERT_EQ(0, stat((unit + "/fs").c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 07777);
}

// The folders the launcher makes, the unit's and those above it, are its
// user's alone whatever the umask: made with the umask (002 on many
// desktops), each was refused as one its group may write, one at a time.
TEST_F(UnitFolderTest, TheFoldersItMakesAreItsUsersAloneWhateverTheUmask) {
  for (const mode_t mask : {mode_t{002}, mode_t{022}, mode_t{000}}) {
    const std::string unit = top_ + "/u" + std::to_string(mask) + "/new/state/unit";
    const mode_t before = umask(mask);
    EXPECT_NO_THROW(CreateLayout(unit)) << std::oct << mask;
    umask(before);
    for (const std::string& folder : {top_ + "/u" + std::to_string(mask), unit + "/..", unit, unit + "/run",
                                      unit + "/fs/NAND Flash/APP", unit + "/fs/SDMMC Card"}) {
      struct stat st;
      ASSERT_EQ(0, stat(folder.c_str(), &st)) << folder;
      EXPECT_EQ(0700u, st.st_mode & 07777) << folder << " umask " << std::oct << mask;
    }
    EXPECT_EQ("", hu::UnitFolderProblem(unit)) << std::oct << mask;
    EXPECT_EQ("", hu::UnitFilesProblem(unit)) << std::oct << mask;
  }
}

// A unit folder once open to others and made private again (the remedy
// the folder's check names) is taken only once nothing is left in it that
// another user could have put there or may change, and nothing a reader
// would wait on for ever.
TEST_F(UnitFolderTest, AnEntryAnotherUserCouldHaveWrittenIsRefusedWithItsRemedy) {
  const bool root = geteuid() == 0;
  struct Case {
    const char* what;
    const char* entry;  // below the unit
    std::function<void(const std::string&)> plant;
    const char* says;   // "" when the unit is taken
  } cases[] = {
      {"its user's file", "unit.conf", [](const std::string& p) { Write(p, "a=1\n"); }, ""},
      {"its user's link", "run/com/COM2", [](const std::string& p) {
         fs::create_directories(fs::path(p).parent_path());
         ASSERT_EQ(0, symlink("/dev/null", p.c_str()));
       }, ""},
      {"a socket", "run/sim/x.sock", [](const std::string& p) {
         fs::create_directories(fs::path(p).parent_path());
         const int s = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un a = {};
         a.sun_family = AF_UNIX;
         snprintf(a.sun_path, sizeof(a.sun_path), "%s", p.c_str());
         ASSERT_EQ(0, bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)));
         close(s);
         chmod(p.c_str(), 0777);
       }, ""},
      {"a file its group may write", "unit.conf", [](const std::string& p) {
         Write(p, "a=1\n");
         chmod(p.c_str(), 0664);
       }, "may be written by other users (mode 0664): chmod go-w it if what it holds is yours, else remove it"},
      {"a folder others may write", "fs/NAND Flash/APP/Appls", [](const std::string& p) {
         fs::create_directories(p);
         chmod(p.c_str(), 0777);
       }, "may be written by other users (mode 0777)"},
      {"a FIFO", "registry.txt", [](const std::string& p) { ASSERT_EQ(0, mkfifo(p.c_str(), 0600)); },
       "is not a regular file (a FIFO or a device), which would hold the unit's reader: remove it"},
      {"another user's file", "unit.conf", [root](const std::string& p) {
         Write(p, "plugin=/theirs/lib.so\n");
         chmod(p.c_str(), 0644);
         if (root) {
           ASSERT_EQ(0, chown(p.c_str(), 65534, 65534));
         }
       }, root ? "is owned by another user (uid 65534), who may have put it there" : ""},
      {"another user's program", "fs/NAND Flash/APP/Conductor.exe", [root](const std::string& p) {
         Write(p, "#!/bin/sh\n");
         chmod(p.c_str(), 0755);
         if (root) {
           ASSERT_EQ(0, chown(p.c_str(), 65534, 65534));
         }
       }, root ? "is owned by another user (uid 65534)" : ""},
      {"another user's link", "fs/Windows/tclaunch.exe", [root](const std::string& p) {
         ASSERT_EQ(0, symlink("/tmp/theirs", p.c_str()));
         if (root) {
           ASSERT_EQ(0, lchown(p.c_str(), 65534, 65534));
         }
       }, root ? "is owned by another user (uid 65534)" : ""},
  };
  for (const Case& k : cases) {
    const std::string unit = top_ + "/planted";
    fs::remove_all(unit);
    CreateLayout(unit);
    k.plant(unit + "/" + k.entry);
    const std::string problem = hu::UnitFilesProblem(unit);
    if (!*k.says) {
      EXPECT_EQ("", problem) << k.what;
      EXPECT_NO_THROW(CheckUnitFiles(unit)) << k.what;
      continue;
    }
    EXPECT_EQ(0u, problem.find(unit + "/" + k.entry + " in the unit ")) << k.what << ": " << problem;
    EXPECT_NE(std::string::npos, problem.find(k.says)) << k.what << ": " << problem;
    EXPECT_THROW(CheckUnitFiles(unit), Failure) << k.what;
  }
  // Many: the first, and how to list them all.
  const std::string unit = top_ + "/many";
  CreateLayout(unit);
  for (const char* f : {"a", "b", "c"}) {
    Write(unit + "/" + f, "x");
    chmod((unit + "/" + f).c_str(), 0666);
  }
  const std::string problem = hu::UnitFilesProblem(unit);
  EXPECT_NE(std::string::npos, problem.find(" (and 2 more: find '" + unit + "' ! -user ")) << problem;
}

// A new unit holds the version files a device leaves its factory with, as
// an update leaves them, so that the first update compares versions; one
// an update wrote stays.
TEST_F(UnitFolderTest, ANewUnitHasTheFactorysVersionFiles) {
  Write(unit_ + "/fs/NAND Flash/OSVersion.dat", "7\r\n");
  EXPECT_EQ(3, InstallFactoryVersions(unit_));
  for (const char* file : {"BootVersion.dat", "AppVersion.dat", "MicomVersion.dat"})
    EXPECT_EQ("factory\r\n", Read(unit_ + "/fs/NAND Flash/" + file)) << file;
  EXPECT_EQ("7\r\n", Read(unit_ + "/fs/NAND Flash/OSVersion.dat"));
  EXPECT_EQ(0, InstallFactoryVersions(unit_));
}

}  // namespace
