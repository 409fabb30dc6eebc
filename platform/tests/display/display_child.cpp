// A program of the display tests. With a colour (hex 0xRRGGBB): shows a
// window at (0, 0), 100x100, filled with it, says so by event
// "HuDisplayDrawn", and ends when event "HuDisplayQuit" is set. With
// "video": fills the front video plane and ends. With "alloc": takes a 720x480 24-bit buffer of display memory and ends (0 when
// the driver gave it).
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <vector>

#include "gdi/display_control.h"
#include "protocol/display.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (strcmp(argv[1], "alloc") == 0) {
    uint32_t req[12] = {}, reply[12] = {};
    req[6] = 720 * 3;
    req[7] = 480;
    HDC screen = GetDC(NULL);
    int r = ExtEscape(screen, static_cast<int>(hu::op::kEscMemoryAlloc), sizeof(req), reinterpret_cast<LPCSTR>(req),
                      sizeof(reply), reinterpret_cast<LPSTR>(reply));
    ReleaseDC(NULL, screen);
    return r == 1 && reply[8] ? 0 : 1;
  }
  if (strcmp(argv[1], "video") == 0) {
    // Fills the front video plane with one colour and ends.
    std::vector<uint32_t> px(16, 0x3366CC);
    return hu::SetVideoFrame(hu::Screen::kFront, 4, 4, px.data()) ? 0 : 1;
  }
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
