// Unloading the library while the pop-ups of its C functions are open: the
// library closes and frees them, and leaves the resource search. The test
// program does not link the library, so that FreeLibrary really unloads it.
#include <afxwin.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "hu/testing.h"
#include "hu/testing_windows.h"

namespace {

typedef int (*KeyboardInit)(HWND, LPCWSTR, DWORD);
typedef int (*VolumeInit)(HWND, RECT*);
typedef int (*StripInit)(HWND, DWORD, DWORD, DWORD);
typedef HWND (*GetHwnd)();

template <typename F>
F Proc(HMODULE h, const char* name) {
  return reinterpret_cast<F>(GetProcAddress(h, name));
}

bool Logged(const hu::test::Unit& unit, const std::string& text) {
  auto lines = unit.LogLines();
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

TEST(SkinctlUnload, ClosesTheOpenPopupsAndLeavesTheResourceSearch) {
  hu::test::Unit unit({.manual_clock = true});
  std::filesystem::create_directories(unit.fs() + "/NAND Flash/APP");
  std::filesystem::copy_file(hu::test::BuildPath("system/skinctl/libskinctl.so"),
                             unit.fs() + "/NAND Flash/APP/skinctl.dll",
                             std::filesystem::copy_options::overwrite_existing);
  hu::test::FakeWindow owner(TEXT("HuFake"), TEXT("DmbMain"), WS_POPUP | WS_VISIBLE);

  HMODULE h = LoadLibrary(TEXT("skinctl.dll"));
  ASSERT_TRUE(h) << GetLastError();
  EXPECT_TRUE(Logged(unit, "SKINCTL.DLL Initializing !"));
  // The program finds the library's bitmaps through the search.
  {
    CBitmap background;
    EXPECT_TRUE(background.LoadBitmap(236));
  }

  auto keyboard = Proc<KeyboardInit>(h, "VKeyBD_Init");
  auto volume = Proc<VolumeInit>(h, "VolCtrl_Init");
  auto strip = Proc<StripInit>(h, "StatusBar_Init");
  GetHwnd hwnds[] = {Proc<GetHwnd>(h, "VKeyBD_Get_HWND"), Proc<GetHwnd>(h, "VolCtrl_Get_HWND"),
                     Proc<GetHwnd>(h, "StatusBar_Get_HWND")};
  ASSERT_TRUE(keyboard && volume && strip && hwnds[0] && hwnds[1] && hwnds[2]);
  RECT place = {690, 100, 99, 251};
  ASSERT_EQ(1, keyboard(owner.hwnd(), TEXT("Input"), 20));
  ASSERT_EQ(1, volume(owner.hwnd(), &place));
  ASSERT_EQ(1, strip(owner.hwnd(), 0, 448, 0));
  hu::test::PumpMessages();
  HWND open[3];
  for (int i = 0; i < 3; ++i) {
    open[i] = hwnds[i]();
    ASSERT_TRUE(IsWindow(open[i])) << i;
  }

  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(nullptr, GetModuleHandle(TEXT("skinctl.dll"))) << "still loaded";
  EXPECT_TRUE(Logged(unit, "SKINCTL.DLL Terminating !"));
  for (HWND w : open) EXPECT_FALSE(IsWindow(w));
  {
    CBitmap background;
    EXPECT_FALSE(background.LoadBitmap(236)) << "the library left the search";
  }
  // What is left in the queue for the closed windows goes nowhere.
  hu::test::RunFor(unit, 2000);
  EXPECT_TRUE(IsWindow(owner.hwnd()));

  // Loaded again, the library starts from nothing.
  h = LoadLibrary(TEXT("skinctl.dll"));
  ASSERT_TRUE(h);
  EXPECT_EQ(nullptr, Proc<GetHwnd>(h, "VKeyBD_Get_HWND")());
  EXPECT_TRUE(FreeLibrary(h));
}

}  // namespace
