// upgrader_standin: what setup's UPGRADE button starts from the card
// (\SDMMC Card\Update\upgrader.exe) until the unit's updater is built. It
// only shows that it was started, for a few seconds, and ends; it changes
// nothing on the unit. Put it on a card as Update\upgrader.exe (the build's
// tools/platform-stubs/upgrader_standin/upgrader_standin).
#include <windows.h>

namespace {

constexpr UINT kShowMs = 4000;
constexpr UINT_PTR kTimerEnd = 1;

LRESULT CALLBACK UpgraderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect(hdc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      SetBkMode(hdc, TRANSPARENT);
      SetTextColor(hdc, RGB(255, 255, 255));
      DrawText(hdc, TEXT("UPGRADER (stand-in)\r\nstarted from the SD card"), -1, &rc, DT_CENTER | DT_VCENTER | DT_WORDBREAK);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_TIMER:
      if (wParam == kTimerEnd) DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int) {
  OutputDebugString(TEXT("upgrader: stand-in started from the card\r\n"));
  WNDCLASS wc = {};
  wc.lpfnWndProc = UpgraderProc;
  wc.hInstance = hInstance;
  wc.lpszClassName = TEXT("Upgrader");
  RegisterClass(&wc);
  HWND hwnd = CreateWindow(TEXT("Upgrader"), TEXT("Upgrader"), WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, NULL, NULL,
                           hInstance, NULL);
  if (!hwnd) return 1;
  SetForegroundWindow(hwnd);
  UpdateWindow(hwnd);
  SetTimer(hwnd, kTimerEnd, kShowMs, NULL);
  MSG m;
  while (GetMessage(&m, NULL, 0, 0) > 0) DispatchMessage(&m);
  OutputDebugString(TEXT("upgrader: stand-in ends\r\n"));
  return 0;
}
