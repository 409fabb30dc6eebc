// A program for the process tests, started by the unit by its CE path. Its
// command line says what to do:
//   exit N        return N from WinMain
//   wait          wait (up to 30 s) to be terminated
//   crash-at-exit ExitProcess(0), then die by SIGSEGV in an exit handler,
//                 as a static destructor that crashes does
//   report ...    write what it knows of itself under HKLM\ProcessTest,
//                 then return 5
//   window        make a window that a static object destroys as the
//                 process ends (after its connection), then return 4
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>
#include <windows.h>

#include <string>

namespace {

void Put(HKEY h, LPCWSTR name, const std::u16string& text) {
  RegSetValueEx(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
}

// As a program's static main window: destroyed by exit(), after WinMain.
struct StaticWindow {
  HWND hwnd = NULL;
  ~StaticWindow() {
    if (hwnd) DestroyWindow(hwnd);
  }
};
StaticWindow g_window;

}  // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR lpCmdLine, int nCmdShow) {
  std::u16string line = lpCmdLine;
  if (line.rfind(u"exit ", 0) == 0) {
    int n = 0, sign = 1;
    size_t i = 5;
    if (i < line.size() && line[i] == u'-') {
      sign = -1;
      i++;
    }
    for (; i < line.size(); i++) n = n * 10 + (line[i] - u'0');
    return sign * n;
  }
  if (line == u"crash-at-exit") {
    atexit([] { raise(SIGSEGV); });
    ExitProcess(0);
  }
  if (line == u"wait") {
    HANDLE never = CreateEvent(NULL, TRUE, FALSE, NULL);
    WaitForSingleObject(never, 30000);
    return 1;
  }
  if (line.rfind(u"report", 0) == 0) {
    HKEY h = NULL;
    RegCreateKeyEx(HKEY_LOCAL_MACHINE, TEXT("ProcessTest"), 0, NULL, 0, 0, NULL, &h, NULL);
    WCHAR path[MAX_PATH];
    GetModuleFileName(NULL, path, MAX_PATH);
    Put(h, TEXT("Module"), path);
    Put(h, TEXT("CommandLine"), GetCommandLine());
    DWORD pid = GetCurrentProcessId();
    RegSetValueEx(h, TEXT("Pid"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&pid), 4);
    DWORD tid = GetCurrentThreadId();
    RegSetValueEx(h, TEXT("Tid"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&tid), 4);
    DWORD same = hInstance == GetModuleHandle(NULL);
    RegSetValueEx(h, TEXT("Instance"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&same), 4);
    DWORD show = static_cast<DWORD>(nCmdShow);
    RegSetValueEx(h, TEXT("ShowCmd"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&show), 4);
    RegCloseKey(h);
    return 5;
  }
  if (line == u"window") {
    WNDCLASS wc = {};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = TEXT("StaticWindow");
    RegisterClass(&wc);
    g_window.hwnd = CreateWindow(TEXT("StaticWindow"), TEXT("static"), WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    return g_window.hwnd ? 4 : 3;
  }
  return 2;
}
