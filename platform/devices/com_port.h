// A serial port handle ("COMn:"): a host tty (the pty a simulator holds, or
// a real serial device) with the platform's serial semantics.
//
// Blocking calls (ReadFile, WriteFile, WaitCommEvent) can be released from
// another thread: SetCommMask releases a WaitCommEvent, PurgeComm's abort
// flags release reads and writes, and CloseHandle releases all of them, so
// a reader thread ends by itself and nothing has to be killed.
#pragma once

#include <commapi.h>
#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <string>

#include "core/handles.h"
#include "devices/com_lines.h"

namespace hu {

class ComPort : public HandleObject {
 public:
  // Opens port `n`; INVALID_HANDLE_VALUE with the last error set on failure.
  static HANDLE Open(int n, DWORD access, DWORD share);
  ~ComPort() override;

  BOOL Close() override;
  BOOL Read(void* buf, DWORD n, DWORD* got) override;
  BOOL Write(const void* buf, DWORD n, DWORD* put) override;
  BOOL Flush() override;

  BOOL Setup(DWORD in_queue, DWORD out_queue);
  BOOL GetState(DCB* dcb);
  BOOL SetState(const DCB* dcb);
  BOOL GetTimeouts(COMMTIMEOUTS* t);
  BOOL SetTimeouts(const COMMTIMEOUTS* t);
  BOOL GetMask(DWORD* mask);
  BOOL SetMask(DWORD mask);
  BOOL WaitEvent(DWORD* events);
  BOOL ClearError(DWORD* errors, COMSTAT* stat);
  BOOL Purge(DWORD flags);
  BOOL Escape(DWORD func);
  BOOL ModemStatus(DWORD* status);
  BOOL Properties(COMMPROP* prop);

 private:
  ComPort(int fd, int wake_fd, ComLines* lines, int number, dev_t line);
  enum class WaitResult { kReady, kTimeout, kReleased };
  // Waits until `fd_` has `events`, the deadline (unit ms) passes, or the
  // generation `counter` moves past `gen`.
  WaitResult WaitFd(short events, uint64_t deadline_ms, const std::atomic<uint64_t>& counter, uint64_t gen);
  // The same for input, by a thread that takes part in stepping when quiet.
  WaitResult WaitInputOnClock(uint64_t deadline_ms, const std::atomic<uint64_t>& counter, uint64_t gen);
  // Releases waits: every WaitCommEvent, and with `abort` reads and writes too.
  void Wake(bool abort);
  bool ApplyState(const DCB& dcb);
  void SetDtr(bool on);
  void SetRts(bool on);
  DWORD InQueue() const;

  const int fd_;
  const int wake_fd_;
  ComLines* const lines_;  // pty ports: the simulator's line block; else nullptr
  const int number_;
  const dev_t line_;  // the tty's device number (devices/line_clock.h)
  std::atomic<bool> closed_{false};
  std::atomic<uint64_t> event_gen_{0};  // moves on every wake-up
  std::atomic<uint64_t> abort_gen_{0};  // moves when reads and writes must give up
  std::atomic<bool> tx_done_{false};  // a write was handed off since the last EV_TXEMPTY

  std::mutex lock_;
  DCB dcb_{};
  COMMTIMEOUTS timeouts_{};
  DWORD mask_ = 0;
  uint64_t mask_gen_ = 0;  // counts SetCommMask calls: each releases a pending wait
  DWORD in_queue_ = 4096;
  DWORD out_queue_ = 4096;
};

// The port object behind a handle, or nullptr with ERROR_INVALID_HANDLE set.
std::shared_ptr<ComPort> ComPortOf(HANDLE h);

}  // namespace hu
