// The micom's boot loader: its flash-programming side on COM2, and the flash
// it programs.
//
// In programming mode it speaks at 9600 baud until the frequency command
// (0x90 with 4 data bytes), then at 115200. Frames from the host: the raw
// sync byte 0x00; commands 0x01 LEN COM data SUM 0x03; data blocks 0x02 LEN
// data SUM 0x03|0x17 (LEN 0: 256 bytes). SUM makes LEN and what follows it
// add up to 0. Answers: 0x02 LEN status... SUM 0x03, status 0x06 the
// acknowledge. Commands: reset 0x00 (answered once the sync bytes came),
// frequency 0x90 (4 bytes, no answer), blank check 0x90 (6 bytes: start and
// end address), signature 0xC0 (acknowledge, then its data frame: vendor,
// ID, electrical information, 0, the last address in three 7-bit bytes
// from the least significant, a 10-character name; odd parity in bit 7 of
// all but the vendor), chip erase 0x20, program 0x40 and verify 0x13 (a
// range, then its data blocks, each answered with two statuses: received,
// then written or compared; program ends with one more answer, the
// internal verify of the whole range).
//
// The flash is NOR: a program only clears bits. It holds firmware the micom
// runs only once a program's internal verify passed ("whole"); an erase or
// a program that did not end so leaves it "blank" or "partial", and the
// micom then waits in its boot loader after a reset.
#pragma once

#include <stdint.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace hu::sim {

// A firmware image carries its own version, the five bytes the micom
// reports in its version message (major, minor, year - 2000, month, day),
// at a fixed address after the label's 16 bytes.
inline constexpr size_t kMicomVersionAt = 0x10;
using MicomVersion = std::array<uint8_t, 5>;
// The factory firmware's.
inline constexpr MicomVersion kMicomFactoryVersion = {1, 0, 2, 0, 7};
// The version an image made from `label` carries: a label that is a whole
// number 0-99 is its major, the rest is the factory firmware's; any other
// label carries the factory firmware's version.
MicomVersion MicomLabelVersion(const std::string& label);
// The version `image` carries (an image too short for one: the factory's).
MicomVersion MicomImageVersion(const std::vector<uint8_t>& image);

// The micom firmware the update card carries: `label` at address 0, its
// version at kMicomVersionAt, then a pattern of its own; `size` bytes.
std::vector<uint8_t> MicomFirmwareImage(const std::string& label, size_t size);
// The label of such an image, or "" when the bytes are no such image.
std::string MicomFirmwareLabel(const std::vector<uint8_t>& image);

class MicomBootLoader {
 public:
  static constexpr uint8_t kSoh = 0x01, kStx = 0x02, kEtx = 0x03, kEtb = 0x17;
  static constexpr uint8_t kAck = 0x06, kNak = 0x15;
  static constexpr uint8_t kChecksumError = 0x07, kCommandError = 0x04, kParameterError = 0x05;
  static constexpr uint8_t kNotBlank = 0x1B, kWriteError = 0x1C, kVerifyError = 0x0F;
  static constexpr uint8_t kVendor = 0x10;
  static constexpr size_t kDefaultFlashBytes = 0x10000;
  static constexpr uint32_t kSlowBaud = 9600, kFastBaud = 115200;

  // `path`: the host file the flash lives in (its state beside it, in
  // PATH.state); "" keeps it in memory.
  explicit MicomBootLoader(std::string path = "");

  // The flash from its file, or the factory firmware when there is none.
  void Load();
  // The factory firmware, `size` bytes (a multiple of 256), whole.
  void MakeFactory(size_t size);

  const std::vector<uint8_t>& flash() const { return flash_; }
  std::vector<uint8_t>& flash() { return flash_; }  // a test's bit rot
  bool whole() const { return whole_; }
  // "whole LABEL", "whole (unknown image)", "blank" or "partial".
  std::string FlashText() const;
  // Why the flash's state could not be told at the last Load ("" when it
  // could): a state file that is damaged or cannot be read leaves the
  // flash taken for not whole.
  const std::string& state_damage() const { return state_damage_; }

  // Each program of a block and each erase asks first; true: the power goes
  // at this write, which is left half done, and the loader answers no more.
  std::function<bool()> on_write;
  bool dead() const { return dead_; }

  // Programming mode entered (the board lines): 9600, waiting for sync.
  void Enter();
  uint32_t baud() const { return baud_; }

  // The length of the frame at the start of `data`; 0: more bytes needed;
  // -n: n bytes that start no frame.
  static long Split(const uint8_t* data, size_t n);
  // One frame from the host; the answers, each a whole frame, in order.
  std::vector<std::vector<uint8_t>> OnFrame(const std::vector<uint8_t>& frame);
  // What it did, one line each, since the last call (for the record).
  std::vector<std::string> TakeNotes();

  // Fault knobs.
  struct Knobs {
    int noack = 0;           // the next N data blocks are not taken and not answered
    int nak = 0;             // the next N frames are answered NAK and not acted on
    uint8_t vendor = kVendor;
    bool erase_ack = true;   // off: the erase is done but never answered
    bool erase_stuck = false;  // on: the erase neither erases nor answers
    bool blank_lies = false;   // on: every blank check answers blank
    bool baud_switch = true;   // off: stays at 9600 after the frequency command
  };
  Knobs knobs;

  static std::vector<uint8_t> Answer(std::initializer_list<uint8_t> statuses);

 private:
  std::vector<std::vector<uint8_t>> OnCommand(uint8_t com, const uint8_t* data, size_t count);
  std::vector<std::vector<uint8_t>> OnData(const std::vector<uint8_t>& frame);
  std::vector<uint8_t> Signature() const;
  uint32_t last() const { return static_cast<uint32_t>(flash_.size() - 1); }
  // The bytes [from, to) of the flash and the state, to the file.
  void Persist(size_t from, size_t to);
  void Note(std::string s) { notes_.push_back(std::move(s)); }

  std::string path_;
  std::vector<uint8_t> flash_;
  bool whole_ = true;
  std::string state_damage_;
  bool dead_ = false;
  uint32_t baud_ = kSlowBaud;
  int syncs_ = 0;
  bool reset_ = false;
  uint8_t mode_ = 0;  // 0x40 or 0x13 while their blocks come
  uint32_t at_ = 0, end_ = 0;
  bool range_good_ = true;  // every block of this program written as sent
  std::vector<std::string> notes_;
};

}  // namespace hu::sim
