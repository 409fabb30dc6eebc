// The simulated board, one per unit, kept by the device host: board lines,
// PWM channels, system interrupts and the video decoder's input status, with
// an ordered record of every access.
//
// Line interrupts. A line whose level changes fires its IRQ when its
// interrupt is enabled (the default until a GPIO int-enable 0), its edge
// matches (2 falling, 3 rising, 4 either; 0 and other values: while high),
// and no earlier interrupt of the line is pending. The interrupt stays
// pending until a GPIO int-clear or InterruptDone; a line still high with
// a level edge then fires again. Lines with an IRQ: 49 (59), 21 (60), 81 (63).
//
// GPIO writes are told to a simulator in the host's process that watches
// the line (devices/board_watch.h). The SoC's two board-line register
// blocks at 0xC000A040 and 0xC000A080 answer as register windows; the lines
// themselves are driven through IOCTL_HAL_BOARD_GPIO.
//
// Line 85 (the amplifier's diagnostic output) is pulled up: it reads high
// until it is driven low.
//
// Other IRQs (62, the RDS ring) are raised by simulators: a pulse, or a
// level held until released. After firing, such an interrupt is masked until
// InterruptDone, which fires it again while the level is held.
#pragma once

#include <stdint.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/device.h"

namespace hu::devhost {

constexpr uint32_t kIoctlHalBoardGpio = 0x01013F9F;
constexpr uint32_t kIoctlHalPwmCtrl = 0x01013FA3;

// GPIO operations (request word 0).
constexpr uint32_t kGpioIntEnable = 0;
constexpr uint32_t kGpioIntEdge = 1;
constexpr uint32_t kGpioIntClear = 4;
constexpr uint32_t kGpioWrite = 6;
constexpr uint32_t kGpioRead = 8;
constexpr uint32_t kGpioCfg9 = 9;
constexpr uint32_t kGpioCfg10 = 10;
constexpr uint32_t kGpioDirection = 11;
constexpr uint32_t kGpioPowerStatus = 18;

constexpr uint32_t kEdgeFalling = 2;
constexpr uint32_t kEdgeRising = 3;
constexpr uint32_t kEdgeBoth = 4;

constexpr uint32_t kMaxLine = 256;
constexpr uint32_t kLineAmpDiag = 85;  // pulled up: high at power-on
constexpr uint32_t kMaxIrq = 128;
constexpr uint32_t kPwmChannels = 4;
constexpr uint32_t kVideoPorts = 3;
constexpr uint32_t kVideoLockBits = 0x0E;
constexpr uint32_t kVideoPal = 0x20;

struct Caller {
  uint32_t pid = 0;
  std::string process;
};

struct BoardAccess {
  uint64_t seq;
  uint64_t time_ms;
  uint32_t pid;
  std::string process;
  std::string text;
};

class Board {
 public:
  // `set_event` sets an event by the host's server handle for it.
  explicit Board(std::function<void(uint32_t handle)> set_event);
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // KernelIoControl. `out` holds the caller's buffer and is changed in
  // place. Returns the call's result; `*error` is set when it is false.
  bool KernelIo(const Caller& c, uint32_t code, const uint8_t* in, uint32_t in_size, std::vector<uint8_t>* out,
                bool has_out, uint32_t* returned, uint32_t* error);

  // Interrupt calls. InterruptInitialize takes over `event_handle` (the
  // host's server handle); the board closes it when it is replaced or
  // unbound (through `close_handle`).
  bool IntInit(const Caller& c, uint32_t sysintr, uint32_t event_handle, uint32_t* error);
  void IntDone(const Caller& c, uint32_t sysintr);
  void IntDisable(const Caller& c, uint32_t sysintr);
  std::function<void(uint32_t handle)> close_handle;

  // Control from tests, the command line and simulators.
  bool SetLevel(const Caller& c, uint32_t line, bool high);
  bool SetPower(const Caller& c, uint32_t line, bool good);
  bool SetLag(const Caller& c, uint32_t line, uint32_t ms);
  bool SetStick(const Caller& c, uint32_t line, int level);
  bool Pulse(const Caller& c, uint32_t line, uint32_t ms);
  bool RaiseIrq(const Caller& c, uint32_t irq, int kind);  // 0 pulse, 1 assert, 2 deassert

  struct LineView {
    bool level, output, int_enabled, pending, power;
    uint32_t edge;
  };
  bool GetLine(uint32_t line, LineView* v);

  struct PwmChannel {
    uint32_t period = 0, duty = 0, divider = 0, enable = 0;
  };
  std::vector<PwmChannel> Pwm();

  bool VideoStatus(uint32_t port, uint32_t* status);
  bool SetVideo(const Caller& c, uint32_t port, uint32_t status);

  std::vector<BoardAccess> Record(uint64_t first);
  // A descriptor (the caller's to keep) that turns readable whenever the
  // record grows by an access that may change the board (not by a read),
  // so that a watcher in another process sleeps until then.
  // -1 when none can be made.
  int WatchRecord();
  // The lines as a read-only block for readers in other processes (see
  // BoardLinesBlock), and in `*alive` a socket that hangs up when this
  // board ends. False when they cannot be made.
  bool LinesBlock(int* block, int* alive);

 private:
  struct Line {
    bool level = false;       // the true level
    bool before = false;      // the level before the last write (lag)
    uint64_t changed_ms = 0;  // when it was last written
    uint32_t lag_ms = 0;
    int stick = -1;
    bool output = false;
    bool int_enabled = true;
    uint32_t edge = 0;
    bool pending = false;
    bool power = true;
  };
  struct SysIntr {
    uint32_t irq = 0;
    uint32_t event = 0;  // host server handle; 0 when unbound
    bool masked = false;
  };

  bool KernelIoLocked(const Caller& c, uint32_t code, const uint8_t* in, uint32_t in_size, std::vector<uint8_t>* out,
                      bool has_out, uint32_t* returned, uint32_t* error);
  bool Gpio(const Caller& c, const uint8_t* in, uint32_t in_size, std::vector<uint8_t>* out, bool has_out,
            uint32_t* returned, uint32_t* error);
  bool PwmCtrl(const Caller& c, const uint8_t* in, uint32_t in_size, uint32_t* error);
  bool Visible(const Line& l, uint64_t now) const;
  void Change(uint32_t line, bool high);  // a level change: edges and interrupts
  void CheckLine(uint32_t line);          // fires the line's interrupt if due
  void Fire(uint32_t irq);
  int SysintrOf(uint32_t irq) const;
  // `changes`: false for an access that leaves the board as it was (a
  // read), which is recorded but wakes no watcher.
  void Log(const Caller& c, std::string text, bool changes = true);
  void TimerLoop();

  std::function<void(uint32_t)> set_event_;
  std::mutex lock_;
  // GPIO writes of the request in hand, told to line watchers after it.
  std::vector<std::pair<uint32_t, bool>> line_writes_;
  // The two board-line blocks the SoC maps (0xC000A040, 0xC000A080): plain
  // registers that keep what is written.
  class LineBlock;
  std::vector<std::unique_ptr<LineBlock>> line_blocks_;
  Line lines_[kMaxLine];
  std::map<uint32_t, SysIntr> sysintrs_;  // by SYSINTR
  bool irq_asserted_[kMaxIrq] = {};
  bool irq_latched_[kMaxIrq] = {};
  PwmChannel pwm_[kPwmChannels];
  uint32_t video_[kVideoPorts + 1] = {};
  std::deque<BoardAccess> record_;
  std::vector<int> record_watchers_;  // our ends of the watchers' sockets
  // The lines' published copy, rewritten at the end of every change made
  // under lock_ (LinesPublished), and our ends of its readers' sockets.
  struct LinesPublished;
  void PublishLinesLocked();
  void NotifyWatchersLocked();  // after a change that Log noted
  bool notify_pending_ = false;
  int lines_fd_ = -1;
  BoardLinesBlock* lines_block_ = nullptr;
  std::vector<int> lines_readers_;
  uint64_t next_seq_ = 1;

  // Pulses falling back to low, by deadline.
  std::multimap<uint64_t, uint32_t> falls_;
  std::condition_variable timer_cv_;
  bool stopping_ = false;
  std::thread timer_;
};

// The IRQ wired to a board line, or 0.
uint32_t IrqOfLine(uint32_t line);

}  // namespace hu::devhost
