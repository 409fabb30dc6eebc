// A program of the display tests: shows a window at (0, 0), 100x100, filled
// with the colour given (hex 0xRRGGBB), says so by event "HuDisplayDrawn",
// and ends when event "HuDisplayQuit" is set.
#include <stdlib.h>
#include <windows.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  unsigned long rgb = strtoul(argv[1], nullptr, 16);
  WNDCLASS wc = {};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = TEXT("HuDisplayChild");
  if (!RegisterClass(&wc)) return 3;
  HWND hwnd = CreateWindowEx(0, TEXT("HuDisplayChild"), TEXT("Child"), WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, NULL,
                             NULL, NULL, NULL);
  if (!hwnd) return 4;
  HDC dc = GetDC(hwnd);
  if (!dc) return 5;
  HBRUSH b = CreateSolidBrush(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
  RECT r = {0, 0, 100, 100};
  FillRect(dc, &r, b);
  ReleaseDC(hwnd, dc);
  HANDLE drawn = CreateEvent(NULL, TRUE, FALSE, TEXT("HuDisplayDrawn"));
  HANDLE quit = CreateEvent(NULL, TRUE, FALSE, TEXT("HuDisplayQuit"));
  SetEvent(drawn);
  WaitForSingleObject(quit, 10000);
  return 0;  // the window goes with the process
}
