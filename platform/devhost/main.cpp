// hu-devhost: the device host of one unit.
//   hu-devhost UNIT_DIR
// Runs until SIGTERM or SIGINT.
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/log.h"
#include "core/unit.h"
#include "core/unit_folder_check.h"
#include "devhost/device_host.h"
#include "devhost/plugins.h"

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    fprintf(stderr, "usage: hu-devhost UNIT_DIR\n");
    return 2;
  }
  // The launcher checked the folder; a daemon started by other means
  // checks it again before it reads a line of it.
  if (const std::string problem = hu::UnitFolderProblem(argv[1]); !problem.empty()) {
    fprintf(stderr, "hu-devhost: %s\n", problem.c_str());
    return 1;
  }
  hu::SetUnitRoot(argv[1]);
  signal(SIGPIPE, SIG_IGN);
  // A request's body (up to 1 MiB) goes back to the system when it ends: a
  // flood of them, one thread each, would otherwise leave the host holding
  // its peak in the threads' heaps for good.
  mallopt(M_MMAP_THRESHOLD, 64 * 1024);
  // The stop signals are taken by one thread with sigwait: blocked before
  // any other thread exists, so that none of them takes one instead.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  hu::devhost::DeviceHost host;
  if (!host.Start()) {
    fprintf(stderr, "hu-devhost: cannot start in %s (see its unit.log)\n", argv[1]);
    return 1;
  }
  std::atomic<bool> ended{false};
  std::thread watcher([&] {
    int sig = 0;
    sigwait(&stop, &sig);
    if (!ended.load()) host.Stop();
  });
  hu::LogText("device host started");
  // Drivers start while the host serves: their XXX_Init may call the board
  // (KernelIoControl) as they did at the device's boot. run/devhost.ready
  // tells the launcher they are all in.
  std::string ready = hu::UnitRoot() + "/run/devhost.ready";
  unlink(ready.c_str());
  std::thread loader([&] {
    hu::devhost::LoadUnitDrivers(host);
    int mark = open(ready.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (mark >= 0) close(mark);
  });
  host.Run();
  loader.join();
  unlink(ready.c_str());
  hu::LogText("device host stopped");
  ended = true;
  pthread_kill(watcher.native_handle(), SIGTERM);  // ends its wait when Run ended by itself
  watcher.join();
  return 0;
}
