// The bounded wait of a link's close for its threads.
#pragma once

#include <windows.h>

// Waits for a thread to end while still taking the messages other threads
// send to this one (a link thread may be sending to a window of this
// thread), until `start` + `limitMs`: messages that keep coming (a status
// record every second) do not make the wait longer. TRUE when it ended.
BOOL WaitForThreadEnd(HANDLE thread, DWORD start, DWORD limitMs);
