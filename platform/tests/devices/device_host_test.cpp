// The device host's connections: the kernel, not the client, says which
// process calls, and a connection that ends leaves nothing behind.
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "core/unit.h"
#include "device_host_fixture.h"
#include "protocol/device.h"
#include "protocol/wire.h"

namespace {

// A connection to the device host that introduces itself as `pid`; -1 when
// the host cannot be reached.
int ConnectAs(uint32_t pid) {
  int fd = hu::WireConnect(hu::UnitRunDir() + "/devhost.sock");
  if (fd < 0) return -1;
  timeval tv = {5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  hu::WireWriter w;
  w.Put(pid);
  w.PutStr8("raw");
  hu::WireHeader h{static_cast<uint32_t>(w.size()), hu::op::kDevHello, 0, 0, 0};
  hu::WireSend(fd, h, w.bytes().data(), nullptr, 0);
  return fd;
}

bool Answered(int fd) {
  hu::WireMessage reply;
  bool ok = hu::WireRecv(fd, reply) && reply.hdr.status == 0;
  reply.CloseFds();
  return ok;
}

// Lines of /proc/self/status.
long Status(const char* key) {
  FILE* f = fopen("/proc/self/status", "r");
  char line[256];
  long v = -1;
  size_t n = strlen(key);
  while (f && fgets(line, sizeof(line), f))
    if (strncmp(line, key, n) == 0) v = atol(line + n);
  if (f) fclose(f);
  return v;
}

TEST(DeviceHostTest, AClientCannotSpeakForAnotherProcess) {
  hu::test::DeviceUnit du;
  int mine = ConnectAs(static_cast<uint32_t>(getpid()));
  EXPECT_TRUE(Answered(mine));
  close(mine);
  // Its opens would be closed, and its records kept, under another pid.
  int liar = ConnectAs(static_cast<uint32_t>(getppid()));
  EXPECT_FALSE(Answered(liar));
  close(liar);
}

TEST(DeviceHostTest, EndedConnectionsDoNotKeepTheirThreads) {
  hu::test::DeviceUnit du;
  long threads = Status("Threads:");
  long before = Status("VmSize:");
  for (int i = 0; i < 60; i++) {
    int fd = ConnectAs(static_cast<uint32_t>(getpid()));
    ASSERT_TRUE(Answered(fd));
    close(fd);
    // Its thread has ended once the host has seen it go.
    for (int k = 0; k < 1000 && Status("Threads:") > threads; k++) usleep(1000);
  }
  // A thread that ended but was never joined keeps its stack mapped.
  pthread_attr_t attr;
  size_t stack = 0;
  pthread_getattr_default_np(&attr);
  pthread_attr_getstacksize(&attr, &stack);
  pthread_attr_destroy(&attr);
  long grown_kb = Status("VmSize:") - before;
  EXPECT_LT(grown_kb, static_cast<long>(20 * stack / 1024)) << "kB";
}

}  // namespace
