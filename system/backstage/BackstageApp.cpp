/*
 * Uses a named mutex to detect a running copy and brings that copy's window forward if it has one;
 * otherwise creates the windows the edition code calls for.
 */
#include "BackstageApp.h"

#include "BackstageDef.h"
#include "buyercode.h"
#include "sysapi.h"

CMainFrm g_MainFrm;
CGhostIpod g_GhostIpod;

int StartBackstage(HINSTANCE hInstance, HANDLE* mutex) {
  *mutex = CreateMutex(NULL, TRUE, BACKSTAGE_WND);
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    HWND first = FindWindow(BACKSTAGE_WND, NULL);
    if (*mutex) CloseHandle(*mutex);
    *mutex = NULL;
    if (!first) return 0;
    // The low bit set in the handle also brings forward windows owned by this one.
    SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<UINT_PTR>(first) | 1));
    return -1;
  }
  // Detection rests on the name existing, not on ownership, so the open handle alone keeps later
  // instances out.
  ReleaseMutex(*mutex);
  DWORD code = GetBuyerCode(0);
  const DWORD ex = WS_EX_NOANIMATION;
  const DWORD style = WS_DISABLED;
  if (code & EDITION_VOXA) {
    g_MainFrm.Create(ex, BACKSTAGE_WND, BACKSTAGE_WND, style, 0, 0, 0, 0, NULL, NULL, hInstance);
    return 1;
  }
  g_GhostBlueTooth.Create(ex, GHOST_BT_WND, GHOST_BT_WND, style, 0, 0, 0, 0, NULL, NULL, hInstance);
  g_GhostIpod.Create(ex, GHOST_IPOD_WND, GHOST_IPOD_WND, style, 0, 0, 0, 0, NULL, NULL, hInstance);
  g_MainFrm.Create(ex, BACKSTAGE_WND, BACKSTAGE_WND, style, 0, 0, 0, 0, NULL, NULL, hInstance);
  if (BuyerCodeFeatures(GetBuyerCode(1)).TV_KIND == TV_KIND_DVBT)
    g_GhostDvbT.Create(ex, GHOST_DVBT_WND, GHOST_DVBT_WND, style, 0, 0, 0, 0, NULL, NULL, hInstance);
  return 1;
}
