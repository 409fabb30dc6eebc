/*
 * Tests the driver's configuration file, first as bytes in memory and then as a file in the unit's
 * own file system. The file tests write chosen bytes straight to the host folder, let
 * DmbLoadConfig read them into a control record, and then look at both the record and the bytes
 * left on disk, because a load may also rewrite the file. The last test covers the registry
 * values, which are kept apart from the file.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <fstream>
#include <iterator>

#include "dmb_config.h"
#include "hu/testing.h"

namespace {

// Joins little-endian byte pairs into characters; a last odd byte is dropped.
std::u16string Text(const BYTE* p, DWORD len) {
  std::u16string s;
  for (DWORD i = 0; i + 1 < len; i += 2) s += static_cast<char16_t>(p[i] | (p[i + 1] << 8));
  return s;
}

TEST(ConfigBytes, DefaultRecordsHaveTheirLengthsAndTexts) {
  std::vector<BYTE> b = DmbDefaultConfig();
  struct Case {
    int k;
    DWORD len;
    const char16_t* text;
  } cases[] = {
      {0, 20, u"V-00.01.00"},
      {1, 2, u"0"},
      {2, 2, u" "},
      {3, 52, u"\\NAND Flash\\APP\\dv_dmb.bin"},
      {4, 54, u"\\NAND Flash\\APP\\dv_tpeg.bin"},
      {5, 64, u"\\NAND Flash\\APP\\Appls\\dmb_db.dmb"},
  };
  for (const Case& c : cases) {
    const BYTE* p;
    DWORD len;
    ASSERT_TRUE(DmbConfigRecord(b.data(), b.size(), c.k, &p, &len)) << c.k;
    EXPECT_EQ(c.len, len) << c.k;
    EXPECT_EQ(std::u16string(c.text), Text(p, len)) << c.k;
  }
  // Each of the six records is a 4-byte length and its text without a terminator: 24 + 194 = 218
  // bytes.
  EXPECT_EQ(4u * 6 + 20 + 2 + 2 + 52 + 54 + 64, b.size());
  EXPECT_TRUE(DmbConfigVersionOk(b.data(), b.size()));
  const BYTE* p;
  DWORD len;
  // One byte short, the last record no longer fits its stated length and is refused, not
  // shortened.
  EXPECT_FALSE(DmbConfigRecord(b.data(), b.size() - 1, 5, &p, &len));
}

TEST(ConfigBytes, OverlongPathIsCutInsideItsField) {
  std::u16string longpath(300, u'a');
  std::vector<BYTE> b = DmbBuildConfig(reinterpret_cast<LPCWSTR>(longpath.c_str()), TEXT(""), TEXT("x"));
  WCHAR out[DMB_PATH_CHARS];
  ASSERT_TRUE(DmbConfigPath(b.data(), b.size(), 3, out));
  // Of 300 characters, what fits is kept, with the last place left for the terminator.
  EXPECT_EQ(DMB_PATH_CHARS - 1u, wcslen(out));
}

struct ConfigFile : ::testing::Test {
  // A Sleep moves the unit's clock on, so retries that sleep cost the test no real waiting.
  hu::test::Unit unit{{.manual_clock = true, .sleep_advances_clock = true}};
  DMB_CTRL_INFO ctrl{};
  void SetUp() override {
    CreateDirectory(TEXT("\\NAND Flash"), nullptr);
    CreateDirectory(TEXT("\\NAND Flash\\APP"), nullptr);
    CreateDirectory(TEXT("\\NAND Flash\\APP\\Appls"), nullptr);
    Touch(DMB_DEFAULT_IMAGE);
  }
  // A missing file reads as an empty vector.
  std::vector<BYTE> Bytes() {
    std::ifstream in(unit.fs() + "/NAND Flash/APP/Appls/dmb_cfg.env", std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
  }
  void Put(const std::vector<BYTE>& b) {
    std::ofstream out(unit.fs() + "/NAND Flash/APP/Appls/dmb_cfg.env", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), b.size());
  }
  // Leaves an empty file, which is enough where only its presence counts; an existing one is
  // emptied.
  static void Touch(LPCWSTR path) {
    HANDLE h = CreateFile(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(h);
  }
};

TEST_F(ConfigFile, MissingOrOtherVersionMakesTheDefault) {
  struct Case {
    const char* name;
    std::vector<BYTE> file;
  } cases[] = {
      {"missing", {}},
      {"other version", DmbBuildConfig(TEXT("a"), TEXT("b"), TEXT("c"))},
  };
  cases[1].file[4 + 2 * 5] = '2';  // "V-00.02.00"
  for (Case& c : cases) {
    // An empty vector stands for no file at all, not for a file of zero length.
    if (c.file.empty()) {
      DeleteFile(DMB_CFG_PATH);
    } else {
      Put(c.file);
    }
    ASSERT_TRUE(DmbLoadConfig(&ctrl)) << c.name;
    // In both cases the file ends byte for byte as the default, so the paths a, b and c of the
    // other version are not carried over.
    EXPECT_EQ(DmbDefaultConfig(), Bytes()) << c.name;
    EXPECT_EQ(0, wcscmp(ctrl.db_path, DMB_DEFAULT_DB)) << c.name;
    EXPECT_EQ(0, wcscmp(ctrl.dmb_path, DMB_DEFAULT_IMAGE)) << c.name;
  }
}

TEST_F(ConfigFile, PathsFallBackAndTheFileIsRewritten) {
  Touch(TEXT("\\NAND Flash\\APP\\other.bin"));
  // Each path is judged by itself, so a bad one does not cost the other. The image has to exist:
  // gone.bin gives way to the default. The database does not: my.dmb is kept though the test never
  // creates it, while a folder in its place is refused.
  struct Case {
    const char* name;
    LPCWSTR image, db;
    LPCWSTR want_image, want_db;
  } cases[] = {
      {"both kept", TEXT("\\NAND Flash\\APP\\other.bin"), TEXT("\\NAND Flash\\APP\\Appls\\my.dmb"),
       TEXT("\\NAND Flash\\APP\\other.bin"), TEXT("\\NAND Flash\\APP\\Appls\\my.dmb")},
      {"db names a folder", TEXT("\\NAND Flash\\APP\\other.bin"), TEXT("\\NAND Flash\\APP"),
       TEXT("\\NAND Flash\\APP\\other.bin"), DMB_DEFAULT_DB},
      {"image missing", TEXT("\\NAND Flash\\APP\\gone.bin"), TEXT("\\NAND Flash\\APP\\Appls\\my.dmb"),
       DMB_DEFAULT_IMAGE, TEXT("\\NAND Flash\\APP\\Appls\\my.dmb")},
  };
  for (const Case& c : cases) {
    Put(DmbBuildConfig(c.image, TEXT(""), c.db));
    ASSERT_TRUE(DmbLoadConfig(&ctrl)) << c.name;
    EXPECT_EQ(0, wcscmp(ctrl.dmb_path, c.want_image)) << c.name;
    EXPECT_EQ(0, wcscmp(ctrl.db_path, c.want_db)) << c.name;
    WCHAR stored[DMB_PATH_CHARS];
    std::vector<BYTE> b = Bytes();
    // Record 5 is the database path. Reading it from disk shows that the fallback was stored, not
    // just used in memory.
    ASSERT_TRUE(DmbConfigPath(b.data(), b.size(), 5, stored));
    EXPECT_EQ(0, wcscmp(stored, c.want_db)) << c.name;
  }
}

TEST_F(ConfigFile, ReadOnlyDatabaseIsMadeWritable) {
  Touch(TEXT("\\NAND Flash\\APP\\Appls\\ro.dmb"));
  SetFileAttributes(TEXT("\\NAND Flash\\APP\\Appls\\ro.dmb"), FILE_ATTRIBUTE_READONLY);
  Put(DmbBuildConfig(DMB_DEFAULT_IMAGE, TEXT(""), TEXT("\\NAND Flash\\APP\\Appls\\ro.dmb")));
  ASSERT_TRUE(DmbLoadConfig(&ctrl));
  // A file that had vanished would fail here too: its attributes read as 0xFFFFFFFF, which has the
  // read-only bit set.
  EXPECT_EQ(0u, GetFileAttributes(TEXT("\\NAND Flash\\APP\\Appls\\ro.dmb")) & FILE_ATTRIBUTE_READONLY);
}

TEST_F(ConfigFile, NoFolderFailsAfterElevenTries) {
  // Without the folder the default file cannot be created either, so the load gives up and logs a
  // timeout.
  RemoveDirectory(TEXT("\\NAND Flash\\APP\\Appls"));
  EXPECT_FALSE(DmbLoadConfig(&ctrl));
  auto lines = unit.LogLines();
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "Err -> env_check_dmb_info_file time out\r\n"));
}

TEST_F(ConfigFile, RegistryValuesNeedTheKey) {
  // The key does not exist yet. The write logs error 2 (file not found) and does not create the
  // key, which is why the test makes it before trying again.
  DmbRegWriteString(TEXT("VER_DRV"), TEXT("DMBDRIVER - V0.0.7.0"));
  auto lines = unit.LogLines();
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "Err -> reg_open_dmb_key - open fail - err_val = 2\r\n"));
  HKEY key;
  DWORD disp;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, DMB_REG_KEY, 0, nullptr, 0, 0, nullptr, &key, &disp));
  RegCloseKey(key);
  DmbRegWriteString(TEXT("VER_DRV"), TEXT("DMBDRIVER - V0.0.7.0"));
  DmbRegWriteDword(TEXT("DMB_ERR"), 0x81);
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_LOCAL_MACHINE, DMB_REG_KEY, 0, 0, &key));
  BYTE buf[64];
  DWORD type, size = sizeof(buf);
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueEx(key, TEXT("VER_DRV"), nullptr, &type, buf, &size));
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
  // The text has 20 characters of 2 bytes, so the stored size leaves out the terminating null.
  EXPECT_EQ(40u, size);
  DWORD v = 0;
  // The query uses the size both ways and has left 40 in it, so it is set again for the 4-byte
  // value.
  size = sizeof(v);
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueEx(key, TEXT("DMB_ERR"), nullptr, &type, reinterpret_cast<BYTE*>(&v), &size));
  EXPECT_EQ(0x81u, v);
  RegCloseKey(key);
}

}  // namespace
