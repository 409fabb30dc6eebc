// A peer program for the cross-process window tests. It joins the unit
// named by HU_UNIT, makes a top-level window of class "HuPeer" titled NAME,
// sets the event "NAME_ready" and runs its message loop until WM_CLOSE.
//
//   window_child peer NAME         as above
//   window_child slow-create NAME  inside WM_CREATE sets "NAME_creating" and
//                                  waits for "NAME_go" before returning
//   window_child shown NAME        a full-screen window, shown as it is made
//   window_child topmost NAME      the same, topmost
//
// Started by the unit (CreateProcess), it gets "MODE NAME" as one argument.
//
// Its window answers:
//   WM_APP+1  wParam * 2 + lParam
//   WM_APP+2  sends WM_APP+3 (wParam) back to the window lParam and answers
//             that result + 1
//   WM_APP+4  ends the process inside the call
//   WM_APP+5  the number of RegisterWindowMessage("HU_TEST_MSG")
//   WM_APP+6  posts WM_APP+10 ... WM_APP+14 to the window lParam
//   WM_APP+7  how many WM_APP+1 it has had
//   WM_APP+8  (through its mailbox) ends the process as it answers: its
//             block already takes the next message and names the sender
//             whose answer is not in the sender's block yet
//   WM_COPYDATA  an FNV-1a hash of the bytes, xor dwData
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <windows.h>

#include <string>

#include "protocol/window.h"
#include "win/mailbox.h"

namespace {

std::u16string Wide(const char* s) {
  std::u16string w;
  for (; *s; s++) w.push_back(static_cast<char16_t>(*s));
  return w;
}

std::u16string g_name;
bool g_slow = false;
int g_app1 = 0;

LRESULT CALLBACK PeerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
      if (g_slow) {
        HANDLE creating = CreateEvent(NULL, TRUE, FALSE, (g_name + u"_creating").c_str());
        HANDLE go = CreateEvent(NULL, TRUE, FALSE, (g_name + u"_go").c_str());
        SetEvent(creating);
        WaitForSingleObject(go, 10000);
      }
      return 0;
    case WM_APP + 1:
      g_app1++;
      return static_cast<LRESULT>(wp * 2 + lp);
    case WM_APP + 2:
      return SendMessage(reinterpret_cast<HWND>(lp), WM_APP + 3, wp, 0) + 1;
    case WM_APP + 4:
      _exit(3);
    case WM_APP + 5:
      return RegisterWindowMessage(TEXT("HU_TEST_MSG"));
    case WM_APP + 6:
      for (UINT i = 0; i < 5; i++) PostMessage(reinterpret_cast<HWND>(lp), WM_APP + 10 + i, i, 0);
      return 0;
    case WM_APP + 7:
      return g_app1;
    case WM_APP + 8: {
      hu::op::Mailbox* b = hu::win::OwnBox()->block;
      __atomic_store_n(&b->answering_ticket, __atomic_load_n(&b->ticket, __ATOMIC_RELAXED), __ATOMIC_RELAXED);
      __atomic_store_n(&b->answering_tid, __atomic_load_n(&b->from_tid, __ATOMIC_RELAXED), __ATOMIC_RELEASE);
      __atomic_store_n(&b->state, static_cast<uint32_t>(hu::op::kBoxOpen), __ATOMIC_RELEASE);
      _exit(3);
    }
    case WM_COPYDATA: {
      auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
      uint32_t h = 2166136261u;
      const auto* p = static_cast<const uint8_t*>(cds->lpData);
      for (DWORD i = 0; i < cds->cbData; i++) h = (h ^ p[i]) * 16777619u;
      return static_cast<LRESULT>(h ^ static_cast<uint32_t>(cds->dwData));
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode, name;
  if (argc == 2 && strchr(argv[1], ' ')) {
    mode.assign(argv[1], strchr(argv[1], ' '));
    name = strchr(argv[1], ' ') + 1;
  } else if (argc >= 3) {
    mode = argv[1];
    name = argv[2];
  } else {
    return 2;
  }
  g_slow = mode == "slow-create";
  const bool topmost = mode == "topmost";
  const bool late = mode == "late";
  bool shown = mode == "shown" || topmost || late;
  if (!g_slow && !shown && mode != "peer") return 2;
  g_name = Wide(name.c_str());
  if (late) {
    // Joins the unit, then takes its time before its window, as a program
    // that loads its files first.
    SetEvent(CreateEvent(NULL, TRUE, FALSE, (g_name + u"_joined").c_str()));
    WaitForSingleObject(CreateEvent(NULL, TRUE, FALSE, (g_name + u"_go").c_str()), INFINITE);
  }
  WNDCLASS wc = {};
  wc.lpfnWndProc = PeerProc;
  wc.lpszClassName = TEXT("HuPeer");
  if (!RegisterClass(&wc)) return 3;
  HWND hwnd = CreateWindowEx(topmost ? WS_EX_TOPMOST : 0, TEXT("HuPeer"), g_name.c_str(), WS_POPUP | (shown ? WS_VISIBLE : 0), 0, 0,
                             shown ? 800 : 0, shown ? 480 : 0, NULL, NULL, NULL, NULL);
  if (!hwnd) return 4;
  HANDLE ready = CreateEvent(NULL, TRUE, FALSE, (g_name + u"_ready").c_str());
  SetEvent(ready);
  MSG msg;
  while (GetMessage(&msg, NULL, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return 0;
}
