// The Bluetooth module simulator on COM5 at 115200 baud, as backstage sees
// the hands-free and audio-streaming module.
//
// Wire (both ways): 25-byte frames: 0xEF, code, L (0-22), L payload bytes,
// zeros up to 25. No checksum.
//
// It answers the unit's start-up (microphone query, init, version, local
// name), keeps a table of paired phones, connects and drops them, runs
// calls (a dialled or answered call is state 3; the audio transfer toggles
// 3 and 2), audio streaming, and downloads a phone's phonebook or call
// list on request. Phones come from a UTF-8 file (`load`). A pulse on the
// module's reset line (132) resets it. Faults: `garbage`, `oversize L`,
// `mute CODE`, `unplug`/`plug`, and the serial knobs.
//
// Phone file, one item a line ('#' starts a comment):
//   phone ADDR NAME            a phone: 12 hex digits, its name (UTF-8)
//   pb NAME | m:NUM h:NUM ...  a phonebook record of the last phone: the
//                              name bytes as the module sends them (a vCard
//                              line, UTF-8, or \xNN for any byte), then
//                              numbers by kind m mobile, o office, h home,
//                              u other
//   received|dialled|missed NAME | KIND:NUM ...   a call-list record
#pragma once

#include <stdint.h>

#include <array>
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sim/framework/board_watch.h"
#include "sim/framework/serial_simulator.h"

namespace hu::sim {

class BtSimulator : public SerialSimulator {
 public:
  static constexpr int kPort = 5;
  static constexpr uint8_t kStart = 0xEF;
  static constexpr size_t kFrameSize = 25;
  static constexpr uint32_t kResetLine = 132;

  using Address = std::array<uint8_t, 6>;
  struct Record {
    std::string name;  // bytes as sent
    std::vector<std::pair<uint8_t, std::string>> numbers;  // kind 1 mobile, 2 office, 3 home, 4 other
  };
  struct Phone {
    Address address{};
    std::string name;
    std::vector<Record> lists[4];  // phonebook, received, dialled, missed
  };

  BtSimulator();
  ~BtSimulator() override;

  bool Start(std::string* why) override;
  void Stop() override;

  // A module frame with `code` and `payload` (at most 22 bytes).
  static std::vector<uint8_t> Frame(uint8_t code, const std::vector<uint8_t>& payload);
  // Sends an event to the unit (nothing while unplugged).
  void Event(uint8_t code, const std::vector<uint8_t>& payload);

  // Reads phones from the text of a phone file; false with the line's
  // fault in *why.
  bool LoadText(const std::string& text, std::string* why);

  struct View {
    bool initialised = false;
    std::string local_name;
    int paired = 0;
    int connected = -1;  // index of the loaded phone, -1 none
    int call = 0, stream = 0;
    int resets = 0;
    bool pin_received = false;
    int audio_setting = 0;  // last 0x41 letter
    int downloads = 0;
  };
  View state() const;

  // The module's memory: the paired table, entry by entry (an empty entry
  // all zero), whole or not at all through a power cut. Load: empty when
  // there is none or it is damaged.
  static bool SavePairings(const std::vector<Address>& table);
  static std::vector<Address> LoadPairings();

 protected:
  long SplitFrame(const uint8_t* data, size_t n) override;
  void OnFrame(const std::vector<uint8_t>& frame) override;
  bool OnCommand(const std::vector<std::string>& args, std::string* reply) override;
  std::string Help() const override;

 private:
  void Reset();
  void Connect(int phone, uint8_t profile);
  // The link state event's payload (0x08) as the module stands; lock held.
  std::vector<uint8_t> LinkLocked() const;
  // The connected phone's address and hands-free profile (0x1C, 0x1E);
  // nothing without one.
  void ReportPhone();
  void Download(uint8_t list);
  int PhoneOf(const uint8_t* address) const;  // lock held
  void SetCall(uint8_t state);
  std::string StateText() const;
  // The paired table; lock held.
  int EntryOfLocked(const Address& a) const;
  int PairedCountLocked() const;
  bool AddLocked(const Address& a);  // into the first empty entry; false when six are paired
  void ForgetLocked(size_t entry);
  void ClearLocked();

  mutable std::mutex lock_;
  std::vector<Phone> phones_;
  // The module's table, entry number = index. A forgotten phone leaves its
  // entry empty (all zero): the others keep their numbers.
  std::vector<Address> paired_;
  int connected_ = -1;
  bool audio_ = false;  // the connected phone's audio streaming profile is up
  bool initialised_ = false;
  std::string local_name_;
  std::string reported_name_;  // `name`: what the module reports instead
  bool mic_ = true;
  bool auto_connect_ = false;
  bool reconnect_ = true;  // auto-connect brings the first paired phone in range
  bool pairing_ = false;
  bool pin_received_ = false;
  uint8_t call_ = 0, stream_ = 0;
  int resets_ = 0;
  int audio_setting_ = 0;
  int downloads_ = 0;
  std::set<uint8_t> muted_;
  std::atomic<bool> unplugged_{false};
  BoardWatch board_watch_;  // the module's reset line
};

}  // namespace hu::sim
