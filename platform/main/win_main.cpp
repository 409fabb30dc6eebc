// platform_main: the C entry point of a Win32 program. It calls the
// program's WinMain as the device's loader did and ends the process with
// WinMain's result, all 32 bits of it (WinMain may return -1).
#include <stdlib.h>
#include <windows.h>

int main() {
  // The show command the starter gave (the unit server passes it on);
  // a program started some other way is to be shown.
  const char* given = getenv("HU_SHOW_CMD");
  int show = given && *given ? atoi(given) : SW_SHOWNORMAL;
  int code = WinMain(GetModuleHandle(NULL), NULL, GetCommandLine(), show);
  ExitProcess(static_cast<UINT>(code));
}
