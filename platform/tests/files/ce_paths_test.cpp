// CE paths: case-insensitive per component, "\" and "/" alike, nothing
// outside the unit.
#include <unistd.h>
#include <windows.h>

#include "file_test_util.h"
#include "hu/testing.h"

namespace {

using files_test::GetHost;
using files_test::HostExists;
using files_test::PutHost;

// Files are placed in the unit's folder on the host and then reached through the Win32 calls with
// CE paths, or the other way round, so that both views of the tree can be compared. The tests
// cover how a path is matched to existing folders, which paths are refused and with which error,
// and how missing things are reported. Every test has its own unit.
TEST(CePaths, FoundInAnyLetterCaseAndWithEitherSeparator) {
  hu::test::Unit unit;
  PutHost(unit.fs() + "/NAND Flash/APP/Appls/AvMan.cfg", "cfg");
  const WCHAR* spellings[] = {
      u"\\NAND Flash\\APP\\Appls\\AvMan.cfg", u"\\Nand Flash\\App\\appls\\avman.CFG",
      u"/NAND Flash/APP/Appls/AvMan.cfg",     u"\\nand flash/app\\APPLS//AVMAN.cfg",
      u"NAND Flash\\APP\\Appls\\AvMan.cfg",   u"\\NAND Flash\\.\\APP\\Appls\\AvMan.cfg",
  };
  for (const WCHAR* path : spellings) {
    HANDLE h = CreateFile(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    char buf[8] = {};
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(h, buf, sizeof(buf), &got, NULL));
    EXPECT_EQ("cfg", std::string(buf, got));
    CloseHandle(h);
  }
  // A file made under another spelling of existing folders lands in them.
  HANDLE h = CreateFile(u"\\nand flash\\app\\APPLS\\New.lst", GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  CloseHandle(h);
  EXPECT_TRUE(HostExists(unit.fs() + "/NAND Flash/APP/Appls/New.lst"));
  // Going up inside the unit is fine.
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributes(u"\\NAND Flash\\APP\\..\\APP\\Appls\\AvMan.cfg"));
}

// Sets up ways out of the unit through "..", through links and through bad names, and expects each
// call to fail without touching the files outside.
TEST(CePaths, NothingOutsideTheUnit) {
  hu::test::Unit unit;
  std::string outside = unit.root() + "/outside";
  PutHost(outside + "/secret.txt", "secret");
  symlink(outside.c_str(), (unit.fs() + "/SDMMC Card/link").c_str());
  symlink((outside + "/secret.txt").c_str(), (unit.fs() + "/SDMMC Card/file-link").c_str());
  // The target does not exist yet, so opening this link with OPEN_ALWAYS would create new.txt
  // outside if it were followed.
  symlink((outside + "/new.txt").c_str(), (unit.fs() + "/SDMMC Card/dangling").c_str());
  // The one link whose target lies within the unit, for the check at the end.
  symlink((unit.fs() + "/NAND Flash").c_str(), (unit.fs() + "/SDMMC Card/inside").c_str());

  struct Case {
    const WCHAR* path;
    // Climbing above the root is refused even when the path comes back in, as "/../fs/NAND Flash"
    // does.
    DWORD error;
  } refused[] = {
      {u"\\..\\..\\outside\\secret.txt", ERROR_ACCESS_DENIED},
      {u"\\NAND Flash\\..\\..\\outside\\secret.txt", ERROR_ACCESS_DENIED},
      {u"/../fs/NAND Flash", ERROR_ACCESS_DENIED},
      {u"\\SDMMC Card\\link\\secret.txt", ERROR_ACCESS_DENIED},
      {u"\\sdmmc card\\LINK\\secret.txt", ERROR_ACCESS_DENIED},
      {u"\\SDMMC Card\\file-link", ERROR_ACCESS_DENIED},
      {u"\\SDMMC Card\\dangling", ERROR_ACCESS_DENIED},
      {u"\\SDMMC Card\\a*b.txt", ERROR_INVALID_NAME},
      {u"\\SDMMC Card\\a:b.txt", ERROR_INVALID_NAME},
      {u"\\SDMMC Card\\a\x01.txt", ERROR_INVALID_NAME},
  };
  for (const Case& c : refused) {
    // Cleared so that an error left by the previous case cannot satisfy the check.
    SetLastError(0);
    // OPEN_ALWAYS creates a file that is absent, so a missing target alone would not explain a
    // failure here.
    HANDLE h = CreateFile(c.path, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_ALWAYS, 0, NULL);
    EXPECT_EQ(INVALID_HANDLE_VALUE, h);
    EXPECT_EQ(c.error, GetLastError());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributes(c.path));
    EXPECT_FALSE(CreateDirectory(c.path, NULL));
  }
  EXPECT_FALSE(HostExists(outside + "/new.txt"));
  EXPECT_EQ("secret", GetHost(outside + "/secret.txt"));
  // FALSE allows overwriting, so the refusal cannot come from an existing target.
  EXPECT_FALSE(CopyFile(u"\\SDMMC Card\\link\\secret.txt", u"\\NAND Flash\\stolen.txt", FALSE));
  EXPECT_FALSE(HostExists(unit.fs() + "/NAND Flash/stolen.txt"));
  // A link that stays inside the unit is followed.
  EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, GetFileAttributes(u"\\SDMMC Card\\inside"));
}

// A missing last component gives ERROR_FILE_NOT_FOUND, a missing folder before it
// ERROR_PATH_NOT_FOUND.
TEST(CePaths, MissingFileAndMissingFolderAreToldApart) {
  hu::test::Unit unit;
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributes(u"\\NAND Flash\\nothing.dat"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributes(u"\\NAND Flash\\no folder\\nothing.dat"));
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
  // An empty path is not taken for the root: it fails as a missing path, while "\" below is a
  // directory.
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributes(u""));
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
  // A trailing separator does not hide the folder.
  EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, GetFileAttributes(u"\\SDMMC Card\\"));
  EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, GetFileAttributes(u"\\"));
  // A card that is taken out is no longer there.
  std::filesystem::remove_all(unit.fs() + "/SDMMC Card");
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributes(u"\\SDMMC Card\\"));
}

}  // namespace
