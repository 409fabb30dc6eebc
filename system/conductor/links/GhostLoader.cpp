#include "GhostLoader.h"

LRESULT CGhostLoader::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_COPYDATA) return 0;  // a deck command: refused while there is no deck link
  return TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}
