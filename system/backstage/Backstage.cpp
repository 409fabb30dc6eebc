// backstage's entry: one instance, its windows, the message loop.
#include <windows.h>

#include "BackstageApp.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int) {
  HANDLE mutex = NULL;
  int started = StartBackstage(hInstance, &mutex);
  if (started != 1) return started;
  MSG msg;
  while (GetMessage(&msg, NULL, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  CloseHandle(mutex);
  return 0;
}
