// videoshow: shows a video input through either video library, as their
// callers will: a full-screen window filled with the renderer's colour key,
// the library driven on a port, the input's sync polled every 300 ms.
//   videoshow videoin PORT      videoin on port 1-3 (rebuilds on a PAL/NTSC change)
//   videoshow graphwrap PORT    graphwrap on the port (dmb passes 1)
#include <windows.h>

#include "graphwrap.h"
#include "kvo_messages.h"
#include "videoin.h"

namespace {

constexpr UINT_PTR kPollTimer = 1;
constexpr UINT kPollMs = 300;
const RECT kScreen = {0, 0, 800, 480};

bool g_graphwrap = false;
DWORD g_port = 1;
// Set once playback has started, so that later polls do not start it again. In the videoin mode
// WM_SIZE clears it, and the next poll that finds sync starts the video anew.
bool g_running = false;
COLORREF g_key = RGB(9, 9, 9);

// The default RGB(9, 9, 9) stands unless the registry holds KeyColor as a REG_DWORD: a missing
// key, a failed read or another type leaves it unchanged.
COLORREF KeyColor() {
  HKEY key;
  DWORD value = 0, size = sizeof(value), type = 0;
  COLORREF c = RGB(9, 9, 9);
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, TEXT("Software\\Microsoft\\DirectShow\\VideoRenderer"), 0, KEY_READ, &key) ==
      ERROR_SUCCESS) {
    if (RegQueryValueEx(key, TEXT("KeyColor"), NULL, &type, reinterpret_cast<BYTE*>(&value), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD)
      c = value;
    RegCloseKey(key);
  }
  return c;
}

// Called on every poll, so a start that fails is tried again 300 ms later. A failed DShow_Init
// gives back the COM_Init before it, so each try begins from the same state.
void StartGraphwrap(HWND hwnd) {
  if (DShow_Valid()) return;
  if (!COM_Init()) return;
  if (!DShow_Init(hwnd, &kScreen, WM_GRAPH_EVENT, g_port)) COM_Deinit();
}

void Poll(HWND hwnd) {
  if (g_graphwrap) {
    StartGraphwrap(hwnd);
    // A run that returns 0 leaves g_running false, and the next tick tries again.
    if (DShow_Valid() && !g_running) g_running = DShow_Run(TRUE) != 0;
    return;
  }
  if (VidDecGetVideoSync() && !g_running) {
    VidDecVideoStart();
    VidDecSetVideoRenderDisplay(1, 1, 0);
    g_running = true;
  }
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
      SetTimer(hwnd, kPollTimer, kPollMs, NULL);
      return 0;
    case WM_TIMER:
      if (wp == kPollTimer) Poll(hwnd);
      return 0;
    case WM_SIZE:
      // videoin rebuilt its graph: the geometry again, and a new start.
      if (!g_graphwrap) {
        VidDecScreenSize(0);
        g_running = false;
      }
      return 0;
    case WM_GRAPH_EVENT:
      if (g_graphwrap)
        graph_event_process();
      else
        VidDecHandleGraphEvent();
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      HBRUSH b = CreateSolidBrush(g_key);
      FillRect(dc, &kScreen, b);
      DeleteObject(b);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_DESTROY:
      // The timer stops first, so no later tick starts a library that is being shut down.
      KillTimer(hwnd, kPollTimer);
      if (g_graphwrap) {
        DShow_Deinit();
        COM_Deinit();
      } else {
        VideoinDeInit();
      }
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

}  // namespace

int WINAPI WinMain(HINSTANCE inst, HINSTANCE, LPWSTR cmd, int) {
  // "videoin 2", "graphwrap 1"
  WCHAR lib[16] = {};
  // At most 15 characters are copied, so the zeroed array keeps its terminator.
  int i = 0;
  while (cmd && *cmd == ' ') cmd++;
  while (cmd && *cmd && *cmd != ' ' && i < 15) lib[i++] = *cmd++;
  while (cmd && *cmd == ' ') cmd++;
  g_graphwrap = _wcsicmp(lib, TEXT("graphwrap")) == 0;
  if (!g_graphwrap && _wcsicmp(lib, TEXT("videoin")) != 0) {
    RETAILMSG(1, (TEXT("videoshow: usage: videoshow videoin|graphwrap PORT\r\n")));
    return 2;
  }
  // Only the first character counts: "2" gives '2' - '0' = 2, while a missing port or "7" falls
  // back to 1.
  g_port = (cmd && *cmd >= '1' && *cmd <= '3') ? static_cast<DWORD>(*cmd - '0') : 1;
  // Read before the window exists, because WM_PAINT fills with it.
  g_key = KeyColor();

  WNDCLASS wc = {};
  wc.lpfnWndProc = WndProc;
  wc.hInstance = inst;
  wc.lpszClassName = TEXT("VideoShow");
  RegisterClass(&wc);
  HWND hwnd = CreateWindow(TEXT("VideoShow"), TEXT("videoshow"), WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, NULL, NULL,
                           inst, NULL);
  if (!hwnd) return 1;
  // videoin is set up here, before the message loop; graphwrap waits for the first timer tick,
  // where Poll calls StartGraphwrap.
  if (!g_graphwrap) {
    if (!VideoinInit(hwnd, g_port)) {
      RETAILMSG(1, (TEXT("videoshow: VideoinInit failed\r\n")));
      DestroyWindow(hwnd);
      return 1;
    }
    VidDecScreenSize(0);
  }
  RETAILMSG(1, (TEXT("videoshow: %s on port %u\r\n"), g_graphwrap ? TEXT("graphwrap") : TEXT("videoin"), g_port));
  MSG msg;
  while (GetMessage(&msg, NULL, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return 0;
}
