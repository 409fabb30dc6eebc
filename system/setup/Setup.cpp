// setup's entry: one instance, the main window on its start tab, the
// message loop.
#include <windows.h>

#include "SetupFrm.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR lpCmdLine, int) {
  HANDLE mutex = NULL;
  int started = StartSetup(hInstance, lpCmdLine, &mutex);
  if (started != 1) return started;
  MSG msg;
  while (GetMessage(&msg, NULL, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  CloseHandle(mutex);
  return 0;
}
