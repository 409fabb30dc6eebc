// discplayer's entry.
#include <windows.h>

#include "LoaderFrm.h"

// LoaderMain's result is the exit code; the command line is not used.
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int) { return LoaderMain(hInstance); }
