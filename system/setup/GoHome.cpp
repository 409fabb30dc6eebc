#include "GoHome.h"

#include "buttondef.h"

LRESULT OnGoHome(HWND hWnd) {
  SendMessage(hWnd, WM_BUTTON_EVENT, MAKELONG(1, BUTTON_EVENT_RELEASE), 0);
  return E_FAIL;
}
