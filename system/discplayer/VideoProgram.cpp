/*
 * Runs a one-window video program and moves its frame between the full screen and the space beside
 * the navigation. A split change usually takes two steps: NaviSplitType picks a request and
 * ApplyNaviSplitType sends it, then ApplyNaviSplitAnswer moves the frame and sets the new state.
 * The caller owns the split state and the lost-sync count and passes them in by pointer.
 */
#include "VideoProgram.h"

#include "LoaderDef.h"

int RunVideoProgram(HINSTANCE hInst, LPCWSTR name, TWnd& frame) {
  HANDLE mutex = CreateMutex(NULL, FALSE, name);
  // CreateMutex returns a handle for an existing name as well; the error code tells the two cases
  // apart and must be read before another call changes it.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    HWND w = FindWindow(NULL, name);
    if (mutex) CloseHandle(mutex);
    if (!w) return 0;
    // On Windows CE the low bit asks for the window's owned windows to come forward and be
    // activated too.
    SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<UINT_PTR>(w) | 1));
    InvalidateRect(w, NULL, TRUE);
    UpdateWindow(w);
    return -1;
  }
  frame.Create(WS_EX_NOANIMATION, name, name, WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
               GetSystemMetrics(SM_CYSCREEN), NULL, NULL, hInst);
  HWND hwnd = frame.GetSafeHwnd();
  if (hwnd) {
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    SetForegroundWindow(hwnd);
    SetFocus(hwnd);
  }
  MSG msg;
  while (GetMessage(&msg, NULL, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  if (mutex) CloseHandle(mutex);
  return 0;
}

COLORREF ReadKeyColour() {
  HKEY key;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, TEXT("Software\\Microsoft\\DirectShow\\VideoRenderer"), 0, 0, &key) !=
      ERROR_SUCCESS)
    return RGB(9, 9, 9);
  DWORD value = 0, size = sizeof(value), type = 0;
  LONG r = RegQueryValueEx(key, TEXT("KeyColor"), NULL, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  // The 9, 9, 9 default covers a key that does not open; a missing or wrong-sized value gives
  // black.
  if (r != ERROR_SUCCESS || size != sizeof(value)) value = 0;
  return RGB(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

int TolerantSync(BOOL sync, int lastSync, int* lostSyncCount) {
  if (sync) {
    *lostSyncCount = 0;
    return 1;
  }
  if (lastSync != 1) return 0;
  ++*lostSyncCount;
  // The first and second loss in a row return 1, the third returns 0.
  const int held = *lostSyncCount < 3 ? 1 : 0;
  if (*lostSyncCount > 10) *lostSyncCount = 10;
  return held;
}

namespace {

void SendNaviCode(HWND navi, HWND from, DWORD code) {
  if (!navi) return;
  COPYDATASTRUCT cds = {code, 0, NULL};
  SendMessage(navi, WM_COPYDATA, reinterpret_cast<WPARAM>(from), reinterpret_cast<LPARAM>(&cds));
}

void MoveVideoFrame(HWND frame, int x, int width) {
  SetWindowPos(frame, NULL, x, 0, width, 480, SWP_SHOWWINDOW | SWP_NOZORDER);
}

}  // namespace

int NaviSplitType(int type, int* splitState, HWND navi) {
  if (type != 4) return type;
  const BOOL naviFront = GetForegroundWindow() == navi;
  // The stored state can lag behind the window really in front, so 0 and 3 are first corrected by
  // who has the foreground.
  if (*splitState == 3 && naviFront) *splitState = 0;
  if (*splitState == 0 && !naviFront) {
    *splitState = 3;
    return 0;
  }
  static const int kNext[4] = {1, 2, 3, 0};
  return kNext[*splitState & 3];
}

void ApplyNaviSplitType(int type, int* splitState, HWND frame, HWND navi) {
  switch (type) {
    case 0: SendNaviCode(navi, frame, CD_NAV_PIP_OFF); break;
    case 1: SendNaviCode(navi, frame, CD_NAV_PIP_1); break;
    case 2: SendNaviCode(navi, frame, CD_NAV_PIP_2); break;
    case 3:
      if (*splitState == 0) {
        *splitState = 3;
        MoveVideoFrame(frame, 0, 800);
        BringWindowToTop(frame);
        SetForegroundWindow(frame);
      } else {
        SendNaviCode(navi, frame, CD_NAV_PIP_OFF);
      }
      break;
  }
}

BOOL TakeScreenBack(int* splitState, HWND frame) {
  if (*splitState != 1 && *splitState != 2) return FALSE;
  *splitState = 3;
  MoveVideoFrame(frame, 0, 800);
  return TRUE;
}

BOOL ApplyNaviSplitAnswer(int answer, int* splitState, HWND frame, HWND navi, BOOL* fullScreen) {
  *fullScreen = FALSE;
  switch (answer) {
    case 0:
      *splitState = 1;
      MoveVideoFrame(frame, 400, 400);
      SetForegroundWindow(frame);
      return TRUE;
    case 1:
      *splitState = 2;
      MoveVideoFrame(frame, 200, 600);
      SetForegroundWindow(frame);
      return TRUE;
    case 2:
      // Types 0 and 3 can both lead to answer 2, so the state decides who gets the screen: from 3,
      // or with the navigation in front, the navigation does; from a split the frame does.
      if ((navi && GetForegroundWindow() == navi) || *splitState == 3) {
        *splitState = 0;
        SetWindowPos(frame, HWND_NOTOPMOST, 0, 0, 800, 480, SWP_SHOWWINDOW | SWP_NOACTIVATE);
        if (navi) SetForegroundWindow(navi);
      } else {
        *splitState = 3;
        MoveVideoFrame(frame, 0, 800);
        SetForegroundWindow(frame);
        *fullScreen = TRUE;
      }
      return TRUE;
    default:
      return FALSE;
  }
}
