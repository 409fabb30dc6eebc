// A client reads the server's answer to its request: header and a small
// body in one read, a larger or late one as its bytes arrive, and anything
// but one whole message is a broken connection.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "../common/until_taken.h"
#include "protocol/wire.h"

namespace {

std::vector<uint8_t> Message(uint32_t body_size, uint32_t announced, uint8_t nfds = 0) {
  hu::WireHeader h{announced, 0x0123, nfds, 0, 0};
  std::vector<uint8_t> bytes(sizeof(h) + body_size);
  memcpy(bytes.data(), &h, sizeof(h));
  for (uint32_t i = 0; i < body_size; i++) bytes[sizeof(h) + i] = static_cast<uint8_t>(i * 7);
  return bytes;
}

struct Case {
  const char* what;
  uint32_t body;       // bytes of body written
  uint32_t announced;  // body size in the header
  size_t split;        // bytes written before the reader starts, the rest once it took them (0: all at once)
  bool fd;             // a descriptor goes with the first byte
  bool fd_announced;
  bool second;         // a second whole message behind the first
  bool ends;           // the peer closes after the first piece instead of writing the rest
  bool ok;
  uint64_t reads;      // recvmsg calls it takes (0: not counted)
};

const Case kCases[] = {
    {"an empty body", 0, 0, 0, false, false, false, false, true, 1},
    {"a small body", 100, 100, 0, false, false, false, false, true, 1},
    {"a body that fills the first read", hu::kWireReplyFirstRead, hu::kWireReplyFirstRead, 0, false, false, false,
     false, true, 1},
    {"a body larger than the first read", 100000, 100000, 1012, false, false, false, false, true, 0},
    {"a header in two pieces", 40, 40, 5, false, false, false, false, true, 0},
    {"a body in two pieces", 40, 40, 20, false, false, false, false, true, 0},
    {"a descriptor beside it", 8, 8, 0, true, true, false, false, true, 1},
    {"the peer ends inside the header", 0, 0, 7, false, false, false, true, false, 0},
    {"the peer ends inside the body", 50, 50, 22, false, false, false, true, false, 0},
    {"a body over the largest", 0, hu::kWireMaxBody + 1, 0, false, false, false, false, false, 0},
    {"a descriptor it does not announce", 8, 8, 0, true, false, false, false, false, 0},
    {"a second message behind it", 8, 8, 0, false, false, true, false, false, 0},
};

TEST(WireReply, ReadsOneWholeAnswer) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    int sv[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv));
    std::vector<uint8_t> bytes = Message(c.body, c.announced, c.fd_announced ? 1 : 0);
    if (c.second) {
      std::vector<uint8_t> next = Message(4, 4);
      bytes.insert(bytes.end(), next.begin(), next.end());
    }
    const size_t first = c.split ? c.split : bytes.size();
    int fd_sent = c.fd ? open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;
    ASSERT_EQ(static_cast<ssize_t>(first),
              hu::WireSendSome(sv[0], bytes.data(), first, nullptr, 0, &fd_sent, c.fd ? 1 : 0));
    const uint64_t reads = hu::WireReads();
    auto got = std::async(std::launch::async, [&] {
      hu::WireMessage m;
      bool ok = hu::WireRecvReply(sv[1], m);
      return std::make_pair(ok, m);
    });
    if (c.ends) {
      ASSERT_TRUE(hu::test::UntilTaken(sv[0]));
      shutdown(sv[0], SHUT_WR);
    } else if (first < bytes.size()) {
      ASSERT_TRUE(hu::test::UntilTaken(sv[0]));
      ASSERT_EQ(static_cast<ssize_t>(bytes.size() - first), write(sv[0], bytes.data() + first, bytes.size() - first));
    }
    auto [ok, m] = got.get();
    EXPECT_EQ(c.ok, ok);
    if (c.ok && ok) {
      EXPECT_EQ(0x0123, m.hdr.op);
      EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + sizeof(hu::WireHeader), bytes.end()), m.body);
      EXPECT_EQ(c.fd ? 1u : 0u, m.fds.size());
      if (c.reads) {
        EXPECT_EQ(c.reads, hu::WireReads() - reads);
      }
    }
    m.CloseFds();
    if (fd_sent >= 0) close(fd_sent);
    close(sv[0]);
    close(sv[1]);
  }
}

}  // namespace
