// The deck simulator: the DVD/CD deck on COM3 at 19200 baud, as the head
// unit's software sees it.
//
// Wire (both ways): L, code, data, NOT of the 8-bit sum of the bytes before
// it; L + 1 bytes in all. The system's commands (1-191) carry as many data
// bytes as the command takes (L = n + 2); the deck's status frames
// (0xC1-0xDF) carry their status's fixed size, 0xD5 a variable count.
//
// It answers every command with status 0xC1 (result 0, or 4, or nothing:
// `ack`), reports its groups (0xC3/0xC4/0xC6, written by commands 3, 4 and
// 6; a deck of version 300 or above reports its audio group 0xC4 with its
// video group 0xC3) and its version (0xCA) on command 130, plays a disc
// (a disc file, or one of its own for `insert dvd|cd|mp3|video|TYPE`) as
// the player commands, and reports the disc state every 5 s (and when the
// port opens) or the play position every second while it plays. A disc
// stays in its tray when the unit stops (UNIT/deck.tray), a file disc's
// file and a DVD's title, chapter and time with it. While board line
// 91 is high the deck is held in reset: it neither hears nor speaks.
#pragma once

#include <stdint.h>

#include <mutex>
#include <string>
#include <vector>

#include "sim/deck/deck_tray.h"
#include "sim/deck/disc_file.h"
#include "sim/framework/board_watch.h"
#include "sim/framework/serial_simulator.h"

namespace hu::sim {

class DeckSimulator : public SerialSimulator {
 public:
  static constexpr int kPort = 3;
  static constexpr uint32_t kResetLine = 91;

  DeckSimulator();
  ~DeckSimulator() override;

  bool Start(std::string* why) override;
  void Stop() override;

  // A status frame with its length and sum.
  static std::vector<uint8_t> Status(uint8_t code, const std::vector<uint8_t>& data);
  // The number of data bytes of a system command; -1 for 192 and above.
  static int ParamCount(int command);
  void Report(uint8_t code, const std::vector<uint8_t>& data);

  // What the system has sent, as `state` prints it.
  struct SystemView {
    std::vector<int> commands;  // every accepted command, oldest first
    int bad_frames = 0;
    int disc = 0;       // last disc state reported (0xCB)
    int play = 1;       // last play state reported (0xCC)
    int item = 1;
    bool held_in_reset = false;
    int resets = 0;     // command 102
    int line_resets = 0;  // holds in reset through board line 91
  };
  SystemView View() const;

 protected:
  long SplitFrame(const uint8_t* data, size_t n) override;
  void OnFrame(const std::vector<uint8_t>& frame) override;
  bool OnCommand(const std::vector<std::string>& args, std::string* reply) override;
  std::string Help() const override;

 private:
  using Out = std::vector<std::pair<uint8_t, std::vector<uint8_t>>>;

  // A disc in the deck (deck_player.cpp), from a disc file or the text of
  // one; it stays in the tray across starts. PutDisc and the Player*
  // functions run under lock_, the latter leave the statuses to send in *out.
  bool InsertDisc(const std::string& path, std::string* why);
  bool InsertText(const std::string& text, const std::string& origin, std::string* why);
  void PutDisc(const Disc& disc);
  void RestoreTray();
  bool PlayerCommand(uint8_t command, const uint8_t* d, Out* out);
  void PlayerTick(Out* out);
  void PlayerStatus(Out* out);  // the answer to status request 133, with a disc or without
  void PlayerEject();
  // Keeps a titled disc's title, chapter and time with the tray.
  void KeepTitlePlace();
  // `place` names a file of the disc in the tray.
  bool PlaceIsAFile(const TrayPlace& place) const;
  bool OnPlayerKnob(const std::vector<std::string>& args, std::string* reply, bool* handled);
  int Version() const;
  bool V300() const { return Version() >= 300; }
  int ItemCount() const;
  int ItemLength() const;
  int FolderNumber(int entry) const { return V300() ? entry : entry + 1; }
  std::vector<int> Listing() const { return disc_.Listing(folder_, V300()); }
  std::vector<uint8_t> NameBytes(const std::string& utf8, bool extension, size_t max) const;
  void Play(Out* out);
  void SetItem(int item, Out* out);
  std::vector<uint8_t> ItemFrame() const;
  std::vector<uint8_t> ModeFrame() const;
  std::vector<uint8_t> FolderFrame(int entry) const;
  std::vector<uint8_t> NameFrame(int item) const;
  std::vector<uint8_t> TagFrame(int item) const;
  void Name(int item, Out* out);

  void Tick();
  bool InReset() const;
  void Reset();  // command 102: the groups back to their defaults
  std::string StateText() const;

  mutable std::mutex lock_;
  enum class Ack { kOk, kError, kNone } ack_ = Ack::kOk;
  uint8_t version_[4] = {0, '3', '1', '0'};
  // The last command other than the set-up poll (130), with its bytes.
  std::vector<uint8_t> last_order_;
  uint8_t group3_[7], group4_[9], group6_[7];
  uint8_t disc_type_ = 0;
  int seconds_ = 0;
  int ticks_ = 0;
  bool was_open_ = false;
  bool stopping_ = false;
  SystemView view_;

  bool has_file_ = false;  // a disc file is in the deck
  Disc disc_;
  bool locked_ = false;
  int folder_ = 0;  // entry of the folder the list shows
  int cursor_ = 1;  // list position
  int title_ = 1;
  int search_ = 0;  // 2^n speed; + forward, - reverse
  uint8_t deck_mode_ = 3;  // 0xD2 byte 2, from the settings below
  bool repeat_ = false, random_ = false;
  uint8_t normal_mode_ = 3;
  uint8_t popup_ = 0;
  uint8_t category_ = 0;
  enum class Names { kOk, kNever, kLate, kOther } names_ = Names::kOk;
  int late_ms_ = 0;
  BoardWatch board_watch_;  // the reset line's writes
};

}  // namespace hu::sim
