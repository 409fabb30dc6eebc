// Attributes persist in the files themselves: another process sees them,
// they survive a move and a copy, and read-only is enforced.
#include <windows.h>

#include "file_test_util.h"
#include "hu/testing.h"

namespace {

using files_test::GetHost;
using files_test::PutHost;

// Sets attributes and share modes in one process and checks them from another, then checks what
// moving, copying and writing do with them. RunChild starts the helper program, waits for it and
// hands back its exit code, which is either an attribute value or a status. The share-mode test
// starts the helper itself, because it must act while the child still runs, and keeps the two in
// step with a pair of named events.
std::string Child() { return hu::test::BuildPath("platform/tests/files/files_child"); }

// The pid is tested with EXPECT because gtest's ASSERT macros return without a value and so cannot
// be used in a function that returns int.
int RunChild(const std::vector<std::string>& args) {
  int pid = hu::test::SpawnChild(Child(), args);
  EXPECT_GT(pid, 0);
  return hu::test::WaitChild(pid);
}

TEST(Attributes, SetHereSeenByAnotherProcess) {
  hu::test::Unit unit;
  PutHost(unit.fs() + "/NAND Flash/BTVer.dat", "v1");
  // A file written from the host side carries no attribute, which reads as FILE_ATTRIBUTE_NORMAL
  // and not as 0.
  EXPECT_EQ(FILE_ATTRIBUTE_NORMAL, GetFileAttributes(u"\\NAND Flash\\BTVer.dat"));
  struct Case {
    DWORD set;
    DWORD read_back;
  } cases[] = {
      {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN},
      {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM},
      {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN},
      {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_NORMAL},
  };
  for (const Case& c : cases) {
    // Each call replaces the whole set: HIDDEN from the first row is gone after the second. The
    // third row also shows that a read-only file still accepts new attributes.
    EXPECT_TRUE(SetFileAttributes(u"\\nand flash\\btver.dat", c.set));
    EXPECT_EQ(c.read_back, GetFileAttributes(u"\\NAND Flash\\BTVer.dat"));
    // The exit code holds only the low byte, which is enough for these values: ARCHIVE with HIDDEN
    // is 32 + 2 = 34, and NORMAL is 128.
    EXPECT_EQ(static_cast<int>(c.read_back), RunChild({"attributes", "\\NAND Flash\\BTVer.dat"}));
  }
  // And the other way round, on a folder.
  EXPECT_EQ(0, RunChild({"set-attributes", "\\NAND Flash\\", std::to_string(FILE_ATTRIBUTE_HIDDEN)}));
  // The child set HIDDEN alone. The directory bit comes from the entry itself and is reported
  // beside it, 16 + 2 = 18.
  EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN, GetFileAttributes(u"\\NAND Flash"));
  WIN32_FIND_DATA fd;
  HANDLE h = FindFirstFile(u"\\*.*", &fd);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  EXPECT_EQ(u"NAND Flash", std::u16string(fd.cFileName));
  EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN, fd.dwFileAttributes);
  FindClose(h);
  // A hidden folder is still a folder to work in.
  HANDLE f = CreateFile(u"\\NAND Flash\\new.dat", GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
  EXPECT_NE(INVALID_HANDLE_VALUE, f);
  CloseHandle(f);
}

TEST(Attributes, TravelWithMoveAndCopy) {
  hu::test::Unit unit;
  PutHost(unit.fs() + "/SDMMC Card/a.bmp", "bmp");
  ASSERT_TRUE(SetFileAttributes(u"\\SDMMC Card\\a.bmp", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(CopyFile(u"\\SDMMC Card\\a.bmp", u"\\NAND Flash\\b.bmp", FALSE));
  // The copy takes over both attributes, so the new file is read-only from the start although its
  // bytes had to be written first.
  EXPECT_EQ(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY, GetFileAttributes(u"\\NAND Flash\\b.bmp"));
  EXPECT_TRUE(MoveFile(u"\\SDMMC Card\\a.bmp", u"\\SDMMC Card\\c.bmp"));  // read-only files may move
  EXPECT_EQ(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY, GetFileAttributes(u"\\SDMMC Card\\c.bmp"));
  // New files are marked for archiving, as on the platform.
  HANDLE f = CreateFile(u"\\NAND Flash\\n.dat", GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, NULL);
  CloseHandle(f);
  // The caller asked for HIDDEN only; creating the file added ARCHIVE, so the result is 2 + 32 =
  // 34.
  EXPECT_EQ(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, GetFileAttributes(u"\\NAND Flash\\n.dat"));
  WIN32_FILE_ATTRIBUTE_DATA data;
  EXPECT_TRUE(GetFileAttributesEx(u"\\NAND Flash\\b.bmp", GetFileExInfoStandard, &data));
  EXPECT_EQ(3u, data.nFileSizeLow);
  EXPECT_EQ(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY, data.dwFileAttributes);
}

TEST(Attributes, ReadOnlyIsEnforcedEvenForRoot) {
  hu::test::Unit unit;
  PutHost(unit.fs() + "/dmb_db.dmb", "db");
  PutHost(unit.fs() + "/other.dmb", "other");
  ASSERT_TRUE(SetFileAttributes(u"\\dmb_db.dmb", FILE_ATTRIBUTE_READONLY));
  // CREATE_NEW would prove nothing here, since it fails on any file that exists. Two of the listed
  // dispositions would empty the file if they got through.
  const DWORD refused_dispositions[] = {OPEN_EXISTING, OPEN_ALWAYS, CREATE_ALWAYS, TRUNCATE_EXISTING};
  for (DWORD d : refused_dispositions) {
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFile(u"\\dmb_db.dmb", GENERIC_WRITE, 0, NULL, d, 0, NULL)) << d;
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  }
  // The C runtime's open calls have to respect the attribute as well, both for an update and for a
  // truncating "w".
  EXPECT_EQ(nullptr, fopen("\\dmb_db.dmb", "r+b"));
  EXPECT_EQ(nullptr, _wfopen(u"\\dmb_db.dmb", u"w"));
  EXPECT_FALSE(DeleteFile(u"\\dmb_db.dmb"));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  EXPECT_FALSE(CopyFile(u"\\other.dmb", u"\\dmb_db.dmb", FALSE));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  // The original bytes show that none of the refused opens, the delete or the copy changed the
  // file before failing.
  EXPECT_EQ("db", GetHost(unit.fs() + "/dmb_db.dmb"));
  HANDLE r = CreateFile(u"\\dmb_db.dmb", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  EXPECT_NE(INVALID_HANDLE_VALUE, r);  // reading is fine
  CloseHandle(r);
  // Clearing the attribute makes it writable again.
  ASSERT_TRUE(SetFileAttributes(u"\\dmb_db.dmb", FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFile(u"\\dmb_db.dmb"));
}

TEST(Attributes, ShareModesHoldAcrossProcesses) {
  hu::test::Unit unit;
  PutHost(unit.fs() + "/NAND Flash/held.dat", "held");
  // Both processes create the events by name, so whichever comes first makes them and the other
  // gets the same objects. They are manual-reset and start unset, so a signal given before the
  // other side waits is not lost. The names must match those in the child.
  HANDLE held = CreateEvent(NULL, TRUE, FALSE, u"FILES_HELD");
  HANDLE release = CreateEvent(NULL, TRUE, FALSE, u"FILES_RELEASE");
  int pid = hu::test::SpawnChild(Child(), {"hold", "\\NAND Flash\\held.dat"});
  // The child sets this event only after its open has succeeded. Without the wait, the open below
  // could run first and succeed.
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(held, 10000));
  // This open shares reading and writing, but it asks to read a file that the child holds with no
  // sharing, so the child's share mode alone refuses it.
  EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFile(u"\\NAND Flash\\held.dat", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             NULL, OPEN_EXISTING, 0, NULL));
  EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError());
  EXPECT_FALSE(DeleteFile(u"\\NAND Flash\\held.dat"));
  EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError());
  SetEvent(release);
  // Exit code 0 means that the child saw the release before its own ten seconds ran out. Waiting
  // for its end also makes sure that its handle is gone before the file is opened again.
  EXPECT_EQ(0, hu::test::WaitChild(pid));
  HANDLE f = CreateFile(u"\\NAND Flash\\held.dat", GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
  EXPECT_NE(INVALID_HANDLE_VALUE, f);
  CloseHandle(f);
  CloseHandle(held);
  CloseHandle(release);
}

}  // namespace
