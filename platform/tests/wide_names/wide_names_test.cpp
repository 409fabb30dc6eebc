// The program written against the W-suffixed names runs in a bare unit.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "hu/testing.h"

namespace {

TEST(WideNames, AProgramUsingOnlyTheWNamesRunsInABareUnit) {
  hu::test::Unit unit;
  std::filesystem::create_directories(unit.fs() + "/NAND Flash/APP");
  std::filesystem::copy_file(hu::test::BuildPath("platform/tests/wide_names/wide_names_program"),
                             unit.fs() + "/NAND Flash/APP/Wide.exe");
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcess(TEXT("\\NAND Flash\\APP\\Wide.exe"), NULL, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi));
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 20000));
  DWORD code = 99;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  // The code names the first check that failed (see the program).
  EXPECT_EQ(0u, code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

}  // namespace
