// backview's entry; its command line is not used.
#include <windows.h>

#include "BackviewFrm.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int) { return BackviewMain(hInstance); }
