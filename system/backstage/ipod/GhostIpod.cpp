#include "GhostIpod.h"

void CGhostIpod::SendPlayControlToggle() { m_byHoldOff = 2; }

LRESULT CGhostIpod::ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_COPYDATA:
      return 1;
    case WM_DESTROY:
      StopLink();
      PostQuitMessage(0);
      break;
  }
  return TWnd::ProcessMessage(hWnd, uMsg, wParam, lParam);
}
