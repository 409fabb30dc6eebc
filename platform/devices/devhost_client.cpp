/*
 * Carries requests to the device host over a socket kept per thread. DevhostRequest goes through
 * DevhostCall, which gets a connection from Ensure, sends, then blocks for the reply. A failed
 * exchange drops the socket and is not resent; the next call connects again.
 */
#include "devices/devhost_client.h"

#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <windows.h>

#include "core/clock.h"
#include "core/unit.h"
#include "hu/thread_lasting.h"
#include "protocol/device.h"

namespace hu {
namespace {

struct DevhostConnection {
  int fd = -1;
  uint32_t generation = 0;
  uint32_t host_pid = 0;

  ~DevhostConnection() { Drop(); }

  void Drop() {
    if (fd >= 0) close(fd);
    fd = -1;
  }

  bool Connect() {
    std::string root = UnitRoot();
    if (root.empty()) return false;
    WireWriter w;
    w.Put(static_cast<uint32_t>(getpid()));
    w.PutStr8(ProcessName());
    WireMessage reply;
    int s = WireConnectHello(UnitRunDir() + "/devhost.sock", op::kDevHello, w, &reply);
    if (s < 0) return false;
    WireReader r = reply.reader();
    if (!r.Get(host_pid)) {
      close(s);
      return false;
    }
    fd = s;
    generation = UnitGeneration();
    return true;
  }

  // A change of unit generation makes an open socket stale: one opened at generation 4 is closed
  // once UnitGeneration() gives 5, and the new hello also refreshes host_pid.
  bool Ensure() {
    if (fd >= 0 && generation == UnitGeneration()) return true;
    Drop();
    return Connect();
  }
};

ThreadLasting<DevhostConnection> t_dev;

}  // namespace

bool DevhostCall(uint16_t opcode, const WireWriter& req, WireMessage* reply, const int* fds, int nfds) {
  if (!t_dev->Ensure()) return false;
  // The host's thread runs the call on this thread's clock token.
  WireHeader h{static_cast<uint32_t>(req.size()), opcode, 0, ClockCounted() ? kWireClockToken : uint8_t{0}, 0};
  WireMessage local;
  WireMessage& r = reply ? *reply : local;
  // After a failed exchange, a late or partial reply could be taken for the answer to the next
  // request, so the connection cannot be kept.
  if (!WireSend(t_dev->fd, h, req.bytes().data(), fds, nfds) || !WireRecv(t_dev->fd, r)) {
    t_dev->Drop();
    return false;
  }
  if (!reply) local.CloseFds();
  return true;
}

bool DevhostRequest(uint16_t opcode, const WireWriter& req, WireMessage* reply, uint32_t no_host_error) {
  WireMessage local;
  WireMessage& r = reply ? *reply : local;
  if (!DevhostCall(opcode, req, &r)) {
    SetLastError(no_host_error);
    return false;
  }
  // DevhostCall returns true for any reply received, including a refusal, so the status has to be
  // tested separately.
  if (r.hdr.status != 0) {
    SetLastError(static_cast<DWORD>(r.hdr.status));
    return false;
  }
  return true;
}

uint32_t DevhostPid() { return t_dev->Ensure() ? t_dev->host_pid : 0; }

}  // namespace hu
