// The registry API as programs use it, on a unit whose server runs in the
// test process.
#include <gtest/gtest.h>
#include <string.h>
#include <windows.h>

#include <string>
#include <vector>

#include "hu/registry_text.h"
#include "hu/testing.h"

namespace {

// Calls the Win32 registry functions as a program would and checks return codes, out-parameters
// and buffers against exact values. Each test starts its own hu::test::Unit before its first
// registry call and keeps it to the end, so handles are used and closed while the server still
// runs. Create opens or makes the keys, Nested spells deep paths, and LoadRegistryText feeds the
// same store from text. Many checks rest on keys or values left by earlier lines of their test, so
// the order of the steps matters.
std::vector<BYTE> Bytes(const void* p, size_t n) {
  auto* b = static_cast<const BYTE*>(p);
  return std::vector<BYTE>(b, b + n);
}

// Uses EXPECT because gtest's fatal ASSERT needs a function that returns void. A failed create is
// reported and the test runs on with whatever h holds. The caller closes the returned handle.
HKEY Create(HKEY root, LPCWSTR path, DWORD* disposition = nullptr) {
  HKEY h = NULL;
  EXPECT_EQ(ERROR_SUCCESS,
            RegCreateKeyEx(root, path, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &h, disposition));
  return h;
}

TEST(RegistryKeys, OpenNeverCreatesAndNamesIgnoreCase) {
  hu::test::Unit unit;
  HKEY h = NULL;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyEx(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\KVO\\DMB"), 0, 0, &h));
  EXPECT_EQ(NULL, h);

  DWORD disposition = 0;
  HKEY dmb = Create(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\KVO\\DMB"), &disposition);
  EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition);
  HKEY again = Create(HKEY_LOCAL_MACHINE, TEXT("Software\\kvo\\dmb"), &disposition);
  EXPECT_EQ(static_cast<DWORD>(REG_OPENED_EXISTING_KEY), disposition);

  // A leading backslash is accepted, and the case of the path does not matter.
  EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_LOCAL_MACHINE, TEXT("\\software\\KVO\\Dmb"), 0, 0, &h));
  // Written through dmb and read through h, which was opened by another spelling of the path.
  // Getting 7 back shows that both handles reach one key and that value names ignore case too.
  DWORD v = 7;
  EXPECT_EQ(ERROR_SUCCESS, RegSetValueEx(dmb, TEXT("DMB_ERR"), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
  DWORD got = 0, size = 4, type = 0;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(h, TEXT("dmb_err"), NULL, &type, reinterpret_cast<BYTE*>(&got), &size));
  EXPECT_EQ(7u, got);

  // The stored spelling is the first one.
  HKEY kvo = NULL;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_LOCAL_MACHINE, TEXT("software\\kvo"), 0, 0, &kvo));
  WCHAR name[32];
  // In: the room in characters, terminator included. Out: the length without the terminator, so 3
  // for "DMB".
  DWORD cch = 32;
  EXPECT_EQ(ERROR_SUCCESS, RegEnumKeyEx(kvo, 0, name, &cch, NULL, NULL, NULL, NULL));
  EXPECT_EQ(std::u16string(u"DMB"), std::u16string(name));
  EXPECT_EQ(3u, cch);
  for (HKEY k : {dmb, again, h, kvo}) EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(k));
  // The loop above has already closed dmb, so a second close must be refused. No handle may be
  // opened in between, or the number could be in use again.
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(dmb));
}

TEST(RegistryValues, DataAndTypeComeBackExactly) {
  hu::test::Unit unit;
  HKEY h = Create(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\KVO\\SYSTEM"));
  // 18 characters: 36 bytes without the terminator and 38 with it. The first two cases below
  // differ only in that, and the third cuts the string to 5 bytes, in the middle of a character.
  const WCHAR ver[] = TEXT("DMB_APP - V0.0.4.0");
  const DWORD color = 0x090909;
  const BYTE blob[] = {0, 1, 2, 0xFF, 0};
  const WCHAR multi[] = TEXT("one\0two\0");  // two strings and the final terminator
  struct Case {
    const char16_t* name;
    DWORD type;
    std::vector<BYTE> data;
  } cases[] = {
      // A string written without its terminator keeps that length.
      {u"VER_APP", REG_SZ, Bytes(ver, 18 * sizeof(WCHAR))},
      {u"WithTerminator", REG_SZ, Bytes(ver, sizeof(ver))},
      {u"Odd", REG_SZ, Bytes(ver, 5)},
      {u"KeyColor", REG_DWORD, Bytes(&color, 4)},
      {u"Blob", REG_BINARY, Bytes(blob, sizeof(blob))},
      {u"Multi", REG_MULTI_SZ, Bytes(multi, sizeof(multi))},
      {u"Path", REG_EXPAND_SZ, Bytes(TEXT("%windir%"), 18)},
      {u"Empty", REG_NONE, {}},
      {u"", REG_SZ, Bytes(TEXT("default"), 16)},
  };
  // The values are all set before the first is read, so the second loop also shows that they do
  // not disturb each other under one key.
  for (const Case& c : cases) {
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueEx(h, c.name, 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    // 99 is none of the types in the table, so a call that leaves type alone fails the check.
    DWORD type = 99, size = 0;
    // No buffer: the size.
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(h, c.name, NULL, &type, NULL, &size));
    EXPECT_EQ(c.data.size(), size);
    EXPECT_EQ(c.type, type);
    // A buffer one byte short: ERROR_MORE_DATA and the size needed.
    std::vector<BYTE> buf(c.data.size() + 8, 0xEE);
    // An empty value has no shorter buffer, and size() - 1 would wrap around to a huge number.
    if (!c.data.empty()) {
      size = static_cast<DWORD>(c.data.size() - 1);
      EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueEx(h, c.name, NULL, &type, buf.data(), &size));
      EXPECT_EQ(c.data.size(), size);
    }
    // The buffer has 8 spare bytes filled with 0xEE. For "Odd", size goes in as 13 and must come
    // back as 5, with buf[5] still 0xEE.
    size = static_cast<DWORD>(buf.size());
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(h, c.name, NULL, &type, buf.data(), &size));
    ASSERT_EQ(c.data.size(), size);
    EXPECT_EQ(c.data, std::vector<BYTE>(buf.begin(), buf.begin() + size));
    EXPECT_EQ(0xEE, buf[size]);  // nothing written past the value
  }
  // Setting a value again replaces type and data.
  DWORD one = 1;
  // The lower-case name must hit the existing VER_APP: its 36 bytes of REG_SZ become 4 bytes of
  // REG_DWORD, and no second value appears beside it.
  EXPECT_EQ(ERROR_SUCCESS, RegSetValueEx(h, TEXT("ver_app"), 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4));
  DWORD type = 0, got = 0, size = 4;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(h, TEXT("VER_APP"), NULL, &type, reinterpret_cast<BYTE*>(&got), &size));
  EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
  EXPECT_EQ(1u, got);

  EXPECT_EQ(ERROR_SUCCESS, RegDeleteValue(h, TEXT("Blob")));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValue(h, TEXT("Blob")));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueEx(h, TEXT("Blob"), NULL, &type, NULL, &size));
  // A null pointer is refused here because the length says 4 bytes. The "Empty" case above, with a
  // length of 0, has to succeed.
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegSetValueEx(h, TEXT("x"), 0, REG_BINARY, NULL, 4));
  RegCloseKey(h);
}

// Deleting "12" also removes "Deep" below it, to which leaf is still open. From then on, calls
// through leaf answer ERROR_KEY_DELETED, while a lookup by path answers ERROR_FILE_NOT_FOUND.
TEST(RegistryKeys, DeleteTakesSubkeysAndOpenHandlesSeeItGone) {
  hu::test::Unit unit;
  HKEY leaf = Create(HKEY_LOCAL_MACHINE, TEXT("Drivers\\Active\\12\\Deep"));
  HKEY active = Create(HKEY_LOCAL_MACHINE, TEXT("Drivers\\Active"));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKey(active, TEXT("12")));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKey(active, TEXT("12")));
  DWORD v = 1;
  EXPECT_EQ(ERROR_KEY_DELETED, RegSetValueEx(leaf, TEXT("x"), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
  HKEY h = NULL;
  // A NULL subkey asks for the key behind the handle itself, so the deleted key is what gets
  // reported, not a missing name.
  EXPECT_EQ(ERROR_KEY_DELETED, RegOpenKeyEx(leaf, NULL, 0, 0, &h));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyEx(HKEY_LOCAL_MACHINE, TEXT("Drivers\\Active\\12\\Deep"), 0, 0, &h));
  // A key of the same name made later is a new key; the old handle stays dead.
  HKEY again = Create(HKEY_LOCAL_MACHINE, TEXT("Drivers\\Active\\12\\Deep"));
  EXPECT_EQ(ERROR_KEY_DELETED, RegFlushKey(leaf));
  EXPECT_EQ(ERROR_SUCCESS, RegFlushKey(again));
  // A handle outlives its key: it is still valid to close, and still has to be closed.
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(leaf));
  // Roots cannot be taken away through an empty subkey.
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegDeleteKey(HKEY_LOCAL_MACHINE, TEXT("")));
  RegCloseKey(again);
  RegCloseKey(active);
}

TEST(RegistryKeys, EnumerationAndInfo) {
  hu::test::Unit unit;
  HKEY sys = Create(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\KVO\\SYSTEM"));
  // The handles are closed at once; the keys stay. They are made out of order on purpose for the
  // check of the enumeration order below.
  for (LPCWSTR sub : {TEXT("Tv"), TEXT("Radio"), TEXT("ab")}) RegCloseKey(Create(sys, sub));
  DWORD one = 1;
  RegSetValueEx(sys, TEXT("OSVersion"), 0, REG_SZ, reinterpret_cast<const BYTE*>(TEXT("5.0")), 8);
  RegSetValueEx(sys, TEXT("Logoflash"), 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4);

  std::vector<std::u16string> keys;
  WCHAR name[64];
  for (DWORD i = 0;; i++) {
    // Set anew on each pass, because the call overwrites it with the length of the name. Left at 2
    // after "ab", it would be too small for "Radio".
    DWORD cch = 64;
    LONG err = RegEnumKeyEx(sys, i, name, &cch, NULL, NULL, NULL, NULL);
    if (err == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(ERROR_SUCCESS, err);
    keys.emplace_back(name);
  }
  // Subkeys come sorted by name without regard to case. Sorting by character code would put
  // "Radio" and "Tv" before "ab".
  EXPECT_EQ((std::vector<std::u16string>{u"ab", u"Radio", u"Tv"}), keys);
  DWORD cch = 2;  // "Tv" needs room for its terminator
  EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyEx(sys, 2, name, &cch, NULL, NULL, NULL, NULL));

  // Values come in the order they were first set.
  DWORD type = 0, size = sizeof(name);
  cch = 64;
  // With no data buffer the call succeeds and only reports the size: "5.0" and its terminator are
  // 4 characters, 8 bytes.
  EXPECT_EQ(ERROR_SUCCESS, RegEnumValue(sys, 0, name, &cch, NULL, &type, NULL, &size));
  EXPECT_EQ(std::u16string(u"OSVersion"), std::u16string(name));
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
  EXPECT_EQ(8u, size);
  cch = 64;
  BYTE small[2];
  size = sizeof(small);
  // Two bytes of room for a 4-byte DWORD: the call fails, yet size comes back as the 4 bytes
  // needed.
  EXPECT_EQ(ERROR_MORE_DATA, RegEnumValue(sys, 1, name, &cch, NULL, &type, small, &size));
  EXPECT_EQ(4u, size);
  cch = 64;
  EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumValue(sys, 2, name, &cch, NULL, NULL, NULL, NULL));

  DWORD subkeys = 0, max_sub = 0, values = 0, max_name = 0, max_data = 0;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryInfoKey(sys, NULL, NULL, NULL, &subkeys, &max_sub, NULL, &values, &max_name,
                                           &max_data, NULL, NULL));
  EXPECT_EQ(3u, subkeys);
  // Name lengths are in characters without the terminator: 5 is "Radio", and the 9 below fits both
  // "OSVersion" and "Logoflash". The largest data is counted in bytes, 8 for "5.0" with its
  // terminator.
  EXPECT_EQ(5u, max_sub);
  EXPECT_EQ(2u, values);
  EXPECT_EQ(9u, max_name);
  EXPECT_EQ(8u, max_data);
  RegCloseKey(sys);
}

// A path of `depth` keys named "k".
std::u16string Nested(size_t depth) {
  std::u16string path;
  // No separator before the first key: a depth of 3 gives k\k\k.
  for (size_t i = 0; i < depth; i++) path += i ? u"\\k" : u"k";
  return path;
}

TEST(RegistryLimits, LongNamesAndDeepKeysAreRefused) {
  hu::test::Unit unit;
  HKEY h = NULL;
  struct KeyCase {
    const char* what;
    std::u16string path;
    LONG want;
  };
  // Each limit is tried at the last accepted size and one past it. The 512-level case must stay,
  // since the chain it makes is opened again below.
  const KeyCase keys[] = {
      {"key name of 255", std::u16string(255, u'n'), ERROR_SUCCESS},
      {"key name of 256", std::u16string(256, u'n'), ERROR_INVALID_PARAMETER},
      {"long name deeper down", u"ok\\" + std::u16string(256, u'n'), ERROR_INVALID_PARAMETER},
      {"512 levels", Nested(512), ERROR_SUCCESS},
      {"513 levels", Nested(513), ERROR_INVALID_PARAMETER},
  };
  for (const KeyCase& c : keys) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, RegCreateKeyEx(HKEY_CURRENT_USER, c.path.c_str(), 0, NULL, 0, 0, NULL, &h, NULL));
    // A refused create yields no handle to close; h may still hold the number closed in an earlier
    // round.
    if (c.want == ERROR_SUCCESS) RegCloseKey(h);
  }
  // Depth counts from the root, however the key was reached.
  HKEY deep = NULL;
  // Opens level 500 of the chain made above. From there 12 more levels reach 512 and are accepted,
  // while 13 would reach 513.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, Nested(500).c_str(), 0, 0, &deep));
  EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyEx(deep, Nested(12).c_str(), 0, NULL, 0, 0, NULL, &h, NULL));
  // Kept apart because the calls below reuse h. This key sits at level 512, so it can take values
  // but no subkey.
  HKEY bottom = h;
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegCreateKeyEx(bottom, TEXT("one more"), 0, NULL, 0, 0, NULL, &h, NULL));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegCreateKeyEx(deep, Nested(13).c_str(), 0, NULL, 0, 0, NULL, &h, NULL));
  // A text line as deep is refused too.
  std::string line = "[HKEY_CURRENT_USER";
  for (int i = 0; i < 513; i++) line += "\\t";
  EXPECT_EQ(1u, hu::test::LoadRegistryText(line + "]\n"));
  // The refused line left nothing behind, not even its first level.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyEx(HKEY_CURRENT_USER, TEXT("t"), 0, 0, &h));

  struct ValueCase {
    const char* what;
    size_t length;
    LONG want;
  };
  const ValueCase values[] = {{"value name of 16383", 16383, ERROR_SUCCESS},
                              {"value name of 16384", 16384, ERROR_INVALID_PARAMETER}};
  DWORD v = 1;
  for (const ValueCase& c : values) {
    SCOPED_TRACE(c.what);
    std::u16string name(c.length, u'v');
    EXPECT_EQ(c.want, RegSetValueEx(bottom, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4));
    // A name past the limit is a bad parameter for a query as well, not a value that was not
    // found.
    EXPECT_EQ(c.want == ERROR_SUCCESS ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER,
              RegQueryValueEx(bottom, name.c_str(), NULL, NULL, NULL, NULL));
  }
  RegCloseKey(bottom);
  RegCloseKey(deep);
}

TEST(RegistryText, TestsPopulateTheRegistryFromText) {
  hu::test::Unit unit;
  EXPECT_EQ(0u, hu::test::LoadRegistryText("[HKEY_LOCAL_MACHINE\\Drivers\\Active\\12]\n"
                                           "\"Key\"=sz:\"Drivers\\\\BuiltIn\\\\POD\\0\"\n"
                                           "\"Hnd\"=dword:00001234\n"));
  HKEY h = NULL;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_LOCAL_MACHINE, TEXT("\\Drivers\\Active\\12"), 0, 0, &h));
  WCHAR buf[64];
  DWORD size = sizeof(buf), type = 0;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(h, TEXT("Key"), NULL, &type, reinterpret_cast<BYTE*>(buf), &size));
  EXPECT_EQ(std::u16string(u"Drivers\\BuiltIn\\POD"), std::u16string(buf));
  // "Drivers\BuiltIn\POD" is 19 characters, and the stored terminator makes 20, or 40 bytes. buf
  // is not cleared beforehand, so the string comparison above needs that terminator.
  EXPECT_EQ(20u * sizeof(WCHAR), size);
  RegCloseKey(h);
  // A damaged line is refused and counted; the good ones around it stay.
  EXPECT_EQ(1u, hu::test::LoadRegistryText("[HKEY_LOCAL_MACHINE\\T]\n\"a\"=dword:1\n\"b\"=dword:00000002\n"));
  // The key line came before the damaged value, so the key exists. "a" is missing because its
  // dword has one digit where "b" has eight.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_LOCAL_MACHINE, TEXT("T"), 0, 0, &h));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueEx(h, TEXT("a"), NULL, NULL, NULL, &size));
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(h, TEXT("b"), NULL, NULL, NULL, &size));
  RegCloseKey(h);
}

}  // namespace
