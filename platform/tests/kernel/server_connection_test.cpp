// The server serves every client while one of them is slow: a request that
// arrives in fragments, or a reply its client does not read yet (a process
// stopped in a debugger), holds up nobody else and loses nothing.
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <windows.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "../common/raw_client.h"
#include "../common/until_taken.h"
#include "hu/testing.h"
#include "protocol/display.h"
#include "protocol/kernel.h"

namespace {

// An event made, set and waited for by another thread's own connection.
// A served call takes milliseconds; the bound only ends the test of a
// server that is held up (it would wait for the slow client for ever), and
// leaves room for a loaded machine and an instrumented build.
bool OthersAreServed() {
  auto call = std::async(std::launch::async, [] {
    HANDLE ev = CreateEvent(NULL, TRUE, FALSE, NULL);
    bool ok = ev && SetEvent(ev) && WaitForSingleObject(ev, 0) == WAIT_OBJECT_0;
    CloseHandle(ev);
    return ok;
  });
  return call.wait_for(std::chrono::seconds(10)) == std::future_status::ready && call.get();
}

TEST(ServerConnections, ARequestInFragmentsHoldsUpNobody) {
  hu::test::Unit unit;
  hu::test::RawClient raw(unit.root());
  ASSERT_TRUE(raw.hello_ok());
  hu::WireWriter body;
  body.Put(static_cast<uint8_t>(1));
  body.Put(static_cast<uint8_t>(1));
  body.PutStr(u"");
  hu::WireHeader h{static_cast<uint32_t>(body.size()), hu::op::kCreateEvent, 0, 0, 0};
  ASSERT_EQ(5, write(raw.fd(), &h, 5));
  EXPECT_TRUE(OthersAreServed());
  ASSERT_EQ(static_cast<ssize_t>(sizeof(h) - 5), write(raw.fd(), reinterpret_cast<uint8_t*>(&h) + 5, sizeof(h) - 5));
  EXPECT_TRUE(OthersAreServed());
  ASSERT_EQ(static_cast<ssize_t>(body.size()), write(raw.fd(), body.bytes().data(), body.size()));
  hu::WireMessage reply;
  ASSERT_TRUE(hu::WireRecv(raw.fd(), reply));
  EXPECT_EQ(0, reply.hdr.status);
  EXPECT_EQ(hu::op::kCreateEvent, reply.hdr.op);
}

std::vector<uint8_t> Bytes(uint16_t opcode, const hu::WireWriter& body) {
  hu::WireHeader h{static_cast<uint32_t>(body.size()), opcode, 0, 0, 0};
  std::vector<uint8_t> b(reinterpret_cast<const uint8_t*>(&h), reinterpret_cast<const uint8_t*>(&h) + sizeof(h));
  b.insert(b.end(), body.bytes().begin(), body.bytes().end());
  return b;
}

// A set's notice needs no answer, so the request after it may reach the
// server in the same read, whole or in part: it is served all the same,
// though the socket then holds nothing more to wake the server for it.
TEST(ServerConnections, ARequestReadWithTheNoticeBeforeItIsServed) {
  hu::test::Unit unit;
  hu::WireWriter wake;
  wake.Put(0u);  // no handle: nothing to hand on
  hu::WireWriter create;
  create.Put(static_cast<uint8_t>(1));
  create.Put(static_cast<uint8_t>(1));
  create.PutStr(u"");
  const std::vector<uint8_t> notice = Bytes(hu::op::kEventWake, wake);
  const std::vector<uint8_t> request = Bytes(hu::op::kCreateEvent, create);
  struct Case {
    const char* what;
    int notices;
    size_t request_first;  // bytes of the request in the first write
  };
  const Case cases[] = {
      {"the whole request", 1, request.size()},
      {"after two notices", 2, request.size()},
      {"part of its header", 1, 5},
      {"its header", 1, sizeof(hu::WireHeader)},
      {"part of its body", 1, sizeof(hu::WireHeader) + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hu::test::RawClient raw(unit.root());
    ASSERT_TRUE(raw.hello_ok());
    std::vector<uint8_t> first;
    for (int i = 0; i < c.notices; i++) first.insert(first.end(), notice.begin(), notice.end());
    first.insert(first.end(), request.begin(), request.begin() + static_cast<long>(c.request_first));
    ASSERT_EQ(static_cast<ssize_t>(first.size()), write(raw.fd(), first.data(), first.size()));
    if (c.request_first < request.size()) {
      ASSERT_TRUE(hu::test::UntilTaken(raw.fd()));
      const size_t rest = request.size() - c.request_first;
      ASSERT_EQ(static_cast<ssize_t>(rest), write(raw.fd(), request.data() + c.request_first, rest));
    }
    hu::WireMessage reply;
    ASSERT_TRUE(hu::WireRecvReply(raw.fd(), reply));
    EXPECT_EQ(0, reply.hdr.status);
    EXPECT_EQ(hu::op::kCreateEvent, reply.hdr.op);
    reply.CloseFds();
  }
  EXPECT_TRUE(OthersAreServed());
}

TEST(ServerConnections, AReplyNotReadYetHoldsUpNobody) {
  hu::test::Unit unit;
  hu::test::RawClient raw(unit.root());
  ASSERT_TRUE(raw.hello_ok());
  // The screen: far more than a socket holds.
  hu::WireWriter w;
  w.Put(hu::op::kScreenFront);
  ASSERT_TRUE(raw.Send(hu::op::kDisplayReadScreen, w));
  EXPECT_TRUE(OthersAreServed());
  hu::WireMessage reply;
  ASSERT_TRUE(hu::WireRecv(raw.fd(), reply));
  hu::WireReader r = reply.reader();
  EXPECT_EQ(hu::op::kScreenWidth, r.Take<uint32_t>());
  EXPECT_EQ(hu::op::kScreenHeight, r.Take<uint32_t>());
  std::vector<uint8_t> px;
  EXPECT_TRUE(r.GetBytes(px, hu::kWireMaxBody));
  EXPECT_EQ(size_t{hu::op::kScreenWidth} * hu::op::kScreenHeight * 4, px.size());
}

}  // namespace
