// The cut-safe save and its loader: what each leftover of a cut loads as.
#include <windows.h>

#include "file_test_util.h"
#include "hu/cut_safe_save.h"
#include "hu/testing.h"

namespace {

using files_test::GetHost;
using files_test::HostExists;
using files_test::PutHost;

// Each test works in its own unit. It calls the save or the loader through the device-style path
// and then reads the host folder behind the unit to see what is really on disk. Because PutHost
// can write the target and its ".new" neighbour directly, a state that a cut would leave is built
// by hand, with no cut taking place. Load turns the loader's answer into one string that a table
// row can compare.
const WCHAR* kPath = u"\\NAND Flash\\APP\\Appls\\x.cfg";

// Whole contents start with "OK".
bool Whole(const BYTE* data, DWORD size) { return size >= 2 && data[0] == 'O' && data[1] == 'K'; }

std::string Load(LPCWSTR path) {
  std::vector<BYTE> got;
  if (!hu::LoadFileCutSafe(path, &got, Whole)) return "<none>";
  return std::string(got.begin(), got.end());
}

TEST(CutSafeSaveTest, SaveReplacesAndLeavesNoTemporaryFile) {
  hu::test::Unit unit;
  const std::string dir = unit.fs() + "/NAND Flash/APP/Appls";
  PutHost(dir + "/x.cfg", "OK old");
  ASSERT_TRUE(hu::SaveFileCutSafe(kPath, "OK new", 6));
  EXPECT_EQ(GetHost(dir + "/x.cfg"), "OK new");
  EXPECT_FALSE(HostExists(dir + "/x.cfg.new"));
  EXPECT_EQ(Load(kPath), "OK new");
}

TEST(CutSafeSaveTest, LeftoversOfACut) {
  struct Case {
    const char* name;
    const char* target;  // nullptr: missing
    const char* temp;
    const char* loads;
    const char* target_after_load;
  } cases[] = {
      {"only target", "OK a", nullptr, "OK a", "OK a"},
      {"unfinished temp beside target", "OK a", "O", "OK a", "OK a"},
      {"target gone, temp whole", nullptr, "OK b", "OK b", "OK b"},
      {"target damaged, temp whole", "xx", "OK b", "OK b", "OK b"},
      {"both damaged", "xx", "yy", "<none>", "xx"},
      {"nothing", nullptr, nullptr, "<none>", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new unit for each row keeps the files of one case out of the next.
    hu::test::Unit unit;
    const std::string dir = unit.fs() + "/NAND Flash/APP/Appls";
    // The "nothing" row writes no file, so PutHost would not create the folder for it.
    std::filesystem::create_directories(dir);
    if (c.target) PutHost(dir + "/x.cfg", c.target);
    if (c.temp) PutHost(dir + "/x.cfg.new", c.temp);
    // The load comes before the look at the target because loading may change the disk: with "xx"
    // and a whole "OK b" in the temporary file, the target itself reads "OK b" afterwards.
    EXPECT_EQ(Load(kPath), c.loads);
    if (c.target_after_load)
      EXPECT_EQ(GetHost(dir + "/x.cfg"), c.target_after_load);
    else
      EXPECT_FALSE(HostExists(dir + "/x.cfg"));
  }
}

TEST(CutSafeSaveTest, BadArguments) {
  hu::test::Unit unit;
  EXPECT_FALSE(hu::SaveFileCutSafe(nullptr, "x", 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(hu::SaveFileCutSafe(u"\\No Such Folder\\x.cfg", "x", 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

}  // namespace

namespace {

TEST(CutSafeSaveTest, AReadOnlyFileIsNotReplaced) {
  hu::test::Unit unit;
  const std::string dir = unit.fs() + "/NAND Flash/APP/Appls";
  PutHost(dir + "/x.cfg", "OK old");
  ASSERT_TRUE(SetFileAttributes(kPath, FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(hu::SaveFileCutSafe(kPath, "OK new", 6));
  // The error is read straight after the refused save, before other calls can overwrite it.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(GetHost(dir + "/x.cfg"), "OK old");
  EXPECT_FALSE(HostExists(dir + "/x.cfg.new"));
}

}  // namespace
