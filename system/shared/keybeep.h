// The key beep: backstage owns the buzzer and the beep setting; a program
// asks it for a beep on every button press.
#pragma once

#include <windows.h>

#include "kvo_messages.h"
#include "shareddef.h"

// Sends WM_KEY_BEEP (dwPattern) to backstage's window and waits for it to be
// handled; nothing when backstage is not running.
void RequestKeyBeep(DWORD dwPattern);
