// explorer: stands in for the platform's file explorer. The unit's files
// are reached from the host here: it says that it started and ends.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  OutputDebugString(TEXT("file explorer started\r\n"));
  return 0;
}
