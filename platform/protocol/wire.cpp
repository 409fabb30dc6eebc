#include "protocol/wire.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>

namespace hu {

void WireWriter::Append(const void* p, size_t n) {
  if (!n) return;
  size_t at = buf_.size();
  buf_.resize(at + n);
  memcpy(buf_.data() + at, p, n);
}

WireWriter& WireWriter::PutBytes(const void* data, uint32_t n) {
  Put(n);
  Append(data, n);
  return *this;
}

WireWriter& WireWriter::PutStr(std::u16string_view s) {
  return PutBytes(s.data(), static_cast<uint32_t>(s.size() * sizeof(char16_t)));
}

WireWriter& WireWriter::PutStr8(std::string_view s) {
  return PutBytes(s.data(), static_cast<uint32_t>(s.size()));
}

bool WireReader::GetBytes(std::vector<uint8_t>& out, uint32_t max) {
  uint32_t n = 0;
  if (!Get(n)) return false;
  if (n > max || static_cast<size_t>(end_ - p_) < n) return Fail();
  out.assign(p_, p_ + n);
  p_ += n;
  return true;
}

bool WireReader::GetStr(std::u16string& out, uint32_t max_chars) {
  uint32_t n = 0;
  if (!Get(n)) return false;
  if ((n & 1) || n / 2 > max_chars || static_cast<size_t>(end_ - p_) < n) return Fail();
  out.resize(n / 2);
  if (n) memcpy(out.data(), p_, n);
  p_ += n;
  return true;
}

bool WireReader::GetStr8(std::string& out, uint32_t max_chars) {
  uint32_t n = 0;
  if (!Get(n)) return false;
  if (n > max_chars || static_cast<size_t>(end_ - p_) < n) return Fail();
  out.assign(reinterpret_cast<const char*>(p_), n);
  p_ += n;
  return true;
}

void WireMessage::CloseFds() {
  for (int fd : fds)
    if (fd >= 0) close(fd);
  fds.clear();
}

ssize_t WireSendSome(int sock, const void* a, size_t na, const void* b, size_t nb, const int* fds, int nfds) {
  struct iovec iov[2];
  int parts = 0;
  if (na) iov[parts++] = {const_cast<void*>(a), na};
  if (nb) iov[parts++] = {const_cast<void*>(b), nb};
  struct msghdr mh = {};
  mh.msg_iov = iov;
  mh.msg_iovlen = static_cast<size_t>(parts);
  alignas(struct cmsghdr) char ctrl[CMSG_SPACE(sizeof(int) * kWireMaxFds)] = {};
  if (nfds > 0) {
    mh.msg_control = ctrl;
    mh.msg_controllen = CMSG_SPACE(sizeof(int) * nfds);
    cmsghdr* c = CMSG_FIRSTHDR(&mh);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int) * nfds);
    memcpy(CMSG_DATA(c), fds, sizeof(int) * nfds);
  }
  ssize_t w;
  do {
    w = sendmsg(sock, &mh, MSG_NOSIGNAL);
  } while (w < 0 && errno == EINTR);
  return w;
}

namespace {

std::atomic<uint64_t> g_reads{0};

// Reads into `a`, then `b`.
ssize_t RecvInto(int sock, void* a, size_t na, void* b, size_t nb, std::vector<int>* fds) {
  struct iovec iov[2] = {{a, na}, {b, nb}};
  alignas(struct cmsghdr) char ctrl[CMSG_SPACE(sizeof(int) * kWireMaxFds)];
  struct msghdr mh = {};
  mh.msg_iov = iov;
  mh.msg_iovlen = nb ? 2 : 1;
  mh.msg_control = ctrl;
  mh.msg_controllen = sizeof(ctrl);
  ssize_t r;
  do {
    g_reads.fetch_add(1, std::memory_order_relaxed);
    r = recvmsg(sock, &mh, MSG_CMSG_CLOEXEC);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return r;
  for (cmsghdr* c = CMSG_FIRSTHDR(&mh); c; c = CMSG_NXTHDR(&mh, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
      size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      const int* in = reinterpret_cast<const int*>(CMSG_DATA(c));
      for (size_t i = 0; i < count; i++) {
        if (fds) fds->push_back(in[i]);
        else close(in[i]);
      }
    }
  }
  return r;
}

}  // namespace

ssize_t WireRecvSome(int sock, void* p, size_t n, std::vector<int>* fds) { return RecvInto(sock, p, n, nullptr, 0, fds); }

uint64_t WireReads() { return g_reads.load(std::memory_order_relaxed); }

namespace {

// A socket's address. sun_path holds 107 bytes, fewer than a unit folder's
// path may have: a longer path is named through a descriptor of its
// folder, /proc/self/fd/N/NAME, which the kernel resolves as it would the
// path itself. Closes that descriptor once bind or connect is done.
class Address {
 public:
  explicit Address(const std::string& path) {
    addr_.sun_family = AF_UNIX;
    std::string name = path;
    if (path.size() >= sizeof(addr_.sun_path)) {
      const size_t slash = path.rfind('/');
      if (slash == std::string::npos) {
        errno = ENAMETOOLONG;
        return;
      }
      folder_ = open(slash == 0 ? "/" : path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (folder_ < 0) return;
      name = "/proc/self/fd/" + std::to_string(folder_) + path.substr(slash);
      if (name.size() >= sizeof(addr_.sun_path)) {
        errno = ENAMETOOLONG;
        return;
      }
    }
    memcpy(addr_.sun_path, name.c_str(), name.size() + 1);
    ok_ = true;
  }
  ~Address() {
    if (folder_ >= 0) {
      const int e = errno;
      close(folder_);
      errno = e;
    }
  }
  Address(const Address&) = delete;
  Address& operator=(const Address&) = delete;
  bool ok() const { return ok_; }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&addr_); }
  socklen_t size() const { return sizeof(addr_); }

 private:
  sockaddr_un addr_ = {};
  int folder_ = -1;
  bool ok_ = false;
};

}  // namespace

int WireConnect(const std::string& path) {
  Address addr(path);
  if (!addr.ok()) return -1;
  int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  if (connect(s, addr.get(), addr.size()) != 0) {
    int e = errno;
    close(s);
    errno = e;
    return -1;
  }
  return s;
}

int WireConnectHello(const std::string& path, uint16_t op, const WireWriter& hello, WireMessage* reply) {
  Address addr(path);
  if (!addr.ok()) return -1;
  int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  // A peer that is up answers Hello at once; one that is stuck or out of
  // descriptors must not hang its client. The time-outs bound the connect
  // (a full backlog), the Hello and its answer, and are lifted after.
  timeval limit = {kWireHelloTimeoutMs / 1000, (kWireHelloTimeoutMs % 1000) * 1000};
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  WireHeader h{static_cast<uint32_t>(hello.size()), op, 0, 0, 0};
  if (connect(s, addr.get(), addr.size()) != 0 ||
      !WireSend(s, h, hello.bytes().data(), nullptr, 0) || !WireRecv(s, *reply) || reply->hdr.status != 0) {
    int e = errno;
    reply->CloseFds();
    close(s);
    errno = e;
    return -1;
  }
  timeval none = {0, 0};
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &none, sizeof(none));
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &none, sizeof(none));
  return s;
}

int WireListen(const std::string& path, int flags) {
  Address addr(path);
  if (!addr.ok()) return -1;
  int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
  if (s < 0) return -1;
  unlink(path.c_str());
  if (bind(s, addr.get(), addr.size()) != 0 || listen(s, 64) != 0) {
    int e = errno;
    close(s);
    errno = e;
    return -1;
  }
  return s;
}

namespace {

// Reads exactly n bytes; descriptors that arrive on the way are appended.
bool ReadAll(int sock, uint8_t* p, size_t n, std::vector<int>* fds) {
  while (n) {
    ssize_t r = WireRecvSome(sock, p, n, fds);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

}  // namespace

bool WireSend(int sock, const WireHeader& hdr_in, const void* body, const int* fds, int nfds) {
  if (hdr_in.size > kWireMaxBody || nfds < 0 || nfds > kWireMaxFds) return false;
  WireHeader hdr = hdr_in;
  hdr.nfds = static_cast<uint8_t>(nfds);
  // The descriptors go with the header's first byte.
  const uint8_t* a = reinterpret_cast<const uint8_t*>(&hdr);
  const uint8_t* b = static_cast<const uint8_t*>(body);
  size_t na = sizeof(hdr), nb = hdr.size;
  while (na + nb) {
    ssize_t w = WireSendSome(sock, a, na, b, nb, fds, nfds);
    if (w <= 0) return false;
    fds = nullptr;
    nfds = 0;
    size_t k = static_cast<size_t>(w), from_a = k < na ? k : na;
    a += from_a;
    na -= from_a;
    b += k - from_a;
    nb -= k - from_a;
  }
  return true;
}

bool WireSendBytes(int sock, const void* bytes, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  while (n) {
    ssize_t w = WireSendSome(sock, p, n, nullptr, 0, nullptr, 0);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool WireRecv(int sock, WireMessage& msg) { return WireRecv(sock, msg, WireRecvLimits()); }

namespace {

// Reads the rest of a body whose header is in `msg` (and whose first bytes
// may be in its body already).
bool RecvBody(int sock, WireMessage& msg, const WireRecvLimits& limits) {
  // A peer may announce a body and send none of it: what is held is what
  // arrived, a chunk at a time.
  constexpr size_t kChunk = 64u << 10;
  uint64_t held = 0;
  bool ok = true;
  bool full = false;
  // Takes `n` more bytes of `count`, unless that would take it over `max`.
  auto take = [](std::atomic<uint64_t>* count, uint64_t max, size_t n) {
    if (!count) return true;
    if (count->fetch_add(n) + n <= max) return true;
    count->fetch_sub(n);
    return false;
  };
  // A small body is bounded by the connections that may send one: it is
  // read whatever the large ones hold, so that a full pool, or a take that
  // overshoots it for a moment, refuses no ordinary call.
  const bool small = msg.hdr.size <= kWireSmallBody;
  while (ok && msg.body.size() < msg.hdr.size) {
    size_t at = msg.body.size();
    size_t n = std::min<size_t>(kChunk, msg.hdr.size - at);
    if (small) {
      msg.body.resize(at + n);
      ok = ReadAll(sock, msg.body.data() + at, n, nullptr);
      continue;
    }
    if (!take(limits.share_in_flight, limits.max_share_in_flight, n)) {
      ok = false;
      full = true;
      break;
    }
    if (!take(limits.in_flight, limits.max_in_flight, n)) {
      if (limits.share_in_flight) limits.share_in_flight->fetch_sub(n);
      ok = false;
      full = true;
      break;
    }
    held += n;
    msg.body.resize(at + n);
    ok = ReadAll(sock, msg.body.data() + at, n, nullptr);
  }
  if (limits.in_flight) limits.in_flight->fetch_sub(held);
  if (limits.share_in_flight) limits.share_in_flight->fetch_sub(held);
  if (!ok) {
    const int err = errno;
    msg.body.clear();
    msg.body.shrink_to_fit();
    msg.CloseFds();
    errno = full ? ENOBUFS : err;
  }
  return ok;
}

}  // namespace

bool WireRecv(int sock, WireMessage& msg, const WireRecvLimits& limits) {
  msg.fds.clear();
  msg.body.clear();
  if (!ReadAll(sock, reinterpret_cast<uint8_t*>(&msg.hdr), sizeof(msg.hdr), &msg.fds)) {
    msg.CloseFds();
    return false;
  }
  const uint32_t max = limits.max_body ? std::min(limits.max_body(msg.hdr, limits.ctx), kWireMaxBody) : kWireMaxBody;
  if (msg.hdr.size > max || msg.hdr.nfds != msg.fds.size()) {
    errno = msg.hdr.size > max ? EMSGSIZE : EBADMSG;
    const int err = errno;
    msg.CloseFds();
    errno = err;
    return false;
  }
  return RecvBody(sock, msg, limits);
}

bool WireRecvReply(int sock, WireMessage& msg) {
  msg.fds.clear();
  msg.body.clear();
  uint8_t first[kWireReplyFirstRead];
  ssize_t r = RecvInto(sock, &msg.hdr, sizeof(msg.hdr), first, sizeof(first), &msg.fds);
  if (r <= 0) {
    msg.CloseFds();
    return false;
  }
  size_t got = static_cast<size_t>(r);
  if (got < sizeof(msg.hdr) &&
      !ReadAll(sock, reinterpret_cast<uint8_t*>(&msg.hdr) + got, sizeof(msg.hdr) - got, &msg.fds)) {
    msg.CloseFds();
    return false;
  }
  const size_t body_got = got > sizeof(msg.hdr) ? got - sizeof(msg.hdr) : 0;
  if (msg.hdr.size > kWireMaxBody || msg.hdr.nfds != msg.fds.size() || body_got > msg.hdr.size) {
    msg.CloseFds();
    return false;
  }
  msg.body.assign(first, first + body_got);
  return RecvBody(sock, msg, WireRecvLimits());
}

}  // namespace hu
