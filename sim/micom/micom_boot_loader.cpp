/*
 * Acts as the device side of a flash-programming session. Split cuts the frames, OnFrame checks
 * them and passes them to OnCommand or OnData, and these return the answers as whole frames. The
 * order is Enter, a sync byte, the reset, then other commands; a program or verify sets mode_, at_
 * and end_, and its data blocks move at_ through that range. An erase or program clears whole_,
 * and a program's last block sets it again if the full range was written as sent. Persist keeps
 * flash and state in files for Load to read back.
 */
#include "sim/micom/micom_boot_loader.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "core/file_ops.h"

namespace hu::sim {
namespace {

constexpr size_t kBlock = 256;
constexpr size_t kMaxLabel = 16;
const char kDeviceName[] = "KVOMC-064K";

// The result brings the sum of the bytes to 0 modulo 256: 01 06 add up to 7 and give F9. A sum of
// 0 gives 0x100, which the cast turns into 0.
uint8_t Sum(const uint8_t* b, size_t n) {
  uint8_t s = 0;
  for (size_t i = 0; i < n; i++) s = static_cast<uint8_t>(s + b[i]);
  return static_cast<uint8_t>(0x100 - s);
}

// Odd parity in bit 7, as the device sends its signature bytes.
uint8_t Parity(uint8_t b) {
  b &= 0x7F;
  // 0x7F has seven bits set and stays as it is; 0x03 has two and becomes 0x83.
  return __builtin_popcount(b) % 2 == 0 ? static_cast<uint8_t>(b | 0x80) : b;
}

std::vector<uint8_t> DataFrame(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> f;
  f.reserve(data.size() + 4);
  f.push_back(MicomBootLoader::kStx);
  // One byte of length: 256 bytes of data give 0, which OnData reads as a full block, so data must
  // not be longer than that.
  f.push_back(static_cast<uint8_t>(data.size()));
  for (uint8_t b : data) f.push_back(b);
  // The sum leaves out the start byte. A lone acknowledge becomes 02 01 06 F9 03.
  f.push_back(Sum(f.data() + 1, f.size() - 1));
  f.push_back(MicomBootLoader::kEtx);
  return f;
}

uint32_t Address(const uint8_t* b) { return static_cast<uint32_t>(b[0]) << 16 | b[1] << 8 | b[2]; }

}  // namespace

// The bytes depend on label and size alone, which MicomFirmwareLabel relies on when it makes an
// image again to compare. A label over 16 bytes seeds the pattern in full but is stored cut, so it
// cannot be found again.
std::vector<uint8_t> MicomFirmwareImage(const std::string& label, size_t size) {
  std::vector<uint8_t> image(size);
  uint32_t x = 0x9E3779B9;
  for (char c : label) x = (x ^ static_cast<uint8_t>(c)) * 16777619u;
  for (size_t i = 0; i < image.size(); i++) {
    x = x * 1664525u + 1013904223u;
    // The top byte is used because the low bits of such a generator repeat after short cycles.
    image[i] = static_cast<uint8_t>(x >> 24);
  }
  for (size_t i = 0; i < label.size() && i < kMaxLabel && i < size; i++) image[i] = static_cast<uint8_t>(label[i]);
  const MicomVersion version = MicomLabelVersion(label);
  for (size_t i = 0; i < version.size() && kMicomVersionAt + i < size; i++) image[kMicomVersionAt + i] = version[i];
  return image;
}

MicomVersion MicomLabelVersion(const std::string& label) {
  MicomVersion v = kMicomFactoryVersion;
  if (label.empty() || label.size() > 2) return v;
  for (char c : label)
    if (c < '0' || c > '9') return v;
  // At most two digits get here, so stoi cannot fail and the value fits: "42" gives 42, 0, 2, 0,
  // 7, while "007" and "1a" have already left with the factory version.
  v[0] = static_cast<uint8_t>(std::stoi(label));
  return v;
}

MicomVersion MicomImageVersion(const std::vector<uint8_t>& image) {
  MicomVersion v = kMicomFactoryVersion;
  if (image.size() < kMicomVersionAt + v.size()) return v;
  std::copy_n(image.begin() + kMicomVersionAt, v.size(), v.begin());
  return v;
}

// Nothing in the image marks the label's end, and the pattern byte after it may be printable too.
// So each longer prefix is tried by building a full image from it; one changed byte in the image
// makes every try fail.
std::string MicomFirmwareLabel(const std::vector<uint8_t>& image) {
  std::string label;
  for (size_t i = 0; i < image.size() && i < kMaxLabel && image[i] > 0x20 && image[i] < 0x7F; i++) {
    label += static_cast<char>(image[i]);
    if (MicomFirmwareImage(label, image.size()) == image) return label;
  }
  return "";
}

std::vector<uint8_t> MicomBootLoader::Answer(std::initializer_list<uint8_t> statuses) {
  return DataFrame(std::vector<uint8_t>(statuses));
}

MicomBootLoader::MicomBootLoader(std::string path) : path_(std::move(path)) {}

void MicomBootLoader::Load() {
  if (path_.empty()) {
    // A flash already in memory is kept, so a second Load does not undo what was programmed.
    if (flash_.empty()) MakeFactory(kDefaultFlashBytes);
    return;
  }
  state_damage_.clear();
  // Read by the system's calls: a stream's read of a folder in the file's
  // place throws, and would end the simulator host.
  std::string bytes;
  // A file that cannot be read, is empty or is no multiple of 256 bytes is replaced on disk by the
  // factory firmware.
  if (ReadUnitFile(path_, &bytes) != 0 || bytes.empty() || bytes.size() % kBlock != 0) {
    MakeFactory(kDefaultFlashBytes);
    return;
  }
  flash_.assign(bytes.begin(), bytes.end());
  std::string state;
  const int err = ReadUnitFile(path_ + ".state", &state);
  // The first word alone counts, which drops the line feed that Persist writes.
  const std::string word = state.substr(0, state.find_first_of(" \t\r\n"));
  whole_ = word == "whole";
  // "unfinished" is a program that did not end; anything else is no state
  // the chip ever had: the flash is taken for not whole, and that is said.
  const std::string name = path_.substr(path_.rfind('/') + 1) + ".state";
  if (err) state_damage_ = name + " cannot be read: " + strerror(err);
  else if (!whole_ && word != "unfinished") state_damage_ = name + " is damaged";
}

void MicomBootLoader::MakeFactory(size_t size) {
  flash_ = MicomFirmwareImage("factory", size);
  whole_ = true;
  if (path_.empty()) return;
  std::ofstream(path_, std::ios::binary | std::ios::trunc);  // emptied: the new size
  Persist(0, flash_.size());
}

// An empty range, as in Persist(0, 0), writes the state alone. The state goes to a second file
// that is renamed over the first, so a reader finds the old word or the new one, not a part.
void MicomBootLoader::Persist(size_t from, size_t to) {
  if (path_.empty()) return;
  // Opened without truncation, since a block's write must leave the rest of the file as it is.
  int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) {
    if (pwrite(fd, flash_.data() + from, to - from, static_cast<off_t>(from)) < 0) Note("cannot write the flash file");
    close(fd);
  }
  const std::string tmp = path_ + ".state.new";
  {
    std::ofstream out(tmp);
    out << (whole_ ? "whole" : "unfinished") << "\n";
  }
  rename(tmp.c_str(), (path_ + ".state").c_str());
}

std::string MicomBootLoader::FlashText() const {
  if (whole_) {
    const std::string label = MicomFirmwareLabel(flash_);
    return label.empty() ? "whole (unknown image)" : "whole " + label;
  }
  return std::all_of(flash_.begin(), flash_.end(), [](uint8_t b) { return b == 0xFF; }) ? "blank" : "partial";
}

// Starts the session afresh but leaves flash_, the knobs and dead_ alone: after a power cut the
// loader stays silent even in a new session.
void MicomBootLoader::Enter() {
  baud_ = kSlowBaud;
  syncs_ = 0;
  reset_ = false;
  mode_ = 0;
  Note("programming mode: 9600 baud, waiting for sync");
}

std::vector<std::string> MicomBootLoader::TakeNotes() {
  std::vector<std::string> n;
  n.swap(notes_);
  return n;
}

long MicomBootLoader::Split(const uint8_t* data, size_t n) {
  if (n == 0) return 0;
  if (data[0] == 0x00) return 1;  // the raw sync byte
  // Dropped one byte at a time, so that a start byte right behind it is still found.
  if (data[0] != kSoh && data[0] != kStx) return -1;
  if (n < 2) return 0;
  // Four bytes stand around the counted ones: start, length, sum and end. The reset 01 01 00 FF 03
  // is 5 long, and a data block with length 0 is 260.
  const size_t len = data[0] == kSoh ? data[1] + 4u : (data[1] == 0 ? 256u : data[1]) + 4u;
  return n < len ? 0 : static_cast<long>(len);
}

std::vector<std::vector<uint8_t>> MicomBootLoader::OnFrame(const std::vector<uint8_t>& f) {
  if (dead_ || f.empty()) return {};
  // Split gives a single byte only for the sync byte, so the size is enough to tell it. It is not
  // answered and uses up no nak.
  if (f.size() == 1) {
    syncs_++;
    Note("sync");
    return {};
  }
  if (knobs.nak > 0) {
    knobs.nak--;
    Note("nak (knob)");
    return {Answer({kNak})};
  }
  if (f[0] == kStx) return OnData(f);
  // A command: 01 LEN COM data SUM 03.
  const size_t len = f[1];
  // The frame holds len + 4 bytes, which puts the sum at len + 2. A length of 0 would leave no
  // command byte to read and is refused here.
  if (len == 0 || Sum(f.data() + 1, len + 1) != f[len + 2] || f.back() != kEtx) {
    Note("command frame with a bad sum or end");
    return {Answer({kChecksumError})};
  }
  return OnCommand(f[2], f.data() + 3, len - 1);
}

std::vector<std::vector<uint8_t>> MicomBootLoader::OnCommand(uint8_t com, const uint8_t* d, size_t count) {
  char text[96];
  if (com == 0x00 && count == 0) {
    if (syncs_ == 0) {
      Note("reset before any sync: not answered");
      return {};
    }
    reset_ = true;
    // A reset also abandons a program or verify under way; whole_ then stays false until a later
    // program ends well.
    mode_ = 0;
    Note("reset");
    return {Answer({kAck})};
  }
  if (!reset_) {
    snprintf(text, sizeof(text), "command 0x%02X before the reset: not answered", com);
    Note(text);
    return {};
  }
  switch (com) {
    case 0x90:
      // Two commands share this code, and the number of data bytes tells them apart.
      if (count == 4) {
        if (knobs.baud_switch) baud_ = kFastBaud;
        Note(knobs.baud_switch ? "frequency set: 115200 baud" : "frequency set: the line stays at 9600 (knob)");
        return {};
      }
      if (count == 6) {
        const uint32_t from = Address(d), to = Address(d + 3);
        // Both ends belong to the range: with 64 KiB of flash the highest end is FFFF.
        if (from > to || to > last()) return {Answer({kParameterError})};
        const bool blank = std::all_of(flash_.begin() + from, flash_.begin() + to + 1, [](uint8_t b) { return b == 0xFF; });
        snprintf(text, sizeof(text), "blank check %X-%X: %s%s", from, to, blank ? "blank" : "not blank",
                 knobs.blank_lies && !blank ? " (answered blank: knob)" : "");
        Note(text);
        return {Answer({blank || knobs.blank_lies ? kAck : kNotBlank})};
      }
      break;
    case 0xC0:
      if (count != 0) break;
      Note("signature");
      return {Answer({kAck}), DataFrame(Signature())};
    case 0x20:
      if (count != 0) break;
      if (knobs.erase_stuck) {
        Note("chip erase: nothing erased, no answer (knob)");
        return {};
      }
      // Cleared before the power can be cut, so that a half-done erase is stored as unfinished
      // too.
      whole_ = false;
      if (on_write && on_write()) {
        std::fill(flash_.begin(), flash_.begin() + static_cast<long>(flash_.size() / 2), 0xFF);
        Persist(0, flash_.size());
        dead_ = true;
        Note("power cut in the chip erase");
        return {};
      }
      std::fill(flash_.begin(), flash_.end(), 0xFF);
      Persist(0, flash_.size());
      Note(knobs.erase_ack ? "chip erase" : "chip erase, not answered (knob)");
      if (!knobs.erase_ack) return {};
      return {Answer({kAck})};
    case 0x40:
    case 0x13: {
      if (count != 6) break;
      const uint32_t from = Address(d), to = Address(d + 3);
      // The range must be made of whole blocks: 100-2FF passes, 0-7F does not.
      if (from > to || to > last() || from % kBlock != 0 || (to + 1) % kBlock != 0)
        return {Answer({kParameterError})};
      mode_ = com;
      at_ = from;
      end_ = to;
      range_good_ = true;
      snprintf(text, sizeof(text), "%s %X-%X", com == 0x40 ? "program" : "verify", from, to);
      Note(text);
      if (com == 0x40) {
        whole_ = false;
        // The file says unfinished before the first block changes the flash. If the process ends
        // midway, the next Load does not take the mixture for whole firmware.
        Persist(0, 0);
      }
      return {Answer({kAck})};
    }
  }
  // A known command with the wrong number of data bytes ends here as well.
  snprintf(text, sizeof(text), "command 0x%02X with %zu data bytes: not known", com, count);
  Note(text);
  return {Answer({kCommandError})};
}

std::vector<std::vector<uint8_t>> MicomBootLoader::OnData(const std::vector<uint8_t>& f) {
  const size_t n = f[1] == 0 ? 256 : f[1];
  if (Sum(f.data() + 1, n + 1) != f[n + 2]) {
    Note("data block with a bad sum");
    return {Answer({kChecksumError})};
  }
  // A block may be short but must end inside the range: in 0-FF with at_ at 80, 128 bytes fit and
  // 129 do not. A refusal leaves at_ and mode_ as they were.
  if (mode_ == 0 || at_ + n > end_ + 1) {
    Note("data block outside a program or verify");
    return {Answer({kParameterError})};
  }
  if (knobs.noack > 0) {
    // at_ does not move, so the host can send the same block again.
    knobs.noack--;
    Note("data block lost: no answer (knob)");
    return {};
  }
  const uint8_t* data = f.data() + 2;
  char text[64];
  bool good = true;
  if (mode_ == 0x40) {
    const bool cut = on_write && on_write();
    const size_t writes = cut ? n / 2 : n;
    // Writing F0 over 3C leaves 30, which the comparison below finds and reports as a write error.
    for (size_t i = 0; i < writes; i++) flash_[at_ + i] &= data[i];
    for (size_t i = 0; i < n; i++) good = good && flash_[at_ + i] == data[i];
    Persist(at_, at_ + n);
    if (cut) {
      dead_ = true;
      snprintf(text, sizeof(text), "power cut programming the block at %X", at_);
      Note(text);
      return {};
    }
    range_good_ = range_good_ && good;
  } else {
    for (size_t i = 0; i < n; i++) good = good && flash_[at_ + i] == data[i];
  }
  snprintf(text, sizeof(text), "%s %X: %s", mode_ == 0x40 ? "block" : "compare", at_,
           good ? "ok" : mode_ == 0x40 ? "write error" : "differs");
  Note(text);
  at_ += static_cast<uint32_t>(n);
  std::vector<std::vector<uint8_t>> out = {Answer({kAck, good ? kAck : mode_ == 0x40 ? kWriteError : kVerifyError})};
  // The block's end byte or the end of the range closes the run. A program closed early fails the
  // internal verify, because at_ has not reached end_ + 1.
  const bool last_block = f.back() == kEtx || at_ > end_;
  if (last_block) {
    if (mode_ == 0x40) {
      // The internal verify: the whole range, as the blocks were sent.
      const bool ok = range_good_ && at_ == end_ + 1;
      whole_ = ok;
      Persist(0, 0);
      Note(ok ? "internal verify: whole" : "internal verify: failed");
      out.push_back(Answer({ok ? kAck : kVerifyError}));
    }
    mode_ = 0;
  }
  return out;
}

std::vector<uint8_t> MicomBootLoader::Signature() const {
  // The last address FFFF splits into 7F, 7F and 03, which go out with parity as 7F, 7F and 83.
  const uint32_t a = last();
  std::vector<uint8_t> d = {knobs.vendor,
                            Parity(0x7F),
                            Parity(0x04),
                            0x00,
                            Parity(static_cast<uint8_t>(a & 0x7F)),
                            Parity(static_cast<uint8_t>((a >> 7) & 0x7F)),
                            Parity(static_cast<uint8_t>((a >> 14) & 0x7F))};
  for (const char* p = kDeviceName; *p; p++) d.push_back(Parity(static_cast<uint8_t>(*p)));
  d.push_back(0x00);  // the block information, which the host does not use
  return d;
}

}  // namespace hu::sim
