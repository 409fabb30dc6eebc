/*
 * Defines the conductor's window objects as globals and gives each its window, using one string as
 * both class name and title. WinMain calls the function before its message loop, so WM_CREATE is
 * handled inside these calls.
 */
#include "ConductorApp.h"

// The window objects live as long as the program, made in this order.
CGhostAVCom g_GhostAVCom;
CGhostLoader g_GhostLoader;
LoadingWindow g_LoadingWindow;
PhoneMuteWindow g_PhoneMuteWindow;
NaviStatusWindow g_NaviStatusWindow;
CMainFrm g_MainFrm;
CGhostNaviCom g_GhostNaviCom;

void CreateConductorWindows(HINSTANCE hInstance) {
  g_GhostAVCom.Create(0, GHOST_AVCOM_WND, GHOST_AVCOM_WND, WS_DISABLED, 0, 0, 0, 0, NULL, NULL, hInstance);
  g_GhostLoader.Create(0, GHOST_LOADER_WND, GHOST_LOADER_WND, WS_DISABLED, 0, 0, 0, 0, NULL, NULL, hInstance);
  // Visible but of zero size, so it covers nothing until it is resized.
  g_LoadingWindow.Create(WS_EX_NOANIMATION, LOADING_WND, LOADING_WND, WS_VISIBLE, 0, 0, 0, 0, NULL, NULL, hInstance);
  g_PhoneMuteWindow.Create(WS_EX_NOANIMATION, PHONEMUTE_WND, PHONEMUTE_WND, WS_VISIBLE, 0, 0, 0, 0, NULL, NULL,
                           hInstance);
  g_NaviStatusWindow.Create(WS_EX_NOANIMATION, NAVISTATUS_WND, NAVISTATUS_WND, WS_VISIBLE, 0, 0, 0, 0, NULL, NULL,
                            hInstance);
  // A second instance finds this window by its class name, CONDUCTOR_WND, and brings it to the
  // front.
  g_MainFrm.Create(WS_EX_NOANIMATION, CONDUCTOR_WND, CONDUCTOR_WND, WS_VISIBLE, 0, 0, 800, 480, NULL, NULL,
                   hInstance);
  g_GhostNaviCom.Create(0, GHOST_NAVICOM_WND, GHOST_NAVICOM_WND, WS_DISABLED, 0, 0, 0, 0, NULL, NULL, hInstance);
  HWND main = g_MainFrm.GetSafeHwnd();
  ShowWindow(main, SW_SHOWNORMAL);
  UpdateWindow(main);
  SetForegroundWindow(main);
  SetFocus(main);
}
