// The conductor's window objects made new, so that nothing of one unit
// reaches the next one in the same process (tests and benchmarks).
#pragma once

#include <new>

#include "ConductorApp.h"

template <class T>
void Renew(T& object) {
  object.~T();
  new (&object) T();
}

inline void RenewConductorObjects() {
  Renew(g_GhostAVCom);
  Renew(g_GhostLoader);
  Renew(g_LoadingWindow);
  Renew(g_PhoneMuteWindow);
  Renew(g_NaviStatusWindow);
  Renew(g_MainFrm);
  Renew(g_GhostNaviCom);
  g_nHomePendingSrc = -1;
}
