// One process of a flood, for the flood tests of the unit server and the
// device host:
//   flood_child SOCKET server|devhost silent|hello|half|most|liar N
// opens N connections to SOCKET and on each sends nothing (silent), says
// Hello (hello), says Hello and sends a quarter of a large request (half)
// or all of it but its last byte (most), or says a Hello that claims
// another process's id (liar: the peer drops it). It then writes
// "ready A" (A: connections the peer kept) and holds them until its input
// closes.
//   flood_child SOCKET server|devhost once
// says Hello once and exits 0 when the peer took it.
//   flood_child SOCKET devhost write
// says Hello, writes 256 KiB to a device and exits 0 when the host
// answered.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "hello.h"
#include "protocol/device.h"
#include "protocol/shared.h"
#include "protocol/wire.h"

namespace {

bool Hello(int fd, bool server, bool lie = false) {
  hu::WireWriter w = hu::test::HelloBody(server, "flood", lie ? getpid() + 1 : getpid());
  hu::WireHeader h{static_cast<uint32_t>(w.size()), hu::test::HelloOp(server), 0, 0, 0};
  hu::WireMessage reply;
  return hu::WireSend(fd, h, w.bytes().data(), nullptr, 0) && hu::WireRecv(fd, reply) && reply.hdr.status == 0;
}

// Announces the largest request the op allows and sends `part` of it.
bool PartOfARequest(int fd, bool server, double part) {
  const uint32_t size = server ? hu::kWireMaxBody : 12 + hu::op::kMaxDeviceIo;
  hu::WireHeader h{size, server ? hu::op::kSharedSection : hu::op::kDevWrite, 0, 0, 0};
  std::vector<uint8_t> bytes(sizeof(h) + static_cast<size_t>(size * part));
  memcpy(bytes.data(), &h, sizeof(h));
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string path = argv[1];
  const bool server = std::string(argv[2]) == "server";
  const std::string mode = argv[3];
  if (mode == "once" || mode == "write") {
    int fd = hu::WireConnect(path);
    timeval tv = {5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    if (fd < 0 || !Hello(fd, server)) return 1;
    if (mode == "once") return 0;
    // A write to a handle nobody opened: any answer is one.
    hu::WireWriter w;
    w.Put(0u);
    const std::vector<uint8_t> data(256 << 10, 0x5A);
    w.PutBytes(data.data(), static_cast<uint32_t>(data.size()));
    hu::WireHeader h{static_cast<uint32_t>(w.size()), hu::op::kDevWrite, 0, 0, 0};
    hu::WireMessage reply;
    return hu::WireSend(fd, h, w.bytes().data(), nullptr, 0) && hu::WireRecv(fd, reply) ? 0 : 1;
  }
  if (argc != 5) return 2;
  const int n = atoi(argv[4]);
  std::vector<int> fds;
  int kept = 0;
  for (int i = 0; i < n; i++) {
    int fd = hu::WireConnect(path);
    if (fd < 0) continue;
    timeval tv = {5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
    bool ok = true;
    if (mode == "hello" || mode == "half" || mode == "most") ok = Hello(fd, server);
    if (ok && mode == "half") ok = PartOfARequest(fd, server, 0.25);
    if (ok && mode == "most") ok = PartOfARequest(fd, server, 0.999);
    if (mode == "liar") ok = Hello(fd, server, true);
    if (ok) kept++;
    fds.push_back(fd);
  }
  printf("ready %d\n", kept);
  fflush(stdout);
  char c;
  while (read(0, &c, 1) > 0) {
  }
  for (int fd : fds) close(fd);
  return 0;
}
