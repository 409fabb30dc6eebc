// Names and numbers of the auxiliary-video program (Extern) and of what it
// shares with the rear-camera program (backview).
#pragma once

#include <windows.h>

#include "kvo_messages.h"
#include "kvo_records.h"

#define EXTERN_WND TEXT("KVO_Extern")
#define EXTERN_SOURCE 4  // the conductor's source index of the auxiliary input
#define EXTERN_VIDEO_PORT 1

// Timers of Extern's and backview's main windows.
enum { TIMER_AUX_AUTO_HIDE = 1, TIMER_AUX_POLL = 2, TIMER_AUX_RENDER_CHECK = 3 };

// Buttons of the four-button screen, and the volume mark's release.
enum { AUX_BUTTON_CLOSE = 0, AUX_BUTTON_HOME = 1, AUX_BUTTON_VOL_UP = 2, AUX_BUTTON_VOL_DOWN = 3, AUX_VOLUME_MARK = 20 };

// WM_SHELL_KEY codes sent to the conductor.
#define SHELL_KEY_VOL_UP 0x4000F
#define SHELL_KEY_VOL_DOWN 0x4000E
#define SHELL_KEY_VOLUME_POPUP 0x10016

// The split-screen key of the editions with a navigation split.
#define VK_SPLIT 198
