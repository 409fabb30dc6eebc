// The simulated iPod behind the POD1: stream driver ("ipod"), as backstage
// sees it: READ gives the bytes the iPod sent since the last call, WRITE
// takes one frame. A plugged iPod is attached while board line 18 (its
// power) is high; the driver signals IPOD_INSTALL_EVENT and
// IPOD_REMOVAL_EVENT as it comes and goes.
//
// It speaks the General lingo (identify, versions, options, remote mode,
// and, once identified, asks the accessory information types 0, 1, 2, 3, 6,
// 7 and 9) and the Extended Interface lingo: the database with its
// selection, play control with winding, the play position on the unit
// clock, track texts in UTF-8, shuffle, repeat, notifications, and
// artwork in RGB565 (a generated pattern) in packets of at most 260
// payload bytes (the long form beyond 255).
//
// Commands (`hu sim ipod ...`, or Command in-process): see Help.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ipod_library.h"
#include "sim/framework/board_watch.h"
#include "sim/framework/simulator.h"

namespace hu::sim {

constexpr uint32_t kIoctlPodRead = 0x001D2000;
constexpr uint32_t kIoctlPodWrite = 0x001D2004;
constexpr uint32_t kIoctlPodSetIapTimer = 0x001D2008;
constexpr uint32_t kIpodPowerLine = 18;

// The artwork's pixel at (x, y) of a w x h image, RGB565.
uint16_t IpodArtworkPixel(uint32_t x, uint32_t y, uint32_t w, uint32_t h);

class IpodSimulator : public Simulator {
 public:
  IpodSimulator();
  ~IpodSimulator() override;

  bool Start(std::string* why) override;
  void Stop() override;

  // The driver's side.
  bool Attached() const { return attached_.load(); }
  // Attaches and detaches whose event has been signalled.
  int Signalled() const { return signalled_.load(); }
  // Bytes sent since the last read (at most `max`).
  uint32_t Read(uint8_t* out, uint32_t max);
  // One frame from the unit; false when detached or the frame is no frame.
  bool Write(const uint8_t* data, uint32_t n);

  bool LoadLibrary(const std::string& text, const std::string& file, std::string* why);
  // Follows line 18 now (the watcher does it as the board changes).
  void CheckPower();

  static std::shared_ptr<IpodSimulator> Current();
  static std::shared_ptr<IpodSimulator> Ensure();
  static void Shutdown();

 protected:
  bool OnCommand(const std::vector<std::string>& args, std::string* reply) override;
  std::string Help() const override;

 private:
  struct Faults {
    int badsum = 0;
    int oversize = 0;
    bool silence = false;
    std::vector<uint16_t> noack;             // commands that get no ACK
    std::map<uint16_t, uint8_t> ackerr;      // ACK results other than 0
    int remote = -1;                         // forced 0x04 answer
    bool artshort = false, artextra = false;
    uint16_t artw = 0, arth = 0;             // announced size
    int64_t caps = -1;                       // track capability bits (-1: by the library)
  };

  void SetAttached(bool on);
  void Send(uint8_t lingo, uint16_t cmd, const std::vector<uint8_t>& data);
  void Ack(uint8_t lingo, uint16_t cmd);
  void OnGeneral(uint8_t cmd, const uint8_t* d, size_t n);
  void OnExtended(uint16_t cmd, const uint8_t* d, size_t n);
  void AskAccessoryInfo();
  // The database.
  std::vector<uint32_t> Matching(int except) const;
  std::vector<std::string> Records(uint8_t category) const;
  void Select(uint8_t category, uint32_t index, bool play);
  // Playback on the unit clock.
  void Update();
  uint32_t Position() const;
  void PlayAt(uint32_t index);
  void Notify(uint8_t type, uint32_t value);
  void SendArtwork(uint32_t track, uint16_t format);
  std::string State() const;

  mutable std::mutex lock_;
  IpodLibrary lib_;
  std::vector<uint8_t> out_;
  std::atomic<bool> attached_{false};
  std::atomic<int> signalled_{0};
  bool plugged_ = false;
  bool usbdrive_ = false;
  void* install_ = nullptr;  // HANDLEs of the named events
  void* removal_ = nullptr;
  BoardWatch board_watch_;  // line 18, the iPod's power
  Faults faults_;
  // Link state.
  bool identified_ = false;
  bool remote_ = false;
  std::map<uint8_t, std::vector<uint8_t>> accessory_;  // answers by type (type 3: by lingo + 0x30)
  // Database selection.
  uint8_t hierarchy_ = 1;
  int playlist_ = -1;   // 0 the library
  int audiobook_ = -1;
  std::map<uint8_t, std::string> filter_;
  // Playback.
  std::vector<uint32_t> now_;  // tracks of the playing list
  uint32_t current_ = 0;
  uint8_t state_ = 0;          // 0 stopped, 1 playing, 2 paused
  int wind_ = 0;               // +1 forward, -1 back
  uint32_t pos_ = 0;           // position at base_
  uint64_t base_ = 0;
  uint8_t shuffle_ = 0, repeat_ = 0;
  bool notify_ = false;
};

}  // namespace hu::sim
