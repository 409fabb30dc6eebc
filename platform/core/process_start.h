// Starting a program of the unit, for CreateProcess and ShellExecuteEx.
#pragma once

#include <windows.h>

namespace hu {

// Starts the program at CE path `image` with `command` as its command line.
// `shown`: the starter asks for the program to be shown (ShellExecuteEx
// with an activating show command), so its first window may take the
// foreground; a program started without it runs in the background until it
// is brought forward. `show`: the show command its WinMain is given
// (ShellExecuteEx's nShow; CreateProcess: SW_SHOW). FALSE with the last
// error on failure.
BOOL StartUnitProgram(LPCWSTR image, LPWSTR command, bool shown, LPPROCESS_INFORMATION info, int show = SW_SHOW);

}  // namespace hu
