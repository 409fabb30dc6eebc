// The questions dmb's dialogs wait on: skinctl's message boxes and the
// engineering dialogs' plain ones. A close of the program must not wait for
// an answer nobody may give (the ignition is off): it ends the question
// that is open, as the box's own close answers it.
#pragma once

#include <afxwin.h>

// Closes every message box this thread has open.
void End_Open_Questions();
