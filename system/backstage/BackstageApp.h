// backstage's start: one instance, its windows in their order.
#pragma once

#include <windows.h>

#include "GhostBlueTooth.h"
#include "GhostDvbT.h"
#include "GhostIpod.h"
#include "MainFrm.h"

// Makes the instance mutex and backstage's windows. Returns 1 with the
// windows made and the mutex in *mutex; for a second instance it brings the
// first one forward and returns -1 (0 when the first has no window yet),
// making nothing.
int StartBackstage(HINSTANCE hInstance, HANDLE* mutex);
