// A child process for the cross-process queue tests. It joins the unit
// named by HU_UNIT:
//   msgqueue_child write NAME MAX SIZE COUNT FLAGS
//     opens the write end of NAME (MAX messages of SIZE bytes, FLAGS), writes
//     COUNT messages of SIZE bytes (byte 0 = the message's index) without
//     waiting, and exits with the number written; 100 when a write fails
//     for another reason than a full queue.
#include <stdlib.h>
#include <string.h>
#include <windows.h>
#include <msgqueue.h>

#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 7 || strcmp(argv[1], "write") != 0) return 2;
  std::u16string name;
  for (const char* p = argv[2]; *p; p++) name.push_back(static_cast<char16_t>(*p));
  MSGQUEUEOPTIONS o = {sizeof(o), static_cast<DWORD>(atoi(argv[6])), static_cast<DWORD>(atoi(argv[3])),
                       static_cast<DWORD>(atoi(argv[4])), FALSE};
  HANDLE q = CreateMsgQueue(name.c_str(), &o);
  if (!q) return 101;
  int written = 0;
  for (int i = 0; i < atoi(argv[5]); i++) {
    std::vector<BYTE> msg(o.cbMaxMessage, 0);
    msg[0] = static_cast<BYTE>(i);
    if (WriteMsgQueue(q, msg.data(), o.cbMaxMessage, 0, 0)) {
      written++;
    } else if (GetLastError() != ERROR_TIMEOUT) {
      return 100;
    }
  }
  CloseMsgQueue(q);
  return written;
}
