#include "GhostDvbT.h"

CGhostDvbT g_GhostDvbT;

void CGhostDvbT::StartLink() {}

void CGhostDvbT::StopLink() {}

LRESULT CGhostDvbT::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE:
      StartLink();
      return 0;
    case WM_COPYDATA:
      return 1;
    case WM_DESTROY:
      StopLink();
      PostQuitMessage(0);
      break;
  }
  return TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}
