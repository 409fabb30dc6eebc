#include "OpenQuestions.h"

namespace {

BOOL CALLBACK Close_If_Question(HWND w, LPARAM) {
  if (GetWindowThreadProcessId(w, nullptr) != GetCurrentThreadId()) return TRUE;
  WCHAR title[32] = {};
  GetWindowText(w, title, 32);
  // skinctl's box answers a close at any time; the engineering dialogs'
  // plain box ("DMB Test") only once it is up: still being made it has no
  // buttons to answer with.
  if (!wcscmp(title, TEXT("CMsgBox Window")) || (!wcscmp(title, TEXT("DMB Test")) && IsWindowVisible(w)))
    ::SendMessage(w, WM_CLOSE, 0, 0);
  return TRUE;
}

}  // namespace

void End_Open_Questions() { EnumWindows(Close_If_Question, 0); }
