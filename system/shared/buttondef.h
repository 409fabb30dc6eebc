// Constants of the bitmap buttons: the button group (CButtonProc) and the
// tab button (CTabButton). Both report with WM_BUTTON_EVENT (kvo_messages.h).
#pragma once

#include <windows.h>

#include "kvo_messages.h"

// wParam of WM_BUTTON_EVENT: button index (or tab button id) | event << 16.
#define BUTTON_EVENT_PRESS 0
#define BUTTON_EVENT_REPEAT 1
#define BUTTON_EVENT_LONG_PRESS 2  // once per hold, right after the fifth repeat
#define BUTTON_EVENT_RELEASE 3
#define BUTTON_LONG_PRESS_REPEATS 5

// Buttons of a group.
#define BUTTON_MAX 40
#define BUTTON_STYLE_VISIBLE 0x10000000  // only visible buttons are drawn and hit

#define BUTTON_KIND_PUSH 0     // press at once
#define BUTTON_KIND_REPEAT 1   // press at once, then repeats while held
#define BUTTON_KIND_REPEAT2 2  // as BUTTON_KIND_REPEAT
#define BUTTON_KIND_RELEASE 3  // a notice only when released

// States, which are also the bitmap drawn.
#define BUTTON_STATE_NORMAL 0
#define BUTTON_STATE_PRESSED 1
#define BUTTON_STATE_DISABLED 2  // not hit
#define BUTTON_STATE_SELECTED 3
#define BUTTON_STATE_COUNT 4

#define BUTTON_REPEAT_TIMER 10
#define BUTTON_REPEAT_MS 150
#define TAB_REPEAT_TIMER 1
#define TAB_REPEAT_MS 200
