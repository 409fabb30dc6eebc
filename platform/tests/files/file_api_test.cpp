// CreateFile and the handle calls, folders, delete, move and copy.
#include <windows.h>

#include "file_test_util.h"
#include "hu/cut_safe_save.h"
#include "hu/testing.h"

namespace {

using files_test::GetHost;
using files_test::HostExists;
using files_test::PutHost;

// Drives the file calls through device paths and compares return values, last errors and the
// resulting host files. Open and WriteAll shorten the handle tests, while the folder, copy and
// privacy tests call the API directly. Tables cover the dispositions and share modes, and the
// longer tests are sequences in which a step relies on the file, pointer or folder left by the one
// before. Last errors are checked right after the failing call, and that order has to be kept.
HANDLE Open(const WCHAR* path, DWORD access, DWORD share, DWORD disposition) {
  return CreateFile(path, access, share, NULL, disposition, FILE_ATTRIBUTE_NORMAL, NULL);
}

// A write counts as done only if the call succeeds and the number of bytes put equals the number
// asked for, so a short write is a failure too.
bool WriteAll(HANDLE h, const std::string& bytes) {
  DWORD put = 0;
  return WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, NULL) && put == bytes.size();
}

TEST(CreateFileTest, Dispositions) {
  hu::test::Unit unit;
  const std::string host = unit.fs() + "/NAND Flash/f.bin";
  const WCHAR* path = u"\\NAND Flash\\f.bin";
  // A null content_after means that the file must not exist after the call, while "" means that it
  // was created or emptied.
  struct Step {
    DWORD disposition;
    bool exists_before;
    bool opens;
    DWORD error;  // last error after the call
    const char* content_after;
  } steps[] = {
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
  };
  for (const Step& s : steps) {
    // The file is removed and, if the row asks for it, written again as "old", so the rows do not
    // depend on each other's results.
    std::filesystem::remove(host);
    if (s.exists_before) PutHost(host, "old");
    // The odd starting value shows that a successful open sets the last error itself: rows
    // expecting ERROR_SUCCESS would otherwise still read 12345.
    SetLastError(12345);
    HANDLE h = Open(path, GENERIC_READ | GENERIC_WRITE, 0, s.disposition);
    EXPECT_EQ(s.opens, h != INVALID_HANDLE_VALUE) << s.disposition;
    EXPECT_EQ(s.error, GetLastError()) << s.disposition;
    // The handle is opened with no sharing and is closed before the host file is read and the next
    // row opens the same path.
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (s.content_after) EXPECT_EQ(s.content_after, GetHost(host)) << s.disposition;
    else EXPECT_FALSE(HostExists(host));
  }
  // CREATE_ALWAYS makes the file but not the folders above it, so a missing folder is a path
  // error.
  EXPECT_EQ(INVALID_HANDLE_VALUE, Open(u"\\NAND Flash\\no folder\\f.bin", GENERIC_WRITE, 0, CREATE_ALWAYS));
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
  EXPECT_EQ(INVALID_HANDLE_VALUE, Open(u"\\NAND Flash", GENERIC_READ, 0, OPEN_EXISTING));  // a folder
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  EXPECT_EQ(INVALID_HANDLE_VALUE, Open(u"ZZZ9:", GENERIC_READ, 0, OPEN_EXISTING));  // a device name
  // The refused device name must not have been taken for a file name and left as an entry in the
  // unit's root.
  EXPECT_FALSE(HostExists(unit.fs() + "/ZZZ9:"));
}

TEST(CreateFileTest, RewritingInPlaceKeepsTheOldTail) {
  hu::test::Unit unit;
  PutHost(unit.fs() + "/dmb_db.dmb", "0123456789");
  HANDLE h = Open(u"\\dmb_db.dmb", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  // OPEN_EXISTING keeps the contents and starts at offset 0, so three bytes replace "012" and the
  // seven after them stay. A shorter rewrite therefore needs SetEndOfFile or a truncating
  // disposition to lose the old tail.
  EXPECT_TRUE(WriteAll(h, "abc"));
  CloseHandle(h);
  EXPECT_EQ("abc3456789", GetHost(unit.fs() + "/dmb_db.dmb"));
}

TEST(CreateFileTest, ReadWriteAndThePointer) {
  hu::test::Unit unit;
  HANDLE h = Open(u"\\SDMMC Card\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  EXPECT_TRUE(WriteAll(h, "hello world"));
  DWORD high = 0;
  EXPECT_EQ(11u, GetFileSize(h, &high));
  EXPECT_EQ(0u, high);
  // Offset 6 skips "hello ", so the 16-byte read below gets just the five bytes that are left and
  // still succeeds.
  EXPECT_EQ(6u, SetFilePointer(h, 6, NULL, FILE_BEGIN));
  char buf[16] = {};
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(h, buf, sizeof(buf), &got, NULL));
  EXPECT_EQ("world", std::string(buf, got));
  EXPECT_TRUE(ReadFile(h, buf, sizeof(buf), &got, NULL));  // at the end: success, nothing read
  EXPECT_EQ(0u, got);
  // The moves build on each other: 11 - 2 = 9 from the end, then 9 - 5 = 4 from the current
  // position. Another 5 back would be -1, which is refused.
  EXPECT_EQ(9u, SetFilePointer(h, -2, NULL, FILE_END));
  EXPECT_EQ(4u, SetFilePointer(h, -5, NULL, FILE_CURRENT));
  // INVALID_SET_FILE_POINTER can also be the low half of a valid position, so the last error has
  // to be cleared first and then tells the two apart.
  SetLastError(0);
  EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(h, -5, NULL, FILE_CURRENT));
  EXPECT_EQ(ERROR_NEGATIVE_SEEK, GetLastError());
  LONG move_high = 1;  // 4 GB + 4: a sparse position far beyond the end
  EXPECT_EQ(4u, SetFilePointer(h, 4, &move_high, FILE_BEGIN));
  // The high half is both input and output: it passes in 1 and receives the high half of the new
  // position, while the return value carries only the low half, 4.
  EXPECT_EQ(1, move_high);
  EXPECT_EQ(5u, SetFilePointer(h, 5, NULL, FILE_BEGIN));
  // The file ends where the pointer stands, so moving to 5 first cuts the 11 bytes down to
  // "hello". The far seek above wrote nothing and did not change the size.
  EXPECT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(5u, GetFileSize(h, NULL));
  EXPECT_TRUE(FlushFileBuffers(h));
  FILETIME written = {};
  EXPECT_TRUE(GetFileTime(h, NULL, NULL, &written));
  EXPECT_NE(0u, written.dwHighDateTime);
  EXPECT_FALSE(DeviceIoControl(h, 0x1234, NULL, 0, NULL, 0, NULL, NULL));  // files take no I/O controls
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ("hello", GetHost(unit.fs() + "/SDMMC Card/data.bin"));

  h = Open(u"\\SDMMC Card\\data.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_FALSE(WriteAll(h, "x"));  // opened for reading only
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  CloseHandle(h);
  // The variable still holds the closed handle's value. No open may come between the close and
  // this read, as it could be given the same value.
  EXPECT_FALSE(ReadFile(h, buf, 1, &got, NULL));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
}

TEST(CreateFileTest, ShareModes) {
  hu::test::Unit unit;
  PutHost(unit.fs() + "/NAND Flash/s.dat", "s");
  const WCHAR* path = u"\\NAND Flash\\s.dat";
  // An open must pass two checks: the first handle's share mode has to allow the second's access,
  // and the second's share mode has to allow the access the first already holds. In the second row
  // the first handle shares reading only, so a writer is refused.
  struct Case {
    DWORD first_access, first_share, second_access, second_share;
    bool second_opens;
  } cases[] = {
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ, false},
      {GENERIC_READ, 0, GENERIC_READ, FILE_SHARE_READ, false},
      {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, false},  // the second refuses the writer
      {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
  };
  for (const Case& c : cases) {
    HANDLE a = Open(path, c.first_access, c.first_share, OPEN_EXISTING);
    ASSERT_NE(INVALID_HANDLE_VALUE, a);
    HANDLE b = Open(path, c.second_access, c.second_share, OPEN_EXISTING);
    EXPECT_EQ(c.second_opens, b != INVALID_HANDLE_VALUE);
    if (b != INVALID_HANDLE_VALUE) CloseHandle(b);
    else EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError());
    // The second handle is closed by now, so the refusal is due to the first one alone, even where
    // that one shares both reading and writing.
    EXPECT_FALSE(DeleteFile(path));  // never while open
    EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError());
    CloseHandle(a);
  }
  // With all handles closed the same delete succeeds, which ties the refusals above to the open
  // handle.
  EXPECT_TRUE(DeleteFile(path));
}

TEST(Folders, CreateRemoveDeleteMove) {
  hu::test::Unit unit;
  EXPECT_TRUE(CreateDirectory(u"/dmb", NULL));
  EXPECT_TRUE(CreateDirectory(u"/dmb/tmp", NULL));
  // Forward slashes or backslashes, upper or lower case: both spellings name the folder made
  // above, so it already exists.
  EXPECT_FALSE(CreateDirectory(u"\\DMB\\TMP", NULL));
  EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
  // Only the last part of a path is created, so the missing "a" makes this a path error.
  EXPECT_FALSE(CreateDirectory(u"\\dmb\\a\\b", NULL));
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
  EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, GetFileAttributes(u"\\dmb\\tmp"));

  PutHost(unit.fs() + "/dmb/tmp/x.env", "x");
  EXPECT_FALSE(RemoveDirectory(u"\\dmb\\tmp"));
  EXPECT_EQ(ERROR_DIR_NOT_EMPTY, GetLastError());
  EXPECT_FALSE(RemoveDirectory(u"\\dmb\\tmp\\x.env"));
  EXPECT_EQ(ERROR_DIRECTORY, GetLastError());
  EXPECT_FALSE(DeleteFile(u"\\dmb\\tmp"));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());

  EXPECT_TRUE(MoveFile(u"\\dmb\\tmp\\x.env", u"\\dmb\\y.env"));
  EXPECT_EQ("x", GetHost(unit.fs() + "/dmb/y.env"));
  PutHost(unit.fs() + "/dmb/z.env", "z");
  // Names are compared without regard to case, so "Z.ENV" collides with the stored "z.env" and
  // neither file is touched.
  EXPECT_FALSE(MoveFile(u"\\dmb\\y.env", u"\\dmb\\Z.ENV"));
  EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
  EXPECT_TRUE(MoveFile(u"\\dmb\\y.env", u"\\dmb\\Y.Env"));  // a change of letter case
  EXPECT_EQ("x", GetHost(unit.fs() + "/dmb/Y.Env"));
  EXPECT_FALSE(HostExists(unit.fs() + "/dmb/y.env"));
  EXPECT_FALSE(MoveFile(u"\\dmb\\none", u"\\dmb\\other"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());

  // "y.env" finds the file stored as "Y.Env". The second delete then fails, so there was just one
  // entry behind both spellings.
  EXPECT_TRUE(DeleteFile(u"\\DMB\\y.env"));
  EXPECT_FALSE(DeleteFile(u"\\dmb\\y.env"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  // The folder can go now because its only file was moved out earlier.
  EXPECT_TRUE(RemoveDirectory(u"\\dmb\\tmp"));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributes(u"\\dmb\\tmp"));

  ULARGE_INTEGER avail, total, free_bytes;
  EXPECT_TRUE(GetDiskFreeSpaceEx(u"\\NAND Flash\\", &avail, &total, &free_bytes));
  EXPECT_GT(total.QuadPart, 0u);
  EXPECT_LE(avail.QuadPart, total.QuadPart);
  EXPECT_FALSE(GetDiskFreeSpaceEx(u"\\No Card\\", &avail, &total, &free_bytes));
}

TEST(Folders, CopyFile) {
  hu::test::Unit unit;
  PutHost(unit.fs() + "/SDMMC Card/Update/APP/BuyerCode.kvo", "new");
  PutHost(unit.fs() + "/NAND Flash/APP/BuyerCode.kvo", "older text");
  // TRUE forbids replacing an existing target. CopyFile reports this as ERROR_FILE_EXISTS, where
  // MoveFile above gives ERROR_ALREADY_EXISTS.
  EXPECT_FALSE(CopyFile(u"\\SDMMC Card\\update\\APP\\BuyerCode.kvo", u"\\NAND Flash\\APP\\BuyerCode.kvo", TRUE));
  EXPECT_EQ(ERROR_FILE_EXISTS, GetLastError());
  EXPECT_TRUE(CopyFile(u"\\SDMMC Card\\update\\APP\\BuyerCode.kvo", u"\\NAND Flash\\APP\\BuyerCode.kvo", FALSE));
  // The ten bytes of "older text" are gone completely; a copy that did not truncate would leave
  // "newer text".
  EXPECT_EQ("new", GetHost(unit.fs() + "/NAND Flash/APP/BuyerCode.kvo"));
  EXPECT_FALSE(CopyFile(u"\\SDMMC Card\\missing", u"\\NAND Flash\\x", FALSE));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  EXPECT_FALSE(CopyFile(u"\\NAND Flash\\APP\\BuyerCode.kvo", u"\\NAND Flash\\APP\\BuyerCode.kvo", FALSE));
  EXPECT_EQ("new", GetHost(unit.fs() + "/NAND Flash/APP/BuyerCode.kvo"));  // never onto itself
  // A program from the card can be started once copied; data stays data.
  PutHost(unit.fs() + "/SDMMC Card/Update/APP/Setup.exe", "program");
  // PutHost writes plain data files, so the execute permission has to be set by hand before the
  // copy can be seen to carry it over.
  chmod((unit.fs() + "/SDMMC Card/Update/APP/Setup.exe").c_str(), 0755);
  EXPECT_TRUE(CopyFile(u"\\SDMMC Card\\Update\\APP\\Setup.exe", u"\\NAND Flash\\APP\\Setup.exe", FALSE));
  EXPECT_EQ(0, access((unit.fs() + "/NAND Flash/APP/Setup.exe").c_str(), X_OK));
  EXPECT_NE(0, access((unit.fs() + "/NAND Flash/APP/BuyerCode.kvo").c_str(), X_OK));
}

}  // namespace

namespace {

// The unit is private to its user: new files are 0600 (plus the archive
// attribute's group-write bit), new folders 0700, whatever the umask.
TEST(FilePrivacy, NewFilesAndFoldersAreTheUsersAloneWhateverTheUmask) {
  hu::test::Unit unit;
  // A mask of 0 removes no permission bits, so the modes found below are those the calls asked for
  // themselves.
  mode_t old_mask = umask(0);
  HANDLE h = CreateFile(u"\\NAND Flash\\secret.cfg", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  CloseHandle(h);
  ASSERT_TRUE(CreateDirectory(u"\\NAND Flash\\Private", NULL));
  ASSERT_TRUE(hu::SaveFileCutSafe(u"\\NAND Flash\\saved.cfg", "x", 1));
  ASSERT_TRUE(CopyFile(u"\\NAND Flash\\saved.cfg", u"\\NAND Flash\\copy.cfg", TRUE));
  umask(old_mask);
  struct Case {
    const char* name;
    mode_t others;
  } cases[] = {{"secret.cfg", 0}, {"Private", 0}, {"saved.cfg", 0}, {"copy.cfg", 0}};
  for (const Case& c : cases) {
    struct stat st;
    ASSERT_EQ(0, stat((unit.fs() + "/NAND Flash/" + c.name).c_str(), &st)) << c.name;
    // Group write is left out of the tested bits because the archive attribute uses it: mode 0620
    // passes, as 0620 & 057 is 0, while 0640 fails.
    EXPECT_EQ(0u, st.st_mode & (S_IRGRP | S_IXGRP | S_IRWXO)) << c.name << " mode " << std::oct << st.st_mode;
  }
}

}  // namespace
