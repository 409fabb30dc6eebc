// What dmb's modal pop-ups share: the shell's messages that reach a pop-up
// belong to the main dialog behind it, and the navigation key brings the
// navigation program to the front from any of them.
#pragma once

#include <afxwin.h>

// Passes a shell message on to `main` (posted, or sent where the sender
// waits for it). False when `message` is not one of them.
BOOL Forward_To_Main(HWND main, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

// Key 0xC6 while the navigation window is known: key beep, the navigation
// window to the front, both split states 0.
void Navi_Key_Up(UINT key);
