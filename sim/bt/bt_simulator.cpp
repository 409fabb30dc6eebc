/*
 * Plays a Bluetooth module on a serial line, with fixed-size frames of a start byte, a code, a
 * length and up to 22 payload bytes. SplitFrame finds the frames in the incoming bytes and OnFrame
 * acts on them, while OnCommand lets a tester play the phones and the faults. Both work on the
 * same state under lock_, and release it before they send events. Methods ending in Locked, and
 * PhoneOf, expect the caller to hold that lock. The paired table and the loaded phones are kept in
 * files under the unit's root, and Start reads them back before the serial side begins.
 */
#include "sim/bt/bt_simulator.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "core/file_ops.h"
#include "core/unit.h"
#include "devices/board_control.h"
#include "sim/framework/module_firmware.h"
#include "sim/framework/control.h"

namespace hu::sim {
namespace {

std::string AddressText(const BtSimulator::Address& a) {
  // Twelve hex digits and the terminator.
  char b[13];
  snprintf(b, sizeof(b), "%02X%02X%02X%02X%02X%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
  return b;
}

// Takes exactly 12 hex digits, two for each byte. On failure *a may already hold the bytes before
// the bad one, so callers must not use it then.
bool ParseAddress(const std::string& s, BtSimulator::Address* a) {
  if (s.size() != 12) return false;
  for (size_t i = 0; i < 6; i++) {
    char* end = nullptr;
    std::string byte = s.substr(2 * i, 2);
    unsigned long v = strtoul(byte.c_str(), &end, 16);
    // Both characters are checked because strtoul alone would also take a sign or a leading space,
    // such as "+1" or " 1".
    if (*end || !isxdigit(static_cast<unsigned char>(byte[0])) || !isxdigit(static_cast<unsigned char>(byte[1])))
      return false;
    (*a)[i] = static_cast<uint8_t>(v);
  }
  return true;
}

// The name bytes of a record: verbatim, with \xNN for any byte.
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    // All four characters of \xNN must be there: for "\x41" at the start of the string, 0 + 3 < 4
    // holds. An incomplete or malformed escape is kept as written.
    if (s[i] == '\\' && i + 3 < s.size() + 0 && s[i + 1] == 'x' && isxdigit(static_cast<unsigned char>(s[i + 2])) &&
        isxdigit(static_cast<unsigned char>(s[i + 3]))) {
      out.push_back(static_cast<char>(strtoul(s.substr(i + 2, 2).c_str(), nullptr, 16)));
      // The loop's own step adds the fourth character.
      i += 3;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

std::string Trim(const std::string& s) {
  // Carriage returns are stripped too, so a phones file with CRLF line ends reads the same.
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

std::string PairingsPath() { return UnitRoot() + "/bt.paired"; }
std::string PhonesPath() { return UnitRoot() + "/bt.phones"; }

bool SaveWhole(const std::string& path, const std::string& text) {
  return ReplaceHostFile(path, path + ".new", text.data(), text.size(), 0600) == 0;
}

}  // namespace

// Writes a count line, then one address a line. Empty entries are written too, as twelve zeros, so
// that each later entry keeps its number across a restart.
bool BtSimulator::SavePairings(const std::vector<Address>& table) {
  std::string text = "paired " + std::to_string(table.size()) + "\n";
  for (const Address& a : table) text += AddressText(a) + "\n";
  return SaveWhole(PairingsPath(), text);
}

// All or nothing: a wrong heading, more than six entries, a bad address or fewer addresses than
// the count says gives an empty table, never part of one.
std::vector<BtSimulator::Address> BtSimulator::LoadPairings() {
  std::string file;
  if (ReadUnitFile(PairingsPath(), &file) != 0) return {};
  std::istringstream in(file);
  std::string word;
  size_t n = 0;
  std::vector<Address> table;
  if (!(in >> word >> n) || word != "paired" || n > 6) return {};
  for (size_t i = 0; i < n; i++) {
    std::string text;
    Address a;
    if (!(in >> text) || !ParseAddress(text, &a)) return {};
    table.push_back(a);
  }
  return table;
}

BtSimulator::BtSimulator() : SerialSimulator("bt", kPort, 115200) {}

// The board watch's callback holds this object, so it has to be stopped before the members go.
BtSimulator::~BtSimulator() { Stop(); }

bool BtSimulator::Start(std::string* why) {
  {
    std::lock_guard<std::mutex> g(lock_);
    // Both tables are filled before the serial side starts, so that the first frame already finds
    // them.
    paired_ = LoadPairings();
  }
  {
    // A folder in the file's place reads as no phones: a stream's read of
    // it would throw out of the simulator host.
    std::string text, ignored;
    // A phones file that does not parse leaves the phones as they were; its message is dropped and
    // the module starts all the same.
    if (ReadUnitFile(PhonesPath(), &text) == 0) LoadText(text, &ignored);
  }
  if (!SerialSimulator::Start(why)) return false;
  // Only writes from now on count.
  // The module's reset input: a high level on line 132 holds it in reset.
  const std::string reset = "gpio write line=" + std::to_string(kResetLine) + " value=1";
  board_watch_.Follow([this, reset](const hu::board::Access& a) {
    if (a.text.compare(0, reset.size(), reset) == 0) Reset();
  });
  return true;
}

void BtSimulator::Stop() {
  // The watch goes first, so that a reset is not taken in while the serial side is shutting down.
  board_watch_.Stop();
  SerialSimulator::Stop();
}

// Puts the session back: link, call, streaming, pairing mode and auto-connect. The paired table,
// the phones and the tester's settings (names, muted codes, unplugged) stay. No event is sent, so
// the unit hears of the link again only after it initialises the module with 0x02.
void BtSimulator::Reset() {
  {
    std::lock_guard<std::mutex> g(lock_);
    initialised_ = false;
    connected_ = -1;
    audio_ = false;
    call_ = stream_ = 0;
    pairing_ = false;
    auto_connect_ = false;
    resets_++;
  }
  record().Note("reset (line 132)");
}

// Lays out the start byte, the code, the length and the payload, with zeros to the end. A call
// state of 3 becomes start, 0x21, 1, 3, then zeros. Payloads over 22 bytes are cut and the length
// says 22, so kFrameSize must be at least 25.
std::vector<uint8_t> BtSimulator::Frame(uint8_t code, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> f(kFrameSize, 0);
  f[0] = kStart;
  f[1] = code;
  size_t n = payload.size() < 22 ? payload.size() : 22;
  f[2] = static_cast<uint8_t>(n);
  for (size_t i = 0; i < n; i++) f[3 + i] = payload[i];
  return f;
}

void BtSimulator::Event(uint8_t code, const std::vector<uint8_t>& payload) {
  // Events are lost while unplugged, not queued: state changed in the meantime is not announced
  // when the module is back.
  if (unplugged_) return;
  Send(Frame(code, payload));
}

// Looks at the head of the received bytes, of which there must be at least one. A negative result
// is the number of bytes to skip to the next start byte, 0 means the frame is not complete yet,
// and a positive one is the frame's length. Two stray bytes before a start byte give -2.
long BtSimulator::SplitFrame(const uint8_t* data, size_t n) {
  if (data[0] != kStart) {
    size_t skip = 1;
    while (skip < n && data[skip] != kStart) skip++;
    return -static_cast<long>(skip);
  }
  return n >= kFrameSize ? static_cast<long>(kFrameSize) : 0;
}

// The address must point to six readable bytes. The result is an index into phones_, valid only
// until the phones are loaded again, or -1.
int BtSimulator::PhoneOf(const uint8_t* address) const {
  for (size_t i = 0; i < phones_.size(); i++)
    if (std::equal(phones_[i].address.begin(), phones_[i].address.end(), address)) return static_cast<int>(i);
  return -1;
}

// The one place that both stores and announces a call state. It takes the lock itself, so it must
// not be called with the lock held.
void BtSimulator::SetCall(uint8_t state) {
  {
    std::lock_guard<std::mutex> g(lock_);
    call_ = state;
  }
  Event(0x21, {state});
}

// Profile 1 is hands-free: the link, then the phone's address, profile and any call. Profile 3 is
// audio: the link with its audio byte set, then the profile. Other profiles are only confirmed,
// though the phone still becomes the connected one.
void BtSimulator::Connect(int phone, uint8_t profile) {
  std::vector<uint8_t> link;
  {
    std::lock_guard<std::mutex> g(lock_);
    // PhoneOf's -1 for an unknown phone ends here, with no event.
    if (phone < 0 || phone >= static_cast<int>(phones_.size())) return;
    // Streaming belongs to the phone that had it. The same phone connecting hands-free after audio
    // keeps it.
    if (connected_ != phone) audio_ = false;
    connected_ = phone;
    if (profile == 3) audio_ = true;
    // Taken under the same lock as the change, so the frame shows the link just made even if
    // another thread alters it before the send.
    link = LinkLocked();
  }
  if (profile == 1) {
    Event(0x08, link);
    ReportPhone();
  } else if (profile == 3) {
    Event(0x08, link);
    Event(0x1E, {3, 0});
  } else {
    Event(0x1E, {profile, 0});
  }
}

std::vector<uint8_t> BtSimulator::LinkLocked() const {
  // 5: a phone on hands-free (byte 1), with audio streaming (byte 3) or
  // not; 2: ready without a phone.
  if (connected_ < 0) return {2, 0, 0, 0, 0, 0};
  return {5, 1, 0, static_cast<uint8_t>(audio_), 0, 0};
}

void BtSimulator::ReportPhone() {
  Address a;
  uint8_t call = 0;
  {
    std::lock_guard<std::mutex> g(lock_);
    // Without a phone nothing is sent, which lets the 0x02 command call this whatever the link.
    if (connected_ < 0) return;
    a = phones_[connected_].address;
    call = call_;
  }
  // The address and the connection kind (0), then the hands-free profile.
  std::vector<uint8_t> p(7, 0);
  for (size_t i = 0; i < 6; i++) p[i] = a[i];
  Event(0x1C, p);
  Event(0x1E, {1, 0});
  // The hands-free link brings the phone's call with it: a phone that rang
  // while its link was down (the unit ended that call, as it must without
  // a phone) rings in the car once it is linked, not on the handset alone.
  if (call) Event(0x21, {call});
}

// Sends one list of the connected phone: 0x38 with 1, the records, then 0x38 with 0. In each
// record 0x3B opens, 0x3C carries name pieces, 0x3D the numbers and 0x3E closes.
void BtSimulator::Download(uint8_t list) {
  std::vector<Record> records;
  {
    std::lock_guard<std::mutex> g(lock_);
    // No phone or no such list sends nothing at all, unlike an empty list, which still gets its
    // opening and closing 0x38.
    if (connected_ < 0 || list > 3) return;
    // A copy, so that the lock is not held through a long run of sends and a reload cannot pull
    // the records away.
    records = phones_[connected_].lists[list];
    downloads_++;
  }
  Event(0x38, {1});
  for (const Record& r : records) {
    Event(0x3B, {});
    // Name pieces of at most 21 bytes; the first byte marks the last.
    for (size_t at = 0; at < r.name.size(); at += 21) {
      // One payload byte goes to the marker, leaving 21 of the 22. A name of 50 bytes goes out as
      // 21, 21 and 8, marked 0, 0 and 1; an empty name sends no piece.
      size_t n = r.name.size() - at < 21 ? r.name.size() - at : 21;
      std::vector<uint8_t> p = {static_cast<uint8_t>(at + n >= r.name.size() ? 1 : 0)};
      p.insert(p.end(), r.name.begin() + at, r.name.begin() + at + n);
      Event(0x3C, p);
    }
    for (const auto& [kind, number] : r.numbers) {
      std::vector<uint8_t> p = {kind};
      // The kind byte takes one place here as well, so a number is cut at 21 characters.
      p.insert(p.end(), number.begin(), number.begin() + (number.size() < 21 ? number.size() : 21));
      Event(0x3D, p);
    }
    Event(0x3E, {});
  }
  Event(0x38, {0});
}

void BtSimulator::OnFrame(const std::vector<uint8_t>& f) {
  if (unplugged_) {
    record().Note("unplugged: frame ignored");
    return;
  }
  uint8_t code = f[1];
  // The length byte comes from the sender, so it is capped at 22 to keep the payload copy inside
  // the frame.
  uint8_t len = f[2] <= 22 ? f[2] : 22;
  std::vector<uint8_t> p(f.begin() + 3, f.begin() + 3 + len);
  {
    std::lock_guard<std::mutex> g(lock_);
    // A muted code is dropped before the switch, so its effect on the state is skipped along with
    // the answer.
    if (muted_.count(code)) {
      record().Note("muted: no answer");
      return;
    }
  }
  switch (code) {
    case 0x70: {
      bool mic;
      {
        std::lock_guard<std::mutex> g(lock_);
        mic = mic_;
      }
      // With a microphone the answer is 0x71; without one it is the general 0x01 answer, which
      // names the command and a 0.
      if (mic)
        Event(0x71, {1});
      else
        Event(0x01, {0x70, 0});
      break;
    }
    case 0x02: {
      std::vector<uint8_t> link;
      {
        std::lock_guard<std::mutex> g(lock_);
        initialised_ = true;
        link = LinkLocked();
      }
      Event(0x03, {1});
      // Initialised, it reports its link as it stands: ready for a phone
      // (the unit's auto-connect waits for this), or the phone that
      // connected before the unit got to the module, reported again.
      Event(0x08, link);
      ReportPhone();
      break;
    }
    case 0x04: {
      const std::string version = ModuleFirmware(kBtModule);
      Event(0x05, std::vector<uint8_t>(version.begin(), version.end()));
      break;
    }
    case 0x0C: {
      std::lock_guard<std::mutex> g(lock_);
      local_name_.assign(p.begin(), p.end());
      // The name ends at the first zero byte, if there is one, as the sender may count padding in
      // the length.
      local_name_ = local_name_.substr(0, local_name_.find('\0'));
      break;
    }
    case 0x0B: {
      std::string name;
      {
        std::lock_guard<std::mutex> g(lock_);
        // A name set by the tester hides the written one, which is still kept and returns once the
        // override is cleared.
        name = reported_name_.empty() ? local_name_ : reported_name_;
      }
      Event(0x0D, std::vector<uint8_t>(name.begin(), name.end()));
      break;
    }
    case 0x0E: {
      std::vector<uint8_t> answer;
      {
        std::lock_guard<std::mutex> g(lock_);
        int i = p.size() >= 6 ? PhoneOf(p.data()) : -1;
        // This leaves the switch: a short payload or an unknown phone gets no answer.
        if (i < 0) break;
        answer.assign(p.begin(), p.begin() + 6);
        const std::string& n = phones_[i].name;
        // Six address bytes and at most 16 of the name fill the 22 of the payload.
        answer.insert(answer.end(), n.begin(), n.begin() + (n.size() < 16 ? n.size() : 16));
      }
      if (!answer.empty()) Event(0x0F, answer);
      break;
    }
    case 0x10: {
      uint8_t n;
      {
        std::lock_guard<std::mutex> g(lock_);
        // Counts the filled entries, not the table's length. With the entries A, empty, C the
        // answer is 2, though C is still read with index 2 through 0x12.
        n = static_cast<uint8_t>(PairedCountLocked());
      }
      Event(0x11, {n});
      break;
    }
    case 0x12: {
      std::vector<uint8_t> answer = {p.empty() ? uint8_t(0) : p[0], 0, 0, 0, 0, 0, 0};
      {
        std::lock_guard<std::mutex> g(lock_);
        // An index past the table's end gets the same six zeros as an empty entry.
        if (!p.empty() && p[0] < paired_.size()) std::copy(paired_[p[0]].begin(), paired_[p[0]].end(), answer.begin() + 1);
      }
      Event(0x13, answer);
      break;
    }
    case 0x14: {
      {
        std::lock_guard<std::mutex> g(lock_);
        for (size_t i = 0; p.size() >= 6 && i < paired_.size(); i++)
          if (std::equal(paired_[i].begin(), paired_[i].end(), p.begin())) {
            ForgetLocked(i);
            break;
          }
      }
      // Answered whether or not the address was in the table.
      Event(0x01, {0x14, 0});
      break;
    }
    case 0x15: {
      std::lock_guard<std::mutex> g(lock_);
      ClearLocked();
      break;
    }
    case 0x16: {
      {
        std::lock_guard<std::mutex> g(lock_);
        // The tester's pin command enters the same mode; 0x17 then asks the unit for the PIN,
        // which comes back as 0x18.
        pairing_ = true;
      }
      Event(0x17, {});
      break;
    }
    case 0x18: {
      bool paired = false;
      {
        std::lock_guard<std::mutex> g(lock_);
        // Only whether it had four bytes is remembered; the digits are neither compared nor kept.
        pin_received_ = p.size() == 4;
        if (pairing_) {
          // Cleared before the search, so that a repeated PIN frame does not pair a second phone.
          pairing_ = false;
          for (const Phone& ph : phones_) {
            // The first loaded phone that is not yet in the table is taken. With a full table
            // AddLocked refuses each one, and no 0x1A goes out.
            if (EntryOfLocked(ph.address) < 0 && AddLocked(ph.address)) {
              paired = true;
              break;
            }
          }
        }
      }
      if (paired) Event(0x1A, {1});
      break;
    }
    case 0x1B: {
      if (p.empty()) break;
      int phone = -1;
      {
        std::lock_guard<std::mutex> g(lock_);
        // The payload is a profile, then perhaps an address. Without an address the connected
        // phone is meant; if there is none, the -1 makes Connect do nothing.
        phone = p.size() >= 7 ? PhoneOf(p.data() + 1) : connected_;
      }
      Connect(phone, p[0]);
      break;
    }
    case 0x1D: {
      {
        std::lock_guard<std::mutex> g(lock_);
        connected_ = -1;
        audio_ = false;
        call_ = stream_ = 0;
      }
      Event(0x08, {2, 0, 0, 0, 0, 0});
      break;
    }
    case 0x1F: {
      int phone = -1;
      {
        std::lock_guard<std::mutex> g(lock_);
        auto_connect_ = true;
        // The order of the loaded phones decides, not that of the paired table. An existing link,
        // or autoconnect set to off, ends the search before it starts.
        for (size_t i = 0; reconnect_ && i < phones_.size() && phone < 0 && connected_ < 0; i++)
          for (const Address& a : paired_)
            if (a == phones_[i].address) phone = static_cast<int>(i);
      }
      // The command is answered before the link events that it may cause.
      Event(0x01, {0x1F, 0});
      if (phone >= 0) Connect(phone, 1);
      break;
    }
    case 0x20: {
      std::lock_guard<std::mutex> g(lock_);
      auto_connect_ = false;
      break;
    }
    case 0x2B:
    case 0x30:
      SetCall(3);
      break;
    case 0x31:
      SetCall(0);
      break;
    case 0x32: {
      uint8_t now;
      {
        std::lock_guard<std::mutex> g(lock_);
        now = call_;
      }
      // Swaps 3 and 2. In the other call states the command changes nothing and sends nothing.
      if (now == 2 || now == 3) SetCall(now == 3 ? 2 : 3);
      break;
    }
    case 0x39:
      // The second byte picks the list; the first is not looked at.
      if (p.size() >= 2) Download(p[1]);
      break;
    case 0x40: {
      if (p.size() < 2 || !p[1]) break;  // acts on the release
      uint8_t next;
      {
        std::lock_guard<std::mutex> g(lock_);
        if (p[0] <= 1)
          stream_ = stream_ == 2 ? 1 : 2;
        else if (p[0] == 2)
          stream_ = 1;
        next = stream_;
      }
      Event(0x3F, {next});
      break;
    }
    case 0x41: {
      std::lock_guard<std::mutex> g(lock_);
      if (p.size() >= 3) audio_setting_ = p[2];
      break;
    }
    case 0x42:
    case 0x43:
      Event(0x01, {code, 0});
      break;
    default:
      break;
  }
}

// Parses everything into a local list and touches the module only at the end, so a bad line leaves
// the old phones in force. Records belong to the last phone line above them. "pb Home | h:5551234"
// adds the name Home with a number of kind 3 to list 0.
bool BtSimulator::LoadText(const std::string& text, std::string* why) {
  std::vector<Phone> phones;
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    n++;
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    size_t sp = line.find(' ');
    std::string word = line.substr(0, sp);
    std::string rest = sp == std::string::npos ? "" : Trim(line.substr(sp + 1));
    auto fail = [&](const std::string& what) {
      *why = "line " + std::to_string(n) + ": " + what;
      return false;
    };
    if (word == "phone") {
      Phone ph;
      size_t s2 = rest.find(' ');
      if (!ParseAddress(rest.substr(0, s2), &ph.address)) return fail("phone ADDR NAME (12 hex digits)");
      ph.name = s2 == std::string::npos ? "" : Trim(rest.substr(s2 + 1));
      phones.push_back(ph);
      continue;
    }
    // These indexes are the ones that Download takes from the unit's 0x39 command.
    int list = word == "pb" ? 0 : word == "received" ? 1 : word == "dialled" ? 2 : word == "missed" ? 3 : -1;
    if (list < 0) return fail("unknown item " + word);
    if (phones.empty()) return fail("a record before the first phone");
    Record r;
    // The last bar divides name from numbers, so a name may hold bars itself when numbers follow.
    // Without a bar the whole rest is the name.
    size_t bar = rest.rfind('|');
    // Trimmed before the escapes are decoded, so that a \x20 at either end of a name survives.
    r.name = Unescape(Trim(rest.substr(0, bar)));
    std::istringstream nums(bar == std::string::npos ? "" : rest.substr(bar + 1));
    std::string item;
    while (nums >> item) {
      // At least one character must follow the colon; what follows is not checked for being
      // digits.
      if (item.size() < 3 || item[1] != ':') return fail("number KIND:DIGITS");
      uint8_t kind = item[0] == 'm' ? 1 : item[0] == 'o' ? 2 : item[0] == 'h' ? 3 : item[0] == 'u' ? 4 : 0;
      if (!kind) return fail("number kind m, o, h or u");
      r.numbers.push_back({kind, item.substr(2)});
    }
    phones.back().lists[list].push_back(r);
  }
  bool lost = false;
  {
    std::lock_guard<std::mutex> g(lock_);
    // The phones of the car told again: the one on the link stays on it
    // while it is among them. Dropped without a word, the unit kept showing
    // a phone connected that the module no longer had (a reload of the
    // same phones just after a start, racing the unit's auto-connect).
    int kept = -1;
    if (connected_ >= 0)
      for (size_t i = 0; i < phones.size() && kept < 0; i++)
        if (phones[i].address == phones_[connected_].address) kept = static_cast<int>(i);
    lost = connected_ >= 0 && kept < 0;
    phones_ = phones;
    // connected_ is an index into phones_, so it has to change together with the list or it would
    // point at another phone, or past the end.
    connected_ = kept;
    if (kept < 0) audio_ = false;
    if (lost) call_ = stream_ = 0;
  }
  // A phone that left the car takes the link with it, as `drop` does.
  if (lost) Event(0x08, {2, 0, 0, 0, 0, 0});
  return true;
}

int BtSimulator::EntryOfLocked(const Address& a) const {
  // All zeros marks an empty entry, so that address never counts as paired, even where the table
  // has a gap.
  if (a == Address{}) return -1;
  for (size_t i = 0; i < paired_.size(); i++)
    if (paired_[i] == a) return static_cast<int>(i);
  return -1;
}

int BtSimulator::PairedCountLocked() const {
  int n = 0;
  for (const Address& a : paired_) n += a != Address{};
  return n;
}

// Fills the first gap before growing the table, up to six entries: A, empty, C with D added
// becomes A, D, C. It does not look for duplicates, so callers check EntryOfLocked first. A failed
// save is only noted; the phone stays paired in memory and the result is still true.
bool BtSimulator::AddLocked(const Address& a) {
  bool added = false;
  for (Address& entry : paired_)
    if (!added && entry == Address{}) {
      entry = a;
      added = true;
    }
  if (!added && paired_.size() >= 6) return false;
  if (!added) paired_.push_back(a);
  if (!SavePairings(paired_)) record().Note("cannot save the paired table");
  return true;
}

// Leaves a gap so that the entries behind keep their numbers, and cuts gaps only at the end. From
// A, B, C, forgetting B gives A, empty, C; forgetting C as well leaves just A. The entry must be
// inside the table.
void BtSimulator::ForgetLocked(size_t entry) {
  paired_[entry] = Address{};
  while (!paired_.empty() && paired_.back() == Address{}) paired_.pop_back();
  if (!SavePairings(paired_)) record().Note("cannot save the paired table");
}

void BtSimulator::ClearLocked() {
  paired_.clear();
  if (!SavePairings(paired_)) record().Note("cannot save the paired table");
}

// A copy made under one lock, so its values belong together.
BtSimulator::View BtSimulator::state() const {
  std::lock_guard<std::mutex> g(lock_);
  View v;
  v.initialised = initialised_;
  v.local_name = local_name_;
  v.paired = PairedCountLocked();
  v.connected = connected_;
  v.call = call_;
  v.stream = stream_;
  v.resets = resets_;
  v.pin_received = pin_received_;
  v.audio_setting = audio_setting_;
  v.downloads = downloads_;
  return v;
}

std::string BtSimulator::StateText() const {
  // state() takes the lock itself, so it has to be called before the block below takes it again.
  // The two parts may therefore show slightly different moments.
  View v = state();
  std::string s;
  s += "initialised " + std::to_string(v.initialised) + "\n";
  s += "local name " + v.local_name + "\n";
  s += "paired " + std::to_string(v.paired) + "\n";
  {
    std::lock_guard<std::mutex> g(lock_);
    for (size_t i = 0; i < paired_.size(); i++)
      s += "entry " + std::to_string(i) + " " + (paired_[i] == Address{} ? std::string("empty") : AddressText(paired_[i])) + "\n";
    for (size_t i = 0; i < phones_.size(); i++)
      s += "phone " + AddressText(phones_[i].address) + " " + phones_[i].name +
           (static_cast<int>(i) == connected_ ? " (connected)" : "") + "\n";
  }
  s += "call " + std::to_string(v.call) + "\nstream " + std::to_string(v.stream) + "\n";
  s += "resets " + std::to_string(v.resets) + "\n";
  // The PIN itself is not shown.
  s += std::string("pin ") + (v.pin_received ? "received" : "none") + "\n";
  s += "unplugged " + std::to_string(unplugged_.load()) + "\n";
  return s;
}

// Needs at least the command word in a[0]. A refusal returns false with the reason in *reply.
// Commands act as the phone or the module would, so most change the state and then send the
// matching event.
bool BtSimulator::OnCommand(const std::vector<std::string>& a, std::string* reply) {
  const std::string& cmd = a[0];
  long long v = 0;
  auto bad = [&](const char* usage) {
    *reply = std::string("usage: ") + usage;
    return false;
  };
  if (cmd == "load") {
    if (a.size() != 2) return bad("load FILE");
    std::ifstream f(CallerFile(a[1]), std::ios::binary);
    if (!f) {
      *reply = "cannot read " + a[1];
      return false;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    // Loaded first, so that only a text that parses is kept for the next start.
    if (!LoadText(ss.str(), reply)) return false;
    // Failing to keep the file is noted but does not fail the command, as the phones are already
    // in use.
    if (!SaveWhole(PhonesPath(), ss.str())) record().Note("cannot keep the phones with the unit");
    return true;
  }
  if (cmd == "pair") {
    if (a.size() != 2) return bad("pair ADDR");
    Address addr;
    if (!ParseAddress(a[1], &addr)) return bad("pair ADDR (12 hex digits)");
    {
      std::lock_guard<std::mutex> g(lock_);
      if (PhoneOf(addr.data()) < 0) {
        *reply = "no loaded phone " + a[1];
        return false;
      }
      // A phone that is already paired is not added twice, but 0x1A is still sent below.
      if (EntryOfLocked(addr) < 0 && !AddLocked(addr)) {
        *reply = "six phones are paired";
        return false;
      }
    }
    Event(0x1A, {1});
    return true;
  }
  if (cmd == "unpair") {
    if (a.size() != 2) return bad("unpair ADDR");
    Address addr;
    if (!ParseAddress(a[1], &addr)) return bad("unpair ADDR (12 hex digits)");
    {
      std::lock_guard<std::mutex> g(lock_);
      // Only the paired table matters here: the phone need not be loaded, and an existing link is
      // not cut.
      const int entry = EntryOfLocked(addr);
      if (entry < 0) {
        *reply = "not paired: " + a[1];
        return false;
      }
      ForgetLocked(static_cast<size_t>(entry));
    }
    Event(0x1A, {1});
    return true;
  }
  if (cmd == "connect") {
    if (a.size() != 2) return bad("connect ADDR");
    Address addr;
    if (!ParseAddress(a[1], &addr)) return bad("connect ADDR (12 hex digits)");
    int phone;
    bool known = false;
    {
      std::lock_guard<std::mutex> g(lock_);
      phone = PhoneOf(addr.data());
      known = EntryOfLocked(addr) >= 0;
      if (phone >= 0 && !known) AddLocked(addr);
    }
    if (phone < 0) {
      *reply = "no loaded phone " + a[1];
      return false;
    }
    // The table change is announced before the link events, so the unit can read the new entry by
    // then.
    if (!known) Event(0x1A, {1});
    Connect(phone, 1);
    return true;
  }
  if (cmd == "drop") {
    {
      std::lock_guard<std::mutex> g(lock_);
      connected_ = -1;
      audio_ = false;
      call_ = stream_ = 0;
    }
    Event(0x08, {2, 0, 0, 0, 0, 0});
    return true;
  }
  if (cmd == "call") {
    if (a.size() < 2) return bad("call in NUMBER|answer|end|N");
    if (a[1] == "in") {
      // The number goes out as a single payload, hence the limit of 22.
      if (a.size() != 3 || a[2].size() > 22) return bad("call in NUMBER (at most 22 digits)");
      // The incoming state (1) is sent ahead of the caller's number.
      SetCall(1);
      Event(0x2E, std::vector<uint8_t>(a[2].begin(), a[2].end()));
      return true;
    }
    if (a[1] == "answer") return SetCall(3), true;
    if (a[1] == "end") return SetCall(0), true;
    if (!ParseNumber(a[1], 0, 255, &v)) return bad("call in NUMBER|answer|end|N");
    SetCall(static_cast<uint8_t>(v));
    return true;
  }
  if (cmd == "voicedial") {
    if (a.size() != 2 || (a[1] != "on" && a[1] != "off")) return bad("voicedial on|off");
    Event(0x2D, {static_cast<uint8_t>(a[1] == "on")});
    return true;
  }
  if (cmd == "stream") {
    if (a.size() != 2 || !ParseNumber(a[1], 0, 255, &v)) return bad("stream STATE (0 none, 1 paused, 2 playing)");
    {
      std::lock_guard<std::mutex> g(lock_);
      stream_ = static_cast<uint8_t>(v);
    }
    Event(0x3F, {static_cast<uint8_t>(v)});
    return true;
  }
  if (cmd == "firmware") {
    // Without a version the command reads the present one.
    if (a.size() == 1) {
      *reply = ModuleFirmware(kBtModule);
      return true;
    }
    if (a.size() != 2 || !SetModuleFirmware(kBtModule, a[1])) return bad("firmware [VERSION] (1-14 printable characters, no space)");
    return true;
  }
  if (cmd == "name") {
    if (a.size() < 2) return bad("name TEXT|-");
    std::string n;
    // The words are joined again with single spaces, so longer runs of spaces are not kept.
    for (size_t i = 1; i < a.size(); i++) n += (i > 1 ? " " : "") + a[i];
    std::lock_guard<std::mutex> g(lock_);
    reported_name_ = n == "-" ? "" : n;
    return true;
  }
  if (cmd == "autoconnect") {
    if (a.size() != 2 || (a[1] != "on" && a[1] != "off")) return bad("autoconnect on|off");
    std::lock_guard<std::mutex> g(lock_);
    // Looked at only when the unit sends 0x1F; a link that already stands is not affected.
    reconnect_ = a[1] == "on";
    return true;
  }
  if (cmd == "mic") {
    if (a.size() != 2 || !ParseNumber(a[1], 0, 1, &v)) return bad("mic 0|1");
    std::lock_guard<std::mutex> g(lock_);
    mic_ = v != 0;
    return true;
  }
  if (cmd == "pin") {
    {
      std::lock_guard<std::mutex> g(lock_);
      pairing_ = true;
    }
    Event(0x17, {});
    return true;
  }
  if (cmd == "state" && a.size() == 1) {
    *reply = StateText();
    return true;
  }
  if (cmd == "event") {
    // The command word, the code and at most 22 payload bytes make 24.
    if (a.size() < 2 || !ParseNumber(a[1], 0, 255, &v) || a.size() > 24) return bad("event CODE [B...]");
    std::vector<uint8_t> p;
    for (size_t i = 2; i < a.size(); i++) {
      long long b;
      if (!ParseNumber(a[i], 0, 255, &b)) return bad("event CODE [B...]");
      p.push_back(static_cast<uint8_t>(b));
    }
    Event(static_cast<uint8_t>(v), p);
    return true;
  }
  if (cmd == "garbage") {
    std::vector<uint8_t> g(kFrameSize, 0);
    // Byte 0 stays zero, so the frame has no start byte at its head. The rest is a fixed pattern
    // kept to eight bits: byte 1 is 37, and byte 7 is 259 - 256 = 3.
    for (size_t i = 1; i < g.size(); i++) g[i] = static_cast<uint8_t>(i * 37);
    record().Note("garbage frame");
    // Sent without going through Event, so the unplugged flag is checked here.
    if (!unplugged_) Send(g);
    return true;
  }
  if (cmd == "oversize") {
    if (a.size() != 2 || !ParseNumber(a[1], 23, 255, &v)) return bad("oversize L (23-255)");
    std::vector<uint8_t> f = Frame(0x2E, {});
    // Set after the frame is built, as Frame never writes a length over 22. The frame itself keeps
    // its normal size.
    f[2] = static_cast<uint8_t>(v);
    record().Note("oversize length");
    if (!unplugged_) Send(f);
    return true;
  }
  if (cmd == "mute") {
    if (a.size() != 2 || !ParseNumber(a[1], 0, 255, &v)) return bad("mute CODE (again to answer it)");
    std::lock_guard<std::mutex> g(lock_);
    // A toggle: erase finds nothing the first time, so the code is added; the second time it is
    // removed.
    if (!muted_.erase(static_cast<uint8_t>(v))) muted_.insert(static_cast<uint8_t>(v));
    return true;
  }
  if (cmd == "unplug" || cmd == "plug") {
    // Only the traffic stops. The link, the call and the tables stay as they are, and commands can
    // go on changing them.
    unplugged_ = cmd == "unplug";
    record().Note(cmd);
    return true;
  }
  // Whatever is not handled above goes to the serial simulator's own commands.
  return SerialSimulator::OnCommand(a, reply);
}

std::string BtSimulator::Help() const {
  return "load FILE            read phones (phone, pb, received, dialled, missed lines)\n"
         "pair ADDR            pair a loaded phone (the module reports its table changed)\n"
         "unpair ADDR          the module forgets a phone; its entry stays empty\n"
         "connect ADDR         the phone connects (hands-free)\n"
         "drop                 the connected phone goes away\n"
         "call in NUMBER       an incoming call with the caller's number\n"
         "call answer|end|N    answer (state 3), end (0) or any call state\n"
         "voicedial on|off     the phone's voice dialling\n"
         "stream STATE         audio streaming state (0 none, 1 paused, 2 playing)\n"
         "name TEXT|-          report this local name instead of the one written\n"
         "firmware [VERSION]   the firmware version the module reports (kept with the unit)\n"
         "autoconnect on|off   whether auto-connect brings a paired phone (on)\n"
         "mic 0|1              whether the module has an internal microphone\n"
         "pin                  ask the unit for the PIN\n"
         "event CODE [B...]    send any event\n"
         "state                what the module knows\n"
         "garbage              a frame that does not start with 0xEF\n"
         "oversize L           a frame whose length byte is L (23-255)\n"
         "mute CODE            never answer command CODE (again: answer it)\n"
         "unplug | plug        the module stops answering / is back\n" +
         SerialSimulator::Help();
}

}  // namespace hu::sim

// C linkage keeps the name unmangled and the default visibility exports it, so that it can be
// looked up by name in the shared library.
extern "C" __attribute__((visibility("default"))) void HuRegisterSimulators() {
  hu::sim::AddSimulator(std::make_shared<hu::sim::BtSimulator>());
}
