// hu-devhost: the device host of one unit.
//   hu-devhost UNIT_DIR
// Runs until SIGTERM or SIGINT.
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <thread>

#include "core/log.h"
#include "core/unit.h"
#include "devhost/device_host.h"
#include "devhost/plugins.h"

namespace {
hu::devhost::DeviceHost* g_host = nullptr;
volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    fprintf(stderr, "usage: hu-devhost UNIT_DIR\n");
    return 2;
  }
  hu::SetUnitRoot(argv[1]);
  signal(SIGPIPE, SIG_IGN);
  hu::devhost::DeviceHost host;
  if (!host.Start()) {
    fprintf(stderr, "hu-devhost: cannot start in %s (see its unit.log)\n", argv[1]);
    return 1;
  }
  g_host = &host;
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  // Stop from a plain thread: the signal only sets the flag.
  std::thread watcher([&] {
    while (!g_stop) usleep(50000);
    host.Stop();
  });
  hu::LogText("device host started");
  hu::devhost::LoadUnitDrivers(host);
  host.Run();
  hu::LogText("device host stopped");
  g_stop = 1;
  watcher.join();
  return 0;
}
