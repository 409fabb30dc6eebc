// Libraries loaded at run time from the unit, their DllMain, and the
// platform itself as "coredll.dll".
#include <gtest/gtest.h>
#include <hu/shared.h>
#include <windows.h>

#include <filesystem>

#include "dll_test.h"
#include "hu/testing.h"

namespace {

// Loads a copy of the test library from the unit's APP folder and follows it through lookup,
// repeated loads, release and a refused start, then does the like for the platform's own module.
// The library's DllMain runs in the test's process and reports through the shared block "DLLTEST",
// which the test reads after each step and also writes to make an attach fail. The steps of the
// first test build on each other: each load adds a reference that a later FreeLibrary must give
// back.
void InstallLibrary(const hu::test::Unit& unit, const std::string& ce_name) {
  std::filesystem::create_directories(unit.fs() + "/NAND Flash/APP");
  std::filesystem::copy_file(hu::test::BuildPath("platform/tests/process/libprocess_testlib.so"),
                             unit.fs() + "/NAND Flash/APP/" + ce_name,
                             std::filesystem::copy_options::overwrite_existing);
}

typedef int (*AddFn)(int, int);

TEST(Modules, LoadLibraryByBareNameWithDllMainAndExports) {
  hu::test::Unit unit;
  InstallLibrary(unit, "TestLib.dll");
  DllTest* t = HuSharedBlock<DllTest>("DLLTEST");
  ASSERT_TRUE(t);

  HMODULE h = LoadLibrary(TEXT("testlib.dll"));
  ASSERT_TRUE(h) << GetLastError();
  EXPECT_EQ(1, t->attaches);
  EXPECT_EQ(h, t->instance);  // DllMain gets the library's own HINSTANCE
  auto add = reinterpret_cast<AddFn>(GetProcAddress(h, "TestAdd"));
  ASSERT_TRUE(add);
  EXPECT_EQ(5, add(2, 3));
  EXPECT_EQ(reinterpret_cast<FARPROC>(add), GetProcAddress(h, TEXT("TestAdd")));
  EXPECT_EQ(NULL, GetProcAddress(h, "NoSuchExport"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PROC_NOT_FOUND), GetLastError());
  // What the library's own libraries export is not the library's.
  EXPECT_EQ(NULL, GetProcAddress(h, "GetSystemMemoryDivision"));

  WCHAR path[MAX_PATH];
  // The length leaves out the terminator: 11 for "\NAND Flash", 4 for "\APP" and 12 for
  // "\TestLib.dll". The name comes back as stored, not in the lower case it was loaded by.
  EXPECT_EQ(27u, GetModuleFileName(h, path, MAX_PATH));
  EXPECT_EQ(std::u16string(u"\\NAND Flash\\APP\\TestLib.dll"), std::u16string(path));
  WCHAR small[8];
  // A short buffer is filled and still terminated: 7 characters and the null, with the buffer's
  // size as the result.
  EXPECT_EQ(8u, GetModuleFileName(h, small, 8));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  EXPECT_EQ(std::u16string(u"\\NAND F"), std::u16string(small));
  EXPECT_EQ(h, GetModuleHandle(TEXT("TESTLIB.DLL")));

  // A second load is the same module; DllMain runs once each way.
  EXPECT_EQ(h, LoadLibrary(TEXT("\\NAND Flash\\APP\\TestLib.dll")));
  EXPECT_EQ(1, t->attaches);
  // Two loads need two frees: the first leaves one reference and no detach, the second detaches,
  // and a third finds nothing to free.
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(0, t->detaches);
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(1, t->detaches);
  EXPECT_FALSE(FreeLibrary(h));

  // A DllMain that refuses makes the load fail.
  t->refuse = 1;
  EXPECT_EQ(NULL, LoadLibrary(TEXT("TestLib.dll")));
  EXPECT_EQ(static_cast<DWORD>(ERROR_DLL_INIT_FAILED), GetLastError());
  // Left set, it could make a later load fail for this reason and hide what the next cases test.
  t->refuse = 0;

  EXPECT_EQ(NULL, LoadLibrary(TEXT("nav_export.dll")));
  EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError());
  EXPECT_EQ(NULL, LoadLibrary(TEXT("\\SDMMC Card\\..\\..\\TestLib.dll")));
}

TEST(Modules, CoreDllIsThePlatform) {
  hu::test::Unit unit;
  HMODULE core = LoadLibrary(TEXT("coredll.dll"));
  ASSERT_TRUE(core);
  typedef BOOL (*GetDivision)(LPDWORD, LPDWORD, LPDWORD);
  typedef DWORD (*SetDivision)(DWORD);
  auto get = reinterpret_cast<GetDivision>(GetProcAddress(core, TEXT("GetSystemMemoryDivision")));
  auto set = reinterpret_cast<SetDivision>(GetProcAddress(core, "SetSystemMemoryDivision"));
  ASSERT_TRUE(get && set);
  // Set through one looked-up function and read back through the other, which shows that both
  // pointers reach the same working platform state.
  EXPECT_EQ(static_cast<DWORD>(SYSMEM_CHANGED), set(2048));
  DWORD store = 0, ram = 0, page = 0;
  EXPECT_TRUE(get(&store, &ram, &page));
  EXPECT_EQ(2048u, store);
  EXPECT_EQ(4096u, page);
  EXPECT_GT(ram, 0u);
  EXPECT_TRUE(FreeLibrary(core));
  // Unlike the test library, the platform stays loaded after its FreeLibrary, under the same
  // handle.
  EXPECT_EQ(core, GetModuleHandle(TEXT("COREDLL.DLL")));
  EXPECT_EQ(GetModuleHandle(NULL), GetModuleHandle(NULL));
  EXPECT_NE(core, GetModuleHandle(NULL));
}

}  // namespace
