// Programs started by CE path: listed, waited on, terminated, their exit
// codes read; each a real separate process of the unit.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <filesystem>
#include <fstream>

#include "hu/testing.h"
#include "core/client.h"
#include "core/process_deaths.h"
#include "protocol/process.h"
#include "../common/parked_loop.h"
#include "../common/raw_client.h"

namespace {

// Installs the test program where the unit's programs live.
void Install(const hu::test::Unit& unit, const std::string& name) {
  std::filesystem::create_directories(unit.fs() + "/NAND Flash/APP");
  std::filesystem::copy_file(hu::test::BuildPath("platform/tests/process/process_child"),
                             unit.fs() + "/NAND Flash/APP/" + name,
                             std::filesystem::copy_options::overwrite_existing);
}

// The pids of the unit's processes whose executable name is exactly `name`.
std::vector<DWORD> Running(const char16_t* name) {
  std::vector<DWORD> pids;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  EXPECT_NE(INVALID_HANDLE_VALUE, snap);
  PROCESSENTRY32 pe = {};
  pe.dwSize = sizeof(pe);
  for (BOOL ok = Process32First(snap, &pe); ok; ok = Process32Next(snap, &pe)) {
    if (std::u16string(pe.szExeFile) == name) pids.push_back(pe.th32ProcessID);
  }
  EXPECT_EQ(static_cast<DWORD>(ERROR_NO_MORE_FILES), GetLastError());
  CloseToolhelp32Snapshot(snap);
  return pids;
}

DWORD ExitCodeAfterWait(HANDLE process) {
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 10000));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(process, &code));
  return code;
}

TEST(Processes, StartedByCePathListedTerminatedAndItsExitCodeRead) {
  hu::test::Unit unit;
  Install(unit, "Child.exe");
  WCHAR line[] = TEXT("wait");
  PROCESS_INFORMATION pi = {};
  // The path is found whatever its case; the snapshot shows the name as stored.
  ASSERT_TRUE(CreateProcess(TEXT("\\nand flash\\app\\CHILD.EXE"), line, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi))
      << GetLastError();
  EXPECT_GT(pi.dwProcessId, 0u);
  EXPECT_EQ(std::vector<DWORD>{pi.dwProcessId}, Running(u"Child.exe"));
  EXPECT_TRUE(Running(u"child.exe").empty());  // callers compare exactly
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(static_cast<DWORD>(STILL_ACTIVE), code);

  // As a shell kills a program by name: open it by its id, terminate it.
  HANDLE h = OpenProcess(0, FALSE, pi.dwProcessId);
  ASSERT_TRUE(h);
  EXPECT_TRUE(TerminateProcess(h, 77));
  CloseHandle(h);
  EXPECT_EQ(77u, ExitCodeAfterWait(pi.hProcess));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hThread, 10000));
  EXPECT_TRUE(Running(u"Child.exe").empty());
  EXPECT_FALSE(TerminateProcess(pi.hProcess, 1));  // already ended
  EXPECT_EQ(NULL, OpenProcess(0, FALSE, pi.dwProcessId));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
}

TEST(Processes, WinMainResultIsTheExitCodeAllThirtyTwoBits) {
  hu::test::Unit unit;
  Install(unit, "Child.exe");
  struct Case {
    const char16_t* line;
    DWORD code;
  } cases[] = {{u"exit 3", 3}, {u"exit -1", 0xFFFFFFFFu}, {u"exit 300", 300}};
  for (const Case& c : cases) {
    std::u16string line = c.line;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcess(TEXT("\\NAND Flash\\APP\\Child.exe"), line.data(), NULL, NULL, FALSE, 0, NULL, NULL,
                              NULL, &pi));
    EXPECT_EQ(c.code, ExitCodeAfterWait(pi.hProcess));
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
}

// A static object's destructor runs after WinMain: its window call is
// served, and the process keeps WinMain's result.
TEST(Processes, AWindowDestroyedByAStaticObjectAtTheEndKeepsTheExitCode) {
  hu::test::Unit unit;
  int pid = hu::test::SpawnChild(hu::test::BuildPath("platform/tests/process/process_child"), {"window"});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(4, hu::test::WaitChild(pid));
}

// A static destructor may call the message functions as any code may, as
// a module window's static object does that closes its link at the end:
// on a thread whose wait was left with the server (its mailbox open), it
// peeks and gets, waits for a thread of its own while it handles that
// thread's send, and sends to another process. Each was served from the
// thread's state destroyed before it (killed by SIGSEGV). Another
// process's send to it then is refused: its objects are being destroyed.
TEST(Processes, AStaticDestructorCallsTheMessageFunctions) {
  hu::test::Unit unit;
  hu::test::ParkedLoop peer(false, [](hu::test::FakeWindow& w) {
    w.OnMessage(WM_APP + 2, [](HWND, UINT, WPARAM wp, LPARAM lp) -> LRESULT { return wp * 2 + lp; });
    // Sent back to the ending process: refused as by a window gone, not
    // handled by objects its static destructors are taking apart.
    w.OnMessage(WM_APP + 4, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
      HWND child = FindWindow(TEXT("StaticCalls"), NULL);
      SetLastError(0);
      const LRESULT r = child ? SendMessage(child, WM_APP + 5, 0, 0) : -1;
      return r == 0 && GetLastError() == ERROR_INVALID_WINDOW_HANDLE ? 1 : 0;
    });
  });
  int pid = hu::test::SpawnChild(hu::test::BuildPath("platform/tests/process/process_child"), {"static-calls"});
  ASSERT_GT(pid, 0);
  HWND child = NULL;
  ASSERT_TRUE(hu::test::Until([&] { return (child = FindWindow(TEXT("StaticCalls"), NULL)) != NULL; }));
  // Its loop runs, and leaves its wait with the server between messages.
  EXPECT_EQ(0, SendMessage(child, WM_NULL, 0, 0));
  hu::test::UntilIdle();
  PostMessage(child, WM_CLOSE, 0, 0);
  EXPECT_EQ(6, hu::test::WaitChild(pid));
}

// A program run by hand from outside the build tree, without HU_BUILD_DIR,
// finds its helpers in the build tree it was built in; one that is not
// there is not started (and no other child is waited for in its place).
TEST(Processes, HelpersAreFoundFromAnywhereAndAMissingOneIsNotStarted) {
  hu::test::Unit unit;
  const char* env = getenv("HU_BUILD_DIR");
  const std::string saved = env ? env : "";
  const std::filesystem::path cwd = std::filesystem::current_path();
  unsetenv("HU_BUILD_DIR");
  std::filesystem::current_path("/");
  const std::string child = hu::test::BuildPath("platform/tests/process/process_child");
  const int missing = hu::test::SpawnChild(hu::test::BuildPath("platform/tests/process/no_such_child"), {});
  int pid = hu::test::SpawnChild(child, {"window"});
  std::filesystem::current_path(cwd);
  if (env) setenv("HU_BUILD_DIR", saved.c_str(), 1);
  EXPECT_EQ('/', child[0]) << child;
  EXPECT_EQ(-1, missing);
  EXPECT_EQ(-1, hu::test::WaitChild(missing, 100));
  ASSERT_GT(pid, 0);
  EXPECT_EQ(4, hu::test::WaitChild(pid));
}

TEST(Processes, AProgramKnowsItsPathCommandLineAndId) {
  hu::test::Unit unit;
  Install(unit, "Radio.exe");
  WCHAR line[] = TEXT("report with  two spaces");
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcess(TEXT("/NAND Flash/App/radio.exe"), line, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi));
  EXPECT_EQ(5u, ExitCodeAfterWait(pi.hProcess));
  HKEY h = NULL;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_LOCAL_MACHINE, TEXT("ProcessTest"), 0, 0, &h));
  WCHAR buf[MAX_PATH];
  DWORD size = sizeof(buf), pid = 0, same = 0;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(h, TEXT("Module"), NULL, NULL, reinterpret_cast<BYTE*>(buf), &size));
  EXPECT_EQ(std::u16string(u"\\NAND Flash\\APP\\Radio.exe"), std::u16string(buf));
  size = sizeof(buf);
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(h, TEXT("CommandLine"), NULL, NULL, reinterpret_cast<BYTE*>(buf), &size));
  EXPECT_EQ(std::u16string(u"report with  two spaces"), std::u16string(buf));
  size = 4;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(h, TEXT("Pid"), NULL, NULL, reinterpret_cast<BYTE*>(&pid), &size));
  EXPECT_EQ(pi.dwProcessId, pid);
  DWORD tid = 0;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(h, TEXT("Tid"), NULL, NULL, reinterpret_cast<BYTE*>(&tid), &size));
  EXPECT_EQ(pi.dwThreadId, tid);  // its first thread is the one CreateProcess named
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(h, TEXT("Instance"), NULL, NULL, reinterpret_cast<BYTE*>(&same), &size));
  EXPECT_EQ(1u, same);
  RegCloseKey(h);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
}

// WinMain's show command says how the program was started: to be shown
// (ShellExecuteEx: its nShow) or in the background (CreateProcess: SW_SHOW,
// which a program that runs in the background until chosen keeps hidden).
TEST(Processes, WinMainIsToldHowItWasStarted) {
  hu::test::Unit unit;
  Install(unit, "Radio.exe");
  auto shown_as = [] {
    HKEY h = NULL;
    DWORD show = 0xFFFF, size = 4;
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_LOCAL_MACHINE, TEXT("ProcessTest"), 0, 0, &h));
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(h, TEXT("ShowCmd"), NULL, NULL, reinterpret_cast<BYTE*>(&show), &size));
    RegCloseKey(h);
    return show;
  };
  WCHAR line[] = TEXT("report");
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcess(TEXT("\\NAND Flash\\APP\\Radio.exe"), line, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi));
  EXPECT_EQ(5u, ExitCodeAfterWait(pi.hProcess));
  EXPECT_EQ(static_cast<DWORD>(SW_SHOW), shown_as());
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  struct Case {
    int nShow;
    DWORD told;
  } cases[] = {{SW_SHOWNORMAL, SW_SHOWNORMAL}, {SW_SHOWMAXIMIZED, SW_SHOWMAXIMIZED}, {SW_HIDE, SW_HIDE}};
  for (const Case& c : cases) {
    SHELLEXECUTEINFO sei = {};
    sei.cbSize = sizeof(sei);
    sei.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
    sei.lpFile = TEXT("\\NAND Flash\\APP\\Radio.exe");
    sei.lpParameters = TEXT("report");
    sei.nShow = c.nShow;
    ASSERT_TRUE(ShellExecuteEx(&sei));
    EXPECT_EQ(5u, ExitCodeAfterWait(sei.hProcess));
    EXPECT_EQ(c.told, shown_as()) << "nShow " << c.nShow;
    CloseHandle(sei.hProcess);
  }
}

TEST(Processes, WhatCannotBeStarted) {
  hu::test::Unit unit;
  Install(unit, "Child.exe");
  { std::ofstream(unit.fs() + "/NAND Flash/APP/Notes.exe") << "not a program\n"; }
  chmod((unit.fs() + "/NAND Flash/APP/Notes.exe").c_str(), 0644);
  struct Case {
    const char16_t* path;
    DWORD error;
  } cases[] = {
      {u"\\NAND Flash\\APP\\Missing.exe", ERROR_FILE_NOT_FOUND},
      {u"\\NAND Flash\\APP\\Notes.exe", ERROR_BAD_EXE_FORMAT},
      {u"\\NAND Flash\\APP", ERROR_ACCESS_DENIED},
      {u"\\NAND Flash\\..\\..\\..\\bin\\sh", ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    PROCESS_INFORMATION pi = {};
    EXPECT_FALSE(CreateProcess(c.path, NULL, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi));
    EXPECT_EQ(c.error, GetLastError()) << std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path));
  }
}

// An update writes its programs through the file API, which makes plain
// files: one that is a program image still starts.
TEST(Processes, AProgramWrittenAsAPlainFileStarts) {
  hu::test::Unit unit;
  Install(unit, "Setup.exe");
  chmod((unit.fs() + "/NAND Flash/APP/Setup.exe").c_str(), 0620);
  PROCESS_INFORMATION pi = {};
  WCHAR args[] = TEXT("exit 7");
  ASSERT_TRUE(CreateProcess(TEXT("\\NAND Flash\\APP\\Setup.exe"), args, NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 10000));
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(7u, code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
}

TEST(Processes, ShellExecuteExStartsByPathAndCanHandBackTheProcess) {
  hu::test::Unit unit;
  Install(unit, "Setup.exe");
  SHELLEXECUTEINFO sei = {};
  sei.cbSize = sizeof(sei);
  sei.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
  sei.lpFile = TEXT("\\NAND Flash\\APP\\Setup.exe");
  sei.lpParameters = TEXT("exit 9");
  sei.nShow = 1;
  ASSERT_TRUE(ShellExecuteEx(&sei));
  EXPECT_GT(reinterpret_cast<INT_PTR>(sei.hInstApp), 32);
  ASSERT_TRUE(sei.hProcess);
  EXPECT_EQ(9u, ExitCodeAfterWait(sei.hProcess));
  CloseHandle(sei.hProcess);

  // The device's callers give its record size and no process wish.
  SHELLEXECUTEINFO dev = {};
  dev.cbSize = 60;
  dev.fMask = SEE_MASK_FLAG_NO_UI;
  dev.lpFile = TEXT("\\NAND Flash\\APP\\Setup.exe");
  dev.lpParameters = TEXT("exit 0");
  EXPECT_TRUE(ShellExecuteEx(&dev));
  EXPECT_EQ(NULL, dev.hProcess);

  dev.lpFile = TEXT("\\NAND Flash\\APP\\Nothing.exe");
  EXPECT_FALSE(ShellExecuteEx(&dev));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  EXPECT_EQ(SE_ERR_FNF, reinterpret_cast<INT_PTR>(dev.hInstApp));
}


TEST(Processes, MalformedRequestsDropTheClientNotTheServer) {
  hu::test::Unit unit;
  hu::WireWriter past_end, trailing, empty;
  past_end.Put(0x7FFFFFF0u);  // a path longer than the body
  trailing.Put(static_cast<uint8_t>(1));
  EXPECT_TRUE(hu::test::DroppedFor(unit.root(), hu::op::kProcessCreate, past_end));
  EXPECT_TRUE(hu::test::DroppedFor(unit.root(), hu::op::kProcessList, trailing));
  EXPECT_TRUE(hu::test::DroppedFor(unit.root(), hu::op::kProcessDied, trailing));
  EXPECT_TRUE(hu::test::DroppedFor(unit.root(), hu::op::kProcessExiting, empty));
  EXPECT_TRUE(hu::test::DroppedFor(unit.root(), hu::op::kProcessTerminate, empty));
  HANDLE self = OpenProcess(0, FALSE, GetCurrentProcessId());
  EXPECT_TRUE(self);
  EXPECT_FALSE(TerminateProcess(self, 1));  // the server's own process is nobody's to kill
  CloseHandle(self);
}

}  // namespace

// A program that dies is told (log and list) with how it ended; a program
// that ends well, one that finds another instance of itself running (the
// system's programs answer -1 then), one another program terminates, and
// every end while the unit is being stopped are not deaths.
TEST(Processes, AProgramThatDiesIsToldWithHowItEnded) {
  struct Case {
    const char* line;
    int signal;         // sent from outside, as a crash or `kill` does (0: none)
    bool terminated;    // ended by TerminateProcess
    bool stopping;      // while the launcher stops the unit
    const char* how;    // "" : not a death
  } cases[] = {
      {"wait", SIGKILL, false, false, "killed by signal 9 (SIGKILL)"},
      {"wait", SIGSEGV, false, false, "killed by signal 11 (SIGSEGV)"},
      // The code it told on its way out is not how it ended.
      {"crash-at-exit", 0, false, false, "killed by signal 11 (SIGSEGV)"},
      {"exit 3", 0, false, false, "exited with code 3"},
      {"exit 0", 0, false, false, ""},
      {"exit -1", 0, false, false, ""},
      {"wait", 0, true, false, ""},
      {"wait", SIGTERM, false, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " signal " + std::to_string(c.signal));
    hu::test::Unit unit;
    Install(unit, "Child.exe");
    std::filesystem::create_directories(unit.root() + "/run");
    if (c.stopping) std::ofstream(unit.root() + "/run/stopping") << "";
    std::vector<WCHAR> line(c.line, c.line + strlen(c.line) + 1);
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcess(TEXT("\\NAND Flash\\APP\\Child.exe"), line.data(), NULL, NULL, FALSE, 0, NULL, NULL,
                              NULL, &pi));
    if (c.signal) kill(static_cast<pid_t>(pi.dwProcessId), c.signal);
    if (c.terminated) {
      EXPECT_TRUE(TerminateProcess(pi.hProcess, 9));
    }
    const DWORD code = ExitCodeAfterWait(pi.hProcess);
    // A crash reads as one to the program that waits for it, the shell's
    // watch of the programs it starts again among them.
    if (strstr(c.how, "SIGSEGV")) {
      EXPECT_EQ(0xC000000Bu, code);
    }
    std::vector<hu::ProcessDeath> deaths = hu::ProcessDeaths();
    if (!*c.how) {
      EXPECT_TRUE(deaths.empty()) << deaths[0].how;
    } else {
      ASSERT_EQ(1u, deaths.size());
      EXPECT_EQ(pi.dwProcessId, deaths[0].pid);
      EXPECT_EQ("Child.exe", deaths[0].name);
      EXPECT_EQ(c.how, deaths[0].how);
      const std::string logged = "Child.exe (pid " + std::to_string(pi.dwProcessId) + ") ended unexpectedly: " + c.how;
      std::ifstream in(unit.root() + "/unit.log");
      std::string log((std::istreambuf_iterator<char>(in)), {});
      EXPECT_NE(std::string::npos, log.find("unitd: " + logged)) << log;
    }
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
}
