// A child process for the cross-process tests. It joins the unit named by
// HU_UNIT and does one thing:
//   kernel_child hold-mutex NAME        owns the mutex and exits without releasing
//   kernel_child set-event NAME         opens the event and sets it
//   kernel_child wait-event NAME MS     exits 0 when the event is set within MS
//   kernel_child take-event NAME MS     the same on an auto-reset event
//   kernel_child answer-events PING PONG N  sets PONG at each PING (auto-reset), N times
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <string>

static std::u16string Wide(const char* s) {
  std::u16string w;
  for (; *s; s++) w.push_back(static_cast<char16_t>(*s));
  return w;
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::u16string name = Wide(argv[2]);
  if (!strcmp(argv[1], "hold-mutex")) {
    HANDLE m = CreateMutex(NULL, FALSE, name.c_str());
    if (!m || WaitForSingleObject(m, 5000) != WAIT_OBJECT_0) return 3;
    return 0;  // ends while owning it
  }
  if (!strcmp(argv[1], "set-event")) {
    HANDLE e = OpenEvent(EVENT_ALL_ACCESS, FALSE, name.c_str());
    if (!e) return 3;
    return SetEvent(e) ? 0 : 4;
  }
  if ((!strcmp(argv[1], "wait-event") || !strcmp(argv[1], "take-event")) && argc == 4) {
    HANDLE e = CreateEvent(NULL, !strcmp(argv[1], "wait-event"), FALSE, name.c_str());
    if (!e) return 3;
    return WaitForSingleObject(e, static_cast<DWORD>(atoi(argv[3]))) == WAIT_OBJECT_0 ? 0 : 1;
  }
  if (!strcmp(argv[1], "answer-events") && argc == 5) {
    HANDLE ping = CreateEvent(NULL, FALSE, FALSE, name.c_str());
    HANDLE pong = CreateEvent(NULL, FALSE, FALSE, Wide(argv[3]).c_str());
    if (!ping || !pong) return 3;
    for (int i = atoi(argv[4]); i > 0; i--) {
      if (WaitForSingleObject(ping, 10000) != WAIT_OBJECT_0) return 1;
      if (!SetEvent(pong)) return 4;
    }
    return 0;
  }
  return 2;
}
