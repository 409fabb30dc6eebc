// canflash: stands in for the vehicle-bus module's updater, a program
// outside the system that setup starts from the card. There is no module to
// flash here: it reads the card a moment first (its window comes late, as
// the original's does), shows its window ZPW_UPDATE_CAN while it "flashes",
// then installs the card's module version (\SDMMC Card\update\CANVer.bin)
// as \NAND Flash\CANVersion.dat and ends. Put it on a card as
// Update\canflash.exe (the build's tools/platform-stubs/canflash/canflash).
#include <windows.h>

#include <vector>

#include "card_version.h"
#include "hu/cut_safe_save.h"

namespace {

constexpr UINT kReadCardMs = 1500;
constexpr UINT kFlashMs = 5000;
constexpr UINT_PTR kTimerDone = 2;

LRESULT CALLBACK CanFlashProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_TIMER && wParam == kTimerDone) {
    KillTimer(hwnd, kTimerDone);
    std::vector<BYTE> version;
    if (!ReadCardVersion(TEXT("\\SDMMC Card\\update\\CANVer.bin"), &version)) {
      OutputDebugString(TEXT("canflash: no module version on the card\r\n"));
    } else if (!hu::SaveFileCutSafe(TEXT("\\NAND Flash\\CANVersion.dat"), version.data(),
                                    static_cast<DWORD>(version.size()))) {
      OutputDebugString(TEXT("canflash: the module version could not be saved\r\n"));
    } else {
      OutputDebugString(TEXT("canflash: module updated\r\n"));
    }
    DestroyWindow(hwnd);
    return 0;
  }
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int) {
  OutputDebugString(TEXT("canflash: reading the card\r\n"));
  Sleep(kReadCardMs);
  WNDCLASS wc = {};
  wc.lpfnWndProc = CanFlashProc;
  wc.hInstance = hInstance;
  wc.lpszClassName = TEXT("ZPW_UPDATE_CAN");
  RegisterClass(&wc);
  HWND hwnd = CreateWindow(TEXT("ZPW_UPDATE_CAN"), TEXT("ZPW_UPDATE_CAN"), WS_POPUP, 0, 0, 0, 0, NULL, NULL,
                           hInstance, NULL);
  if (!hwnd) return 1;
  SetTimer(hwnd, kTimerDone, kFlashMs, NULL);
  MSG m;
  while (GetMessage(&m, NULL, 0, 0) > 0) DispatchMessage(&m);
  return 0;
}
