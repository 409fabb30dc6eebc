// TRegKey against the unit's registry.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "hu/testing.h"
#include "tregkey.h"

namespace {

TEST(TRegKey, OpenCreatesReadWriteAndRemove) {
  hu::test::Unit unit;
  TRegKey key;
  ASSERT_TRUE(key.OpenKey(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\KVO\\Test")));  // missing: created
  // A second handle, opened without TRegKey, proves that the key really exists in the registry.
  HKEY probe;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\KVO\\Test"), 0, KEY_READ, &probe));
  RegCloseKey(probe);

  DWORD value = 0x12345678;
  ASSERT_TRUE(key.WriteValue(TEXT("Level"), &value, sizeof(value), REG_DWORD));
  const WCHAR text[] = TEXT("KVO");
  // Sizes are in bytes and include the terminator: 4 characters of 2 bytes make 8.
  ASSERT_TRUE(key.WriteValue(TEXT("Name"), text, sizeof(text), REG_SZ));

  // size goes in as the buffer's capacity and comes back as the value's size, so it has to be set
  // again before each read.
  DWORD got = 0, size = sizeof(got), type = 0;
  ASSERT_TRUE(key.ReadValue(TEXT("Level"), &got, size, type));
  EXPECT_EQ(value, got);
  EXPECT_EQ(4u, size);
  EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);

  // A buffer too small fails and tells the size needed.
  WCHAR small[2];
  size = sizeof(small);
  EXPECT_FALSE(key.ReadValue(TEXT("Name"), small, size, type));
  // The 4-byte buffer is too small, and size now holds the 8 bytes needed.
  EXPECT_EQ(sizeof(text), size);
  WCHAR big[8] = {};
  size = sizeof(big);
  ASSERT_TRUE(key.ReadValue(TEXT("Name"), big, size, type));
  EXPECT_EQ(u"KVO", std::u16string(big));
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);

  EXPECT_TRUE(key.RemoveValue(TEXT("Level")));
  size = sizeof(got);
  EXPECT_FALSE(key.ReadValue(TEXT("Level"), &got, size, type));
  EXPECT_FALSE(key.RemoveValue(TEXT("Level")));

  // The constructor opens the key as OpenKey does, creating it if missing.
  TRegKey sub(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\KVO\\Test\\Sub"));
  ASSERT_TRUE(sub.WriteValue(TEXT("x"), &value, sizeof(value), REG_DWORD));
  // The subkey's own handle is closed before the key is removed through its parent, by a name
  // relative to that parent.
  sub.CloseKey();
  EXPECT_TRUE(key.RemoveKey(TEXT("Sub")));
  EXPECT_NE(ERROR_SUCCESS, RegOpenKeyEx(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\KVO\\Test\\Sub"), 0, KEY_READ, &probe));
  EXPECT_FALSE(key.RemoveKey(TEXT("Sub")));
}

TEST(TRegKey, WithoutAKeyEveryOperationLogsTheCheckAndFails) {
  hu::test::Unit unit;
  TRegKey key;
  DWORD v = 1, size = 4, type = 0;
  EXPECT_FALSE(key.WriteValue(TEXT("v"), &v, 4, REG_DWORD));
  EXPECT_FALSE(key.ReadValue(TEXT("v"), &v, size, type));
  EXPECT_FALSE(key.RemoveValue(TEXT("v")));
  EXPECT_FALSE(key.RemoveKey(TEXT("k")));
  auto lines = unit.LogLines();
  // Four calls, four lines: each operation logs its failed check once.
  ASSERT_EQ(4u, lines.size());
  // Only the start and end of each line are compared, because the line number between them changes
  // whenever the source does.
  const std::string head = "Unknown: DEBUGCHK failed in file tregkey at line ";
  for (const std::string& l : lines) {
    EXPECT_EQ(head, l.substr(0, head.size()));
    EXPECT_EQ(" \r\n", l.substr(l.size() - 3));
  }
  // A key that cannot be made leaves the object without one.
  EXPECT_FALSE(key.CreateKey(reinterpret_cast<HKEY>(0x1234), TEXT("x")));
  EXPECT_FALSE(key.WriteValue(TEXT("v"), &v, 4, REG_DWORD));
  key.CloseKey();  // nothing open: nothing happens
}

}  // namespace
