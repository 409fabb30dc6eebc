// FindFirstFile: patterns, names as stored, a fixed order, the errors.
#include <windows.h>

#include <vector>

#include "file_test_util.h"
#include "hu/testing.h"

namespace {

using files_test::PutHost;

// Runs searches and compares the names, their order and the last error with what is expected. Find
// collects one search from first to last; if it cannot start, the list is empty and the error goes
// to first_error when the caller gave one. A search that did start is also checked for ending with
// ERROR_NO_MORE_FILES and for closing properly, so each table row tests that too.
std::vector<std::u16string> Find(const WCHAR* pattern, DWORD* first_error = nullptr) {
  std::vector<std::u16string> names;
  WIN32_FIND_DATA fd;
  HANDLE h = FindFirstFile(pattern, &fd);
  if (h == INVALID_HANDLE_VALUE) {
    if (first_error) *first_error = GetLastError();
    return names;
  }
  do {
    names.push_back(fd.cFileName);
  } while (FindNextFile(h, &fd));
  // Read before FindClose, which could change the last error.
  EXPECT_EQ(ERROR_NO_MORE_FILES, GetLastError());
  EXPECT_TRUE(FindClose(h));
  return names;
}

using Names = std::vector<std::u16string>;

TEST(FindFiles, PatternsOrderAndStoredNames) {
  hu::test::Unit unit;
  const std::string dir = unit.fs() + "/NAND Flash/APP/Appls/";
  // The files are created out of order and in mixed case, so the sorted lists below, which ignore
  // case, cannot come from the order of creation.
  for (const char* name : {"b.dmb", "A.DMB", "readme", "c.dmb.bak", "Logo.BMP", "x1.bmp", "x22.bmp"})
    PutHost(dir + name, "1");
  std::filesystem::create_directories(dir + "UserPB");

  // "*.*" also finds names without a dot, and "*." finds only those. "?" stands for one character,
  // so "x?.bmp" leaves out "x22.bmp", and "*.dmb" does not take "c.dmb.bak".
  struct Case {
    const WCHAR* pattern;
    Names names;
  } cases[] = {
      {u"\\NAND Flash\\APP\\Appls\\*.*",
       {u"A.DMB", u"b.dmb", u"c.dmb.bak", u"Logo.BMP", u"readme", u"UserPB", u"x1.bmp", u"x22.bmp"}},
      {u"\\Nand Flash\\App\\appls\\*", {u"A.DMB", u"b.dmb", u"c.dmb.bak", u"Logo.BMP", u"readme", u"UserPB", u"x1.bmp", u"x22.bmp"}},
      {u"\\NAND Flash\\APP\\Appls\\*.dmb", {u"A.DMB", u"b.dmb"}},
      {u"/NAND Flash/APP/Appls/*.bmp", {u"Logo.BMP", u"x1.bmp", u"x22.bmp"}},
      {u"\\NAND Flash\\APP\\Appls\\x?.bmp", {u"x1.bmp"}},
      {u"\\NAND Flash\\APP\\Appls\\*.", {u"readme", u"UserPB"}},
      {u"\\NAND Flash\\APP\\Appls\\readme.*", {u"readme"}},
      {u"\\NAND Flash\\APP\\Appls\\LOGO.bmp", {u"Logo.BMP"}},  // no wildcard: that entry as stored
      {u"\\NAND Flash\\APP\\appls", {u"Appls"}},
  };
  // The failure label copies 20 characters, so each pattern in the table must be at least that
  // long.
  for (const Case& c : cases) EXPECT_EQ(c.names, Find(c.pattern)) << std::string(c.pattern, c.pattern + 20);
}

TEST(FindFiles, DataAndErrors) {
  hu::test::Unit unit;
  PutHost(unit.fs() + "/SDMMC Card/Logo.bin", std::string(300, 'x'));
  WIN32_FIND_DATA fd;
  HANDLE h = FindFirstFile(u"\\SDMMC Card\\*.*", &fd);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  EXPECT_EQ(300u, fd.nFileSizeLow);
  EXPECT_EQ(0u, fd.nFileSizeHigh);
  EXPECT_EQ(0u, fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_NE(0u, fd.ftLastWriteTime.dwHighDateTime);
  EXPECT_FALSE(FindNextFile(h, &fd));
  EXPECT_EQ(ERROR_NO_MORE_FILES, GetLastError());
  EXPECT_TRUE(FindClose(h));

  DWORD error = 0;
  // An existing folder without a match is a file error, while a missing folder is a path error. A
  // path ending in a backslash names nothing to look for and counts as no match.
  EXPECT_TRUE(Find(u"\\SDMMC Card\\*.dmb", &error).empty());
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, error);
  EXPECT_TRUE(Find(u"\\No Card\\*.*", &error).empty());
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, error);
  EXPECT_TRUE(Find(u"\\SDMMC Card\\", &error).empty());
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, error);
}

}  // namespace
