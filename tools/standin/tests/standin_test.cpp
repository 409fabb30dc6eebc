// Stand-ins behave as the programs they stand for: the radio comes up as the
// shell starts it (in the background, or to be shown), vidframe and sathub
// play their sources when the shell asks for them, and the navigation ends
// when its map card is taken out and tells the shell.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>
#include <string>

#include "hu/removable_media.h"
#include "hu/testing.h"
#include "hu/testing_windows.h"
#include "kvo_messages.h"
#include "tools/standin/standin_table.h"

namespace {

void InstallAs(const hu::test::Unit& unit, const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(unit.fs() + "/" + path).parent_path());
  std::filesystem::copy_file(hu::test::BuildPath("tools/standin/standin"), unit.fs() + "/" + path,
                             std::filesystem::copy_options::overwrite_existing);
}

HWND WaitForWindow(LPCWSTR title) {
  for (int i = 0; i < 500; i++) {
    if (HWND w = FindWindow(NULL, title)) return w;
    Sleep(10);
  }
  return NULL;
}

// Until the stand-in has said its window `title` is made: found earlier,
// the window may not show yet what its creation gives it.
bool WaitForCreated(const hu::test::Unit& unit, const std::string& title) {
  for (int i = 0; i < 500; i++) {
    std::ifstream log(unit.root() + "/run/standin/" + title + ".log");
    std::stringstream text;
    text << log.rdbuf();
    if (text.str().find("created title=" + title) != std::string::npos) return true;
    Sleep(10);
  }
  return false;
}

// The host process running the program installed at `host_path`.
pid_t HostPid(const std::string& host_path) {
  std::error_code ec;
  const std::filesystem::path want = std::filesystem::canonical(host_path, ec);
  DIR* d = opendir("/proc");
  pid_t found = 0;
  for (dirent* e; d && !found && (e = readdir(d));) {
    pid_t pid = static_cast<pid_t>(atoi(e->d_name));
    if (pid > 0 && std::filesystem::read_symlink("/proc/" + std::string(e->d_name) + "/exe", ec) == want) found = pid;
  }
  if (d) closedir(d);
  return found;
}

HANDLE Start(LPCWSTR path, bool shell_execute) {
  if (shell_execute) {
    SHELLEXECUTEINFO sei = {};
    sei.cbSize = sizeof(sei);
    sei.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
    sei.lpFile = path;
    sei.nShow = SW_SHOWNORMAL;
    return ShellExecuteEx(&sei) ? sei.hProcess : NULL;
  }
  PROCESS_INFORMATION pi = {};
  if (!CreateProcess(path, NULL, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi)) return NULL;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

// The shell finds a program by its window's title: a title two stand-ins
// make is found in either, and the power-off's close of tellyhub's window
// reached the TV program's, leaving one more tellyhub running each cycle.
TEST(StandIn, EachWindowTitleBelongsToOneProgram) {
  auto ascii = [](std::u16string_view s) { return std::string(s.begin(), s.end()); };
  std::map<std::u16string, std::u16string> owner;
  for (const hu::StandIn& s : hu::StandIns())
    for (const hu::StandInWindow& w : s.windows) {
      auto [it, fresh] = owner.emplace(w.title, s.file);
      EXPECT_TRUE(fresh) << ascii(w.title) << " made by " << ascii(it->second) << " and " << ascii(s.file);
    }
}

// A stand-in answers for its own title as a window does: its paint reads
// the title through WM_GETTEXT to draw its name, which went to the record of
// messages it ignores and drew an empty panel.
TEST(StandIn, AStandInPaintsItsName) {
  hu::test::Unit unit;
  InstallAs(unit, "NAND Flash/APP/Ipod.exe");
  HANDLE process = Start(TEXT("\\NAND Flash\\APP\\Ipod.exe"), false);
  ASSERT_TRUE(process);
  HWND ipod = WaitForWindow(TEXT("KVO_Ipod"));
  ASSERT_TRUE(ipod);
  ASSERT_TRUE(WaitForCreated(unit, "KVO_Ipod"));
  InvalidateRect(ipod, NULL, TRUE);
  std::string text;
  for (int i = 0; i < 100 && text.find("message=0x000D") == std::string::npos; i++) {
    Sleep(10);
    std::ifstream log(unit.root() + "/run/standin/KVO_Ipod.log");
    std::stringstream all;
    all << log.rdbuf();
    text = all.str();
  }
  EXPECT_EQ(std::string::npos, text.find("message=0x000D")) << text;
  PostMessage(ipod, WM_CLOSE, 0, 0);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 5000));
  CloseHandle(process);
}

// The shell starts the radio in the background at its own start
// (CreateProcess) and to be shown when the user chooses it while it does
// not run (ShellExecuteEx, SW_SHOWNORMAL). vidframe too, to be shown as the
// VOXA media's program: its rear media's screen, whose source it is never
// started for, stays hidden until the shell asks for it (shown, the walk
// took the rear media for the source that played).
TEST(StandIn, ABackgroundProgramComesUpAsTheShellStartedIt) {
  auto wide = [](const std::string& s) { return std::u16string(s.begin(), s.end()); };
  struct Screen {
    const char* title;
    bool shown;
  };
  struct Case {
    const char* file;
    bool shell_execute;
    std::vector<Screen> screens;
  } cases[] = {
      {"Radio.exe", false, {{"KVO_Radio", false}}},
      {"Radio.exe", true, {{"KVO_Radio", true}}},
      {"vidframe.exe", false, {{"KVO_MsVoxa", false}, {"KVO_Rear_Media", false}}},
      {"vidframe.exe", true, {{"KVO_MsVoxa", true}, {"KVO_Rear_Media", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.shell_execute ? " ShellExecuteEx" : " CreateProcess"));
    hu::test::Unit unit;
    InstallAs(unit, std::string("NAND Flash/APP/") + c.file);
    HANDLE process = Start(wide(std::string("\\NAND Flash\\APP\\") + c.file).c_str(), c.shell_execute);
    ASSERT_TRUE(process);
    for (const Screen& s : c.screens) {
      SCOPED_TRACE(s.title);
      HWND w = WaitForWindow(wide(s.title).c_str());
      ASSERT_TRUE(w);
      ASSERT_TRUE(WaitForCreated(unit, s.title));
      EXPECT_EQ(s.shown, IsWindowVisible(w) != FALSE);
    }
    PostMessage(FindWindow(NULL, wide(c.screens[0].title).c_str()), WM_CLOSE, 0, 0);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 5000));
    CloseHandle(process);
  }
}

// vidframe and sathub run in the background from the shell's start
// (CreateProcess), their screens hidden; sathub tells the shell its
// satellite tuner. When the shell asks one of them for a source (the VOXA
// media, the rear media, the satellite radio), that screen comes to the
// front and the source reports up to the shell, which then hides its loading
// pop-up; a stop takes it down (and sathub's tuner is told again).
TEST(StandIn, BackgroundShellsPlayTheirSourcesWhenTheShellAsks) {
  struct Step {
    UINT msg;
    LPARAM asked;
    const char16_t* screen;
    WPARAM source;
    LPARAM reported;
    bool shown;
    size_t tuner;  // WM_SDARS_STATE reports that follow
  };
  struct Program {
    const char* path;
    const char16_t* shell;
    size_t tuner;  // WM_SDARS_STATE reports at its start
    std::vector<Step> steps;
  } programs[] = {
      {"vidframe.exe",
       u"KVO_Ghost_CWM_Frame",
       0,
       {{WM_SOURCE_PLAY_CTRL, 1, u"KVO_MsVoxa", 12, 1, true, 0},
        {WM_SOURCE_PLAY_CTRL, 0, u"KVO_MsVoxa", 12, 0, false, 0},
        {WM_SOURCE_PLAY_CTRL, 2, u"KVO_MsVoxa", 12, 1, true, 0},  // for a VOXA call
        {WM_REAR_AUX_SELECT, 2, u"KVO_Rear_Media", 4, 2, true, 0},  // the rear AUX
        {WM_REAR_AUX_SELECT, 0, u"KVO_Rear_Media", 4, 0, false, 0}}},
      {"sathub.exe",
       u"KVO_SdarsShell",
       1,
       {{WM_SOURCE_PLAY_CTRL, 1, u"KVO_Satradio", 5, 1, true, 0},
        {WM_SOURCE_PLAY_CTRL, 0, u"KVO_Satradio", 5, 0, false, 1},
        {WM_SOURCE_PLAY_CTRL, 1, u"KVO_Satradio", 5, 1, true, 0},
        {WM_SOURCE_PLAY_CTRL, 4, u"KVO_Satradio", 5, 0, false, 0}}},  // the ignition off
  };
  for (const Program& p : programs) {
    SCOPED_TRACE(p.path);
    hu::test::Unit unit;
    hu::test::FakeWindow main(TEXT("KVO_Conductor"), TEXT("KVO_Conductor"));
    InstallAs(unit, std::string("NAND Flash/APP/") + p.path);
    std::u16string ce = u"\\NAND Flash\\APP\\";
    for (const char* c = p.path; *c; c++) ce += static_cast<char16_t>(*c);
    HANDLE process = Start(ce.c_str(), false);
    ASSERT_TRUE(process);
    std::string last;  // the title of its last window, in ASCII
    for (const char16_t* c = p.steps.back().screen; *c; c++) last += static_cast<char>(*c);
    ASSERT_TRUE(WaitForWindow(p.steps.back().screen));
    ASSERT_TRUE(WaitForCreated(unit, last));
    HWND shell = FindWindow(NULL, p.shell);
    ASSERT_TRUE(shell);
    for (const Step& s : p.steps) EXPECT_FALSE(IsWindowVisible(FindWindow(NULL, s.screen)));
    for (int i = 0; i < 500 && main.Messages(WM_SDARS_STATE).size() < p.tuner; i++) {
      hu::test::PumpMessages();
      Sleep(10);
    }
    for (const auto& m : main.Messages(WM_SDARS_STATE)) EXPECT_EQ(std::make_pair(WPARAM(0), LPARAM(3)), std::make_pair(m.wParam, m.lParam));
    EXPECT_EQ(p.tuner, main.Messages(WM_SDARS_STATE).size());
    for (const Step& s : p.steps) {
      SCOPED_TRACE(std::to_string(s.msg) + " " + std::to_string(s.asked));
      main.Clear();
      SendMessage(shell, s.msg, 0, s.asked);
      for (int i = 0; i < 500 && (main.Messages(WM_SOURCE_STATE).empty() || main.Messages(WM_SDARS_STATE).size() < s.tuner); i++) {
        hu::test::PumpMessages();
        Sleep(10);
      }
      auto told = main.Messages(WM_SOURCE_STATE);
      ASSERT_EQ(1u, told.size());
      EXPECT_EQ(s.source, told[0].wParam);
      EXPECT_EQ(s.reported, told[0].lParam);
      EXPECT_EQ(s.tuner, main.Messages(WM_SDARS_STATE).size());
      HWND screen = FindWindow(NULL, s.screen);
      EXPECT_EQ(s.shown, IsWindowVisible(screen) != FALSE);
      if (s.shown) {
        EXPECT_EQ(screen, GetForegroundWindow());
      }
    }
    PostMessage(shell, WM_CLOSE, 0, 0);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 5000));
    CloseHandle(process);
  }
}

TEST(StandIn, TheNavigationEndsWhenItsMapCardIsTakenOut) {
  hu::test::Unit unit;
  hu::test::FakeWindow shell(TEXT("KVO_Conductor"), TEXT("KVO_Conductor"));
  InstallAs(unit, "SDMMC Card/Lumo/Navigation.exe");
  HANDLE process = Start(TEXT("\\SDMMC Card\\Lumo\\Navigation.exe"), true);
  ASSERT_TRUE(process);
  ASSERT_TRUE(WaitForWindow(TEXT("Lumo")));
  // Another medium going does not concern it.
  std::string error;
  ASSERT_TRUE(hu::InsertMedium(u"\\USB Disk", "", &error)) << error;
  ASSERT_TRUE(hu::RemoveMedium(u"\\USB Disk", &error)) << error;
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(process, 300));
  ASSERT_TRUE(hu::RemoveMedium(u"\\SDMMC Card", &error)) << error;
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 5000));
  CloseHandle(process);
  hu::test::PumpMessages();
  std::vector<std::pair<WPARAM, LPARAM>> told;
  for (const auto& m : shell.Messages(WM_MAP_CARD_STATE)) told.push_back({m.wParam, m.lParam});
  EXPECT_EQ((std::vector<std::pair<WPARAM, LPARAM>>{{1, 0}}), told);
}

// Both notices wait while it is held: the one of the other medium, handled
// first, already finds the card gone; the shell still hears it once.
TEST(StandIn, TheNavigationTellsOnceWhenRemovalsQueueUp) {
  hu::test::Unit unit;
  hu::test::FakeWindow shell(TEXT("KVO_Conductor"), TEXT("KVO_Conductor"));
  InstallAs(unit, "SDMMC Card/Lumo/Navigation.exe");
  HANDLE process = Start(TEXT("\\SDMMC Card\\Lumo\\Navigation.exe"), true);
  ASSERT_TRUE(process);
  ASSERT_TRUE(WaitForWindow(TEXT("Lumo")));
  const pid_t pid = HostPid(unit.fs() + "/SDMMC Card/Lumo/Navigation.exe");
  ASSERT_GT(pid, 0);
  std::string error;
  ASSERT_TRUE(hu::InsertMedium(u"\\USB Disk", "", &error)) << error;
  ASSERT_EQ(0, kill(pid, SIGSTOP));
  const bool removed = hu::RemoveMedium(u"\\USB Disk", &error) && hu::RemoveMedium(u"\\SDMMC Card", &error);
  kill(pid, SIGCONT);
  ASSERT_TRUE(removed) << error;
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 5000));
  CloseHandle(process);
  hu::test::PumpMessages();
  std::vector<std::pair<WPARAM, LPARAM>> told;
  for (const auto& m : shell.Messages(WM_MAP_CARD_STATE)) told.push_back({m.wParam, m.lParam});
  EXPECT_EQ((std::vector<std::pair<WPARAM, LPARAM>>{{1, 0}}), told);
}

}  // namespace
