// The phone-mute pop-up: a full-screen picture while the phone-mute input
// is active.
#pragma once

#include <windows.h>

#include "twnd.h"

class PhoneMuteWindow : public TWnd {
 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;
};

extern PhoneMuteWindow g_PhoneMuteWindow;
