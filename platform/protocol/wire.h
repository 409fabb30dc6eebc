// The wire between a client thread and the unit server (or the device host).
//
// A message is a 12-byte header and a body of `size` bytes. File descriptors
// travel beside a message (SCM_RIGHTS); the header says how many. Bodies are
// written with WireWriter and read with WireReader, which checks every read
// against the bytes actually received: a short or malformed body makes the
// reader fail, never read past the end.
#pragma once

#include <stdint.h>
#include <string.h>
#include <sys/types.h>

#include <atomic>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace hu {

struct WireHeader {
  uint32_t size;    // bytes of body following the header
  uint16_t op;      // operation (requests) or the request's op (replies)
  uint8_t nfds;     // descriptors sent beside this message
  uint8_t flags;
  int32_t status;   // replies: 0 or a Win32 error code; requests: 0
};
static_assert(sizeof(WireHeader) == 12, "wire header");
// flags of a request: the caller lent its clock token with it (see
// ClockIdleToken); the answer gives it back.
constexpr uint8_t kWireClockToken = 0x01;

constexpr uint32_t kWireMaxBody = 4u << 20;  // 4 MiB
constexpr int kWireMaxFds = 8;

class WireWriter {
 public:
  template <class T>
  WireWriter& Put(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>, "raw values only");
    Append(&v, sizeof(T));
    return *this;
  }
  // Length-prefixed (u32) runs of bytes and strings.
  WireWriter& PutBytes(const void* data, uint32_t n);
  WireWriter& PutStr(std::u16string_view s);
  WireWriter& PutStr8(std::string_view s);

  const std::vector<uint8_t>& bytes() const { return buf_; }
  size_t size() const { return buf_.size(); }

 private:
  void Append(const void* p, size_t n);
  std::vector<uint8_t> buf_;
};

class WireReader {
 public:
  WireReader() = default;
  WireReader(const uint8_t* data, size_t n) : p_(data), end_(data + n) {}
  explicit WireReader(const std::vector<uint8_t>& v) : WireReader(v.data(), v.size()) {}

  template <class T>
  bool Get(T& v) {
    static_assert(std::is_trivially_copyable_v<T>, "raw values only");
    if (!ok_ || static_cast<size_t>(end_ - p_) < sizeof(T)) return Fail();
    memcpy(&v, p_, sizeof(T));
    p_ += sizeof(T);
    return true;
  }
  template <class T>
  T Take() {
    T v{};
    Get(v);
    return v;
  }
  // Reads a length-prefixed run of at most `max` bytes.
  bool GetBytes(std::vector<uint8_t>& out, uint32_t max);
  bool GetStr(std::u16string& out, uint32_t max_chars);
  bool GetStr8(std::string& out, uint32_t max_chars);

  bool ok() const { return ok_; }
  bool AtEnd() const { return ok_ && p_ == end_; }
  size_t remaining() const { return ok_ ? static_cast<size_t>(end_ - p_) : 0; }

 private:
  bool Fail() {
    ok_ = false;
    return false;
  }
  const uint8_t* p_ = nullptr;
  const uint8_t* end_ = nullptr;
  bool ok_ = true;
};

// One received message.
struct WireMessage {
  WireHeader hdr{};
  std::vector<uint8_t> body;
  std::vector<int> fds;  // owned by the receiver; closed by CloseFds()
  WireReader reader() const { return WireReader(body); }
  void CloseFds();
};

// The Unix stream sockets every peer of a unit speaks on. WireConnect
// gives a connected socket, WireListen a listening one (replacing a socket
// file left at `path`; `flags` as socket(2)'s type flags, e.g.
// SOCK_NONBLOCK); both close-on-exec, -1 with errno set on failure. A
// path of any length its file system allows is taken.
int WireConnect(const std::string& path);
int WireListen(const std::string& path, int flags = 0);

// Connects to `path` and says hello: sends `hello` as op `op` and reads the
// reply, which must succeed. Returns the socket, or -1 (nothing left open).
constexpr int kWireHelloTimeoutMs = 5000;  // connect, Hello and its answer
int WireConnectHello(const std::string& path, uint16_t op, const WireWriter& hello, WireMessage* reply);

// Blocking send and receive of whole messages on a stream socket. They
// return false on a closed peer, an I/O error or an oversized message.
bool WireSend(int sock, const WireHeader& hdr, const void* body, const int* fds, int nfds);
bool WireRecv(int sock, WireMessage& msg);
// Whole messages already laid out one after another, in one write where
// the socket takes it.
bool WireSendBytes(int sock, const void* bytes, size_t n);

// Reads the answer to a request from a peer that sends nothing else until
// asked again (the unit server to its clients): the header and a body of
// up to kWireReplyFirstRead bytes come in one read. More than one message
// waiting is the peer's fault: false, as for a broken connection.
constexpr size_t kWireReplyFirstRead = 4096;
bool WireRecvReply(int sock, WireMessage& msg);

// What a peer that serves strangers (the device host) lets one message
// take. The body is checked against `max_body` of its header before any of
// it is read, and grows with the bytes that arrive, never with the size
// announced. `in_flight`, when given, counts the body bytes held by every
// receive in progress that shares it: one that would take it over
// `max_in_flight` fails. `share_in_flight`, when given, counts the same
// bytes of a part of those receives (strangers'), held to
// `max_share_in_flight`, so that the rest of `max_in_flight` stays for the
// others. A receive these refuse fails with errno EMSGSIZE (a body over
// `max_body`), EBADMSG (descriptors other than the header tells) or
// ENOBUFS (over an in-flight limit). A body of up to kWireSmallBody bytes
// counts against no in-flight limit.
constexpr uint32_t kWireSmallBody = 4096;
struct WireRecvLimits {
  uint32_t (*max_body)(const WireHeader& hdr, const void* ctx) = nullptr;
  const void* ctx = nullptr;
  std::atomic<uint64_t>* in_flight = nullptr;
  uint64_t max_in_flight = 0;
  std::atomic<uint64_t>* share_in_flight = nullptr;
  uint64_t max_share_in_flight = 0;
};
bool WireRecv(int sock, WireMessage& msg, const WireRecvLimits& limits);

// One sendmsg or recvmsg: the steps of the calls above, and what a peer
// that must never block (the unit server) calls on its non-blocking
// sockets. WireSendSome sends the bytes of `a` then `b`, with `fds` beside
// the first of them; WireRecvSome appends the descriptors that come with
// what it reads. Both return the bytes moved, or -1 with errno (EAGAIN:
// nothing can move now); WireRecvSome returns 0 when the peer has closed.
ssize_t WireSendSome(int sock, const void* a, size_t na, const void* b, size_t nb, const int* fds, int nfds);
ssize_t WireRecvSome(int sock, void* p, size_t n, std::vector<int>* fds);

// The reads (recvmsg calls) the threads of this process have made through
// the calls above: beside the server calls, what a round trip costs.
uint64_t WireReads();

}  // namespace hu
