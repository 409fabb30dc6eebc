// The main shell addresses its messages to the front window; a pop-up of
// the library hands them on unchanged to its owner, so that the owner's
// main window alone reacts to the shell.
#pragma once

#include <windows.h>

namespace skinctl {

enum class PassPip { kYes, kNo };

// Posts WM_GO_HOME, WM_SETUP_SCREEN, WM_VOLUME_CHANGE (unless `volume` is
// false), WM_AV_PORT_INFO and WM_PIP_CHANGE (when `pip`), sends
// WM_REAR_CAM_INFO and WM_COPYDATA (answered TRUE) to `to`. False for any
// other message.
bool PassShellMessage(HWND to, UINT msg, WPARAM wParam, LPARAM lParam, PassPip pip, bool volume, LRESULT* result);

}  // namespace skinctl
