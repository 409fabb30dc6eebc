// The deck link's window KVO_Ghost_Loader (COM3). The window exists from
// the conductor's start, so that the deck's programs find it; the link
// itself (the deck's frames, its command queue and watch) is not in this
// program yet, and commands sent to the window are refused.
#pragma once

#include <windows.h>

#include "twnd.h"

class CGhostLoader : public TWnd {
 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;
};

extern CGhostLoader g_GhostLoader;
