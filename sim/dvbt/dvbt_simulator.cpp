/*
 * Plays a DVB-T module on a serial port, answering the unit's commands from state that a service
 * file and control commands set. SplitFrame finds frame boundaries in the incoming bytes, OnFrame
 * picks the answer by command code, and Reply numbers the frame, applies any armed fault and sends
 * it. OnCommand works on the same state from the control side. `lock_` guards that state and is
 * not recursive, so it must be released before calling Reply, SendList, LoadText or state(), which
 * take it themselves.
 */
#include "sim/dvbt/dvbt_simulator.h"

#include <fstream>
#include <sstream>

#include "sim/framework/control.h"
#include "sim/framework/module_firmware.h"

namespace hu::sim {

DvbtSimulator::DvbtSimulator() : SerialSimulator("dvbt", kPort, 115200) {}

// LEN is one byte, so data past 255 bytes is cut. Around the data go six header bytes, the end
// byte and the XOR, hence n + 8. Sequence 0, code 0x0780 and data 01 give 02 00 07 80 01 FE 01 03
// 79.
std::vector<uint8_t> DvbtSimulator::Frame(uint8_t seq, uint16_t code, const std::vector<uint8_t>& data) {
  size_t n = data.size() < 255 ? data.size() : 255;
  std::vector<uint8_t> f;
  f.reserve(n + 8);
  for (uint8_t b : {uint8_t(0x02), seq, static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code),
                    static_cast<uint8_t>(n), static_cast<uint8_t>(~n)})
    f.push_back(b);
  for (size_t i = 0; i < n; i++) f.push_back(data[i]);
  uint8_t x = 0;
  // Starts at 1 to leave out the start byte, and must run before 0x03 is appended, or the end byte
  // would enter the sum.
  for (size_t i = 1; i < f.size(); i++) x ^= f[i];
  f.push_back(0x03);
  f.push_back(x);
  return f;
}

// The sequence number and the fault flags are taken under one lock, so concurrent replies get
// different numbers; the number wraps from 255 to 0.
void DvbtSimulator::Reply(uint16_t code, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> f;
  {
    std::lock_guard<std::mutex> g(lock_);
    f = Frame(seq_++, static_cast<uint16_t>(code | 0x80), data);
    // Each fault spoils one reply and disarms itself. With both armed, this reply gets the bad
    // start byte and the next one the bad length complement.
    if (bad_stx_) {
      f[0] = 0x55;
      bad_stx_ = false;
      record().Note("bad STX");
    } else if (bad_len_) {
      // Changed after the XOR was computed, so the checksum no longer matches either. The start
      // byte above lies outside the XOR, which stays right in that case.
      f[5] ^= 0x01;
      bad_len_ = false;
      record().Note("bad ~LEN");
    }
  }
  Send(f);
}

// A positive result is the length of a whole frame, zero asks for more bytes, and a negative one
// counts the bytes to drop before the next 0x02: 55 10 02 gives -2. At least one byte must be
// present.
long DvbtSimulator::SplitFrame(const uint8_t* data, size_t n) {
  if (data[0] != 0x02) {
    size_t skip = 1;
    while (skip < n && data[skip] != 0x02) skip++;
    return -static_cast<long>(skip);
  }
  if (n < 6) return 0;
  size_t total = static_cast<size_t>(data[4]) + 8;
  return n >= total ? static_cast<long>(total) : 0;
}

// Sends a group as pages of ten: 23 services go out as 10, 10 and 3, and an empty group as one
// page with no entries. A group above 2 gets no reply and leaves an armed overcount in place.
void DvbtSimulator::SendList(uint8_t group) {
  std::vector<Service> list;
  int over;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (group > 2) return;
    // Copied so that all pages describe the same list even if a load replaces it meanwhile, and so
    // that Reply can take the lock.
    list = groups_[group];
    over = overcount_;
    overcount_ = -1;
  }
  uint16_t pages = static_cast<uint16_t>(list.empty() ? 1 : (list.size() + 9) / 10);
  for (uint16_t page = 1; page <= pages; page++) {
    size_t first = (page - 1) * 10u;
    size_t n = list.size() > first ? std::min<size_t>(10, list.size() - first) : 0;
    std::vector<uint8_t> d = {static_cast<uint8_t>(list.size() >> 8), static_cast<uint8_t>(list.size()),
                              static_cast<uint8_t>(pages >> 8), static_cast<uint8_t>(pages),
                              static_cast<uint8_t>(over >= 0 ? over : static_cast<int>(n)),
                              static_cast<uint8_t>(page >> 8), static_cast<uint8_t>(page)};
    for (size_t i = first; i < first + n; i++) {
      const Service& s = list[i];
      d.push_back(s.type);
      d.push_back(static_cast<uint8_t>(s.lcn >> 8));
      d.push_back(static_cast<uint8_t>(s.lcn));
      // The name field is fixed at 20 bytes, cut or padded with zeros. An entry is thus 24 bytes
      // and a full page 7 + 240 = 247, within the 255 that Frame can carry.
      for (size_t k = 0; k < 20; k++) d.push_back(k < s.name.size() ? static_cast<uint8_t>(s.name[k]) : 0);
      d.push_back(0x10);  // Pt
    }
    // Only the first page carries the false count; the later ones state their real number of
    // entries.
    over = -1;
    Reply(0x0102, d);
  }
}

// Expects a whole frame as measured by SplitFrame, since the data is copied by the frame's own
// LEN.
void DvbtSimulator::OnFrame(const std::vector<uint8_t>& f) {
  uint16_t code = static_cast<uint16_t>(f[2] << 8 | f[3]);
  uint8_t len = f[4];
  std::vector<uint8_t> d(f.begin() + 6, f.begin() + 6 + len);
  // Missing data bytes read as 0, so a list request without data means group 0.
  auto byte = [&](size_t i) -> uint8_t { return i < d.size() ? d[i] : 0; };
  {
    std::lock_guard<std::mutex> g(lock_);
    // Tested before anything is handled, so a muted command changes no state either.
    if (muted_.count(code)) {
      record().Note("muted: no answer");
      return;
    }
  }
  switch (code) {
    case 0x0700: {
      uint8_t ready;
      {
        std::lock_guard<std::mutex> g(lock_);
        ready = static_cast<uint8_t>(view_.ready);
      }
      Reply(0x0700, {ready});
      break;
    }
    case 0x0702: {
      // The firmware it runs, as its updater left it.
      std::string name;
      uint8_t numbers[3];
      // If the stored version string does not split into a name and three numbers, the factory one
      // is reported.
      if (!SplitDvbtFirmware(ModuleFirmware(kDvbtModule), &name, numbers))
        SplitDvbtFirmware(kDvbtFactoryFirmware, &name, numbers);
      std::vector<uint8_t> r(kDvbtNameMax, 0);
      for (size_t k = 0; k < kDvbtNameMax && k < name.size(); k++) r[k] = static_cast<uint8_t>(name[k]);
      r.insert(r.end(), numbers, numbers + 3);
      Reply(0x0702, r);
      break;
    }
    case 0x0108: {
      std::vector<uint8_t> r;
      {
        std::lock_guard<std::mutex> g(lock_);
        // One byte per group, in the order tv, radio, fav.
        for (auto& grp : groups_) r.push_back(static_cast<uint8_t>(grp.size() < 255 ? grp.size() : 255));
      }
      Reply(0x0108, r);
      break;
    }
    case 0x0102:
      SendList(byte(0));
      break;
    case 0x0103: {
      uint8_t group = byte(0), changed = 0;
      {
        std::lock_guard<std::mutex> g(lock_);
        if (group < 3) {
          // Read and cleared under the same lock, so a change flagged in between is not lost.
          // Unlike a list request, an unknown group is still answered, with 0.
          changed = changed_[group];
          changed_[group] = false;
        }
      }
      Reply(0x0103, {group, changed});
      break;
    }
    case 0x0106:
      Reply(0x0106, {0});
      break;
    case 0x0107:
      Reply(0x0107, {});
      break;
    case 0x0200: {
      std::lock_guard<std::mutex> g(lock_);
      // The LCN is in data bytes 1 and 2: 00 01 2C selects 300. No reply is sent, and `changes`
      // counts a repeat of the same LCN too.
      view_.lcn = static_cast<uint16_t>(byte(1) << 8 | byte(2));
      view_.changes++;
      break;
    }
    case 0x0208: {
      uint16_t lcn;
      {
        std::lock_guard<std::mutex> g(lock_);
        lcn = view_.lcn;
      }
      Reply(0x0208, {static_cast<uint8_t>(lcn >> 8), static_cast<uint8_t>(lcn)});
      break;
    }
    case 0x0401: {
      uint8_t ui;
      {
        std::lock_guard<std::mutex> g(lock_);
        ui = static_cast<uint8_t>(view_.ui);
      }
      Reply(0x0401, {ui});
      break;
    }
    case 0x0701: {
      uint16_t v;
      {
        std::lock_guard<std::mutex> g(lock_);
        v = v0701_;
      }
      Reply(0x0701, {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
      break;
    }
    case 0x0800: {
      std::lock_guard<std::mutex> g(lock_);
      view_.screen = d;
      break;
    }
    default:
      break;
  }
}

// Parses into local lists and swaps them in at the end, so a bad line leaves the old services in
// place. A good file replaces all three groups, and one it does not mention becomes empty. The
// changed flags stay as they are; the `changed` command sets them.
bool DvbtSimulator::LoadText(const std::string& text, std::string* why) {
  std::vector<Service> groups[3];
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    n++;
    std::istringstream words(line);
    std::string kind;
    if (!(words >> kind) || kind[0] == '#') continue;
    // The index is also the group number that the unit sends in 0x0102 and 0x0103.
    int group = kind == "tv" ? 0 : kind == "radio" ? 1 : kind == "fav" ? 2 : -1;
    Service s;
    long long lcn = 0;
    std::string lcn_text;
    if (group < 0 || !(words >> lcn_text) || !ParseNumber(lcn_text, 0, 65535, &lcn) || !(words >> s.name)) {
      *why = "line " + std::to_string(n) + ": tv|radio|fav LCN NAME [TYPE]";
      return false;
    }
    s.lcn = static_cast<uint16_t>(lcn);
    std::string type;
    long long t = 1;
    // TYPE may be left out and is then 1. Names are read as single words, so they cannot contain
    // spaces.
    if (words >> type && !ParseNumber(type, 0, 255, &t)) {
      *why = "line " + std::to_string(n) + ": TYPE 0-255";
      return false;
    }
    s.type = static_cast<uint8_t>(t);
    // Keeps each group's size within the single count byte of reply 0x0108.
    if (groups[group].size() >= 255) {
      *why = "line " + std::to_string(n) + ": at most 255 services a group";
      return false;
    }
    groups[group].push_back(s);
  }
  std::lock_guard<std::mutex> g(lock_);
  for (int i = 0; i < 3; i++) groups_[i] = groups[i];
  return true;
}

DvbtSimulator::View DvbtSimulator::state() const {
  std::lock_guard<std::mutex> g(lock_);
  return view_;
}

bool DvbtSimulator::OnCommand(const std::vector<std::string>& a, std::string* reply) {
  const std::string& cmd = a[0];
  long long v = 0;
  auto bad = [&](const char* usage) {
    *reply = std::string("usage: ") + usage;
    return false;
  };
  if (cmd == "load") {
    if (a.size() != 2) return bad("load FILE");
    std::ifstream f(CallerFile(a[1]));
    if (!f) {
      *reply = "cannot read " + a[1];
      return false;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    return LoadText(ss.str(), reply);
  }
  if (cmd == "ready" || cmd == "ui") {
    if (a.size() != 2 || !ParseNumber(a[1], 0, 255, &v)) return bad("ready|ui N");
    std::lock_guard<std::mutex> g(lock_);
    (cmd == "ready" ? view_.ready : view_.ui) = static_cast<int>(v);
    return true;
  }
  if (cmd == "v0701") {
    if (a.size() != 2 || !ParseNumber(a[1], 0, 65535, &v)) return bad("v0701 N");
    std::lock_guard<std::mutex> g(lock_);
    v0701_ = static_cast<uint16_t>(v);
    return true;
  }
  if (cmd == "changed") {
    if (a.size() != 2 || !ParseNumber(a[1], 0, 2, &v)) return bad("changed GROUP");
    std::lock_guard<std::mutex> g(lock_);
    // ParseNumber has limited `v` to 0 to 2, which the array index relies on.
    changed_[v] = true;
    return true;
  }
  if (cmd == "version") {
    if (a.size() == 1) {
      *reply = ModuleFirmware(kDvbtModule);
      return true;
    }
    // The parts are joined as NAME-A.B.C, for example "ABC-1.2.3", the form SplitDvbtFirmware
    // takes apart for reply 0x0702. A refusal by SetModuleFirmware shows the usage text.
    if (a.size() != 5 || a[1].size() > kDvbtNameMax ||
        !SetModuleFirmware(kDvbtModule, a[1] + "-" + a[2] + "." + a[3] + "." + a[4]))
      return bad("version [NAME A B C] (NAME 1-20 printable characters, A B C 0-255)");
    return true;
  }
  if (cmd == "state" && a.size() == 1) {
    // Must come before the lock below, because state() takes the same mutex and would otherwise
    // deadlock.
    View s = state();
    *reply = "ready " + std::to_string(s.ready) + "\nui " + std::to_string(s.ui) + "\nlcn " + std::to_string(s.lcn) +
             "\nchanges " + std::to_string(s.changes) + "\n";
    std::lock_guard<std::mutex> g(lock_);
    for (int i = 0; i < 3; i++) *reply += "group " + std::to_string(i) + ": " + std::to_string(groups_[i].size()) + "\n";
    return true;
  }
  if (cmd == "badstx" || cmd == "badlen") {
    std::lock_guard<std::mutex> g(lock_);
    (cmd == "badstx" ? bad_stx_ : bad_len_) = true;
    return true;
  }
  if (cmd == "mute") {
    if (a.size() != 2 || !ParseNumber(a[1], 0, 0xFFFF, &v)) return bad("mute CODE (again to answer it)");
    std::lock_guard<std::mutex> g(lock_);
    // Works as a toggle: erase returns 0 when the code was not muted, and only then is it
    // inserted. Codes are compared as the unit sends them, without the reply bit.
    if (!muted_.erase(static_cast<uint16_t>(v))) muted_.insert(static_cast<uint16_t>(v));
    return true;
  }
  if (cmd == "overcount") {
    if (a.size() != 2 || !ParseNumber(a[1], 0, 255, &v)) return bad("overcount N");
    std::lock_guard<std::mutex> g(lock_);
    overcount_ = static_cast<int>(v);
    return true;
  }
  return SerialSimulator::OnCommand(a, reply);
}

std::string DvbtSimulator::Help() const {
  return "load FILE            services, one a line: tv|radio|fav LCN NAME [TYPE]\n"
         "ready N              the module's ready value (0 not ready)\n"
         "ui N                 the module's UI state\n"
         "v0701 N              the value of reply 0x0701\n"
         "changed GROUP        the group's list changed (reported once)\n"
         "version [NAME A B C] the module's firmware version, shown or set (kept with the unit)\n"
         "state                what the module knows\n"
         "badstx | badlen      the next reply with a bad start byte / length complement\n"
         "overcount N          the next list page claims N services\n"
         "mute CODE            never answer command CODE (again: answer it)\n" +
         SerialSimulator::Help();
}

}  // namespace hu::sim

// C linkage and default visibility keep this symbol exported under its plain name, even in a
// library built with hidden symbols.
extern "C" __attribute__((visibility("default"))) void HuRegisterSimulators() {
  hu::sim::AddSimulator(std::make_shared<hu::sim::DvbtSimulator>());
}
