// Helper process of the audio manager's tests; joins the unit named by
// HU_UNIT and uses the library as a second program would.
//   audiomgr_child volume-get          opens; exits with the volume step
//   audiomgr_child volume-set N        opens, initialises, sets step N;
//                                      exits with the code's result
//   audiomgr_child volume-unopened N   sets step N without opening; exits
//                                      with the code's result
//   audiomgr_child hold-mutex-and-die  takes MUTEX_AM_CONTROL and ends
//                                      without releasing it
//   audiomgr_child open-and-wait       opens, sets the event
//                                      "AM_CHILD_OPEN", waits for the event
//                                      "AM_CHILD_GO", closes; exits 0
#include <stdlib.h>
#include <unistd.h>
#include <windows.h>

#include <string>

#include "audiomgr.h"

int main(int argc, char** argv) {
  std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "volume-get") {
    if (!AudiomgrOpen()) return 100;
    BYTE step = 0;
    if (!AudiomgrGet(CTL_Volume, &step, 1)) return 101;
    AudiomgrClose();
    return step;
  }
  if (cmd == "volume-set" && argc == 3) {
    if (!AudiomgrOpen()) return 100;
    if (!AudiomgrSet(CTL_Init, NULL, 0)) return 101;
    BYTE step = static_cast<BYTE>(atoi(argv[2]));
    int result = AudiomgrSet(CTL_Volume, &step, 1);
    AudiomgrClose();
    return result;
  }
  if (cmd == "volume-unopened" && argc == 3) {
    BYTE step = static_cast<BYTE>(atoi(argv[2]));
    return AudiomgrSet(CTL_Volume, &step, 1);
  }
  if (cmd == "hold-mutex-and-die") {
    HANDLE m = CreateMutex(NULL, FALSE, MUTEX_AM_CONTROL);
    if (!m || WaitForSingleObject(m, 5000) != WAIT_OBJECT_0) return 100;
    _exit(0);
  }
  if (cmd == "open-and-wait") {
    if (!AudiomgrOpen()) return 100;
    HANDLE open = CreateEvent(NULL, TRUE, FALSE, TEXT("AM_CHILD_OPEN"));
    SetEvent(open);
    CloseHandle(open);
    HANDLE go = CreateEvent(NULL, TRUE, FALSE, TEXT("AM_CHILD_GO"));
    DWORD rc = WaitForSingleObject(go, 10000);
    CloseHandle(go);
    AudiomgrClose();
    return rc == WAIT_OBJECT_0 ? 0 : 102;
  }
  return 99;
}
