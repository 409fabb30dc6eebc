// LoaderPassword.cfg: what each kind of file reads as, the default password
// setting, and the setters' writes, failures and the file they leave.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "hu/testing.h"
#include "hu/testing_power_cut.h"
#include "parentalpw.h"

namespace {

namespace fs = std::filesystem;

std::string Bytes(std::initializer_list<DWORD> words) {
  std::string s;
  for (DWORD w : words) s.append(reinterpret_cast<const char*>(&w), 4);
  return s;
}

class LoaderPasswordTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(Appls()); }
  std::string Appls() const { return unit_.fs() + "/NAND Flash/APP/Appls"; }
  std::string File() const { return Appls() + "/LoaderPassword.cfg"; }
  std::string NewFile() const { return Appls() + "/LoaderPassword.new"; }
  void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  void SetDefaultSetting(DWORD type, const void* data, DWORD size) {
    HKEY h;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\KVO\\SYSTEM"), 0, NULL, 0, 0, NULL,
                                            &h, NULL));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueEx(h, TEXT("LoaderDefaultPassword"), 0, type,
                                           static_cast<const BYTE*>(data), size));
    RegCloseKey(h);
  }

  hu::test::Unit unit_;
};

TEST_F(LoaderPasswordTest, WhatEachFileReadsAs) {
  struct Case {
    const char* name;
    bool exists;
    std::string bytes;
    DWORD mode, password;
  } cases[] = {
      {"missing", false, "", 1, 6203},
      {"mode and password", true, Bytes({0, 4321}), 0, 4321},
      {"mode not set", true, Bytes({0xFFFFFFFF, 1234}), 1, 1234},
      {"password not set", true, Bytes({0, 0xFFFFFFFF}), 0, 6203},
      {"password 0", true, Bytes({1, 0}), 1, 0},
      {"longer than a record", true, Bytes({0, 1111, 77}), 0, 1111},
      // A truncated file must not open the lock: it reads as missing.
      {"empty", true, "", 1, 6203},
      {"mode only", true, Bytes({0}), 1, 6203},
      {"seven bytes", true, Bytes({0, 4321}).substr(0, 7), 1, 6203},
      // No one could type this password.
      {"five-digit password", true, Bytes({0, 12345}), 1, 6203},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(File());
    if (c.exists) Write(File(), c.bytes);
    EXPECT_EQ(c.mode, GetLoaderLockMode());
    EXPECT_EQ(c.password, GetLoaderPassword());
  }
  auto log = unit_.LogLines();
  EXPECT_NE(log.end(), std::find(log.begin(), log.end(),
                                 "::LoaderPassword:\\NAND Flash\\APP\\Appls\\LoaderPassword.cfg holds 4 bytes, "
                                 "not a record \r\n"));
}

TEST_F(LoaderPasswordTest, AFileThatCannotBeReadGivesTheDefaults) {
  Write(File(), Bytes({0, 4321}));
  HANDLE h = CreateFile(TEXT("\\NAND Flash\\APP\\Appls\\LoaderPassword.cfg"), GENERIC_READ, 0, NULL, OPEN_EXISTING,
                        0, NULL);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  EXPECT_EQ(1u, GetLoaderLockMode());
  EXPECT_EQ(6203u, GetLoaderPassword());
  CloseHandle(h);
  EXPECT_EQ(0u, GetLoaderLockMode());

  fs::remove(File());
  fs::create_directory(File());  // a folder in its place
  EXPECT_EQ(1u, GetLoaderLockMode());
  EXPECT_EQ(6203u, GetLoaderPassword());
}

TEST_F(LoaderPasswordTest, TheDefaultPasswordIsASettingOfTheUnit) {
  DWORD v = 1357;
  SetDefaultSetting(REG_DWORD, &v, sizeof(v));
  EXPECT_EQ(1357u, GetLoaderPassword());
  Write(File(), Bytes({0, 0xFFFFFFFF}));
  EXPECT_EQ(1357u, GetLoaderPassword());
  Write(File(), Bytes({0, 42}));
  EXPECT_EQ(42u, GetLoaderPassword());
  fs::remove(File());

  // A setting that is no four-digit number is not used.
  v = 10000;
  SetDefaultSetting(REG_DWORD, &v, sizeof(v));
  EXPECT_EQ(6203u, GetLoaderPassword());
  SetDefaultSetting(REG_SZ, TEXT("1357"), 10);
  EXPECT_EQ(6203u, GetLoaderPassword());
}

TEST_F(LoaderPasswordTest, SettersWriteTheWholeFileAndKeepTheirValues) {
  CLoaderPassword owner;
  EXPECT_EQ(1u, owner.m_dwLoaderLockMode);
  EXPECT_EQ(6203u, owner.m_dwLoaderPassword);

  EXPECT_EQ(1, owner.SetLoaderPassword(4321));
  EXPECT_EQ(Bytes({1, 4321}), Read(File()));
  EXPECT_EQ(1u, GetLoaderLockMode());
  EXPECT_EQ(4321u, GetLoaderPassword());

  EXPECT_EQ(1, owner.SetLoaderLockMode(0));
  EXPECT_EQ(Bytes({0, 4321}), Read(File()));
  EXPECT_EQ(0u, owner.m_dwLoaderLockMode);
  EXPECT_EQ(4321u, owner.m_dwLoaderPassword);
  EXPECT_FALSE(fs::exists(NewFile()));

  // The owner made later starts from the file.
  CLoaderPassword later;
  EXPECT_EQ(0u, later.m_dwLoaderLockMode);
  EXPECT_EQ(4321u, later.m_dwLoaderPassword);

  // A password no one could type is refused.
  EXPECT_EQ(0, owner.SetLoaderPassword(10000));
  EXPECT_EQ(4321u, owner.m_dwLoaderPassword);
  EXPECT_EQ(Bytes({0, 4321}), Read(File()));
}

TEST_F(LoaderPasswordTest, AFailedWriteIsReportedAndTheOldFileStays) {
  Write(File(), Bytes({1, 4321}));
  CLoaderPassword owner;

  // The file cannot be replaced: the old one stays as it was.
  ASSERT_TRUE(SetFileAttributes(TEXT("\\NAND Flash\\APP\\Appls\\LoaderPassword.cfg"), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(0, owner.SetLoaderLockMode(0));
  EXPECT_EQ(1u, owner.m_dwLoaderLockMode);  // the old mode stays in force
  EXPECT_EQ(Bytes({1, 4321}), Read(File()));
  EXPECT_FALSE(fs::exists(NewFile()));
  EXPECT_EQ(1u, GetLoaderLockMode());
  ASSERT_TRUE(SetFileAttributes(TEXT("\\NAND Flash\\APP\\Appls\\LoaderPassword.cfg"), FILE_ATTRIBUTE_NORMAL));

  // No folder to write in.
  fs::remove_all(Appls());
  EXPECT_EQ(0, owner.SetLoaderPassword(1111));
  EXPECT_EQ(4321u, owner.m_dwLoaderPassword);
  EXPECT_FALSE(fs::exists(Appls()));
}

TEST_F(LoaderPasswordTest, ANewFileLeftWholeByAPowerCutIsRead) {
  // Cut after the old file went and before the new one took its place.
  Write(NewFile(), Bytes({0, 2468}));
  EXPECT_EQ(0u, GetLoaderLockMode());
  EXPECT_EQ(2468u, GetLoaderPassword());
  // Cut while the new file was written: the old file is read.
  Write(File(), Bytes({1, 4321}));
  Write(NewFile(), Bytes({0}));
  EXPECT_EQ(1u, GetLoaderLockMode());
  EXPECT_EQ(4321u, GetLoaderPassword());
  // The next write puts things right.
  CLoaderPassword owner;
  EXPECT_EQ(1, owner.SetLoaderLockMode(0));
  EXPECT_EQ(Bytes({0, 4321}), Read(File()));
  EXPECT_FALSE(fs::exists(NewFile()));
}

}  // namespace

namespace {

TEST_F(LoaderPasswordTest, APowerCutAtAnyStepOfASaveLeavesTheOldOrTheNewFile) {
  auto save = [](int version) {
    CLoaderPassword owner;
    ASSERT_EQ(1, owner.SetLoaderPassword(static_cast<DWORD>(1000 + version)));
  };
  // The default password (6203) or any other is neither version.
  auto load = []() {
    int v = static_cast<int>(GetLoaderPassword()) - 1000;
    return v >= 0 && v < 10 ? v : -1;
  };
  hu::test::PowerCutResult r = hu::test::CheckPowerCuts(Appls(), save, load);
  EXPECT_GT(r.steps, 0);
}

}  // namespace
