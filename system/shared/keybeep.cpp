#include "keybeep.h"

void RequestKeyBeep(DWORD dwPattern) {
  // By class: backstage's title is not fixed.
  HWND hwnd = FindWindow(KEY_BEEP_CLASS, NULL);
  if (hwnd) SendMessage(hwnd, WM_KEY_BEEP, dwPattern, 0);
}
