/*
 * Two helpers that keep no state of their own: one hands shell messages to the main window, the
 * other answers the navigation key.
 */
#include "ChildForward.h"

#include "dmb_globals.h"
#include "kvo_messages.h"

BOOL Forward_To_Main(HWND main, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case WM_GO_HOME:
    case WM_SETUP_SCREEN:
    case WM_VOLUME_CHANGE:
    case WM_AV_PORT_INFO:
      if (main) ::PostMessage(main, message, wParam, lParam);
      *result = 0;
      // Counts as handled even when there is no main window.
      return TRUE;
    case WM_REAR_CAM_INFO:
      *result = main ? ::SendMessage(main, message, wParam, lParam) : 0;
      return TRUE;
    case WM_COPYDATA:
      // The record lives only as long as this call: sent, not posted.
      if (main) ::SendMessage(main, message, wParam, lParam);
      *result = TRUE;
      return TRUE;
    default:
      // The result stays unwritten here, so the caller must use its own default handling.
      return FALSE;
  }
}

void Navi_Key_Up(UINT key) {
  if (key != 0xC6 || !g_Navi_Ctrl.navi_wnd) return;
  g_Sys_ictrl.Request_Key_Beep();
  ::SetForegroundWindow(g_Navi_Ctrl.navi_wnd);
  g_Navi_Ctrl.pip_state = g_Navi_Ctrl.pip_request = 0;
}
