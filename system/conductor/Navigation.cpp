// The navigation program's part of the shell.
#include "MainFrm.h"

BOOL CMainFrm::BindNaviLibrary() {
  // The navigation vendor's library is bound with the navigation
  // integration; until then a navigation start goes ahead without it.
  RETAILMSG(1, (TEXT("::CONDUCTOR:navigation library not bound \r\n")));
  return TRUE;
}
