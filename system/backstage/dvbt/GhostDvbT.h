// The DVB-T module's window KVO_Ghost_DvbT (editions whose TV is DVB-T):
// the link on COM6, the service lists and the status record DVBT_STATUS.
#pragma once

#include <windows.h>

#include "twnd.h"

class CGhostDvbT : public TWnd {
 public:
  void StartLink();
  void StopLink();

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;
};

extern CGhostDvbT g_GhostDvbT;
