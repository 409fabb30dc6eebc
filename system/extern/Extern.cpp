// Extern's entry.
#include <windows.h>

#include "ExternFrm.h"

// The process ends with ExternMain's result; the other arguments go unused.
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int) { return ExternMain(hInstance); }
