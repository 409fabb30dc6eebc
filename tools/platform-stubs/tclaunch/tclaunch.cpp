// tclaunch: stands in for the platform's touch-calibration program. The
// touch screen here is the simulated display, which needs no calibration:
// it says that it started and ends.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  OutputDebugString(TEXT("touch calibration started\r\n"));
  return 0;
}
