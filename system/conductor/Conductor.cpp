// The conductor's entry: one instance, its windows in their order, the
// message loop.
#include <windows.h>

#include "ConductorApp.h"
#include "ConductorDef.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int) {
  HANDLE mutex = CreateMutex(NULL, TRUE, CONDUCTOR_WND);
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    HWND first = FindWindow(CONDUCTOR_WND, NULL);
    if (mutex) CloseHandle(mutex);
    if (!first) return 0;
    // The owned windows come along with the low bit set.
    SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<UINT_PTR>(first) | 1));
    return -1;
  }
  ReleaseMutex(mutex);
  SetCursor(LoadCursor(NULL, IDC_WAIT));
  CreateConductorWindows(hInstance);
  MSG msg;
  while (GetMessage(&msg, NULL, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  CloseHandle(mutex);
  return 0;
}
