/*
 * Runs the players' process through MediaplayMain, whose result, -1 beside a running instance,
 * becomes the exit code.
 */
#include "MediaplayWnd.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int) { return MediaplayMain(hInstance); }
