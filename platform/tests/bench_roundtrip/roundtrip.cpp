// A plain Win32 program, built for the platform and, by
// scripts/bench-roundtrip.sh, with MinGW for Wine: two of its processes
// play ping-pong and the measuring one prints the time of one round trip.
//
//   roundtrip answer-events        sets RT_PONG at each RT_PING
//   roundtrip measure-events SECS  SetEvent(RT_PING) + WaitForSingleObject(RT_PONG)
//   roundtrip answer-send          a window that answers RT_PING_MESSAGE
//   roundtrip measure-send SECS    SendMessage to that window
//
// The measuring side prints "events NS" or "send NS" (nanoseconds per round
// trip, over SECS seconds after a warm-up) and exits 0; the answering side
// ends when no ping came for two seconds (or when it is killed).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

namespace {

const UINT kPing = WM_USER + 0x51;
const DWORD kIdleEnd = 2000;
const int kWarmUp = 2000;

HANDLE NamedEvent(BOOL manual, LPCTSTR name) { return CreateEvent(NULL, manual, FALSE, name); }

// Both sides create every event: whichever comes first makes it.
struct Events {
  HANDLE ping = NamedEvent(FALSE, TEXT("RT_PING"));
  HANDLE pong = NamedEvent(FALSE, TEXT("RT_PONG"));
  HANDLE ready = NamedEvent(TRUE, TEXT("RT_READY"));
  bool ok() const { return ping && pong && ready; }
};

int AnswerEvents() {
  Events ev;
  if (!ev.ok()) return 3;
  SetEvent(ev.ready);
  while (WaitForSingleObject(ev.ping, kIdleEnd) == WAIT_OBJECT_0) SetEvent(ev.pong);
  return 0;
}

// Runs `round` until `seconds` have passed and prints the time of one.
template <class Round>
int Measure(const char* what, int seconds, Round round) {
  for (int i = 0; i < kWarmUp; i++)
    if (!round()) return 4;
  DWORD start = GetTickCount();
  DWORD elapsed = 0;
  unsigned long long rounds = 0;
  while (elapsed < static_cast<DWORD>(seconds) * 1000) {
    for (int i = 0; i < 256; i++)
      if (!round()) return 4;
    rounds += 256;
    elapsed = GetTickCount() - start;
  }
  printf("%s %.1f\n", what, static_cast<double>(elapsed) * 1e6 / static_cast<double>(rounds));
  fflush(stdout);
  return 0;
}

int MeasureEvents(int seconds) {
  Events ev;
  if (!ev.ok()) return 3;
  if (WaitForSingleObject(ev.ready, 20000) != WAIT_OBJECT_0) return 5;
  return Measure("events", seconds, [&] {
    SetEvent(ev.ping);
    return WaitForSingleObject(ev.pong, 5000) == WAIT_OBJECT_0;
  });
}

unsigned long g_pings = 0;

LRESULT CALLBACK PeerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kPing) {
    g_pings++;
    return static_cast<LRESULT>(wParam + 1);
  }
  if (msg == WM_TIMER) {
    // Nobody has pinged since the last tick: the measuring side is done.
    static unsigned long last_seen = 0;
    if (g_pings == last_seen) PostQuitMessage(0);
    last_seen = g_pings;
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

int AnswerSend() {
  Events ev;
  if (!ev.ok()) return 3;
  WNDCLASS wc = {};
  wc.lpfnWndProc = PeerProc;
  wc.hInstance = GetModuleHandle(NULL);
  wc.lpszClassName = TEXT("RtPeer");
  if (!RegisterClass(&wc)) return 6;
  HWND hwnd = CreateWindow(TEXT("RtPeer"), TEXT("RoundTrip"), 0, 0, 0, 10, 10, NULL, NULL, wc.hInstance, NULL);
  if (!hwnd) return 6;
  SetTimer(hwnd, 1, kIdleEnd * 5, NULL);
  SetEvent(ev.ready);
  MSG m;
  while (GetMessage(&m, NULL, 0, 0) > 0) {
    DispatchMessage(&m);
  }
  DestroyWindow(hwnd);
  return 0;
}

int MeasureSend(int seconds) {
  Events ev;
  if (!ev.ok()) return 3;
  if (WaitForSingleObject(ev.ready, 20000) != WAIT_OBJECT_0) return 5;
  // Under Wine a window may take a moment to show in another process's
  // look-ups (its desktop is being started).
  HWND peer = NULL;
  for (int i = 0; i < 200 && !peer; i++) {
    peer = FindWindow(TEXT("RtPeer"), TEXT("RoundTrip"));
    if (!peer) Sleep(50);
  }
  if (!peer) return 6;
  WPARAM n = 0;
  return Measure("send", seconds, [&] {
    n++;
    return SendMessage(peer, kPing, n, 0) == static_cast<LRESULT>(n + 1);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  int seconds = argc > 2 ? atoi(argv[2]) : 2;
  if (seconds <= 0) seconds = 2;
  if (!strcmp(argv[1], "answer-events")) return AnswerEvents();
  if (!strcmp(argv[1], "measure-events")) return MeasureEvents(seconds);
  if (!strcmp(argv[1], "answer-send")) return AnswerSend();
  if (!strcmp(argv[1], "measure-send")) return MeasureSend(seconds);
  return 2;
}
