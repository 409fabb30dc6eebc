#include "server/server.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "core/clock.h"
#include "core/log.h"
#include "core/unit.h"
#include "core/unit_lock.h"
#include "protocol/kernel.h"
#include "protocol/session.h"
#include "server/objects.h"
#include "server/services.h"

namespace hu::server {
namespace {

constexpr uint32_t kMaxProcessName = 256;

// How long the listening socket is left alone when no descriptor could be
// freed to shed a connection.
constexpr uint64_t kListenPauseMs = 100;

// What one read of a connection asks for beyond the header or body it is
// short of: small requests come whole in one read.
constexpr size_t kFirstRead = 4096;

// Tags in epoll data: the fd in the low 32 bits, the kind above.
constexpr uint64_t kTagListen = 1ull << 32;
constexpr uint64_t kTagWake = 2ull << 32;
constexpr uint64_t kTagConn = 3ull << 32;
constexpr uint64_t kTagPidfd = 4ull << 32;

int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

uint64_t RealMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

void LogLine(const std::string& line) { LogWrite("unitd", line); }

}  // namespace

Conn::~Conn() {
  for (int f : in_fds) close(f);
  for (int f : out_fds) close(f);
}

uint32_t Process::AddHandle(std::shared_ptr<Object> obj) {
  Charge charge;
  if (quotas && !quotas->Take(&charge, *this, Kept::kHandles, 1)) return 0;
  uint32_t h = next_handle;
  next_handle += 4;
  handles[h] = HandleEntry{std::move(obj), std::move(charge)};
  return h;
}

std::shared_ptr<Object> Process::GetHandle(uint32_t h) const {
  auto it = handles.find(h);
  return it == handles.end() ? nullptr : it->second.object;
}

Server::Server(Options opts)
    : opts_(std::move(opts)),
      drops_("connections dropped", LogLine),
      requests_("lines about strangers' requests", LogLine) {
  handlers_.resize(op::kLimit);
  notices_.assign(op::kLimit, false);
  max_body_.assign(op::kLimit, kMaxHelloBody);
  epoch_ns_ = MonotonicNs();
  services_.push_back(std::make_unique<KernelObjects>(*this));
  // Each area in its own file; an area not built yet gives nullptr.
  for (auto make : {MakeRegistryService, MakeProcessService, MakeMsgQueueService, MakeSharedService,
                    MakeTimeService, MakeWindowService, MakeDisplayService, MakeUnitControlService}) {
    if (std::unique_ptr<Service> s = make(*this)) services_.push_back(std::move(s));
  }

  Handle(op::kClockTick, [this](Conn& c, WireReader& r, WireMessage&) {
    if (!r.AtEnd()) return Refuse(c, "ClockTick: malformed");
    RunTimers();
    Reply(c, 0);
  });
  Handle(op::kNextDeadline, [this](Conn& c, WireReader& r, WireMessage&) {
    if (!r.AtEnd()) return Refuse(c, "NextDeadline: malformed");
    WireWriter w;
    w.Put(NextDeadline());
    Reply(c, 0, w);
  });
}

Server::~Server() {
  // Services go before the processes and connections they point at, and
  // before the wake-up descriptor: a service's helper thread (the
  // registry's writer) may still post its result while it ends, and must
  // not write to a descriptor closed, maybe already reused, under it.
  services_.clear();
  for (auto& [fd, c] : conns_) close(fd);
  for (auto& [fd, pid] : pidfds_) close(fd);
  if (listen_fd_ >= 0) close(listen_fd_);
  if (spare_fd_ >= 0) close(spare_fd_);
  if (epoll_fd_ >= 0) close(epoll_fd_);
  if (wake_fd_ >= 0) close(wake_fd_);
  if (lock_fd_ >= 0) close(lock_fd_);
}

void Server::Log(const char* fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof(buf), fmt, ap);
  va_end(ap);
  LogWrite("unitd", buf);
}

bool Server::Take(Conn& c, Charge* charge, Kept kind, uint64_t amount, const char* what) {
  if (quotas_.Take(charge, *c.process, kind, amount)) return true;
  TellRefused(c, kind, what);
  return false;
}

bool Server::TakeForGood(Conn& c, Kept kind, uint64_t amount, const char* what) {
  if (quotas_.TakeForGood(*c.process, kind, amount)) return true;
  TellRefused(c, kind, what);
  return false;
}

void Server::TellRefused(Conn& c, Kept kind, const char* what) {
  const Bound& b = quotas_.bound(kind);
  LogRequest(c, "%s from %s (pid %u) refused: %s at their bound (%llu of %llu in the unit, %llu of them strangers', "
             "%llu of the process's %llu)",
             what, c.process->name.c_str(), c.process->pid, Quotas::Name(kind),
             static_cast<unsigned long long>(quotas_.used(kind)), static_cast<unsigned long long>(b.total),
             static_cast<unsigned long long>(quotas_.used_by_strangers(kind)),
             static_cast<unsigned long long>(quotas_.used_by(*c.process, kind)),
             static_cast<unsigned long long>(b.share));
}

uint32_t Server::AddHandle(Conn& c, std::shared_ptr<Object> obj, Process* to) {
  Process& p = to ? *to : *c.process;
  const uint32_t h = p.AddHandle(std::move(obj));
  if (!h) {
    // Told for the caller, who asked for it.
    LogRequest(c, "a handle for %s (pid %u) asked by %s (pid %u) refused: %s at their bound (%llu of the process's "
               "%llu, %llu in the unit)",
               p.name.c_str(), p.pid, c.process->name.c_str(), c.process->pid, Quotas::Name(Kept::kHandles),
               static_cast<unsigned long long>(quotas_.used_by(p, Kept::kHandles)),
               static_cast<unsigned long long>(quotas_.bound(Kept::kHandles).share),
               static_cast<unsigned long long>(quotas_.used(Kept::kHandles)));
  }
  return h;
}

void Server::LogRepeated(SummarizedLog& log, const Conn* c, const char* fmt, va_list ap) {
  char buf[1024];
  vsnprintf(buf, sizeof(buf), fmt, ap);
  // The unit's own programs do not flood: each of theirs is told whole.
  if (c && c->process && c->process->own) LogWrite("unitd", buf);
  else log.Note(RealMs(), buf);
}

void Server::LogDrop(const Conn* c, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  LogRepeated(drops_, c, fmt, ap);
  va_end(ap);
}

void Server::LogRequest(const Conn& c, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  LogRepeated(requests_, &c, fmt, ap);
  va_end(ap);
}

void Server::Handle(uint16_t op, Handler h, uint32_t max_body) {
  if (op >= handlers_.size()) return;
  handlers_[op] = std::move(h);
  SetMaxBody(op, max_body);
}

void Server::HandleNotice(uint16_t op, Handler h, uint32_t max_body) {
  if (op >= handlers_.size()) return;
  Handle(op, std::move(h), max_body);
  notices_[op] = true;
}

void Server::SetMaxBody(uint16_t op, uint32_t max_body) {
  if (op < max_body_.size()) max_body_[op] = std::min(max_body, kWireMaxBody);
}

bool Server::Start() {
  std::string run = opts_.unit_root + "/run";
  mkdir(opts_.unit_root.c_str(), 0700);
  if (mkdir(run.c_str(), 0700) != 0 && errno != EEXIST) {
    Log("cannot create %s: %s", run.c_str(), strerror(errno));
    return false;
  }
  // Only the unit's owner may reach its sockets; a link in the folder's
  // place would put them, and the unit's marks, where it points.
  {
    int dir = open(run.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
      Log("cannot use %s: %s", run.c_str(), strerror(errno));
      return false;
    }
    (void)fchmod(dir, 0700);
    close(dir);
  }
  // One server per unit folder, however the folder is named: a second one
  // would take the socket from the first, which ran on unreachable.
  lock_fd_ = TakeUnitLock(UnitServerLockPath(opts_.unit_root));
  if (lock_fd_ < 0) {
    if (errno == EAGAIN) Log("another unit server runs on %s", opts_.unit_root.c_str());
    else Log("cannot lock %s: %s", UnitServerLockPath(opts_.unit_root).c_str(), strerror(errno));
    return false;
  }

  // The unit's clock starts with its server; clients read it from here too.
  {
    const std::string epoch = run + "/epoch";
    char text[32];
    const int n = snprintf(text, sizeof(text), "%llu\n", static_cast<unsigned long long>(epoch_ns_));
    int fd = open(epoch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      (void)!write(fd, text, static_cast<size_t>(n));
      close(fd);
    }
  }

  std::string path = run + "/server.sock";
  listen_fd_ = WireListen(path, SOCK_NONBLOCK);
  if (listen_fd_ < 0) {
    Log("cannot listen on %s: %s", path.c_str(), strerror(errno));
    return false;
  }
  chmod(path.c_str(), 0600);

  epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (epoll_fd_ < 0 || wake_fd_ < 0) {
    Log("cannot start the loop: %s", strerror(errno));
    return false;
  }
  epoll_event ev = {};
  ev.events = EPOLLIN;
  ev.data.u64 = kTagListen | static_cast<uint32_t>(listen_fd_);
  epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, listen_fd_, &ev);
  spare_fd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
  FitLimitsToDescriptors();
  ev.data.u64 = kTagWake | static_cast<uint32_t>(wake_fd_);
  epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, wake_fd_, &ev);
  return true;
}

void Server::FitLimitsToDescriptors() {
  // Each connection takes a descriptor, and a stranger's process a pidfd
  // besides; those waiting for Hello and the server's own come on top. What
  // is left is held for processes (a mapping's memory, a thread's mailbox
  // and bell, a window's surface), within a bound of its own.
  constexpr rlim_t kOwnDescriptors = 64;
  constexpr rlim_t fixed = kMaxAwaitingHello + kOwnDescriptors;
  const rlim_t want = 2 * kMaxConns + kKeptDescriptors + fixed;
  rlimit lim = {};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return;
  if (lim.rlim_cur < want && lim.rlim_cur < lim.rlim_max) {
    lim.rlim_cur = std::min(want, lim.rlim_max);
    setrlimit(RLIMIT_NOFILE, &lim);
    getrlimit(RLIMIT_NOFILE, &lim);
  }
  rlim_t kept = kKeptDescriptors;
  if (lim.rlim_cur < want) {
    if (lim.rlim_cur < fixed + 128) {
      // Too few to share out: running out sheds the newest connection.
      Log("only %llu descriptors: no reserve for the unit's programs", static_cast<unsigned long long>(lim.rlim_cur));
      kept = lim.rlim_cur > fixed ? (lim.rlim_cur - fixed) / 4 : 0;
    } else {
      // Connections first, up to half of what is left.
      const rlim_t left = lim.rlim_cur - fixed;
      const rlim_t conns = std::min<rlim_t>(2 * kMaxConns, left / 2);
      max_conns_ = static_cast<size_t>(conns / 2);
      reserved_conns_ = max_conns_ / 4;
      kept = std::min<rlim_t>(kKeptDescriptors, left - conns);
    }
  }
  quotas_.SetBound(Kept::kDescriptors, Bound{kept, kept / 4, kept / 4});
}

void Server::Stop() {
  stopping_ = true;
  uint64_t one = 1;
  ssize_t w = write(wake_fd_, &one, sizeof(one));
  (void)w;
}

void Server::Run() {
  epoll_event events[64];
  while (!stopping_) {
    int timeout = -1;
    if (!opts_.manual_clock) {
      uint64_t next = NextDeadline();
      if (next != kForever) {
        uint64_t now = NowMs();
        timeout = next <= now ? 0 : static_cast<int>(std::min<uint64_t>(next - now, 60000));
      }
    }
    // A summary of lines a flood repeated is told once its second is over;
    // a connection that does not say Hello is dropped at its time, on a
    // unit where nothing else happens too. Both are real time.
    const uint64_t hello = DropLateHellos(false);
    const uint64_t real = RealMs();
    // Descriptors may come free otherwise than with a connection (a
    // mapping closed, a process gone): the socket is looked at again.
    if (listen_paused_ && real - listen_paused_at_ >= kListenPauseMs) ResumeListening();
    const uint64_t listen = listen_paused_ ? listen_paused_at_ + kListenPauseMs : kForever;
    const uint64_t summary = std::min(drops_.Flush(real), requests_.Flush(real));
    static_assert(SummarizedLog::kNothingWaits == kForever);
    for (uint64_t due : {summary, hello, listen}) {
      if (due == kForever) continue;
      const int wait = due <= real ? 0 : static_cast<int>(std::min<uint64_t>(due - real, 60000));
      timeout = timeout < 0 ? wait : std::min(timeout, wait);
    }
    int n = epoll_wait(epoll_fd_, events, 64, timeout);
    if (n < 0 && errno != EINTR) {
      Log("epoll_wait: %s", strerror(errno));
      break;
    }
    for (int i = 0; i < n; i++) {
      uint64_t tag = events[i].data.u64 & ~0xFFFFFFFFull;
      int fd = static_cast<int>(events[i].data.u64 & 0xFFFFFFFFu);
      if (tag == kTagListen) {
        Accept();
      } else if (tag == kTagWake) {
        uint64_t v;
        ssize_t r = read(wake_fd_, &v, sizeof(v));
        (void)r;
      } else if (tag == kTagConn) {
        auto it = conns_.find(fd);
        if (it == conns_.end()) continue;
        Conn* c = it->second.get();
        if (events[i].events & EPOLLOUT) {
          WriteTo(c);
          it = conns_.find(fd);
          if (it == conns_.end() || it->second.get() != c) continue;
          if (c->held && c->out.empty()) {
            c->held = false;
            WatchOutput(*c, false);
            ReadFrom(c);  // the request held back first, then the socket
            continue;
          }
        }
        if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR | EPOLLRDHUP)) ReadFrom(c);
      } else if (tag == kTagPidfd) {
        OnPidfd(fd);
      }
    }
    if (!opts_.manual_clock) RunTimers();
    RunPosted();
  }
}

void Server::Post(std::function<void()> fn) { posted_.push_back(std::move(fn)); }

void Server::PostFromThread(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> g(from_threads_lock_);
    from_threads_.push_back(std::move(fn));
  }
  uint64_t one = 1;
  ssize_t w = write(wake_fd_, &one, sizeof(one));
  (void)w;
}

void Server::RunPosted() {
  {
    std::lock_guard<std::mutex> g(from_threads_lock_);
    for (auto& fn : from_threads_) posted_.push_back(std::move(fn));
    from_threads_.clear();
  }
  // Posted work may post more; it runs in this round too.
  while (!posted_.empty()) {
    std::vector<std::function<void()>> batch;
    batch.swap(posted_);
    for (auto& fn : batch) fn();
  }
}

void Server::Accept() {
  for (;;) {
    // Non-blocking: no client, however slow, may stall the unit.
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno != EMFILE && errno != ENFILE) return;
      // Out of descriptors, which the kernel says whether a connection
      // waits or not: the spare one takes it if one does; if none, the loop
      // goes back to the others (it tried again here for good, never
      // seeing the process that held the descriptors end, and made room
      // for nobody by dropping the connection it had just taken).
      fd = AcceptWithSpare();
      if (fd < 0) return;
      // A connection that never said Hello makes room for it; otherwise it
      // is shed, or the loop would wake for it forever.
      bool dropped = false;
      DropLateHellos(true, &dropped);
      if (!dropped) {
        close(fd);
        fd = -1;
      }
      // Told while the spare's descriptor is free for the log's.
      if (!shedding_) Log("accept: out of descriptors; the newest connections are shed");
      shedding_ = true;
      spare_fd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
    } else {
      shedding_ = false;
    }
    DropLateHellos(false);
    auto c = std::make_unique<Conn>();
    c->fd = fd;
    c->serial = next_serial_++;
    c->awaiting_hello = true;
    awaiting_hello_++;
    hello_queue_.push_back({c->serial, {fd, RealMs()}});
    epoll_event ev = {};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.u64 = kTagConn | static_cast<uint32_t>(fd);
    epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &ev);
    conns_[fd] = std::move(c);
  }
}

// Drops connections that did not say Hello in time, and the oldest ones
// while too many wait (or, with `make_room`, one at least). Returns when
// the oldest one left must have said it (real time), or kForever.
uint64_t Server::DropLateHellos(bool make_room, bool* dropped) {
  const uint64_t now = RealMs();
  while (!hello_queue_.empty()) {
    auto [serial, at] = hello_queue_.front();
    auto it = conns_.find(at.first);
    if (it == conns_.end() || it->second->serial != serial || !it->second->awaiting_hello) {
      hello_queue_.pop_front();  // said Hello or gone
      continue;
    }
    bool late = now - at.second >= opts_.hello_within_ms;
    if (!late && !make_room && awaiting_hello_ < kMaxAwaitingHello) return at.second + opts_.hello_within_ms;
    hello_queue_.pop_front();
    LogDrop(nullptr, "dropping a connection that did not say Hello (%s)",
                late ? "too late" : "too many waiting");
    DropConn(it->second.get());
    if (dropped) *dropped = true;
    make_room = false;
  }
  return kForever;
}

int Server::AcceptWithSpare() {
  if (spare_fd_ >= 0) {
    close(spare_fd_);
    spare_fd_ = -1;
  }
  int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd >= 0) return fd;  // the caller opens the spare again
  const int err = errno;
  spare_fd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // Nothing could be freed to take it: the socket is left alone a while
  // rather than wake the loop for it at once.
  if (err != EAGAIN && err != EWOULDBLOCK) PauseListening();
  return -1;
}

void Server::PauseListening() {
  if (listen_paused_) return;
  epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, listen_fd_, nullptr);
  listen_paused_ = true;
  listen_paused_at_ = RealMs();
}

void Server::ResumeListening() {
  if (!listen_paused_) return;
  listen_paused_ = false;
  epoll_event ev = {};
  ev.events = EPOLLIN;
  ev.data.u64 = kTagListen | static_cast<uint32_t>(listen_fd_);
  epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, listen_fd_, &ev);
}

void Server::ReadFrom(Conn* c) {
  uint8_t chunk[65536];
  const int fd = c->fd;
  const uint64_t serial = c->serial;
  for (;;) {
    size_t need = sizeof(WireHeader);
    if (c->in.size() >= need) {
      WireHeader h;
      memcpy(&h, c->in.data(), sizeof(h));
      // Before Hello a connection is nobody's: it may announce little.
      // After it, no more than the op's largest request. A message's
      // descriptors come with its first byte: those read beyond it belong
      // to the messages read with it.
      const uint32_t limit = !c->process ? kMaxHelloBody : h.op < max_body_.size() ? max_body_[h.op] : kMaxHelloBody;
      const size_t whole = sizeof(h) + h.size;
      if (h.size > limit || h.nfds > c->in_fds.size() || (c->in.size() <= whole && h.nfds != c->in_fds.size())) {
        LogDrop(c, "dropping client %s (pid %u): malformed message",
                    c->process ? c->process->name.c_str() : "?", c->process ? c->process->pid : 0u);
        return DropConn(c);
      }
      need = whole;
      if (c->in.size() >= need && c->process && !c->out.empty() && IsRequest(h.op)) {
        c->held = true;
        WatchOutput(*c, true);
        return;
      }
      if (c->in.size() >= need) {
        WireMessage msg;
        msg.hdr = h;
        msg.body.assign(c->in.begin() + sizeof(h), c->in.begin() + static_cast<long>(need));
        msg.fds.assign(c->in_fds.begin(), c->in_fds.begin() + h.nfds);
        c->in_fds.erase(c->in_fds.begin(), c->in_fds.begin() + h.nfds);
        c->in.erase(c->in.begin(), c->in.begin() + static_cast<long>(need));
        if (c->in.empty()) c->in.shrink_to_fit();
        Account(*c);
        // A request read with the one before it is served now: the socket
        // may hold nothing more to wake the loop for it.
        bool more = c->in.size() >= sizeof(h);
        if (more) {
          memcpy(&h, c->in.data(), sizeof(h));
          more = c->in.size() >= sizeof(h) + h.size;
        }
        // The handler may drop the connection: nothing of `c` after this
        // unless it is still there.
        Dispatch(c, msg);
        if (!more) return;
        auto it = conns_.find(fd);
        if (it == conns_.end() || it->second->serial != serial) return;
        c = it->second.get();
        continue;
      }
    }
    // The buffer grows with the bytes that arrived, never with the size a
    // header announced. A read takes a small request whole, header and
    // body, and may take the start of the next.
    size_t have = c->in.size();
    ssize_t r = WireRecvSome(c->fd, chunk, std::min(std::max(need - have, kFirstRead), sizeof(chunk)), &c->in_fds);
    if (r > 0) {
      c->in.insert(c->in.end(), chunk, chunk + r);
      if (!Account(*c)) return DropConn(c);
    }
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (r <= 0 || c->in_fds.size() > static_cast<size_t>(kWireMaxFds)) return DropConn(c);
  }
}

void Server::WriteTo(Conn* c) {
  while (!c->out.empty()) {
    ssize_t n = WireSendSome(c->fd, c->out.data(), c->out.size(), nullptr, 0, c->out_fds.data(),
                             static_cast<int>(c->out_fds.size()));
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) return DropConn(c);
    for (int f : c->out_fds) close(f);
    c->out_fds.clear();
    c->out.erase(c->out.begin(), c->out.begin() + n);
    Account(*c);
  }
  c->out.shrink_to_fit();
  Account(*c);
  WatchOutput(*c, false);
}

bool Server::IsRequest(uint16_t op) const {
  return op != op::kHello && op != op::kBye && !(op < notices_.size() && notices_[op]);
}

void Server::WatchOutput(Conn& c, bool on) {
  epoll_event ev = {};
  ev.events = (c.held ? 0u : EPOLLIN) | EPOLLRDHUP | (on ? EPOLLOUT : 0u);
  ev.data.u64 = kTagConn | static_cast<uint32_t>(c.fd);
  epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, c.fd, &ev);
}

void Server::Dispatch(Conn* c, WireMessage& msg) {
  if (msg.hdr.op == op::kHello) {
    OnHello(c, msg);
    msg.CloseFds();
    return;
  }
  if (!c->process) {
    msg.CloseFds();
    return Refuse(*c, "request before Hello");
  }
  if (msg.hdr.op == op::kBye) {
    WireReader r = msg.reader();
    r.Get(c->exit_code);
    c->said_bye = true;
    msg.CloseFds();
    return DropConn(c);
  }
  if (msg.hdr.op < notices_.size() && notices_[msg.hdr.op]) {
    WireReader r = msg.reader();
    handlers_[msg.hdr.op](*c, r, msg);
    msg.CloseFds();
    return;
  }
  if (c->reply_owed || !c->out.empty()) {
    msg.CloseFds();
    return Refuse(*c, "request while one is pending");
  }
  c->reply_owed = true;
  c->pending_op = msg.hdr.op;
  // The caller's clock token is taken in only now that the server holds
  // its request: time cannot step past a deadline the server does not
  // know yet.
  c->clock_token = (msg.hdr.flags & kWireClockToken) != 0;
  if (c->clock_token) ClockIdleToken();
  if (msg.hdr.op >= handlers_.size() || !handlers_[msg.hdr.op]) {
    msg.CloseFds();
    LogRequest(*c, "unknown op 0x%04x from %s (pid %u)", msg.hdr.op, c->process->name.c_str(), c->process->pid);
    return Reply(*c, 120 /* ERROR_CALL_NOT_IMPLEMENTED */);
  }
  WireReader r = msg.reader();
  handlers_[msg.hdr.op](*c, r, msg);
  msg.CloseFds();  // handlers that keep a descriptor take it out of msg.fds
}

void Server::OnHello(Conn* c, WireMessage& msg) {
  if (c->process) return Refuse(*c, "second Hello");
  WireReader r = msg.reader();
  uint32_t claimed_pid = 0, token = 0;
  std::string name;
  std::u16string ce_path;
  r.Get(claimed_pid);
  r.Get(token);
  r.GetStr8(name, kMaxProcessName);
  r.GetStr(ce_path, 260);
  if (!r.AtEnd()) return Refuse(*c, "Hello: malformed");

  // The kernel says who is calling; the claim must match.
  ucred cred = {};
  socklen_t len = sizeof(cred);
  if (getsockopt(c->fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || static_cast<uint32_t>(cred.pid) != claimed_pid)
    return Refuse(*c, "Hello: pid does not match the peer");
  uint32_t pid = static_cast<uint32_t>(cred.pid);

  Process* p = FindProcess(pid);
  if (!p) {
    auto np = std::make_unique<Process>();
    np->pid = pid;
    np->name = name;
    np->ce_path = ce_path;
    np->process_object = std::make_shared<EndObject>(op::ObjectType::kProcess, pid);
    np->serial = next_process_serial_++;
    np->quotas = &quotas_;
    np->own = IsUnitProgram(pid, opts_.unit_root);
    if (np->own) np->daemon = UnitDaemonName(pid, opts_.unit_root);
    p = np.get();
    processes_[pid] = std::move(np);
    WatchProcess(p);
  } else if (p->gone) {
    return Refuse(*c, "Hello: process already ended");
  } else if (p->threads.size() >= kMaxConnsPerProcess) {
    return Refuse(*c, "Hello: too many connections of the process");
  }
  if (p->name.empty()) p->name = name;
  if (!RoomFor(*p)) {
    // Silently after the first: a flood would fill the log too.
    c->reply_owed = false;
    shutdown(c->fd, SHUT_RDWR);
    return;
  }

  KernelObjects* objects = Find<KernelObjects>();
  std::shared_ptr<EndObject> thread_obj;
  uint32_t tid = 0;
  if (token) {
    thread_obj = objects->ClaimThread(*p, token);
    if (!thread_obj) return Refuse(*c, "Hello: unknown thread token");
    tid = token;
  } else {
    tid = NewThreadId();
    thread_obj = objects->NewThreadObject(tid);
  }
  c->tid = tid;
  c->process = p;
  c->awaiting_hello = false;
  awaiting_hello_--;
  c->thread_object = thread_obj;
  (p->own ? own_conns_ : stranger_conns_)++;
  p->threads.push_back(c);
  threads_[tid] = c;

  WireWriter w;
  w.Put(p->pid);
  w.Put(tid);
  w.Put(epoch_ns_);
  w.Put(static_cast<uint8_t>(opts_.manual_clock ? 1 : 0));
  c->reply_owed = true;
  Reply(*c, 0, w);
}

void Server::Reply(Conn& c, int32_t status, const WireWriter& w, const int* fds, int nfds) {
  if (!c.reply_owed) {
    Log("internal: second reply to %s (op 0x%04x)", c.process ? c.process->name.c_str() : "?", c.pending_op);
    return;
  }
  c.reply_owed = false;
  // The caller runs again: its token is back before it can see the answer.
  if (c.clock_token) {
    c.clock_token = false;
    ClockGiveToken();
  }
  if (w.size() > kWireMaxBody || nfds < 0 || nfds > kWireMaxFds) {
    Log("internal: reply to %s too large (op 0x%04x)", c.process ? c.process->name.c_str() : "?", c.pending_op);
    shutdown(c.fd, SHUT_RDWR);
    return;
  }
  WireHeader h{static_cast<uint32_t>(w.size()), c.pending_op, static_cast<uint8_t>(nfds), 0, status};
  ssize_t n = WireSendSome(c.fd, &h, sizeof(h), w.bytes().data(), w.size(), fds, nfds);
  if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
    // The client is gone; its hang-up is handled by the loop.
    shutdown(c.fd, SHUT_RDWR);
    return;
  }
  size_t sent = n > 0 ? static_cast<size_t>(n) : 0;
  if (sent == sizeof(h) + w.size()) return;
  // The rest goes as the client reads (WriteTo).
  const uint8_t* hb = reinterpret_cast<const uint8_t*>(&h);
  if (sent < sizeof(h)) c.out.assign(hb + sent, hb + sizeof(h));
  size_t body_sent = sent > sizeof(h) ? sent - sizeof(h) : 0;
  c.out.insert(c.out.end(), w.bytes().begin() + static_cast<long>(body_sent), w.bytes().end());
  if (!Account(c)) {
    // The loop drops it at the hang-up.
    shutdown(c.fd, SHUT_RDWR);
    return;
  }
  if (sent == 0) {
    // The objects behind the descriptors may go before the client reads.
    for (int i = 0; i < nfds; i++) {
      int copy = fcntl(fds[i], F_DUPFD_CLOEXEC, 0);
      if (copy < 0) {
        shutdown(c.fd, SHUT_RDWR);
        return;
      }
      c.out_fds.push_back(copy);
    }
  }
  WatchOutput(c, true);
}

void Server::Withdraw(Conn& c) {
  c.reply_owed = false;
  if (c.clock_token) {
    c.clock_token = false;
    ClockGiveToken();
  }
}

void Server::Refuse(Conn& c, const char* why) {
  LogDrop(&c, "dropping client %s (pid %u): %s", c.process ? c.process->name.c_str() : "?",
              c.process ? c.process->pid : 0u, why);
  // The loop notices the hang-up and cleans up; dropping here could free
  // the Conn under a handler that still holds it.
  c.reply_owed = false;
  shutdown(c.fd, SHUT_RDWR);
}

bool Server::RoomFor(const Process& p) {
  const size_t total = own_conns_ + stranger_conns_;
  if (total < max_conns_ && (p.own || stranger_conns_ < max_conns_ - reserved_conns_)) {
    refusing_conns_ = false;
    return true;
  }
  if (!refusing_conns_)
    Log("too many connections (%zu, %zu of them strangers'); refusing %s (pid %u) and others until some end", total,
        stranger_conns_, p.name.c_str(), p.pid);
  refusing_conns_ = true;
  return false;
}

bool Server::Account(Conn& c) {
  const bool own = c.process && c.process->own;
  const size_t now = c.in.size() + c.out.size();
  buffered_ = buffered_ - c.buffered + now;
  if (!own) stranger_buffered_ = stranger_buffered_ - c.buffered + now;
  const bool grew = now > c.buffered;
  c.buffered = now;
  if (!grew || (buffered_ <= kMaxBuffered && (own || stranger_buffered_ <= kMaxBuffered - kReservedBuffered))) {
    if (grew) refusing_bytes_ = false;
    return true;
  }
  if (!refusing_bytes_)
    Log("buffers full (%llu bytes, %llu of them strangers'); dropping client %s (pid %u) and others until some drain",
        static_cast<unsigned long long>(buffered_), static_cast<unsigned long long>(stranger_buffered_),
        c.process ? c.process->name.c_str() : "?", c.process ? c.process->pid : 0u);
  refusing_bytes_ = true;
  return false;
}

void Server::DropConn(Conn* c) {
  int fd = c->fd;
  epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
  buffered_ -= c->buffered;
  if (!(c->process && c->process->own)) stranger_buffered_ -= c->buffered;
  c->buffered = 0;
  if (c->process) {
    (c->process->own ? own_conns_ : stranger_conns_)--;
    for (auto& s : services_) s->OnThreadGone(*c);
    auto& v = c->process->threads;
    for (size_t i = 0; i < v.size(); i++) {
      if (v[i] == c) {
        v.erase(v.begin() + static_cast<long>(i));
        break;
      }
    }
    threads_.erase(c->tid);
  }
  if (c->awaiting_hello) awaiting_hello_--;
  close(fd);
  conns_.erase(fd);
  ResumeListening();
}

void Server::WatchProcess(Process* p) {
  if (p->pid == static_cast<uint32_t>(getpid())) return;  // the in-process test unit
  if (p->pidfd < 0) p->pidfd = PidfdOpen(static_cast<pid_t>(p->pid));
  if (p->pidfd < 0) return;
  epoll_event ev = {};
  ev.events = EPOLLIN;
  ev.data.u64 = kTagPidfd | static_cast<uint32_t>(p->pidfd);
  epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, p->pidfd, &ev);
  pidfds_[p->pidfd] = p->pid;
}

Process* Server::AddSpawnedProcess(uint32_t pid, int pidfd, std::string name, std::u16string ce_path) {
  auto np = std::make_unique<Process>();
  np->pid = pid;
  np->pidfd = pidfd;
  np->spawned = true;
  np->name = std::move(name);
  np->ce_path = std::move(ce_path);
  np->process_object = std::make_shared<EndObject>(op::ObjectType::kProcess, pid);
  np->serial = next_process_serial_++;
  np->quotas = &quotas_;
  np->own = true;
  Process* p = np.get();
  processes_[pid] = std::move(np);
  WatchProcess(p);
  return p;
}

void Server::OnPidfd(int fd) {
  auto it = pidfds_.find(fd);
  if (it == pidfds_.end()) return;
  uint32_t pid = it->second;
  pidfds_.erase(it);
  epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
  close(fd);
  Process* p = FindProcess(pid);
  if (!p) return;
  p->pidfd = -1;
  if (p->spawned) {
    int status = 0;
    if (waitpid(static_cast<pid_t>(pid), &status, WNOHANG) == static_cast<pid_t>(pid)) {
      if (WIFSIGNALED(status)) p->end_signal = WTERMSIG(status);
      // A signal not TerminateProcess's own outranks the code told on the
      // way out: a static destructor that crashed after ExitProcess(0) is
      // a crash to whoever waits for the program, not an end it asked for.
      if (WIFSIGNALED(status) && !p->terminated) {
        p->exit_code = 0xC0000000u | static_cast<uint32_t>(WTERMSIG(status));
        p->exit_code_known = true;
      } else if (!p->exit_code_known && WIFEXITED(status)) {
        p->exit_code = static_cast<uint32_t>(WEXITSTATUS(status));
      }
    }
  }
  ProcessGone(p);
}

void Server::ProcessGone(Process* p) {
  // Its threads' connections may still be open in our buffers; end them first.
  std::vector<Conn*> threads = p->threads;
  for (Conn* c : threads) DropConn(c);
  p->gone = true;
  for (auto& s : services_) s->OnProcessGone(*p);
  quotas_.ProcessGone(*p);
  processes_.erase(p->pid);
}

Process* Server::FindProcess(uint32_t pid) {
  auto it = processes_.find(pid);
  return it == processes_.end() ? nullptr : it->second.get();
}

Conn* Server::FindThread(uint32_t tid) {
  auto it = threads_.find(tid);
  return it == threads_.end() ? nullptr : it->second;
}

uint64_t Server::AddTimer(uint64_t deadline_ms, std::function<void()> fn) {
  uint64_t id = next_timer_id_++;
  timers_[id] = Timer{deadline_ms, id, std::move(fn)};
  timer_order_.emplace(deadline_ms, id);
  return id;
}

void Server::CancelTimer(uint64_t id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  auto range = timer_order_.equal_range(it->second.deadline);
  for (auto o = range.first; o != range.second; ++o) {
    if (o->second == id) {
      timer_order_.erase(o);
      break;
    }
  }
  timers_.erase(it);
}

uint64_t Server::NextDeadline() const { return timer_order_.empty() ? kForever : timer_order_.begin()->first; }

void Server::RunTimers() {
  // In deadline order; a timer added by a firing one runs too if already due.
  for (;;) {
    if (timer_order_.empty()) return;
    auto first = timer_order_.begin();
    if (first->first > NowMs()) return;
    uint64_t id = first->second;
    timer_order_.erase(first);
    auto it = timers_.find(id);
    if (it == timers_.end()) continue;
    std::function<void()> fn = std::move(it->second.fn);
    timers_.erase(it);
    fn();
  }
}

}  // namespace hu::server
