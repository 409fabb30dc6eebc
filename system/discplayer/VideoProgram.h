// What the unit's full-screen video programs share (discplayer, Extern and
// backview): the single-instance start, the renderer's colour key and the
// video poll's tolerance of lost polls.
#pragma once

#include <windows.h>

#include "twnd.h"

// Starts `frame` as the program's one full-screen window named `name` (also
// its mutex) and runs the message loop. A second start brings the first
// window forward and returns -1.
int RunVideoProgram(HINSTANCE hInst, LPCWSTR name, TWnd& frame);

// The renderer's overlay colour key from the registry, 0x090909 when it
// cannot be read.
COLORREF ReadKeyColour();

// One poll of the input's sync under the players' tolerance: after a synced
// state, a lost poll counts as synced while fewer than three were lost in a
// row. Updates the count (capped at 10) and returns the sync to act on.
int TolerantSync(BOOL sync, int lastSync, int* lostSyncCount);
