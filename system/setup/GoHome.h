// The home key of the programs that show video behind setup (the external
// video and rear-camera programs): WM_GO_HOME from the conductor acts as a
// release of the program's home button.
#pragma once

#include <windows.h>

// Hands button 1's release (0x30001) to `hWnd`'s own button handler with
// WM_BUTTON_EVENT; E_FAIL, which the window procedure returns.
LRESULT OnGoHome(HWND hWnd);
