// The unit as the run command starts it: the launcher starts the conductor,
// the home screen reaches the display, and the next-source key from the
// command line (through the micom simulator) steps the program in front.
// Real time: the launcher's daemons and programs are processes of their own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <windows.h>
#include <tlhelp32.h>

#include <filesystem>
#include <string>

#include "core/unit.h"
#include "gdi/display_control.h"
#include "hu/testing.h"

namespace {

class RunTest : public ::testing::Test {
 protected:
  int Hu(const std::string& args) { return tool_.Hu(args); }
  template <class Pred>
  bool Within(int ms, Pred pred) {
    for (int waited = 0; waited < ms; waited += 10) {
      if (pred()) return true;
      usleep(10000);
    }
    return pred();
  }
  bool Logged(const std::string& text) {
    std::string cmd = hu::test::BuildPath("tools/hu/hu") + " --unit " + unit_ + " log 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return false;
    char line[1024];
    bool found = false;
    while (fgets(line, sizeof(line), p))
      if (std::string(line).find(text) != std::string::npos) found = true;
    pclose(p);
    return found;
  }
  bool Runs(const char16_t* name) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 pe = {};
    pe.dwSize = sizeof(pe);
    bool found = false;
    for (BOOL ok = Process32First(snap, &pe); ok && !found; ok = Process32Next(snap, &pe))
      found = std::u16string(pe.szExeFile) == name;
    CloseToolhelp32Snapshot(snap);
    return found;
  }
  hu::test::ToolUnit tool_;
  const std::string unit_ = tool_.path();
};

TEST_F(RunTest, TheLauncherStartsTheShellAndTheNextSourceKeyStepsTheFront) {
  ASSERT_EQ(0, Hu("start --edition BUYERCODE_04_EUROPE_KVO_TV"));
  hu::SetUnitRoot(unit_);
  // The home screen: the navigation button's face, then the status strip
  // once the micom has told the clock.
  ASSERT_TRUE(Within(10000, [] {
    hu::ScreenImage img;
    return hu::ReadScreen(hu::Screen::kFront, &img) && img.width == 800 && img.At(96, 100) == 0x2C4A78;
  }));
  EXPECT_TRUE(FindWindow(u"KVO_Conductor", u"KVO_Conductor"));
  EXPECT_TRUE(Runs(u"backstage.exe"));
  ASSERT_TRUE(Within(10000, [] { return FindWindow(NULL, u"KVO_Radio") != NULL; }));

  // From the home screen the first press chooses the radio, which runs: it
  // comes to the front; the next press chooses the disc, which is started.
  ASSERT_EQ(0, Hu("sim micom press next"));
  ASSERT_TRUE(Within(5000, [] { return GetForegroundWindow() == FindWindow(NULL, u"KVO_Radio"); }));
  ASSERT_EQ(0, Hu("sim micom press next"));
  ASSERT_TRUE(Within(5000, [&] { return Runs(u"discplayer.exe"); }));
  EXPECT_TRUE(Within(5000, [] { return FindWindow(NULL, u"KVO_Radio") == NULL; }));  // closed first
  EXPECT_TRUE(Within(5000, [] { return FindWindow(NULL, u"KVO_Loader") != NULL; }));
}

// `hu start` returns once the home screen is painted and the shell takes
// keys, and `hu idle` after a key returns on the screen the key brought:
// here the loading pop-up (or, on a machine too slow for its second, the
// radio it brings).
TEST_F(RunTest, StartReturnsOnTheHomeScreenAndIdleOnTheLoadingPopUp) {
  ASSERT_EQ(0, Hu("start --edition BUYERCODE_04_EUROPE_KVO_TV"));
  hu::SetUnitRoot(unit_);
  hu::ScreenImage img;
  ASSERT_TRUE(hu::ReadScreen(hu::Screen::kFront, &img));
  EXPECT_EQ(0x2C4A78u, img.At(96, 100));  // the navigation button's face
  HWND home = FindWindow(NULL, u"KVO_Conductor");
  EXPECT_EQ(home, GetForegroundWindow());

  // `hu start` returned once the shell takes keys: the restore of the last
  // source (nothing, on a new unit) has had its step.
  EXPECT_TRUE(Logged(" = m_nLastSrcExec("));
  ASSERT_EQ(0, Hu("sim micom press next"));
  ASSERT_EQ(0, Hu("idle"));
  HWND loading = FindWindow(NULL, u"LoadingWindow");
  ASSERT_TRUE(loading);
  // The pop-up stays one real second before the radio comes to the front:
  // a machine slow enough (an instrumented build) is idle only after that,
  // on the radio. Never on the home screen, which the key left.
  HWND radio = FindWindow(NULL, u"KVO_Radio");
  HWND front = GetForegroundWindow();
  if (front == radio && radio) {
    EXPECT_FALSE(IsWindowVisible(loading));
  } else {
    EXPECT_TRUE(IsWindowVisible(loading));
    EXPECT_EQ(loading, front);
  }
  ASSERT_TRUE(hu::ReadScreen(hu::Screen::kFront, &img));
  EXPECT_NE(0x2C4A78u, img.At(96, 100));  // the home screen is covered
}

// The upgrader closes backstage with WM_CLOSE before it writes the update:
// in a DVB-T edition, with the module's link running, backstage ends with
// 0. Its link's threads, waited for by a static object at the process's
// end, killed it by SIGSEGV at every update of a Turkey or Australia unit.
TEST_F(RunTest, BackstageClosedInADvbTEditionEndsWell) {
  ASSERT_EQ(0, Hu("start --edition BUYERCODE_06_TURKEY_KVO_DVBT"));
  hu::SetUnitRoot(unit_);
  HWND backstage = NULL;
  ASSERT_TRUE(Within(10000, [&] { return (backstage = FindWindow(NULL, u"KVO_Backstage")) != NULL; }));
  // The module answered: the link's threads run.
  ASSERT_TRUE(Within(10000, [&] { return Logged("::BACKSTAGE:GHOSTDVBT:TOTAL LIST:"); }));
  DWORD pid = 0;
  GetWindowThreadProcessId(backstage, &pid);
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
  ASSERT_TRUE(process);
  ASSERT_TRUE(PostMessage(backstage, WM_CLOSE, 0, 0));
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 10000));
  DWORD code = 1;
  ASSERT_TRUE(GetExitCodeProcess(process, &code));
  CloseHandle(process);
  EXPECT_EQ(0u, code);
  EXPECT_FALSE(Logged("backstage.exe (pid " + std::to_string(pid) + ") ended unexpectedly"));
}

}  // namespace

