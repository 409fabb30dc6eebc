// A medium put in and taken out: its folder under "\" comes and goes with
// its files, and every top-level window hears of each change.
#include "hu/removable_media.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <windows.h>

#include <filesystem>
#include <fstream>

#include "core/unit_folder_check.h"
#include "hu/testing_windows.h"

namespace {

using hu::test::FakeWindow;

// Keeps only the two parameters of each notice, in the order Messages gives them, so one
// comparison catches a missing, extra or swapped notice.
std::vector<std::pair<WPARAM, LPARAM>> DeviceChanges(const FakeWindow& w) {
  std::vector<std::pair<WPARAM, LPARAM>> out;
  for (const auto& m : w.Messages(WM_DEVICECHANGE)) out.push_back({m.wParam, m.lParam});
  return out;
}

// Takes a path as a program on the unit writes it, while unit.fs() gives the host's path to the
// same files. Files and folders both count, and a failed query reads as absent.
bool OnUnit(LPCWSTR path) { return GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES; }

TEST(RemovableMedia, ComesAndGoesWithItsFilesAndEveryWindowIsTold) {
  hu::test::Unit unit;
  // Both windows exist before the first change, so each must hear of all four.
  FakeWindow a(TEXT("HuMediaA"), TEXT("A")), b(TEXT("HuMediaB"), TEXT("B"));
  const std::string src = unit.root() + "/card-src";
  std::filesystem::create_directories(src + "/Update");
  std::ofstream(src + "/Update/CANVer.bin") << "v1";

  // A unit starts with its card in.
  std::string error;
  // The removal has to come first: an insert into a folder whose medium is still in is refused.
  ASSERT_TRUE(hu::RemoveMedium(u"\\SDMMC Card", &error)) << error;
  ASSERT_TRUE(hu::InsertMedium(u"\\SDMMC Card", src, &error)) << error;
  EXPECT_TRUE(OnUnit(TEXT("\\SDMMC Card\\Update\\CANVer.bin")));
  // CREATE_NEW fails if the file exists, so log.txt can only come from the unit and not from the
  // source folder.
  HANDLE f = CreateFile(TEXT("\\SDMMC Card\\log.txt"), GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
  ASSERT_NE(INVALID_HANDLE_VALUE, f);
  CloseHandle(f);
  ASSERT_TRUE(hu::RemoveMedium(u"\\SDMMC Card", &error)) << error;
  EXPECT_FALSE(OnUnit(TEXT("\\SDMMC Card")));
  // Put back as it was, with the file the unit wrote on it while in.
  ASSERT_TRUE(hu::InsertMedium(u"\\SDMMC Card", "", &error)) << error;
  EXPECT_TRUE(OnUnit(TEXT("\\SDMMC Card\\Update\\CANVer.bin")));
  EXPECT_TRUE(OnUnit(TEXT("\\SDMMC Card\\log.txt")));
  // Notices still queued for this thread's windows are delivered here, before they are compared.
  hu::test::PumpMessages();

  // One notice for each successful call above: out, in, out, in.
  const std::vector<std::pair<WPARAM, LPARAM>> want = {{DBT_DEVICEREMOVECOMPLETE, 0},
                                                       {DBT_DEVICEARRIVAL, 0},
                                                       {DBT_DEVICEREMOVECOMPLETE, 0},
                                                       {DBT_DEVICEARRIVAL, 0}};
  EXPECT_EQ(want, DeviceChanges(a));
  EXPECT_EQ(want, DeviceChanges(b));
}

TEST(RemovableMedia, ANewCardReplacesTheOneKeptAndAFirstCardIsEmpty) {
  hu::test::Unit unit;
  std::string error;
  ASSERT_TRUE(hu::InsertMedium(u"\\USB Disk", "", &error)) << error;
  EXPECT_TRUE(OnUnit(TEXT("\\USB Disk")));
  // Written through the host's path while the card is in, so the removal takes old.txt away with
  // it.
  std::ofstream(unit.fs() + "/USB Disk/old.txt") << "x";
  ASSERT_TRUE(hu::RemoveMedium(u"\\USB Disk", &error)) << error;

  const std::string src = unit.root() + "/other";
  std::filesystem::create_directories(src);
  std::ofstream(src + "/new.txt") << "y";
  // The trailing backslash names the same folder as the path without it, which the checks below
  // use.
  ASSERT_TRUE(hu::InsertMedium(u"\\USB Disk\\", src, &error)) << error;
  EXPECT_TRUE(OnUnit(TEXT("\\USB Disk\\new.txt")));
  // The new card's files replace the kept ones and are not merged with them.
  EXPECT_FALSE(OnUnit(TEXT("\\USB Disk\\old.txt")));
}

// A card copied in from a folder others may write keeps no write access
// of theirs in the unit: the copy kept its files' modes, and the unit's
// next start refused them as files another user may change.
TEST(RemovableMedia, ACardCopiedInIsTheUnitsUserAlone) {
  hu::test::Unit unit;
  const std::string src = unit.root() + "/shared-card";
  std::filesystem::create_directories(src + "/Update");
  std::ofstream(src + "/Update/upgrader.exe") << "program";
  // An explicit chmod, since the umask would trim the modes given at creation.
  ASSERT_EQ(0, chmod((src + "/Update/upgrader.exe").c_str(), 0777));
  ASSERT_EQ(0, chmod((src + "/Update").c_str(), 0777));
  std::string error;
  ASSERT_TRUE(hu::RemoveMedium(u"\\SDMMC Card", &error)) << error;
  ASSERT_TRUE(hu::InsertMedium(u"\\SDMMC Card", src, &error)) << error;
  for (const char* in : {"/SDMMC Card/Update", "/SDMMC Card/Update/upgrader.exe"}) {
    struct stat st;
    ASSERT_EQ(0, stat((unit.fs() + in).c_str(), &st)) << in;
    EXPECT_EQ(0u, st.st_mode & (S_IWGRP | S_IWOTH)) << in;
    // Only the write bits of group and others go: 0777 without 0022 is 0755, so the program stays
    // readable and executable.
    EXPECT_EQ(0755u, st.st_mode & 0777) << in;
  }
  // The source lies under the unit's root and is still 0777, so it goes before the check, which is
  // then about the copy.
  std::filesystem::remove_all(src);
  EXPECT_EQ("", hu::UnitFilesProblem(unit.root()));
}

TEST(RemovableMedia, RefusalsSayWhyAndTellNoWindow) {
  hu::test::Unit unit;
  FakeWindow w(TEXT("HuMediaA"), TEXT("A"));
  // The first case below relies on this card being in. It spells the name in lower case, so the
  // match ignores case, while the message repeats the caller's spelling.
  ASSERT_TRUE(std::filesystem::is_directory(unit.fs() + "/SDMMC Card"));
  struct Case {
    bool insert;
    std::u16string folder;
    std::string content;
    std::string says;
  } cases[] = {
      {true, u"\\sdmmc card", "", "a medium is already in \\sdmmc card"},
      {true, u"\\a\\b", "", "not a folder under \\: \\a\\b"},
      {true, u"\\..", "", "not a folder under \\: \\.."},
      {true, u"SDMMC Card", "", "not a folder under \\: SDMMC Card"},
      {true, u"\\", "", "not a folder under \\: \\"},
      {true, u"\\USB Disk", unit.root() + "/nosuch", "no folder " + unit.root() + "/nosuch"},
      {false, u"\\USB Disk", "", "no medium in \\USB Disk"},
      {false, u"\\NAND Flash\\APP", "", "not a folder under \\: \\NAND Flash\\APP"},
  };
  for (const Case& c : cases) {
    // A fresh string for each case, so a text left by the one before cannot pass for this
    // refusal's.
    std::string error;
    bool ok = c.insert ? hu::InsertMedium(c.folder, c.content, &error) : hu::RemoveMedium(c.folder, &error);
    EXPECT_FALSE(ok) << c.says;
    EXPECT_EQ(c.says, error);
  }
  // The insert refused for its missing source left no folder behind.
  EXPECT_FALSE(OnUnit(TEXT("\\USB Disk")));
  // Without the pump a notice sent by mistake could still be queued, and the check below would
  // pass.
  hu::test::PumpMessages();
  EXPECT_TRUE(w.Messages(WM_DEVICECHANGE).empty());
}

}  // namespace
