// Stand-ins behave as the programs they stand for: the radio comes up as the
// shell starts it (in the background, or to be shown), vidframe plays its
// sources when the shell asks for them, and the navigation ends when its map
// card is taken out and tells the shell.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "hu/removable_media.h"
#include "hu/testing.h"
#include "hu/testing_windows.h"
#include "kvo_messages.h"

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

// The shell starts the radio in the background at its own start
// (CreateProcess) and to be shown when the user chooses it while it does
// not run (ShellExecuteEx, SW_SHOWNORMAL).
TEST(StandIn, TheRadioComesUpAsTheShellStartedIt) {
  struct Case {
    bool shell_execute;
    bool shown;
  } cases[] = {{false, false}, {true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shell_execute ? "ShellExecuteEx" : "CreateProcess");
    hu::test::Unit unit;
    InstallAs(unit, "NAND Flash/APP/Radio.exe");
    HANDLE process = Start(TEXT("\\NAND Flash\\APP\\Radio.exe"), c.shell_execute);
    ASSERT_TRUE(process);
    HWND radio = WaitForWindow(TEXT("KVO_Radio"));
    ASSERT_TRUE(radio);
    ASSERT_TRUE(WaitForCreated(unit, "KVO_Radio"));
    EXPECT_EQ(c.shown, IsWindowVisible(radio) != FALSE);
    PostMessage(radio, WM_CLOSE, 0, 0);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 5000));
    CloseHandle(process);
  }
}

// vidframe runs in the background from the shell's start (CreateProcess),
// its screens hidden. When the shell asks it for the VOXA media or for the
// rear media, that screen comes to the front and the source reports up to
// the shell, which then hides its loading pop-up; a stop takes it down.
TEST(StandIn, VidframePlaysItsSourcesWhenTheShellAsks) {
  hu::test::Unit unit;
  hu::test::FakeWindow shell(TEXT("KVO_Conductor"), TEXT("KVO_Conductor"));
  InstallAs(unit, "NAND Flash/APP/vidframe.exe");
  HANDLE process = Start(TEXT("\\NAND Flash\\APP\\vidframe.exe"), false);
  ASSERT_TRUE(process);
  ASSERT_TRUE(WaitForWindow(TEXT("KVO_Rear_Media")));
  ASSERT_TRUE(WaitForCreated(unit, "KVO_Rear_Media"));
  HWND frame = FindWindow(NULL, TEXT("KVO_Ghost_CWM_Frame"));
  HWND media = FindWindow(NULL, TEXT("KVO_MsVoxa"));
  HWND rear = FindWindow(NULL, TEXT("KVO_Rear_Media"));
  ASSERT_TRUE(frame && media && rear);
  EXPECT_FALSE(IsWindowVisible(media));
  EXPECT_FALSE(IsWindowVisible(rear));
  struct Case {
    UINT msg;
    LPARAM asked;
    HWND screen;
    WPARAM source;
    LPARAM reported;
  } cases[] = {
      {WM_SOURCE_PLAY_CTRL, 1, media, 12, 1},
      {WM_SOURCE_PLAY_CTRL, 0, media, 12, 0},
      {WM_SOURCE_PLAY_CTRL, 2, media, 12, 1},  // for a VOXA call
      {WM_REAR_AUX_SELECT, 2, rear, 4, 2},     // the rear AUX
      {WM_REAR_AUX_SELECT, 0, rear, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.msg) + " " + std::to_string(c.asked));
    shell.Clear();
    SendMessage(frame, c.msg, 0, c.asked);
    for (int i = 0; i < 500 && shell.Messages(WM_SOURCE_STATE).empty(); i++) {
      hu::test::PumpMessages();
      Sleep(10);
    }
    auto told = shell.Messages(WM_SOURCE_STATE);
    ASSERT_EQ(1u, told.size());
    EXPECT_EQ(c.source, told[0].wParam);
    EXPECT_EQ(c.reported, told[0].lParam);
    EXPECT_EQ(c.asked != 0, IsWindowVisible(c.screen) != FALSE);
    if (c.asked) {
      EXPECT_EQ(c.screen, GetForegroundWindow());
    }
  }
  PostMessage(frame, WM_CLOSE, 0, 0);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 5000));
  CloseHandle(process);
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
