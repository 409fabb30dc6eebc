// A simulator on a serial line: it owns a pseudo-terminal and publishes its
// other end as the unit's port COMn (run/com/COMn), splits what the system
// writes into frames, and sends frames back through a set of fault knobs.
//
// A protocol simulator derives from it and supplies SplitFrame (where a
// frame ends), OnFrame (what the peer does with it) and its own commands;
// Send, the record, the scheduler, the line state and the knobs come from
// here. Knob commands (all simulators on a serial line):
//   junk N        N junk bytes before the next frame sent
//   badsum [N]    the next N frames (default 1) go out with a bad checksum
//   split N [MS]  the next frame goes out in chunks of N bytes, MS apart (20)
//   silence on|off  send nothing (frames are dropped and noted)
//   late MS       every frame goes out MS later (0: at once)
//   baud N        the simulator's own line speed; bytes exchanged while the
//                 system's port runs at another speed arrive garbled
//   pace on|off   send at the line speed instead of all at once
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devices/com_lines.h"
#include "sim/framework/simulator.h"

namespace hu::sim {

class SerialSimulator : public Simulator {
 public:
  SerialSimulator(std::string name, int port, uint32_t baud);
  ~SerialSimulator() override;

  bool Start(std::string* why) override;
  void Stop() override;

  // Sends one frame to the system, through the knobs.
  void Send(std::vector<uint8_t> frame);

  int port() const { return port_; }
  uint32_t baud() const { return baud_.load(); }
  void set_baud(uint32_t baud) { baud_.store(baud); }
  // The line as the system's side has set it.
  uint32_t SystemBaud() const;
  bool Dtr() const;
  bool PortOpen() const;  // the system has the port open
  // Bytes on the line either way: sent that the system has not read from
  // its port yet, or written by the system and not yet handled here.
  bool InFlight() const override;
  // Every byte the system has written so far is read and handled: whatever
  // it answered is on the line by then, ahead of anything sent later.
  bool AllHandled() const;
  // Bytes written to the system so far: a reader in the test's process
  // that has read as many has them all, which no queue tells while the
  // kernel's terminal still holds some.
  uint64_t BytesSent() const { return sent_.load(); }
  // What the reader does with bytes the system wrote: splits them into
  // frames and acts on each (also how fuzz targets feed the parser).
  void Receive(const uint8_t* bytes, size_t n);

 protected:
  // The length of a whole frame at the start of `data`; 0 when more bytes
  // are needed; -n to drop n bytes (noise before a frame). The default
  // takes every arrival as one frame.
  virtual long SplitFrame(const uint8_t* data, size_t n) { return static_cast<long>(n); }
  virtual void OnFrame(const std::vector<uint8_t>& frame) {}
  // The `badsum` knob: spoils the frame's checksum. The default inverts the
  // last byte.
  virtual void CorruptChecksum(std::vector<uint8_t>& frame);

  bool OnCommand(const std::vector<std::string>& args, std::string* reply) override;
  std::string Help() const override;

 private:
  void ReaderLoop();
  // After the knobs: onto the line behind what is on it already, `gap_ms`
  // after it.
  void Deliver(std::vector<uint8_t> bytes, uint32_t gap_ms = 0);
  // Writes what the line has for now: all of it, or at the line speed.
  void Pump();
  void WriteRaw(const std::vector<uint8_t>& bytes);
  bool Garbled() const;  // the two sides run at different speeds

  const int port_;
  std::atomic<uint32_t> baud_;
  int master_ = -1;
  int slave_ = -1;  // held so that the line stays up and its settings readable
  int stop_fd_ = -1;
  dev_t line_ = 0;  // the pty's device number, served from this process
  ComLines* lines_ = nullptr;
  std::thread reader_;
  std::vector<uint8_t> rx_;

  std::mutex knob_lock_;
  uint32_t junk_next_ = 0;
  uint32_t badsum_next_ = 0;
  uint32_t split_next_ = 0;
  uint32_t split_gap_ms_ = 20;
  bool silence_ = false;
  uint32_t late_ms_ = 0;
  bool pace_ = false;
  // The line: bytes leave in the order they were sent, one pump writing
  // them, however late the scheduler runs its turns.
  struct Chunk {
    std::vector<uint8_t> bytes;
    uint32_t gap_ms;  // the line stays quiet this long before the chunk
  };
  std::deque<Chunk> tx_;
  std::atomic<bool> pumping_{false};  // a pump runs or is scheduled: bytes wait for the line
  uint64_t line_at_ = 0;  // when the line is free of what went before
  uint32_t junk_seed_ = 0x2F6E2B1;
  std::mutex write_lock_;
  std::atomic<uint64_t> sent_{0};
  std::atomic<bool> handling_{false};  // the reader has bytes of the system's in hand
};

}  // namespace hu::sim
