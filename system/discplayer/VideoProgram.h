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

// The picture beside the navigation. A program's split state is 0 (the
// navigation alone in front), 1 or 2 (the two split widths) or 3 (full
// screen).

// The split key (type 4) steps to the next state's type; other types stay.
int NaviSplitType(int type, int* splitState, HWND navi);
// Asks the navigation for the split of `type` (0-2), or takes the whole
// screen again (3).
void ApplyNaviSplitType(int type, int* splitState, HWND frame, HWND navi);
// The navigation's answer 0-2 moves `frame` beside it or back; FALSE for any
// other answer. `*fullScreen` is set when the frame took the whole screen in
// front again.
BOOL ApplyNaviSplitAnswer(int answer, int* splitState, HWND frame, HWND navi, BOOL* fullScreen);
// With no navigation window any more, a frame beside it (1 or 2) takes the
// whole screen back, where it stands in the z-order; TRUE when it moved.
BOOL TakeScreenBack(int* splitState, HWND frame);
