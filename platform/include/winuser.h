// Windows, messages, timers, dialogs and input.
#pragma once

#include <windef.h>
