// A program for the process tests, started by the unit by its CE path. Its
// command line says what to do:
//   exit N        return N from WinMain
//   wait          wait (up to 30 s) to be terminated
//   crash-at-exit ExitProcess(0), then die by SIGSEGV in an exit handler,
//                 as a static destructor that crashes does
//   report ...    write what it knows of itself under HKLM\ProcessTest,
//                 then return 5
//   window        make a window that a static object destroys as the
//                 process ends, then return 4
//   static-calls  run a message loop until WM_CLOSE, then return 6; a
//                 static object then handles a send of a thread of its own
//                 (made at WM_CLOSE) while it waits for that thread's end,
//                 as a module link's close does, peeks and gets
//                 messages, and sends to the window "MailboxPeer"
//                 of another process (WM_APP+2, 20, 1: answered 41), which
//                 sends back to it (asked by WM_APP+4: answered 1 when its
//                 send was refused, the process ending); each call that
//                 fails, or that send handled, ends the process with 90 and up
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

constexpr UINT kFromThread = WM_APP + 1;
constexpr UINT kToSelf = WM_APP + 3;
constexpr UINT kFromPeer = WM_APP + 5;
LONG g_from_thread = 0;
LONG g_from_peer = 0;
HANDLE g_thread = NULL;  // sends to the window once g_go is set, then ends
HANDLE g_go = NULL;

DWORD WINAPI SendsAndEnds(LPVOID param) {
  WaitForSingleObject(g_go, INFINITE);
  return SendMessage(static_cast<HWND>(param), kFromThread, 0, 0) == 7 ? 0 : 1;
}

LRESULT CALLBACK LoopProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CLOSE) {
    g_go = CreateEvent(NULL, TRUE, FALSE, NULL);
    g_thread = CreateThread(NULL, 0, SendsAndEnds, hwnd, 0, NULL);
    PostQuitMessage(0);
    return 0;
  }
  if (msg == kFromThread) {
    g_from_thread++;
    return 7;
  }
  if (msg == kFromPeer) {
    g_from_peer++;
    return 9;
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

// As a module window's static object that closes its link at the end: it
// waits for the link's threads, handling what they send meanwhile.
struct StaticCalls {
  HWND hwnd = NULL;
  ~StaticCalls() {
    if (!hwnd) return;
    MSG m;
    HANDLE thread = g_thread;
    if (!thread || !g_go) _exit(90);
    SetEvent(g_go);
    const DWORD start = GetTickCount();
    for (;;) {
      if (GetTickCount() - start > 10000) _exit(91);
      const DWORD rc = MsgWaitForMultipleObjects(1, &thread, FALSE, 1000, QS_SENDMESSAGE);
      if (rc == WAIT_OBJECT_0) break;
      if (rc == WAIT_OBJECT_0 + 1) PeekMessage(&m, NULL, 0, 0, PM_NOREMOVE);
      else if (rc != WAIT_TIMEOUT) _exit(92);
    }
    DWORD code = 1;
    if (!GetExitCodeThread(thread, &code) || code != 0 || g_from_thread != 1) _exit(93);
    CloseHandle(thread);
    PostMessage(hwnd, kToSelf, 1, 0);
    if (!(GetQueueStatus(QS_POSTMESSAGE) & QS_POSTMESSAGE)) _exit(94);
    if (!PeekMessage(&m, NULL, kToSelf, kToSelf, PM_NOREMOVE) || m.wParam != 1) _exit(95);
    if (GetMessage(&m, NULL, kToSelf, kToSelf) <= 0 || m.wParam != 1) _exit(96);
    HWND peer = FindWindow(NULL, TEXT("MailboxPeer"));
    if (!peer || SendMessage(peer, WM_APP + 2, 20, 1) != 41) _exit(97);
    // Another process's send is not handled once the process is ending.
    if (SendMessage(peer, WM_APP + 4, 0, 0) != 1 || g_from_peer != 0) _exit(98);
    DestroyWindow(hwnd);
  }
};
StaticCalls g_calls;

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
  if (line == u"static-calls") {
    WNDCLASS wc = {};
    wc.lpfnWndProc = LoopProc;
    wc.lpszClassName = TEXT("StaticCalls");
    RegisterClass(&wc);
    g_calls.hwnd = CreateWindow(TEXT("StaticCalls"), TEXT("StaticCalls"), WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL,
                                NULL);
    if (!g_calls.hwnd) return 3;
    MSG m;
    while (GetMessage(&m, NULL, 0, 0) > 0) DispatchMessage(&m);
    return 6;
  }
  return 2;
}
