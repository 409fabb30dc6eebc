#include "shell_messages.h"

#include "kvo_messages.h"

namespace skinctl {

bool PassShellMessage(HWND to, UINT msg, WPARAM wParam, LPARAM lParam, PassPip pip, bool volume, LRESULT* result) {
  *result = 0;
  switch (msg) {
    case WM_VOLUME_CHANGE:
      if (!volume) return false;
      [[fallthrough]];
    case WM_GO_HOME:
    case WM_SETUP_SCREEN:
    case WM_AV_PORT_INFO:
      ::PostMessageW(to, msg, wParam, lParam);
      return true;
    case WM_PIP_CHANGE:
      if (pip == PassPip::kNo) return false;
      ::PostMessageW(to, msg, wParam, lParam);
      return true;
    case WM_REAR_CAM_INFO:
      // Sent: the pop-up answers its sender only after the owner has
      // handled the rear camera.
      *result = ::SendMessageW(to, msg, wParam, lParam);
      return true;
    case WM_COPYDATA:
      ::SendMessageW(to, msg, wParam, lParam);
      *result = TRUE;
      return true;
    default:
      return false;
  }
}

}  // namespace skinctl
