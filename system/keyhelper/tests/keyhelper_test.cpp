// keyhelper against the unit's registry: text values in and out, what a
// reader gets for a missing, a non-text or an over-long value, and the
// navigation program's path from its folder and file name.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "hu/testing.h"
#include "keyhelper.h"

namespace {

const WCHAR kKey[] = TEXT("SOFTWARE\\MAPPATH");

std::u16string Read(LPCWSTR key, LPCWSTR value, int* ok, DWORD size = 520) {
  WCHAR buf[260];
  for (WCHAR& c : buf) c = 'x';
  *ok = ReadRegInfo(key, value, buf, &size);
  return buf;
}

TEST(Keyhelper, WrittenTextReadsBackAndMissingValuesFail) {
  hu::test::Unit unit;
  int ok = 0;
  EXPECT_EQ(u"", Read(kKey, TEXT("MapWndName"), &ok));
  EXPECT_EQ(0, ok);

  ASSERT_TRUE(WriteRegInfo(kKey, TEXT("MapWndName"), TEXT("Lumo")));
  EXPECT_EQ(u"Lumo", Read(kKey, TEXT("MapWndName"), &ok));
  EXPECT_EQ(1, ok);
  ASSERT_TRUE(WriteRegInfo(kKey, TEXT("MapWndName"), TEXT("")));
  EXPECT_EQ(u"", Read(kKey, TEXT("MapWndName"), &ok));
  EXPECT_EQ(1, ok);

  // A number is no text.
  HKEY h;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_LOCAL_MACHINE, kKey, 0, 0, &h));
  DWORD n = 7;
  RegSetValueEx(h, TEXT("Number"), 0, REG_DWORD, reinterpret_cast<BYTE*>(&n), sizeof(n));
  // A text stored without its terminator still comes back terminated.
  const WCHAR raw[] = {'a', 'b', 'c'};
  RegSetValueEx(h, TEXT("Raw"), 0, REG_SZ, reinterpret_cast<const BYTE*>(raw), sizeof(raw));
  RegCloseKey(h);
  EXPECT_EQ(u"", Read(kKey, TEXT("Number"), &ok));
  EXPECT_EQ(0, ok);
  EXPECT_EQ(u"abc", Read(kKey, TEXT("Raw"), &ok));
  EXPECT_EQ(1, ok);
}

TEST(Keyhelper, TextLongerThanTheBufferIsRefusedWithoutOverflow) {
  hu::test::Unit unit;
  std::u16string fits(259, 'a'), longer(260, 'b');
  ASSERT_TRUE(WriteRegInfo(kKey, TEXT("Fits"), fits.c_str()));
  ASSERT_TRUE(WriteRegInfo(kKey, TEXT("Long"), longer.c_str()));
  int ok = 0;
  EXPECT_EQ(fits, Read(kKey, TEXT("Fits"), &ok));
  EXPECT_EQ(1, ok);
  struct {
    WCHAR buf[260];
    WCHAR guard[4];
  } b;
  for (WCHAR& c : b.guard) c = 'G';
  DWORD size = sizeof(b.buf);
  EXPECT_EQ(0, ReadRegInfo(kKey, TEXT("Long"), b.buf, &size));
  for (WCHAR c : b.guard) EXPECT_EQ('G', c);
}

TEST(Keyhelper, MapPathJoinsFolderAndProgram) {
  hu::test::Unit unit;
  WCHAR path[MAX_PATH];
  EXPECT_EQ(0, ReadMapPath(path));
  EXPECT_EQ(u"", std::u16string(path));

  struct Case {
    const char16_t* folder;
    const char16_t* name;
    const char16_t* path;
  } cases[] = {
      {u"\\NAND Flash\\Lumo", u"Lumo.exe", u"\\NAND Flash\\Lumo\\Lumo.exe"},
      {u"\\SDMMC Card\\Navi\\", u"Navi.exe", u"\\SDMMC Card\\Navi\\Navi.exe"},
  };
  for (const Case& c : cases) {
    WriteRegInfo(kKey, TEXT("MapAppFolder"), c.folder);
    WriteRegInfo(kKey, TEXT("MapAppName"), c.name);
    EXPECT_EQ(1, ReadMapPath(path));
    EXPECT_EQ(std::u16string(c.path), std::u16string(path));
  }
  // A path that would not fit in MAX_PATH is not made.
  WriteRegInfo(kKey, TEXT("MapAppFolder"), std::u16string(200, 'f').c_str());
  WriteRegInfo(kKey, TEXT("MapAppName"), std::u16string(70, 'n').c_str());
  EXPECT_EQ(0, ReadMapPath(path));
}

}  // namespace
