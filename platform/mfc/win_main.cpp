// WinMain of a framework program: the application object does the rest.
#include <afxwin.h>

int WINAPI WinMain(HINSTANCE inst, HINSTANCE prev, LPWSTR cmdline, int show) {
  return AfxWinMain(inst, prev, cmdline, show);
}
