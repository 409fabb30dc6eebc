// The conductor's window objects, one of each, and their creation.
#pragma once

#include <windows.h>

#include "GhostAVCom.h"
#include "GhostLoader.h"
#include "GhostNaviCom.h"
#include "LoadingWindow.h"
#include "MainFrm.h"
#include "NaviStatusWindow.h"
#include "PhoneMuteWindow.h"

// Creates the seven windows in their order and brings the main window up.
// A window that cannot be made is skipped.
void CreateConductorWindows(HINSTANCE hInstance);
