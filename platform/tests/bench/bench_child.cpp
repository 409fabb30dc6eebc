// The other end of the ping-pong benchmarks:
//   bench_child events PING PONG   answers each set of PING by setting PONG
//   bench_child socket FD          echoes each byte read from FD until it closes
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <windows.h>

#include <string>

static std::u16string Wide(const char* s) {
  std::u16string w;
  for (; *s; s++) w.push_back(static_cast<char16_t>(*s));
  return w;
}

int main(int argc, char** argv) {
  if (argc == 4 && !strcmp(argv[1], "events")) {
    HANDLE ping = CreateEvent(NULL, FALSE, FALSE, Wide(argv[2]).c_str());
    HANDLE pong = CreateEvent(NULL, FALSE, FALSE, Wide(argv[3]).c_str());
    if (!ping || !pong) return 3;
    // Ends when the benchmark stops pinging.
    while (WaitForSingleObject(ping, 10000) == WAIT_OBJECT_0) SetEvent(pong);
    return 0;
  }
  if (argc == 3 && !strcmp(argv[1], "socket")) {
    int fd = atoi(argv[2]);
    char c;
    while (read(fd, &c, 1) == 1) {
      if (write(fd, &c, 1) != 1) return 4;
    }
    return 0;
  }
  return 2;
}
