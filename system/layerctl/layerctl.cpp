/*
 * Runs LayerctlMain and makes its result the exit code.
 */
#include "LayerctlWnd.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int) { return LayerctlMain(hInstance); }
