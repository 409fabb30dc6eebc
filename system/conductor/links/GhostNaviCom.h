// The GPS link's window KVO_Ghost_NaviCom (COM1). The window exists from the
// conductor's start; the link itself is not in this program yet.
#pragma once

#include <windows.h>

#include "twnd.h"

class CGhostNaviCom : public TWnd {};

extern CGhostNaviCom g_GhostNaviCom;
