// FindNAVIWindow: the navigation program's window, by the title the unit is
// configured with or, failing that, by the titles the editions ship.
#include "buyercode.h"
#include "sysapi.h"

HWND FindNAVIWindow(LPCWSTR pszTitle) {
  // An empty title (navigation not configured) would match any untitled
  // window, which callers would then take for the navigation and close.
  if (pszTitle && pszTitle[0]) {
    HWND hwnd = FindWindow(NULL, pszTitle);
    if (hwnd) return hwnd;
  }
  for (LPCWSTR title : NAVI_WINDOW_TITLES) {
    HWND hwnd = FindWindow(NULL, title);
    if (hwnd) return hwnd;
  }
  return NULL;
}
