#include "VideoProgram.h"

#include "LoaderDef.h"

int RunVideoProgram(HINSTANCE hInst, LPCWSTR name, TWnd& frame) {
  HANDLE mutex = CreateMutex(NULL, FALSE, name);
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    HWND w = FindWindow(NULL, name);
    if (mutex) CloseHandle(mutex);
    if (!w) return 0;
    SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<UINT_PTR>(w) | 1));
    InvalidateRect(w, NULL, TRUE);
    UpdateWindow(w);
    return -1;
  }
  frame.Create(WS_EX_NOANIMATION, name, name, WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
               GetSystemMetrics(SM_CYSCREEN), NULL, NULL, hInst);
  HWND hwnd = frame.GetSafeHwnd();
  if (hwnd) {
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    SetForegroundWindow(hwnd);
    SetFocus(hwnd);
  }
  MSG msg;
  while (GetMessage(&msg, NULL, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  if (mutex) CloseHandle(mutex);
  return 0;
}

COLORREF ReadKeyColour() {
  HKEY key;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, TEXT("Software\\Microsoft\\DirectShow\\VideoRenderer"), 0, 0, &key) !=
      ERROR_SUCCESS)
    return RGB(9, 9, 9);
  DWORD value = 0, size = sizeof(value), type = 0;
  LONG r = RegQueryValueEx(key, TEXT("KeyColor"), NULL, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS || size != sizeof(value)) value = 0;
  return RGB(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

int TolerantSync(BOOL sync, int lastSync, int* lostSyncCount) {
  if (sync) {
    *lostSyncCount = 0;
    return 1;
  }
  if (lastSync != 1) return 0;
  ++*lostSyncCount;
  const int held = *lostSyncCount < 3 ? 1 : 0;
  if (*lostSyncCount > 10) *lostSyncCount = 10;
  return held;
}
