#include "devices/com_port.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <windows.h>

#include "core/clock.h"
#include "core/unit.h"
#include "devices/line_clock.h"

namespace hu {
namespace {

struct BaudEntry {
  DWORD baud;
  speed_t speed;
};
constexpr BaudEntry kBauds[] = {
    {110, B110},       {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
    {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

bool SpeedOf(DWORD baud, speed_t* speed) {
  for (const BaudEntry& e : kBauds) {
    if (e.baud == baud) {
      *speed = e.speed;
      return true;
    }
  }
  return false;
}

DWORD BaudOf(speed_t speed) {
  for (const BaudEntry& e : kBauds)
    if (e.speed == speed) return e.baud;
  return 9600;
}

// Where "COMn" of this unit is: a device named in unit.conf, else the pty
// that a simulator published. Only character devices are opened.
bool ResolvePort(int n, std::string* path, bool* is_pty) {
  std::string conf = UnitSetting("com" + std::to_string(n), "");
  if (!conf.empty()) {
    *path = conf;
    *is_pty = false;
  } else {
    char buf[4096];
    ssize_t len = readlink(ComLinkPath(n).c_str(), buf, sizeof(buf) - 1);
    if (len <= 0) return false;
    buf[len] = 0;
    *path = buf;
    *is_pty = true;
  }
  struct stat st;
  return stat(path->c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}


}  // namespace

ComPort::ComPort(int fd, int wake_fd, ComLines* lines, int number, dev_t line)
    : fd_(fd), wake_fd_(wake_fd), lines_(lines), number_(number), line_(line) {}

ComPort::~ComPort() {
  close(fd_);
  close(wake_fd_);
  UnmapComLines(lines_);
}

HANDLE ComPort::Open(int n, DWORD, DWORD share) {
  std::string path;
  bool is_pty = false;
  if (!ResolvePort(n, &path, &is_pty)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // A port has one user at a time, across every process of the unit.
  (void)share;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    close(fd);
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    return INVALID_HANDLE_VALUE;
  }
  ComLines* lines = is_pty ? MapComLines(ComLinkPath(n) + ".lines", false) : nullptr;
  struct stat st = {};
  fstat(fd, &st);
  std::shared_ptr<ComPort> port(new ComPort(fd, wake, lines, n, st.st_rdev));

  // The default state: the tty's current speed, 8N1, DTR and RTS on.
  termios tio;
  DWORD baud = 9600;
  if (tcgetattr(fd, &tio) == 0) baud = BaudOf(cfgetospeed(&tio));
  DCB dcb = {};
  dcb.DCBlength = sizeof(DCB);
  dcb.BaudRate = baud;
  dcb.fBinary = 1;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.XonLim = 2048;
  dcb.XoffLim = 512;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  if (!port->ApplyState(dcb)) {
    SetLastError(ERROR_OPEN_FAILED);
    return INVALID_HANDLE_VALUE;
  }
  port->dcb_ = dcb;
  if (lines) {
    lines->opens.fetch_add(1);
    lines->is_open.store(1);
  }
  return AddHandle(port);
}

BOOL ComPort::Close() {
  if (closed_.exchange(true)) return TRUE;
  if (lines_) {
    lines_->dtr.store(0);
    lines_->rts.store(0);
    lines_->is_open.store(0);
  }
  // The descriptor itself closes with the last user (a thread still inside
  // a call holds the object): nothing can reuse its number meanwhile.
  flock(fd_, LOCK_UN);
  Wake(true);
  return TRUE;
}

void ComPort::Wake(bool abort) {
  if (abort) abort_gen_.fetch_add(1);
  event_gen_.fetch_add(1);
  uint64_t one = 1;
  ssize_t r = write(wake_fd_, &one, sizeof(one));
  (void)r;
  // A reader on the unit clock runs again before its releaser waits.
  LineWakeReaders(line_);
}

ComPort::WaitResult ComPort::WaitFd(short events, uint64_t deadline_ms, const std::atomic<uint64_t>& counter,
                                    uint64_t gen) {
  if (events == POLLIN && ClockCounted()) return WaitInputOnClock(deadline_ms, counter, gen);
  for (;;) {
    if (counter.load() != gen || closed_.load()) return WaitResult::kReleased;
    uint64_t now = NowMs();
    if (deadline_ms != kForever && now >= deadline_ms) return WaitResult::kTimeout;
    // Every release comes with a write to the wake descriptor: without a
    // deadline the wait blocks until bytes or a release arrive, so an idle
    // port costs no wake-ups.
    int slice = -1;
    if (deadline_ms != kForever) slice = static_cast<int>(std::min<uint64_t>(deadline_ms - now, INT32_MAX));
    if (ClockIsManual()) slice = slice >= 0 && slice < 5 ? slice : 5;  // the test moves time; look often
    pollfd p[2] = {{fd_, events, 0}, {wake_fd_, POLLIN, 0}};
    int r = poll(p, 2, slice);
    if (r < 0 && errno != EINTR) return WaitResult::kReleased;
    if (r <= 0) continue;
    if (p[1].revents & POLLIN) {
      if (counter.load() != gen || closed_.load()) return WaitResult::kReleased;
      uint64_t v;
      ssize_t n = read(wake_fd_, &v, sizeof(v));  // a wake-up meant for an earlier call
      (void)n;
    }
    if (p[0].revents & events) return WaitResult::kReady;
    if (p[0].revents & (POLLHUP | POLLERR)) {
      // The other end is gone (a simulator stopped): nothing will arrive,
      // but the port stays open; sleep on the wake descriptor only.
      pollfd w = {wake_fd_, POLLIN, 0};
      poll(&w, 1, slice);
    }
  }
}

// A reader that takes part in stepping when quiet gives its token up while
// it waits, or time could never step. Under the line's lock it looks once
// more first (a poll of the tty takes in bytes still on their way, which a
// byte count does not see); a simulator of this process that writes to the
// line hands it a token back under the same lock, and a deadline reached
// or a release wakes it through the wake descriptor.
ComPort::WaitResult ComPort::WaitInputOnClock(uint64_t deadline_ms, const std::atomic<uint64_t>& counter,
                                              uint64_t gen) {
  std::unique_lock<std::mutex> lk(LineLock(line_));
  ClockWaitScope scope(*lk.mutex(), LineCv(line_));
  scope.WakeFd(wake_fd_);
  for (;;) {
    if (counter.load() != gen || closed_.load()) return WaitResult::kReleased;
    if (deadline_ms != kForever && NowMs() >= deadline_ms) return WaitResult::kTimeout;
    pollfd p[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    int r = poll(p, 2, 0);
    if (r < 0 && errno != EINTR) return WaitResult::kReleased;
    if (r > 0 && (p[0].revents & POLLIN)) return WaitResult::kReady;
    if (r > 0 && (p[1].revents & POLLIN)) {
      uint64_t v;
      ssize_t n = read(wake_fd_, &v, sizeof(v));  // a release looks at the counters again
      (void)n;
      continue;
    }
    // The other end gone (a simulator stopped): only a release or the
    // deadline can end the wait.
    bool gone = r > 0 && (p[0].revents & (POLLHUP | POLLERR));
    scope.Idle(deadline_ms);
    lk.unlock();
    poll(gone ? &p[1] : p, gone ? 1 : 2, -1);
    lk.lock();
    scope.Resume();
  }
}

DWORD ComPort::InQueue() const {
  // The kernel moves a pseudo-terminal's bytes across on a worker of its
  // own, where the count does not show them yet; a look for input first
  // makes it finish that move.
  pollfd p = {fd_, POLLIN, 0};
  poll(&p, 1, 0);
  int n = 0;
  if (ioctl(fd_, FIONREAD, &n) != 0 || n < 0) return 0;
  return static_cast<DWORD>(n);
}

BOOL ComPort::Read(void* buf, DWORD n, DWORD* got_out) {
  DWORD got = 0;
  if (got_out) *got_out = 0;
  if (closed_.load()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  COMMTIMEOUTS t;
  {
    std::lock_guard<std::mutex> g(lock_);
    t = timeouts_;
  }
  uint64_t gen = abort_gen_.load();
  // MAXDWORD interval with no totals: return at once with what is there.
  bool immediate = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
                   t.ReadTotalTimeoutConstant == 0;
  uint64_t total_deadline = kForever;
  if (t.ReadTotalTimeoutMultiplier || t.ReadTotalTimeoutConstant) {
    uint64_t total = static_cast<uint64_t>(t.ReadTotalTimeoutMultiplier) * n + t.ReadTotalTimeoutConstant;
    total_deadline = NowMs() + total;
  }
  uint64_t last_byte = 0;
  auto* p = static_cast<uint8_t*>(buf);
  while (got < n) {
    ssize_t r = read(fd_, p + got, n - got);
    if (r > 0) {
      got += static_cast<DWORD>(r);
      last_byte = NowMs();
      continue;
    }
    if (r < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) break;
    if (immediate) break;
    if (r == 0 || (r < 0 && errno == EIO)) {
      if (got > 0) break;  // the other end hung up: return what came
    }
    uint64_t deadline = total_deadline;
    if (got > 0 && t.ReadIntervalTimeout && t.ReadIntervalTimeout != MAXDWORD) {
      uint64_t interval_deadline = last_byte + t.ReadIntervalTimeout;
      if (interval_deadline < deadline) deadline = interval_deadline;
    }
    WaitResult w = WaitFd(POLLIN, deadline, abort_gen_, gen);
    if (w == WaitResult::kTimeout) break;
    if (w == WaitResult::kReleased) {
      if (got_out) *got_out = got;
      SetLastError(ERROR_OPERATION_ABORTED);
      return FALSE;
    }
  }
  if (got_out) *got_out = got;
  return TRUE;
}

BOOL ComPort::Write(const void* buf, DWORD n, DWORD* put_out) {
  DWORD put = 0;
  if (put_out) *put_out = 0;
  if (closed_.load()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  COMMTIMEOUTS t;
  {
    std::lock_guard<std::mutex> g(lock_);
    t = timeouts_;
  }
  uint64_t deadline = kForever;
  if (t.WriteTotalTimeoutMultiplier || t.WriteTotalTimeoutConstant)
    deadline = NowMs() + static_cast<uint64_t>(t.WriteTotalTimeoutMultiplier) * n + t.WriteTotalTimeoutConstant;
  uint64_t gen = abort_gen_.load();
  const auto* p = static_cast<const uint8_t*>(buf);
  while (put < n) {
    // Counted before they leave: the simulator may handle them before
    // write() returns.
    LineToPeer(line_, static_cast<long>(n - put));
    ssize_t r = write(fd_, p + put, n - put);
    LineToPeer(line_, -static_cast<long>(n - put - (r > 0 ? static_cast<DWORD>(r) : 0)));
    if (r > 0) {
      put += static_cast<DWORD>(r);
      continue;
    }
    if (r < 0 && errno != EAGAIN && errno != EINTR) {
      if (put_out) *put_out = put;
      SetLastError(ERROR_WRITE_FAULT);
      return FALSE;
    }
    WaitResult w = WaitFd(POLLOUT, deadline, abort_gen_, gen);
    if (w == WaitResult::kTimeout) break;
    if (w == WaitResult::kReleased) {
      if (put_out) *put_out = put;
      SetLastError(ERROR_OPERATION_ABORTED);
      return FALSE;
    }
  }
  if (put_out) *put_out = put;
  if (put > 0) {
    tx_done_.store(true);
    // A WaitCommEvent for EV_TXEMPTY looks again; one that waits for
    // other events has nothing new to see (a new mask wakes it anyway).
    bool tx_watched;
    {
      std::lock_guard<std::mutex> g(lock_);
      tx_watched = mask_ & EV_TXEMPTY;
    }
    if (tx_watched) Wake(false);
  }
  if (put < n) {
    SetLastError(ERROR_TIMEOUT);
    return FALSE;
  }
  return TRUE;
}

BOOL ComPort::Flush() {
  tcdrain(fd_);
  return TRUE;
}

BOOL ComPort::Setup(DWORD in_queue, DWORD out_queue) {
  std::lock_guard<std::mutex> g(lock_);
  in_queue_ = in_queue;
  out_queue_ = out_queue;
  return TRUE;
}

BOOL ComPort::GetState(DCB* dcb) {
  if (!dcb) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(lock_);
  *dcb = dcb_;
  dcb->DCBlength = sizeof(DCB);
  return TRUE;
}

bool ComPort::ApplyState(const DCB& dcb) {
  speed_t speed;
  if (!SpeedOf(dcb.BaudRate, &speed)) return false;
  if (dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > SPACEPARITY || dcb.StopBits > TWOSTOPBITS) return false;
  termios tio;
  if (tcgetattr(fd_, &tio) != 0) return false;
  cfmakeraw(&tio);
  cfsetispeed(&tio, speed);
  cfsetospeed(&tio, speed);
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  tio.c_cflag |= kSizes[dcb.ByteSize - 5] | CREAD | CLOCAL;
  if (dcb.Parity == ODDPARITY) tio.c_cflag |= PARENB | PARODD;
  if (dcb.Parity == EVENPARITY) tio.c_cflag |= PARENB;
  if (dcb.StopBits == TWOSTOPBITS) tio.c_cflag |= CSTOPB;
  if (dcb.fOutxCtsFlow) tio.c_cflag |= CRTSCTS;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (tcsetattr(fd_, TCSANOW, &tio) != 0) return false;
  SetDtr(dcb.fDtrControl != DTR_CONTROL_DISABLE);
  SetRts(dcb.fRtsControl != RTS_CONTROL_DISABLE);
  return true;
}

BOOL ComPort::SetState(const DCB* dcb) {
  if (!dcb || closed_.load()) {
    SetLastError(dcb ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(lock_);
  if (!ApplyState(*dcb)) {
    ApplyState(dcb_);
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  dcb_ = *dcb;
  dcb_.DCBlength = sizeof(DCB);
  return TRUE;
}

BOOL ComPort::GetTimeouts(COMMTIMEOUTS* t) {
  if (!t) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(lock_);
  *t = timeouts_;
  return TRUE;
}

BOOL ComPort::SetTimeouts(const COMMTIMEOUTS* t) {
  if (!t) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(lock_);
  timeouts_ = *t;
  return TRUE;
}

BOOL ComPort::GetMask(DWORD* mask) {
  if (!mask) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(lock_);
  *mask = mask_;
  return TRUE;
}

BOOL ComPort::SetMask(DWORD mask) {
  if (closed_.load()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> g(lock_);
    mask_ = mask;
    mask_gen_++;
  }
  Wake(false);
  return TRUE;
}

BOOL ComPort::WaitEvent(DWORD* events) {
  if (events) *events = 0;
  uint64_t gen = event_gen_.load();
  uint64_t mask_gen;
  {
    std::lock_guard<std::mutex> g(lock_);
    mask_gen = mask_gen_;
  }
  for (;;) {
    if (closed_.load()) {
      SetLastError(ERROR_OPERATION_ABORTED);
      return FALSE;
    }
    DWORD mask;
    {
      std::lock_guard<std::mutex> g(lock_);
      if (mask_gen_ != mask_gen) return TRUE;  // released by SetCommMask: no event
      mask = mask_;
    }
    if (mask == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // Reported while bytes wait, so that a reader that parses after every
    // wake-up never sleeps on unread input.
    DWORD ev = 0;
    if ((mask & EV_RXCHAR) && InQueue() > 0) ev |= EV_RXCHAR;
    if ((mask & EV_TXEMPTY) && tx_done_.exchange(false)) ev |= EV_TXEMPTY;
    if (ev) {
      if (events) *events = ev;
      return TRUE;
    }
    WaitResult w = WaitFd(POLLIN, kForever, event_gen_, gen);
    if (w == WaitResult::kReleased) {
      if (closed_.load()) {
        SetLastError(ERROR_OPERATION_ABORTED);
        return FALSE;
      }
      gen = event_gen_.load();  // look again: a write, a mask change or a purge
    }
  }
}

BOOL ComPort::ClearError(DWORD* errors, COMSTAT* stat) {
  if (closed_.load()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (errors) *errors = 0;
  if (stat) {
    *stat = COMSTAT{};
    stat->cbInQue = InQueue();
    int out = 0;
    if (ioctl(fd_, TIOCOUTQ, &out) == 0 && out > 0) stat->cbOutQue = static_cast<DWORD>(out);
  }
  return TRUE;
}

BOOL ComPort::Purge(DWORD flags) {
  if (closed_.load()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (flags & ~(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if ((flags & PURGE_RXCLEAR) && (flags & PURGE_TXCLEAR)) tcflush(fd_, TCIOFLUSH);
  else if (flags & PURGE_RXCLEAR) tcflush(fd_, TCIFLUSH);
  else if (flags & PURGE_TXCLEAR) tcflush(fd_, TCOFLUSH);
  // Bytes the simulator will never read would hold the unit clock for good.
  if (flags & PURGE_TXCLEAR) LineToPeerDropped(line_);
  if (flags & (PURGE_TXABORT | PURGE_RXABORT)) Wake(true);
  return TRUE;
}

void ComPort::SetDtr(bool on) {
  if (lines_) {
    lines_->dtr.store(on ? 1 : 0);
    return;
  }
  int bit = TIOCM_DTR;
  ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit);
}

void ComPort::SetRts(bool on) {
  if (lines_) {
    lines_->rts.store(on ? 1 : 0);
    return;
  }
  int bit = TIOCM_RTS;
  ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit);
}

BOOL ComPort::Escape(DWORD func) {
  if (closed_.load()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  switch (func) {
    case SETDTR: SetDtr(true); return TRUE;
    case CLRDTR: SetDtr(false); return TRUE;
    case SETRTS: SetRts(true); return TRUE;
    case CLRRTS: SetRts(false); return TRUE;
    case SETBREAK:
    case CLRBREAK:
      if (lines_) lines_->brk.store(func == SETBREAK ? 1 : 0);
      else ioctl(fd_, func == SETBREAK ? TIOCSBRK : TIOCCBRK);
      return TRUE;
    case SETXOFF:
    case SETXON:
      return TRUE;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

BOOL ComPort::ModemStatus(DWORD* status) {
  if (!status) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *status = 0;
  int bits = 0;
  if (!lines_ && ioctl(fd_, TIOCMGET, &bits) == 0) {
    if (bits & TIOCM_CTS) *status |= 0x10;   // MS_CTS_ON
    if (bits & TIOCM_DSR) *status |= 0x20;   // MS_DSR_ON
    if (bits & TIOCM_RNG) *status |= 0x40;   // MS_RING_ON
    if (bits & TIOCM_CD) *status |= 0x80;    // MS_RLSD_ON
  } else if (lines_) {
    *status = 0x10 | 0x20 | 0x80;  // a simulator is always ready
  }
  return TRUE;
}

BOOL ComPort::Properties(COMMPROP* prop) {
  if (!prop) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(lock_);
  *prop = COMMPROP{};
  prop->wPacketLength = sizeof(COMMPROP);
  prop->wPacketVersion = 2;
  prop->dwServiceMask = 1;  // SP_SERIALCOMM
  prop->dwMaxBaud = 0x10000000;  // BAUD_USER
  prop->dwProvSubType = 1;  // PST_RS232
  prop->dwCurrentTxQueue = out_queue_;
  prop->dwCurrentRxQueue = in_queue_;
  return TRUE;
}

std::shared_ptr<ComPort> ComPortOf(HANDLE h) {
  std::shared_ptr<ComPort> p = LookupHandleAs<ComPort>(h);
  if (!p) SetLastError(ERROR_INVALID_HANDLE);
  return p;
}

}  // namespace hu

// The serial API on the port objects.

namespace {

// Runs `f` on the port behind `h`; FALSE (ERROR_INVALID_HANDLE) when `h` is
// not a serial port.
template <class F>
BOOL OnPort(HANDLE h, F f) {
  auto p = hu::ComPortOf(h);
  return p ? f(*p) : FALSE;
}

}  // namespace

BOOL SetupComm(HANDLE h, DWORD in, DWORD out) { return OnPort(h, [&](hu::ComPort& p) { return p.Setup(in, out); }); }
BOOL GetCommState(HANDLE h, LPDCB dcb) { return OnPort(h, [&](hu::ComPort& p) { return p.GetState(dcb); }); }
BOOL SetCommState(HANDLE h, LPDCB dcb) { return OnPort(h, [&](hu::ComPort& p) { return p.SetState(dcb); }); }
BOOL GetCommTimeouts(HANDLE h, LPCOMMTIMEOUTS t) { return OnPort(h, [&](hu::ComPort& p) { return p.GetTimeouts(t); }); }
BOOL SetCommTimeouts(HANDLE h, LPCOMMTIMEOUTS t) { return OnPort(h, [&](hu::ComPort& p) { return p.SetTimeouts(t); }); }
BOOL GetCommMask(HANDLE h, LPDWORD mask) { return OnPort(h, [&](hu::ComPort& p) { return p.GetMask(mask); }); }
BOOL SetCommMask(HANDLE h, DWORD mask) { return OnPort(h, [&](hu::ComPort& p) { return p.SetMask(mask); }); }
BOOL WaitCommEvent(HANDLE h, LPDWORD events, LPOVERLAPPED) {
  return OnPort(h, [&](hu::ComPort& p) { return p.WaitEvent(events); });
}
BOOL ClearCommError(HANDLE h, LPDWORD errors, LPCOMSTAT stat) {
  return OnPort(h, [&](hu::ComPort& p) { return p.ClearError(errors, stat); });
}
BOOL PurgeComm(HANDLE h, DWORD flags) { return OnPort(h, [&](hu::ComPort& p) { return p.Purge(flags); }); }
BOOL EscapeCommFunction(HANDLE h, DWORD func) { return OnPort(h, [&](hu::ComPort& p) { return p.Escape(func); }); }
BOOL GetCommModemStatus(HANDLE h, LPDWORD status) {
  return OnPort(h, [&](hu::ComPort& p) { return p.ModemStatus(status); });
}
BOOL GetCommProperties(HANDLE h, LPCOMMPROP prop) {
  return OnPort(h, [&](hu::ComPort& p) { return p.Properties(prop); });
}
BOOL SetCommBreak(HANDLE h) { return EscapeCommFunction(h, SETBREAK); }
BOOL ClearCommBreak(HANDLE h) { return EscapeCommFunction(h, CLRBREAK); }
