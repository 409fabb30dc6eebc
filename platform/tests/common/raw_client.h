// A bare connection to the unit server, for tests that send it what no
// well-behaved client would: malformed and oversized requests.
#pragma once

#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "protocol/session.h"
#include "protocol/wire.h"

namespace hu::test {

class RawClient {
 public:
  explicit RawClient(const std::string& unit_root) {
    fd_ = WireConnect(unit_root + "/run/server.sock");
    if (fd_ < 0) return;
    timeval tv = {5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    WireWriter w;
    w.Put(static_cast<uint32_t>(getpid()));
    w.Put(0u);
    w.PutStr8("raw");
    w.PutStr(u"");
    WireMessage reply;
    hello_ok_ = Send(op::kHello, w) && WireRecv(fd_, reply) && reply.hdr.status == 0;
  }
  ~RawClient() {
    if (fd_ >= 0) close(fd_);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool hello_ok() const { return hello_ok_; }
  int fd() const { return fd_; }

  bool Send(uint16_t opcode, const WireWriter& body) {
    WireHeader h{static_cast<uint32_t>(body.size()), opcode, 0, 0, 0};
    return WireSend(fd_, h, body.bytes().data(), nullptr, 0);
  }
  bool Call(uint16_t opcode, const WireWriter& body, WireMessage& reply) {
    return Send(opcode, body) && WireRecv(fd_, reply);
  }
  // True once the server has closed this connection.
  bool Dropped() {
    char c;
    return recv(fd_, &c, 1, 0) == 0;
  }

 private:
  int fd_ = -1;
  bool hello_ok_ = false;
};

// Sends one request on a connection of its own; true when the server
// dropped that connection for it (as it must for malformed requests).
inline bool DroppedFor(const std::string& unit_root, uint16_t opcode, const WireWriter& body) {
  RawClient raw(unit_root);
  return raw.hello_ok() && raw.Send(opcode, body) && raw.Dropped();
}

}  // namespace hu::test
