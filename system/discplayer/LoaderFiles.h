// discplayer's two small files: the play-mode toggles and the resume point.
// Both are saved cut-safe; a file that is missing, short or damaged reads as
// absent.
#pragma once

#include "LoaderDef.h"

// The toggles of discplayer.cfg; both 0 when the file is absent or its magic
// is wrong. A toggle other than 0 or 1 reads as off.
void ReadLoaderSettings(DWORD* modeA, DWORD* modeB);
BOOL WriteLoaderSettings(DWORD modeA, DWORD modeB);

// The resume point; {0, 0} when the file is absent.
LOADER_RESUME ReadLoaderResume(void);
BOOL WriteLoaderResume(DWORD seconds, DWORD item);
