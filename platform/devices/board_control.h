// Driving and reading the simulated board from outside the system's code:
// tests, the command line, simulators in other processes, and the video
// libraries (the decoder's input status). Every call goes to the device
// host; each returns false when it cannot be reached or refuses.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace hu::board {

// Drives an input line's level, as the hardware behind it would: an enabled
// edge fires the line's interrupt.
bool SetLine(uint32_t line, bool high);
// The power status a line's supply reports (GPIO power-status reads).
bool SetPower(uint32_t line, bool good);
// A written level reads back only after `ms` (a slow output stage).
bool SetLag(uint32_t line, uint32_t ms);
// Reads stuck at `level` (0 or 1) whatever is written; -1 frees the line.
bool SetStick(uint32_t line, int level);
// The line goes high now and low again after `ms`.
bool Pulse(uint32_t line, uint32_t ms);

struct LineState {
  bool level = false;  // what a read returns now
  bool output = false;
  bool int_enabled = false;
  uint32_t edge = 0;
  bool pending = false;
  bool power = true;
};
// Read from the block the device host publishes, without a round trip,
// where it can answer; the same answer as GetLineFromHost.
bool GetLine(uint32_t line, LineState* state);
// Asks the device host.
bool GetLineFromHost(uint32_t line, LineState* state);

// A peripheral's interrupt request: a pulse, or a level held until released.
bool PulseIrq(uint32_t irq);
bool AssertIrq(uint32_t irq, bool asserted);

struct Access {
  uint64_t seq = 0;
  uint64_t time_ms = 0;
  uint32_t pid = 0;
  std::string process;
  std::string text;  // "gpio write line=82 value=1 -> 1", ...
};
// Accesses with a sequence number of `first` or more, oldest first.
bool Record(uint64_t first, std::vector<Access>* out);
// A descriptor, the caller's to close, that turns readable whenever the
// record has grown by an access that may change the board (a line read
// alone does not wake it): drain it, then read the record. It hangs up
// when the device host ends. -1 when the host cannot be reached.
int WatchRecord();
// Whether the record grew since the last call, without waiting; the watch
// is emptied. After a hang-up it says so in `*hung_up` (close the watch
// and take a new one).
bool RecordGrew(int watch, bool* hung_up);

struct Pwm {
  uint32_t period = 0, duty = 0, divider = 0, enable = 0;
};
bool GetPwm(std::vector<Pwm>* channels);

// The video decoder's input status word of port 1-3 (lock bits 0x0E, PAL
// 0x20), as the video-input source reads it.
bool VideoStatus(uint32_t port, uint32_t* status);
bool SetVideo(uint32_t port, bool locked, bool pal);
bool SetVideoRaw(uint32_t port, uint32_t status);

}  // namespace hu::board
