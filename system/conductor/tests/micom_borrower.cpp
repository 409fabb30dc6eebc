// A second process of the unit for the shell tests: a program that borrows
// the micom line and never gives it back, as a micom updater or backstage
// does when it is killed in the middle of its work.
//   micom_borrower CLASS TITLE   shows a window of that class and title,
//                                asks the shell for the line
//                                (WM_MICOM_PORT_RELEASE 1) and waits to be
//                                killed
#include <string.h>
#include <windows.h>

#include <string>

#include "kvo_messages.h"

namespace {

LRESULT CALLBACK BorrowerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

std::u16string Wide(const char* s) { return std::u16string(s, s + strlen(s)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::u16string cls = Wide(argv[1]), title = Wide(argv[2]);
  WNDCLASS wc = {};
  wc.lpfnWndProc = BorrowerProc;
  wc.lpszClassName = cls.c_str();
  if (!RegisterClass(&wc)) return 3;
  if (!CreateWindowEx(0, cls.c_str(), title.c_str(), WS_POPUP, 0, 0, 0, 0, NULL, NULL, NULL, NULL)) return 4;
  HWND conductor = FindWindow(TEXT("KVO_Conductor"), NULL);
  if (!conductor) return 5;
  SendMessage(conductor, WM_MICOM_PORT_RELEASE, 1, 0);
  MSG msg;
  while (GetMessage(&msg, NULL, 0, 0) > 0) DispatchMessage(&msg);
  return 0;
}
