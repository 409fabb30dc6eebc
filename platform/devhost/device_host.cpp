#include "devhost/device_host.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <system_error>

#include "core/client.h"
#include "core/clock.h"
#include "core/file_ops.h"
#include "core/handles.h"
#include "core/log.h"
#include "core/unit.h"
#include "core/utf.h"
#include "devhost/registry_bridge.h"
#include "devices/mmio.h"
#include "protocol/byte_runs.h"
#include "protocol/device.h"
#include "protocol/kernel.h"

namespace hu::devhost {

namespace {

constexpr uint32_t kDriverFailed = 0xFFFFFFFFu;  // what Read, Write and Seek return on failure

// Marks a client's thread as inside a driver's Read, Write, Seek or
// IOControl, for Stop.
class InDriver {
 public:
  explicit InDriver(std::atomic<bool>& flag) : flag_(flag) { flag_ = true; }
  ~InDriver() { flag_ = false; }
  InDriver(const InDriver&) = delete;
  InDriver& operator=(const InDriver&) = delete;

 private:
  std::atomic<bool>& flag_;
};

// Calls one entry point of the driver behind an open device (`present`:
// the driver has it); `call` returns whether it succeeded. The Win32
// error: the one the driver set, ERROR_GEN_FAILURE when it failed without
// one, 0 on success. A device being removed takes no new call: its
// handles fail as they do once it is gone.
template <class Call>
uint32_t CallDriver(std::atomic<bool>& in_driver, const OpenDevice* o, bool present, Call call) {
  if (!o) return ERROR_INVALID_HANDLE;
  if (!present) return ERROR_NOT_SUPPORTED;
  InDriver inside(in_driver);
  if (!o->driver->Enter()) return ERROR_INVALID_HANDLE;
  SetLastError(0);
  bool ok = call();
  DWORD e = ok ? 0 : GetLastError();
  o->driver->Leave();
  if (ok) return 0;
  return e ? e : ERROR_GEN_FAILURE;
}

uint64_t RealMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

// The largest body each request may announce: the ops that carry a
// caller's buffers say their own, every other request is a few numbers
// and a name or two.
uint32_t MaxRequestBody(const WireHeader& h, const void*) {
  constexpr uint32_t kBuffer = 4 + op::kMaxDeviceIo;  // a length and its bytes
  switch (h.op) {
    case op::kDevWrite: return 8 + kBuffer;
    case op::kDevIoControl: return 32 + 2 * kBuffer;
    case op::kKernelIo: return 32 + 2 * kBuffer;
    default: return kMaxRequestBody;
  }
}

// The largest out buffer a connection's thread keeps between I/O-control
// calls.
constexpr size_t kKeptIoControlBuffer = 64 * 1024;

uint32_t MaxHelloBody(const WireHeader&, const void*) { return kMaxHelloBody; }

}  // namespace

struct DeviceHost::Client {
  std::mutex lock;  // fd: Serve closes it, Stop shuts it down; and the two below
  int fd = -1;
  // Stop left the thread inside a driver: the host may be gone when the
  // call returns, so the thread ends without touching it.
  bool detached = false;
  // The thread is past its last driver call and settles with the host:
  // Stop waits for it.
  bool leaving = false;
  Caller caller;
  std::thread thread;
  std::atomic<bool> stop{false};       // Stop has begun: no further request
  std::atomic<bool> done{false};       // Serve has returned its connection
  std::atomic<bool> in_driver{false};  // set before a driver call is admitted
  // Under the host's lock: waiting for its Hello since `accepted_ms`, or
  // counted as one of the unit's own programs or a stranger's.
  bool awaiting_hello = true;
  uint64_t accepted_ms = 0;
  bool own = false;
};

DeviceHost::DeviceHost()
    : drops_("connections dropped", [](const std::string& line) { LogText("devhost: " + line); }) {
  board_ = std::make_unique<Board>([](uint32_t handle) {
    // The host's own server handle on the caller's event.
    WireWriter w;
    w.Put(handle);
    w.Put(op::kEventActionSet);
    ServerCall(op::kEventSet, w);
  });
  board_->close_handle = [](uint32_t handle) {
    WireWriter w;
    w.Put(handle);
    ServerCall(op::kCloseHandle, w);
  };
}

DeviceHost::~DeviceHost() {
  Stop();
  if (listen_fd_ >= 0) close(listen_fd_);
  if (wake_fd_ >= 0) close(wake_fd_);
  if (server_pidfd_ >= 0) close(server_pidfd_);
  board_.reset();
}

bool DeviceHost::Start() {
  std::string run = UnitRunDir();
  mkdir(run.c_str(), 0700);
  std::string path = run + "/devhost.sock";
  // Non-blocking: Stop takes the connections still waiting while Run may
  // be taking them too.
  listen_fd_ = WireListen(path, SOCK_NONBLOCK);
  if (listen_fd_ < 0) {
    LogText("devhost: cannot listen on " + path + ": " + strerror(errno));
    return false;
  }
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) return false;
  // InterruptInitialize gives the host a handle on the caller's event,
  // which the server can only do for a process it knows: introduce the
  // host before any client can ask.
  if (!ServerAvailable()) LogText("devhost: the unit server does not answer; interrupts cannot be bound");
  WatchServer();
  return true;
}

void DeviceHost::WatchServer() {
  // The server watches the host; the host watches the server: a unit that
  // lost either is told in the log.
  std::string text;
  if (ReadUnitFile(UnitRunDir() + "/unitd.pid", &text) != 0) return;  // not a unit the launcher started
  unsigned long pid = 0;
  bool read = sscanf(text.c_str(), "%lu", &pid) == 1;
  if (!read || pid == 0 || UnitDaemonName(static_cast<uint32_t>(pid), UnitRoot()) != "unitd") return;
  server_pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  server_pid_ = static_cast<uint32_t>(pid);
}

void DeviceHost::NoteDrop(const std::string& line) {
  // Run waits for the summary's second to end.
  if (drops_.Note(RealMs(), line) && wake_fd_ >= 0) {
    uint64_t one = 1;
    ssize_t n = write(wake_fd_, &one, sizeof(one));
    (void)n;
  }
}

void DeviceHost::Run() {
  uint64_t next_deadline = kForever;
  while (!stopping_.load()) {
    pollfd p[3] = {{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}, {server_pidfd_, POLLIN, 0}};
    // Stop writes the wake descriptor, as does a drop that begins a
    // summary; a Hello's deadline and the summary's end the wait too.
    uint64_t now = RealMs();
    const uint64_t due = std::min(next_deadline, drops_.Flush(now));
    int timeout = due == kForever ? -1 : due <= now ? 0 : static_cast<int>(due - now);
    int r = poll(p, server_pidfd_ >= 0 ? 3 : 2, timeout);
    if (r < 0 && errno != EINTR) break;
    if (stopping_.load()) break;
    if (r > 0 && (p[1].revents & POLLIN)) {
      uint64_t v;
      ssize_t n = read(wake_fd_, &v, sizeof(v));
      (void)n;
    }
    if (r > 0 && server_pidfd_ >= 0 && (p[2].revents & POLLIN)) {
      struct stat st;
      if (stat((UnitRunDir() + "/stopping").c_str(), &st) != 0)
        LogText("devhost: the unit server (pid " + std::to_string(server_pid_) +
                ") ended while the unit ran; the unit's programs cannot go on without it");
      close(server_pidfd_);
      server_pidfd_ = -1;
    }
    if (r > 0 && (p[0].revents & POLLIN)) {
      int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        std::lock_guard<std::mutex> g(lock_);
        // Stop may have taken the clients meanwhile: one added now would
        // never be told to end, nor joined.
        if (stopping_.load()) {
          close(fd);
        } else {
          auto c = std::make_shared<Client>();
          c->fd = fd;
          c->accepted_ms = RealMs();
          try {
            c->thread = std::thread([this, c] { Serve(c.get()); });
            clients_.push_back(c);
            awaiting_++;
          } catch (const std::system_error& e) {
            // Out of threads: this connection is refused, the host goes on.
            LogText(std::string("devhost: cannot serve a new connection: ") + e.what());
            close(fd);
          }
        }
      }
    }
    next_deadline = DropLateHellos(RealMs());
    SweepDeadProcesses();
    ReapClients();
  }
}

uint64_t DeviceHost::DropLateHellos(uint64_t now_ms) {
  std::lock_guard<std::mutex> g(lock_);
  // clients_ is in the order of their connections: the oldest first.
  size_t waiting = awaiting_;
  uint64_t next = kForever;
  for (auto& c : clients_) {
    if (!c->awaiting_hello || c->done) continue;
    bool late = now_ms - c->accepted_ms >= kHelloWithinMs;
    if (late || waiting > kMaxAwaitingHello) {
      NoteDrop(std::string("dropping a connection that did not say Hello (") + (late ? "too late" : "too many waiting") +
               ")");
      // Its thread ends its wait and counts it out.
      c->awaiting_hello = false;
      awaiting_--;
      std::lock_guard<std::mutex> cg(c->lock);
      if (c->fd >= 0) shutdown(c->fd, SHUT_RDWR);
      waiting--;
      continue;
    }
    next = std::min(next, c->accepted_ms + kHelloWithinMs);
  }
  return next;
}

bool DeviceHost::Admit(Client* c) {
  // Read before the lock: it asks the kernel about the caller.
  bool own = IsUnitProgram(c->caller.pid, UnitRoot());
  std::lock_guard<std::mutex> g(lock_);
  if (!c->awaiting_hello) return false;  // dropped meanwhile
  c->awaiting_hello = false;
  awaiting_--;
  size_t total = own_clients_ + stranger_clients_;
  if (total >= kMaxClients || (!own && stranger_clients_ >= kMaxClients - kReservedClients)) {
    if (!refusing_)
      LogText("devhost: too many connections; refusing " + c->caller.process + " (pid " +
              std::to_string(c->caller.pid) + ") and others until some end");
    refusing_ = true;
    return false;
  }
  refusing_ = false;
  c->own = own;
  (own ? own_clients_ : stranger_clients_)++;
  return true;
}

void DeviceHost::ReapClients() {
  std::vector<std::shared_ptr<Client>> gone;
  {
    std::lock_guard<std::mutex> g(lock_);
    for (auto it = clients_.begin(); it != clients_.end();) {
      if ((*it)->done) {
        gone.push_back(std::move(*it));
        it = clients_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& c : gone) c->thread.join();
}

void DeviceHost::Stop() {
  if (stopping_.exchange(true)) return;
  if (wake_fd_ >= 0) {
    uint64_t one = 1;
    ssize_t n = write(wake_fd_, &one, sizeof(one));
    (void)n;
  }
  std::vector<std::shared_ptr<Client>> clients;
  {
    std::lock_guard<std::mutex> g(lock_);
    // No connection is taken from now on, and those not yet taken are
    // closed: a thread whose first call comes now (a simulator's, a
    // driver's own from its Deinit) fails at once instead of waiting for a
    // hello nobody answers.
    if (listen_fd_ >= 0) {
      shutdown(listen_fd_, SHUT_RDWR);
      for (int fd; (fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) close(fd);
    }
    // No new request either; the calls in flight go on.
    for (auto& c : clients_) {
      c->stop = true;
      std::lock_guard<std::mutex> cg(c->lock);
      if (c->fd >= 0) shutdown(c->fd, SHUT_RDWR);
    }
    clients.swap(clients_);
  }
  drivers_.UnloadAll();
  for (auto& c : clients) {
    bool detach;
    {
      std::lock_guard<std::mutex> cg(c->lock);
      detach = c->in_driver.load() && !c->leaving;
      c->detached = detach;
    }
    if (detach) {
      LogText("devhost: a call of " + c->caller.process +
              " is still inside a driver; its connection ends when the call returns");
      c->thread.detach();
    } else {
      c->thread.join();
    }
  }
  unlink((UnitRunDir() + "/devhost.sock").c_str());
}

void DeviceHost::SweepDeadProcesses() {
  // Handles of a process that ended are closed for it, as the device
  // manager did.
  std::vector<uint32_t> pids = drivers_.Pids();
  for (size_t i = 0; i < pids.size(); i++) {
    if (kill(static_cast<pid_t>(pids[i]), 0) != 0 && errno == ESRCH) drivers_.CloseAllOf(pids[i]);
  }
}

// Touches nothing of the host after a driver's Read, Write, Seek or
// IOControl returns but its own client (see clients_).
void DeviceHost::Serve(Client* c) {
  WireRecvLimits hello_limits;
  hello_limits.max_body = MaxHelloBody;
  WireMessage hello;
  bool ok = WireRecv(c->fd, hello, hello_limits) && hello.hdr.op == op::kDevHello;
  if (ok) {
    WireReader r = hello.reader();
    r.Get(c->caller.pid);
    r.GetStr8(c->caller.process, 256);
    ok = r.AtEnd();
  }
  if (ok) {
    // Opens belong to the pid, and end with it: the kernel says who calls.
    ucred cred = {};
    socklen_t len = sizeof(cred);
    ok = getsockopt(c->fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 &&
         static_cast<uint32_t>(cred.pid) == c->caller.pid;
    if (!ok) NoteDrop("a client claimed another process's id; connection dropped");
  }
  hello.CloseFds();
  bool admitted = ok && Admit(c);
  ok = admitted;
  if (ok) {
    WireWriter w;
    w.Put(static_cast<uint32_t>(getpid()));
    WireHeader h{static_cast<uint32_t>(w.size()), op::kDevHello, 0, 0, 0};
    ok = WireSend(c->fd, h, w.bytes().data(), nullptr, 0);
  }
  WireRecvLimits limits;
  limits.max_body = MaxRequestBody;
  limits.in_flight = &in_flight_;
  limits.max_in_flight = kMaxBodiesInFlight;
  // Strangers' requests leave a share for the unit's own programs.
  if (!c->own) {
    limits.share_in_flight = &stranger_in_flight_;
    limits.max_share_in_flight = kMaxBodiesInFlight - kReservedBodiesInFlight;
  }
  while (ok && !c->stop.load()) {
    WireMessage m;
    errno = 0;
    if (!WireRecv(c->fd, m, limits)) {
      const int err = errno;
      if (err == EMSGSIZE || err == EBADMSG || err == ENOBUFS) {
        const std::string line = std::string(err == EMSGSIZE  ? "a request larger than its operation takes"
                                             : err == EBADMSG ? "a request whose descriptors did not come with it"
                                                              : "a request over the host's buffers") +
                                 " from " + c->caller.process + "; connection dropped";
        // The unit's own programs do not flood: each of theirs is told whole.
        if (c->own) LogText("devhost: " + line);
        else NoteDrop(line);
      }
      break;
    }
    m.CloseFds();  // no request carries descriptors
    served_.fetch_add(1, std::memory_order_relaxed);
    WireWriter w;
    int32_t status = 0;
    std::vector<int> fds;
    status = -1;
    // A caller that takes part in stepping when quiet lent this thread its
    // clock token for the call: the driver's sleeps here count as its own.
    ClockCountThisThread((m.hdr.flags & kWireClockToken) != 0 && ClockStepsWhenQuiet());
    Dispatch(*c, m, w, &status, &fds);
    ClockCountThisThread(false);
    if (status < 0) {
      char op[8];
      snprintf(op, sizeof(op), "%04x", m.hdr.op);
      const std::string line =
          "malformed request 0x" + std::string(op) + " from " + c->caller.process + "; connection dropped";
      // The unit's own programs do not flood: each of theirs is told whole.
      if (c->own) LogText("devhost: " + line);
      else NoteDrop(line);
      break;
    }
    WireHeader h{static_cast<uint32_t>(w.size()), m.hdr.op, 0, 0, status};
    bool sent = WireSend(c->fd, h, w.bytes().data(), fds.data(), static_cast<int>(fds.size()));
    for (int fd : fds) close(fd);
    if (!sent) break;
  }
  bool detached;
  {
    std::lock_guard<std::mutex> g(c->lock);
    c->leaving = true;
    detached = c->detached;
  }
  if (!detached) {
    std::lock_guard<std::mutex> g(lock_);
    if (admitted) (c->own ? own_clients_ : stranger_clients_)--;
    if (c->awaiting_hello) {
      c->awaiting_hello = false;
      awaiting_--;
    }
  }
  std::lock_guard<std::mutex> g(c->lock);
  close(c->fd);
  c->fd = -1;
  c->done = true;
}

// Fills `w` with the reply, `*status` with its Win32 status and `fds` with
// descriptors that go beside it (the caller closes them); leaves `*status`
// negative for a malformed request.
void DeviceHost::Dispatch(Client& c, WireMessage& m, WireWriter& w, int32_t* status, std::vector<int>* fds) {
  WireReader r = m.reader();
  const Caller& who = c.caller;
  auto done = [&](uint32_t error) { *status = static_cast<int32_t>(error); };
  switch (m.hdr.op) {
    case op::kDevOpen: {
      std::u16string name;
      uint32_t access = 0, share = 0;
      r.GetStr(name, op::kMaxDevicePath);
      r.Get(access);
      r.Get(share);
      if (!r.AtEnd()) return;
      uint32_t error = 0;
      uint32_t id = drivers_.Open(name, access, share, who.pid, &error);
      w.Put(id);
      return done(id ? 0 : error);
    }
    case op::kDevClose: {
      uint32_t id = r.Take<uint32_t>();
      if (!r.AtEnd()) return;
      uint32_t error = 0;
      return done(drivers_.Close(id, &error) ? 0 : error);
    }
    case op::kDevRead: {
      uint32_t id = r.Take<uint32_t>();
      uint32_t count = r.Take<uint32_t>();
      if (!r.AtEnd() || count > op::kMaxDeviceIo) return;
      auto o = drivers_.Find(id);
      std::vector<uint8_t> buf(count);
      uint32_t result = kDriverFailed;
      uint32_t error = CallDriver(c.in_driver, o.get(), o && o->driver->read, [&] {
        result = o->driver->read(o->context, buf.data(), count);
        return result != kDriverFailed;
      });
      w.Put(result);
      // The driver wrote into the caller's buffer, whatever its answer
      // counts (bytes or records): all of it goes back.
      w.PutBytes(buf.data(), result == kDriverFailed ? 0 : count);
      return done(error);
    }
    case op::kDevWrite: {
      uint32_t id = r.Take<uint32_t>();
      std::vector<uint8_t> data;
      r.GetBytes(data, op::kMaxDeviceIo);
      if (!r.AtEnd()) return;
      auto o = drivers_.Find(id);
      uint32_t result = kDriverFailed;
      uint32_t error = CallDriver(c.in_driver, o.get(), o && o->driver->write, [&] {
        result = o->driver->write(o->context, data.data(), static_cast<DWORD>(data.size()));
        return result != kDriverFailed;
      });
      w.Put(result);
      return done(error);
    }
    case op::kDevSeek: {
      uint32_t id = r.Take<uint32_t>();
      int32_t amount = r.Take<int32_t>();
      uint32_t method = r.Take<uint32_t>();
      if (!r.AtEnd()) return;
      auto o = drivers_.Find(id);
      uint32_t result = kDriverFailed;
      uint32_t error = CallDriver(c.in_driver, o.get(), o && o->driver->seek, [&] {
        result = o->driver->seek(o->context, amount, method);
        return result != kDriverFailed;
      });
      w.Put(result);
      return done(error);
    }
    case op::kDevIoControl: {
      uint32_t id = r.Take<uint32_t>();
      uint32_t code = r.Take<uint32_t>();
      uint8_t has_in = r.Take<uint8_t>();
      std::vector<uint8_t> in;
      // Kept by the connection's thread from call to call: a poll with a
      // large buffer neither allocates nor gives memory back each time.
      static thread_local std::vector<uint8_t> out;
      r.GetBytes(in, op::kMaxDeviceIo);
      uint8_t has_out = r.Take<uint8_t>();
      uint32_t out_size = r.Take<uint32_t>();
      if (out_size > op::kMaxDeviceIo) return;
      std::vector<uint8_t> sent;  // the caller's bytes up to its last that is not zero
      r.GetBytes(sent, out_size);
      uint8_t has_returned = r.Take<uint8_t>();
      uint32_t returned = r.Take<uint32_t>();
      if (!r.AtEnd()) return;
      out.assign(out_size, 0);
      std::copy(sent.begin(), sent.end(), out.begin());
      auto o = drivers_.Find(id);
      BOOL result = FALSE;
      uint32_t error = CallDriver(c.in_driver, o.get(), o && o->driver->iocontrol, [&] {
        // Empty buffers still get a valid address, as a caller's would.
        uint8_t dummy_in = 0, dummy_out = 0;
        DWORD ret = returned;
        result = o->driver->iocontrol(o->context, code, has_in ? (in.empty() ? &dummy_in : in.data()) : nullptr,
                                      static_cast<DWORD>(in.size()),
                                      has_out ? (out.empty() ? &dummy_out : out.data()) : nullptr,
                                      static_cast<DWORD>(out.size()), has_returned ? &ret : nullptr);
        returned = ret;
        return result != FALSE;
      });
      w.Put(static_cast<uint32_t>(result ? 1 : 0));
      // Only the stretch the driver changed goes back: the caller's buffer
      // holds the rest as it was.
      // Past the caller's bytes its buffer holds zeros.
      const size_t held = sent.size();
      size_t first = SameBytesAtStart(out.data(), sent.data(), held);
      if (first == held) first += ZeroBytesAtStart(out.data() + held, out.size() - held);
      size_t last = held + BytesUpToLastNonZero(out.data() + held, out.size() - held);
      if (last == held) last = held - SameBytesAtEnd(out.data(), sent.data(), held);
      if (last < first) last = first;
      w.Put(static_cast<uint32_t>(first));
      w.PutBytes(out.data() + first, static_cast<uint32_t>(last - first));
      w.Put(returned);
      // A rare large buffer is not kept: many connections hold one each.
      if (out.capacity() > kKeptIoControlBuffer) std::vector<uint8_t>().swap(out);
      return done(error);
    }
    case op::kDevInfo: {
      uint32_t id = r.Take<uint32_t>();
      if (!r.AtEnd()) return;
      auto o = drivers_.Find(id);
      if (!o) {
        w.Put(0u);
        w.PutStr(u"");
        w.PutStr(u"");
        w.PutStr(u"");
        return done(ERROR_INVALID_HANDLE);
      }
      const Driver& d = *o->driver;
      w.Put(d.handle);
      w.PutStr(d.LegacyName());
      w.PutStr(d.key);
      w.PutStr(u"$device\\" + d.prefix + static_cast<char16_t>(u'0' + d.index));
      return done(0);
    }
    case op::kDevRegister: {
      std::u16string prefix, dll;
      uint32_t index = 0, context = 0;
      r.GetStr(prefix, op::kMaxDevicePath);
      r.Get(index);
      r.GetStr(dll, op::kMaxDevicePath);
      r.Get(context);
      if (!r.AtEnd()) return;
      uint32_t error = 0;
      uint32_t h = drivers_.Load(prefix, index, dll, u"", reinterpret_cast<const void*>(static_cast<uintptr_t>(context)),
                                 false, &error);
      if (h) WriteActiveKey(*drivers_.DriverOf(h));
      w.Put(h);
      return done(h ? 0 : error);
    }
    case op::kDevActivate: {
      std::u16string key;
      r.GetStr(key, op::kMaxDevicePath);
      if (!r.AtEnd()) return;
      std::u16string prefix, dll;
      uint32_t index = 0;
      uint32_t error = 0;
      uint32_t h = 0;
      if (!ReadDeviceKey(key, &prefix, &dll, &index, &error)) {
        w.Put(0u);
        return done(error);
      }
      h = drivers_.Load(prefix, index, dll, key, nullptr, true, &error);
      if (h) WriteActiveKey(*drivers_.DriverOf(h));
      w.Put(h);
      return done(h ? 0 : error);
    }
    case op::kDevDeregister:
    case op::kDevDeactivate: {
      uint32_t h = r.Take<uint32_t>();
      if (!r.AtEnd()) return;
      std::shared_ptr<Driver> d = drivers_.DriverOf(h);
      uint32_t error = 0;
      bool ok = drivers_.Unload(h, &error);
      if (ok && d) RemoveActiveKey(*d);
      return done(ok ? 0 : error);
    }
    case op::kDevList: {
      if (!r.AtEnd()) return;
      auto list = drivers_.List();
      w.Put(static_cast<uint32_t>(list.size()));
      for (const auto& e : list) {
        w.Put(e.handle);
        w.Put(e.active);
        w.PutStr(e.legacy);
        w.PutStr(e.dll);
        w.PutStr(e.key);
        w.Put(e.opens);
      }
      return done(0);
    }
    case op::kKernelIo: {
      uint32_t code = r.Take<uint32_t>();
      uint8_t has_in = r.Take<uint8_t>();
      std::vector<uint8_t> in, out;
      r.GetBytes(in, op::kMaxDeviceIo);
      uint8_t has_out = r.Take<uint8_t>();
      r.GetBytes(out, op::kMaxDeviceIo);
      if (!r.AtEnd()) return;
      uint32_t returned = 0, error = 0;
      bool ok = board_->KernelIo(who, code, has_in ? in.data() : nullptr, static_cast<uint32_t>(in.size()), &out,
                                 has_out != 0, &returned, &error);
      w.Put(static_cast<uint32_t>(ok ? 1 : 0));
      w.PutBytes(out.data(), static_cast<uint32_t>(out.size()));
      w.Put(returned);
      return done(ok ? 0 : error);
    }
    case op::kIntInit: {
      uint32_t sysintr = r.Take<uint32_t>();
      uint32_t handle = r.Take<uint32_t>();
      if (!r.AtEnd()) return;
      uint32_t error = 0;
      return done(board_->IntInit(who, sysintr, handle, &error) ? 0 : error);
    }
    case op::kIntDone:
    case op::kIntDisable: {
      uint32_t sysintr = r.Take<uint32_t>();
      if (!r.AtEnd()) return;
      if (m.hdr.op == op::kIntDone) board_->IntDone(who, sysintr);
      else board_->IntDisable(who, sysintr);
      return done(0);
    }
    case op::kMapPhysical: {
      uint64_t phys = r.Take<uint64_t>();
      uint32_t size = r.Take<uint32_t>();
      if (!r.AtEnd()) return;
      int fd = -1;
      uint64_t offset = 0;
      if (!FindSharedWindow(phys, size, &fd, &offset)) return done(ERROR_INVALID_ADDRESS);
      fds->push_back(fd);
      w.Put(offset);
      return done(0);
    }
    case op::kLineSet: {
      uint32_t line = r.Take<uint32_t>();
      uint8_t what = r.Take<uint8_t>();
      int32_t value = r.Take<int32_t>();
      if (!r.AtEnd()) return;
      bool ok = false;
      switch (what) {
        case op::kLineLevel: ok = board_->SetLevel(who, line, value != 0); break;
        case op::kLinePower: ok = board_->SetPower(who, line, value != 0); break;
        case op::kLineLag: ok = value >= 0 && board_->SetLag(who, line, static_cast<uint32_t>(value)); break;
        case op::kLineStick: ok = board_->SetStick(who, line, value); break;
        case op::kLinePulse: ok = value >= 0 && board_->Pulse(who, line, static_cast<uint32_t>(value)); break;
        default: break;
      }
      return done(ok ? 0 : ERROR_INVALID_PARAMETER);
    }
    case op::kLineGet: {
      uint32_t line = r.Take<uint32_t>();
      if (!r.AtEnd()) return;
      Board::LineView v{};
      bool ok = board_->GetLine(line, &v);
      w.Put(static_cast<uint8_t>(v.level));
      w.Put(static_cast<uint8_t>(v.output));
      w.Put(static_cast<uint8_t>(v.int_enabled));
      w.Put(v.edge);
      w.Put(static_cast<uint8_t>(v.pending));
      w.Put(static_cast<uint8_t>(v.power));
      return done(ok ? 0 : ERROR_INVALID_PARAMETER);
    }
    case op::kBoardRecord: {
      uint64_t first = r.Take<uint64_t>();
      if (!r.AtEnd()) return;
      auto rec = board_->Record(first);
      // Keep the reply within one message.
      size_t max_entries = 20000;
      size_t start = rec.size() > max_entries ? rec.size() - max_entries : 0;
      w.Put(static_cast<uint32_t>(rec.size() - start));
      for (size_t i = start; i < rec.size(); i++) {
        w.Put(rec[i].seq);
        w.Put(rec[i].time_ms);
        w.Put(rec[i].pid);
        w.PutStr8(rec[i].process);
        w.PutStr8(rec[i].text);
      }
      return done(0);
    }
    case op::kBoardWatch: {
      if (!r.AtEnd()) return;
      int fd = board_->WatchRecord();
      if (fd < 0) return done(ERROR_NOT_ENOUGH_MEMORY);
      fds->push_back(fd);
      return done(0);
    }
    case op::kBoardLines: {
      if (!r.AtEnd()) return;
      int block = -1, alive = -1;
      if (!board_->LinesBlock(&block, &alive)) return done(ERROR_NOT_ENOUGH_MEMORY);
      fds->push_back(block);
      fds->push_back(alive);
      return done(0);
    }
    case op::kIrqSet: {
      uint32_t irq = r.Take<uint32_t>();
      uint8_t kind = r.Take<uint8_t>();
      if (!r.AtEnd()) return;
      return done(board_->RaiseIrq(who, irq, kind) ? 0 : ERROR_INVALID_PARAMETER);
    }
    case op::kPwmGet: {
      if (!r.AtEnd()) return;
      for (const Board::PwmChannel& p : board_->Pwm()) {
        w.Put(p.period);
        w.Put(p.duty);
        w.Put(p.divider);
        w.Put(p.enable);
      }
      return done(0);
    }
    case op::kVideoSet:
    case op::kVideoSetRaw: {
      uint32_t port = r.Take<uint32_t>();
      uint32_t status = 0;
      if (m.hdr.op == op::kVideoSet) {
        uint8_t locked = r.Take<uint8_t>();
        uint8_t pal = r.Take<uint8_t>();
        status = (locked ? kVideoLockBits : 0) | (pal ? kVideoPal : 0);
      } else {
        r.Get(status);
      }
      if (!r.AtEnd()) return;
      return done(board_->SetVideo(who, port, status) ? 0 : ERROR_INVALID_PARAMETER);
    }
    case op::kVideoGet: {
      uint32_t port = r.Take<uint32_t>();
      if (!r.AtEnd()) return;
      uint32_t status = 0;
      bool ok = board_->VideoStatus(port, &status);
      w.Put(status);
      return done(ok ? 0 : ERROR_INVALID_PARAMETER);
    }
    default:
      return;  // unknown operation: malformed
  }
}

}  // namespace hu::devhost
