// platform_main: the C entry point of a Win32 program. It calls the
// program's WinMain as the device's loader did and ends the process with
// WinMain's result, all 32 bits of it (WinMain may return -1).
#include <windows.h>

namespace {
constexpr int kShowNormal = 1;  // SW_SHOWNORMAL
}  // namespace

int main() {
  int code = WinMain(GetModuleHandle(NULL), NULL, GetCommandLine(), kShowNormal);
  ExitProcess(static_cast<UINT>(code));
}
