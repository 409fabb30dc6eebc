// A videoin user in a process of its own, for the tests of VIDEC_MANAGER
// between processes: builds the graph on port 3, polls once (and so owns
// the mutex), sets event "HuVideoOwned", waits for "HuVideoQuit", then
// ends with VideoinDeInit ("deinit") or without it ("exit").
#include <string.h>
#include <windows.h>

#include "videoin.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  WNDCLASS wc = {};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = TEXT("VideoChild");
  RegisterClass(&wc);
  HWND hwnd = CreateWindow(TEXT("VideoChild"), TEXT("child"), WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
  if (!hwnd || !VideoinInit(hwnd, 3)) return 3;
  VidDecGetVideoSync();
  HANDLE owned = CreateEvent(NULL, TRUE, FALSE, TEXT("HuVideoOwned"));
  HANDLE quit = CreateEvent(NULL, TRUE, FALSE, TEXT("HuVideoQuit"));
  SetEvent(owned);
  WaitForSingleObject(quit, INFINITE);
  if (strcmp(argv[1], "deinit") == 0 && !VideoinDeInit()) return 4;
  return 0;
}
