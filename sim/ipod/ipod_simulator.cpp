/*
 * Simulates an iPod that answers an accessory's framed requests and can be told to misbehave.
 * Write checks one request frame and passes it to OnGeneral or OnExtended; their answers go
 * through Send, which frames them into out_, and Read drains that buffer. Playback has no timer:
 * the position is worked out from the unit clock when asked, and Update catches up on tracks that
 * ended meanwhile. OnCommand drives the same state and sets the faults that Send, Ack and the
 * handlers look at. All of it is guarded by lock_, which the private helpers expect their caller
 * to hold.
 */
#include "ipod_simulator.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/clock.h"
#include "core/unit.h"
#include "devices/board_control.h"
#include "sim/framework/plugin_instance.h"
#include "hu/removable_media.h"

namespace hu::sim {

namespace {

constexpr uint8_t kGeneral = 0x00;
constexpr uint8_t kExtended = 0x04;
constexpr uint32_t kWindFactor = 4;  // winding runs four times play speed
// The bytes ahead of the pixels are taken off a 260-byte payload. Packet 0 has 22: lingo 1,
// command 2, packet number 2, pixel format 1, width 2, height 2 and 12 zero bytes. Later packets
// have only the first 5. That leaves 238 and 255 pixel bytes, so a two-byte pixel may be split
// across packets.
constexpr size_t kPacket0Pixels = 260 - 22;
constexpr size_t kPacketPixels = 260 - 5;

// Numbers in the protocol go high byte first: 0x000B0005 becomes 00 0B 00 05. Pixels are the
// exception, see SendArtwork.
void Put32(std::vector<uint8_t>* v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v->push_back(static_cast<uint8_t>(x >> s));
}
void Put16(std::vector<uint8_t>* v, uint16_t x) {
  v->push_back(static_cast<uint8_t>(x >> 8));
  v->push_back(static_cast<uint8_t>(x));
}
// Reads four bytes unchecked, so callers test the request's length first.
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}
std::vector<uint8_t> Text(const std::string& s) {
  // Text is sent with its terminating zero, so an empty string is still one byte.
  std::vector<uint8_t> v(s.begin(), s.end());
  v.push_back(0);
  return v;
}
std::string HexWord(uint32_t v, int digits) {
  char buf[16];
  snprintf(buf, sizeof(buf), "0x%0*X", digits, v);
  return buf;
}

}  // namespace

uint16_t IpodArtworkPixel(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  // The picture can be recomputed from the coordinates alone: red grows from 0 to 31 across, green
  // from 0 to 63 down, and blue switches between 0 and 31 in squares of 8 pixels. In a 100 x 100
  // image, pixel (8, 0) has red 8 * 31 / 99 = 2, green 0 and blue 31, which packs to 0x101F. A
  // width or height of 1 would divide by zero, hence the tests.
  uint32_t r = w > 1 ? x * 31 / (w - 1) : 0;
  uint32_t g = h > 1 ? y * 63 / (h - 1) : 0;
  uint32_t b = ((x / 8) ^ (y / 8)) & 1 ? 31 : 0;
  return static_cast<uint16_t>(r << 11 | g << 5 | b);
}

IpodSimulator::IpodSimulator() : Simulator("ipod") {
  // A small built-in library, one track with art and one without, so the iPod has something to
  // play before a file is loaded.
  lib_.tracks = {{"Track One", "Artist A", "Album A", "Rock", "Composer A", 180000, true},
                 {"Track Two", "Artist B", "Album B", "Pop", "Composer B", 200000, false}};
}

IpodSimulator::~IpodSimulator() { Stop(); }

bool IpodSimulator::Start(std::string* why) {
  // Both events reset themselves, so one signal releases one waiting thread. If only one of them
  // can be made, Stop still closes it.
  install_ = CreateEvent(NULL, FALSE, FALSE, TEXT("IPOD_INSTALL_EVENT"));
  removal_ = CreateEvent(NULL, FALSE, FALSE, TEXT("IPOD_REMOVAL_EVENT"));
  if (!install_ || !removal_) {
    *why = "the iPod's events cannot be made";
    return false;
  }
  // A unit may name its library in unit.conf: "ipod.library=FILE".
  std::string file = UnitSetting("ipod.library", "");
  if (!file.empty()) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::string load_why;
    // A library that cannot be read is only noted: Start goes on with the tracks already held.
    // LoadLibrary takes lock_ itself, so it must not be held here.
    if (!in || !LoadLibrary(text.str(), file, &load_why)) record().Note("library not loaded: " + file + " " + load_why);
  }
  // Line 18 is looked at whenever the board's record grows.
  board_watch_.Start([this] { CheckPower(); });
  return true;
}

void IpodSimulator::Stop() {
  // The watch stops before the handles are closed, because CheckPower can end in SetEvent on them.
  board_watch_.Stop();
  Simulator::Stop();
  if (install_) CloseHandle(install_);
  if (removal_) CloseHandle(removal_);
  // Cleared so that a second Stop, such as the destructor's, does not close the handles again.
  install_ = removal_ = nullptr;
}

void IpodSimulator::CheckPower() {
  board::LineState line;
  // A line that cannot be read counts as no power.
  bool powered = board::GetLine(kIpodPowerLine, &line) && line.level;
  bool plugged;
  {
    // Held only for the copy: SetAttached locks the same mutex, which is not recursive.
    std::lock_guard<std::mutex> g(lock_);
    plugged = plugged_;
  }
  SetAttached(plugged && powered);
}

void IpodSimulator::SetAttached(bool on) {
  // The exchange lets only a real change through, so repeated calls with the same state neither
  // reset the session nor signal an event again.
  if (attached_.exchange(on) == on) return;
  {
    std::lock_guard<std::mutex> g(lock_);
    // Replies left from the last connection must not be read in the next one, and the accessory
    // has to identify itself and ask for notifications anew.
    out_.clear();
    identified_ = remote_ = false;
    notify_ = false;
    if (!on && state_ == 1) {
      // The position is frozen before the state changes, since Position returns the old pos_ once
      // state_ is no longer 1.
      pos_ = Position();
      state_ = 2;  // an iPod pauses when it loses its accessory
    }
  }
  record().Note(on ? "attached" : "detached");
  SetEvent(on ? install_ : removal_);
  signalled_++;
}

uint32_t IpodSimulator::Read(uint8_t* out, uint32_t max) {
  std::lock_guard<std::mutex> g(lock_);
  if (!attached_) return 0;
  // Takes what is there, up to max, without waiting; the rest stays for the next call. 0 means
  // nothing is queued or the iPod is detached.
  uint32_t n = static_cast<uint32_t>(std::min<size_t>(max, out_.size()));
  std::copy(out_.begin(), out_.begin() + n, out);
  out_.erase(out_.begin(), out_.begin() + n);
  return n;
}

bool IpodSimulator::Write(const uint8_t* data, uint32_t n) {
  std::vector<uint8_t> frame(data, data + n);
  if (!attached_) {
    record().Add('<', frame, "not attached");
    return false;
  }
  // The checksum byte is chosen so that all bytes after 0x55 add up to 0 modulo 256, so it is
  // summed along with the rest.
  uint8_t sum = 0;
  for (uint32_t i = 1; i < n; i++) sum = static_cast<uint8_t>(sum + data[i]);
  // One call must carry exactly one short frame: 0x55, length, payload, checksum. The length
  // counts the payload only, hence the 3. For 55 02 00 03 FB, n is 5 = 2 + 3, and 02 + 00 + 03 +
  // FB = 0x100. A zero length, which opens the long form in Send, is refused. The test on n comes
  // first so that data[0] and data[1] exist.
  if (n < 4 || data[0] != 0x55 || data[1] == 0 || data[1] + 3u != n || sum != 0) {
    record().Add('<', frame, "bad frame");
    return false;
  }
  record().Add('<', frame);
  std::lock_guard<std::mutex> g(lock_);
  uint8_t lingo = data[2];
  if (lingo == kGeneral) {
    OnGeneral(data[3], data + 4, n - 5);
  } else if (lingo == kExtended && n >= 6) {
    // Extended commands are two bytes long, so the arguments start at data[5], and 6 bytes of the
    // frame are not arguments.
    OnExtended(static_cast<uint16_t>(data[3] << 8 | data[4]), data + 5, n - 6);
  }
  return true;
}

void IpodSimulator::Send(uint8_t lingo, uint16_t cmd, const std::vector<uint8_t>& data) {
  // Silence drops the reply before it is recorded, and leaves the counted faults below for later
  // replies.
  if (faults_.silence) return;
  std::vector<uint8_t> payload{lingo};
  // Extended commands are sent as two bytes, those of other lingoes as one.
  if (lingo == kExtended) payload.push_back(static_cast<uint8_t>(cmd >> 8));
  payload.push_back(static_cast<uint8_t>(cmd));
  payload.insert(payload.end(), data.begin(), data.end());
  std::string note;
  if (faults_.oversize > 0) {
    // Zeros fill the payload up to the set size, and a payload already longer is cut to it. This
    // applies to one reply only.
    payload.resize(static_cast<size_t>(faults_.oversize), 0);
    faults_.oversize = 0;
    note = "oversize";
  }
  std::vector<uint8_t> f{0x55};
  // A payload over 255 bytes takes the long form: a zero, then the length in two bytes. 260 is
  // sent as 00 01 04, 200 as the single byte C8.
  if (payload.size() > 255) {
    f.push_back(0);
    f.push_back(static_cast<uint8_t>(payload.size() >> 8));
  }
  f.push_back(static_cast<uint8_t>(payload.size()));
  f.insert(f.end(), payload.begin(), payload.end());
  uint8_t sum = 0;
  for (size_t i = 1; i < f.size(); i++) sum = static_cast<uint8_t>(sum + f[i]);
  // Makes the bytes after 0x55 add up to 0 modulo 256, the same test that Write applies.
  f.push_back(static_cast<uint8_t>(0x100 - sum));
  if (faults_.badsum > 0) {
    faults_.badsum--;
    // XOR with a nonzero value changes the byte whatever it was, so the checksum is sure to be
    // wrong.
    f.back() ^= 0x5A;
    note = "bad checksum";
  }
  record().Add('>', f, note);
  out_.insert(out_.end(), f.begin(), f.end());
}

void IpodSimulator::Ack(uint8_t lingo, uint16_t cmd) {
  // The ACK faults are looked up by command number alone, whatever the lingo.
  if (std::find(faults_.noack.begin(), faults_.noack.end(), cmd) != faults_.noack.end()) {
    record().Note("no ACK for " + HexWord(cmd, 4));
    return;
  }
  auto e = faults_.ackerr.find(cmd);
  uint8_t result = e == faults_.ackerr.end() ? 0 : e->second;
  if (lingo == kGeneral) {
    // An ACK names the command it answers, in one byte for General and two for Extended, after the
    // result; 0 is the result without a fault.
    Send(kGeneral, 0x02, {result, static_cast<uint8_t>(cmd)});
  } else {
    Send(kExtended, 0x0001, {result, static_cast<uint8_t>(cmd >> 8), static_cast<uint8_t>(cmd)});
  }
}

void IpodSimulator::OnGeneral(uint8_t cmd, const uint8_t* d, size_t n) {
  switch (cmd) {
    case 0x13:  // identify: lingo mask and options
      Ack(kGeneral, cmd);
      // If the ACK was held back or carried an error, the accessory has not been accepted, so it
      // stays unidentified and is asked nothing.
      if (std::find(faults_.noack.begin(), faults_.noack.end(), cmd) == faults_.noack.end() &&
          !faults_.ackerr.count(cmd)) {
        identified_ = true;
        AskAccessoryInfo();
      }
      break;
    case 0x2B:
      Ack(kGeneral, cmd);
      break;
    case 0x05:  // enter remote mode
      Ack(kGeneral, cmd);
      // Only an error result keeps remote mode off; an ACK that was merely held back does not.
      if (!faults_.ackerr.count(cmd)) remote_ = true;
      break;
    case 0x06:
      remote_ = false;
      Ack(kGeneral, cmd);
      break;
    case 0x03:
      // A fault value of 0 or 1 replaces the true answer; a negative one lets it through.
      Send(kGeneral, 0x04, {static_cast<uint8_t>(faults_.remote >= 0 ? faults_.remote : remote_)});
      break;
    case 0x0F: {
      // A request without data is answered as if for lingo 0.
      uint8_t lingo = n ? d[0] : 0;
      Send(kGeneral, 0x10, {lingo, 1, static_cast<uint8_t>(lingo == kExtended ? 12 : 6)});
      break;
    }
    case 0x24:
      Send(kGeneral, 0x25, {0, 0, 0, 0, 0, 0, 0, lib_.options});
      break;
    case 0x28:  // accessory information
      if (n >= 1) {
        // Type 3 has several answers, told apart by a second byte, so each gets its own key: {3,
        // 4} is kept under 0x34, while {6, ...} is kept under 6. A later answer with the same key
        // replaces the earlier one.
        uint8_t key = d[0] == 3 && n >= 2 ? static_cast<uint8_t>(0x30 + d[1]) : d[0];
        accessory_[key] = std::vector<uint8_t>(d + 1, d + n);
      }
      break;
    default:
      // An unknown General command is noted and gets no ACK, unlike an unknown Extended one.
      record().Note("General " + HexWord(cmd, 2) + " not known");
      break;
  }
}

void IpodSimulator::AskAccessoryInfo() {
  std::vector<uint8_t> model{2};
  Put32(&model, lib_.model_id);
  model.insert(model.end(), lib_.firmware, lib_.firmware + 3);
  // Each entry is the data of one 0x27 request and starts with the type asked for. Type 2 also
  // carries the model id and firmware, and type 3 is asked twice with different second bytes. The
  // answers come back as 0x28.
  const std::vector<uint8_t> asks[] = {{0}, {1}, model, {3, 0}, {3, 4}, {6}, {7}, {9}};
  for (const std::vector<uint8_t>& d : asks) Send(kGeneral, 0x27, d);
}

std::vector<uint32_t> IpodSimulator::Matching(int except) const {
  std::vector<uint32_t> base;
  // Entry 0 of the playlists is the whole library, so playlist_ is one ahead of the vector: 1
  // means playlists[0]. A value of 0, -1 or past the end falls through to the later cases, ending
  // with all tracks.
  if (playlist_ > 0 && static_cast<size_t>(playlist_) <= lib_.playlists.size()) {
    base = lib_.playlists[playlist_ - 1].tracks;
  } else if (audiobook_ >= 0 && static_cast<size_t>(audiobook_) < lib_.audiobooks.size()) {
    base = lib_.audiobooks[audiobook_].tracks;
  } else {
    for (uint32_t i = 0; i < lib_.tracks.size(); i++) base.push_back(i);
  }
  std::vector<uint32_t> out;
  for (uint32_t t : base) {
    const IpodTrack& tr = lib_.tracks[t];
    bool ok = true;
    for (const auto& [cat, value] : filter_) {
      // The category being listed must not be narrowed by its own choice: with Artist A chosen,
      // the artists still list everyone, while the albums list only those of Artist A. With -1 all
      // filters apply.
      if (cat == except) continue;
      const std::string& v = cat == 2 ? tr.artist : cat == 3 ? tr.album : cat == 4 ? tr.genre : tr.composer;
      if (v != value) ok = false;
    }
    if (ok) out.push_back(t);
  }
  return out;
}

std::vector<std::string> IpodSimulator::Records(uint8_t category) const {
  std::vector<std::string> out;
  if (category == 1) {
    // The iPod's own name comes first and stands for the whole library, which shifts the named
    // playlists up by one.
    out.push_back(lib_.name);
    for (const IpodList& l : lib_.playlists) out.push_back(l.name);
  } else if (category == 7) {
    for (const IpodList& l : lib_.audiobooks) out.push_back(l.name);
  } else if (category == 5) {
    // Titles are not merged when equal, so a row number here is also the place of that track in
    // Matching(-1), which Select relies on.
    for (uint32_t t : Matching(-1)) out.push_back(lib_.tracks[t].title);
  } else if (category == 2 || category == 3 || category == 4 || category == 6) {
    for (uint32_t t : Matching(category)) {
      const IpodTrack& tr = lib_.tracks[t];
      const std::string& v =
          category == 2 ? tr.artist : category == 3 ? tr.album : category == 4 ? tr.genre : tr.composer;
      // Each name is listed once, in the order it is first met. Select looks an index up in this
      // same list, so the order must stay the same for both.
      if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
    }
  }
  return out;
}

void IpodSimulator::Select(uint8_t category, uint32_t index, bool play) {
  if (category == 1) {
    // 0xFFFFFFFF means no choice. Playlist and audiobook exclude each other, so choosing in one
    // clears the other.
    playlist_ = index == 0xFFFFFFFF ? -1 : static_cast<int>(index);
    audiobook_ = -1;
  } else if (category == 7) {
    audiobook_ = index == 0xFFFFFFFF ? -1 : static_cast<int>(index);
    playlist_ = -1;
  } else if (category == 5) {
    if (play) {
      // The matching tracks become the playing list. Later requests give track numbers within
      // now_, not within the library.
      now_ = Matching(-1);
      if (index < now_.size()) PlayAt(index);
    }
  } else if (index == 0xFFFFFFFF) {
    filter_.erase(category);
  } else {
    std::vector<std::string> r = Records(category);
    // The filter keeps the name, not the row, because row numbers shift when other filters change.
    if (index < r.size()) filter_[category] = r[index];
  }
}

uint32_t IpodSimulator::Position() const {
  if (state_ != 1) return pos_;
  // pos_ is the position at the moment base_, so whatever changes speed or position while playing
  // must set both. From pos_ 10000, after 2000 ms, playing gives 12000, winding forward 18000 and
  // winding back 2000.
  uint64_t run = NowMs() - base_;
  if (wind_ > 0) return static_cast<uint32_t>(pos_ + run * kWindFactor);
  // Stops at the start of the track: after 3000 ms from 10000 the 12000 wound back would pass
  // zero.
  if (wind_ < 0) return run * kWindFactor >= pos_ ? 0 : static_cast<uint32_t>(pos_ - run * kWindFactor);
  return static_cast<uint32_t>(pos_ + run);
}

void IpodSimulator::PlayAt(uint32_t index) {
  // The index is not checked here; callers make sure that it lies within now_.
  current_ = index;
  pos_ = 0;
  base_ = NowMs();
  state_ = 1;
  wind_ = 0;
  Notify(1, current_);
}

void IpodSimulator::Notify(uint8_t type, uint32_t value) {
  // Notifications are off until the accessory asks for them with 0x0026, and off again after each
  // attach or detach.
  if (!notify_) return;
  std::vector<uint8_t> d{type};
  Put32(&d, value);
  Send(kExtended, 0x0027, d);
}

// The playing track ends on the unit clock: the next one starts where the
// last one ended, and after the last track the iPod stops (or starts over
// with repeat all).
void IpodSimulator::Update() {
  // A loop, because several short tracks may have ended since the last call.
  while (state_ == 1 && current_ < now_.size()) {
    uint32_t length = lib_.tracks[now_[current_]].length_ms;
    uint32_t pos = Position();
    if (pos < length) return;
    uint64_t over = pos - length;
    if (repeat_ == 1) {
      // Repeating one track does not change the track number, so no notification is sent.
      pos_ = 0;
    } else if (current_ + 1 < now_.size() || repeat_ == 2) {
      current_ = current_ + 1 < now_.size() ? current_ + 1 : 0;
      Notify(1, current_);
      pos_ = 0;
    } else {
      state_ = 0;
      pos_ = 0;
      wind_ = 0;
      return;
    }
    // The time past the end is carried into the next track by setting its start back. At 185000 in
    // a track of 180000, over is 5000 and the next track is already at 5000. Winding covers 4 ms
    // per ms, so 8000 over is 2000 of clock time.
    base_ = NowMs() - over / (wind_ ? kWindFactor : 1);
  }
}

void IpodSimulator::OnExtended(uint16_t cmd, const uint8_t* d, size_t n) {
  // First of all, so that the answers below are about the track playing now and not one that has
  // ended.
  Update();
  std::vector<uint8_t> r;
  auto track = [&](uint32_t i) -> const IpodTrack* {
    // Null for a number outside the playing list; each use below has an answer for that case.
    return i < now_.size() ? &lib_.tracks[now_[i]] : nullptr;
  };
  switch (cmd) {
    case 0x000C: {  // track information {type, index}
      if (n < 5) break;
      const IpodTrack* t = track(Get32(d + 1));
      r.push_back(d[0]);
      if (d[0] == 0) {
        // The caps fault replaces the bits for any track, even one that does not exist; otherwise
        // 0x04 marks a track with art.
        Put32(&r, faults_.caps >= 0 ? static_cast<uint32_t>(faults_.caps) : t && t->art ? 0x04 : 0);
        Put32(&r, t ? t->length_ms : 0);
        Put16(&r, 0);
      } else if (d[0] == 7) {
        if (t && t->art)
          for (const IpodFormat& f : lib_.formats) {
            Put16(&r, f.id);
            Put16(&r, 1);
          }
      }
      Send(kExtended, 0x000D, r);
      break;
    }
    case 0x000E:
      for (const IpodFormat& f : lib_.formats) {
        Put16(&r, f.id);
        r.push_back(2);  // RGB565, little-endian
        Put16(&r, f.width);
        Put16(&r, f.height);
      }
      Send(kExtended, 0x000F, r);
      break;
    case 0x0010:
      // The request must have 10 bytes, though only the track number and the format are used.
      if (n >= 10) SendArtwork(Get32(d), static_cast<uint16_t>(d[4] << 8 | d[5]));
      break;
    case 0x0014:
      Send(kExtended, 0x0015, Text(lib_.name));
      break;
    case 0x0016:
      // Only the selection is reset; the playing list and the track in it go on.
      filter_.clear();
      playlist_ = audiobook_ = -1;
      Ack(kExtended, cmd);
      break;
    case 0x0017:
    case 0x0038:
      // 0x0038 is the one that also starts playing, and that matters for category 5 only. A
      // request that is too short selects nothing but is still acknowledged.
      if (n >= 5) Select(d[0], Get32(d + 1), cmd == 0x0038);
      Ack(kExtended, cmd);
      break;
    case 0x0018:
      if (n >= 1) {
        Put32(&r, static_cast<uint32_t>(Records(d[0]).size()));
        Send(kExtended, 0x0019, r);
      }
      break;
    case 0x001A:
      if (n >= 9) {
        std::vector<std::string> all = Records(d[0]);
        uint32_t start = Get32(d + 1), count = Get32(d + 5);
        // One reply per record, each with its row number. Comparing i - start rather than adding
        // start and count avoids an overflow, so a count of 0xFFFFFFFF gives all the rest. Start 2
        // and count 3 of six records send rows 2, 3 and 4.
        for (uint32_t i = start; i < all.size() && i - start < count; i++) {
          std::vector<uint8_t> rec;
          Put32(&rec, i);
          std::vector<uint8_t> t = Text(all[i]);
          rec.insert(rec.end(), t.begin(), t.end());
          Send(kExtended, 0x001B, rec);
        }
      }
      break;
    case 0x001C: {
      const IpodTrack* t = track(current_);
      // A stopped iPod reports length and position as zero, even with a track still current.
      Put32(&r, state_ && t ? t->length_ms : 0);
      Put32(&r, state_ && t ? Position() : 0);
      r.push_back(t ? state_ : 0);
      Send(kExtended, 0x001D, r);
      break;
    }
    case 0x001E:
      Put32(&r, current_);
      Send(kExtended, 0x001F, r);
      break;
    case 0x0020:
    case 0x0022:
    case 0x0024:
      if (n >= 4) {
        const IpodTrack* t = track(Get32(d));
        std::string s = !t ? "" : cmd == 0x0020 ? t->title : cmd == 0x0022 ? t->artist : t->album;
        // The reply's number is the request's plus one. An unknown track gets an empty text rather
        // than no answer.
        Send(kExtended, static_cast<uint16_t>(cmd + 1), Text(s));
      }
      break;
    case 0x0026:
      notify_ = n >= 1 && d[0];
      Ack(kExtended, cmd);
      break;
    case 0x0029:
      if (n >= 1) {
        // Worked out before the cases change state_, base_ or wind_, on which it depends.
        uint32_t pos = Position();
        switch (d[0]) {
          case 1:
            // Code 1 toggles: playing banks the position and pauses; otherwise play resumes from
            // pos_, with base_ set to now so that the pause does not count.
            if (state_ == 1) {
              pos_ = pos;
              state_ = 2;
            } else if (current_ < now_.size()) {
              base_ = NowMs();
              state_ = 1;
            }
            break;
          case 2:
            state_ = 0;
            pos_ = 0;
            break;
          case 3:
            // On the last track nothing changes, but the ACK below is still sent.
            if (current_ + 1 < now_.size()) PlayAt(current_ + 1);
            break;
          case 4:
            // More than 2 s into a track, or on the first one, going back restarts the same track;
            // before that it goes to the one before.
            if (pos > 2000 || current_ == 0) {
              if (!now_.empty()) PlayAt(current_);
            } else {
              PlayAt(current_ - 1);
            }
            break;
          case 5:
          case 6:
            // Winding also sets a paused track going, but does nothing when stopped. The position
            // is banked first, as the new speed counts from base_ on.
            if (state_) {
              pos_ = pos;
              base_ = NowMs();
              state_ = 1;
              wind_ = d[0] == 5 ? 1 : -1;
            }
            break;
          case 7:
            // Keeps the position that winding reached and goes on from there at normal speed.
            pos_ = pos;
            base_ = NowMs();
            wind_ = 0;
            break;
        }
      }
      Ack(kExtended, cmd);
      break;
    case 0x002A:
      if (n >= 6) {
        const IpodTrack* t = track(Get32(d));
        // A track without art gets an empty reply rather than none.
        if (t && t->art) Put32(&r, 0);
        Send(kExtended, 0x002B, r);
      }
      break;
    case 0x002C:
      Send(kExtended, 0x002D, {shuffle_});
      break;
    case 0x002E:
      // A value over 2 leaves the setting as it was and is still acknowledged.
      if (n >= 1 && d[0] <= 2) shuffle_ = d[0];
      Ack(kExtended, cmd);
      break;
    case 0x002F:
      Send(kExtended, 0x0030, {repeat_});
      break;
    case 0x0031:
      if (n >= 1 && d[0] <= 2) repeat_ = d[0];
      Ack(kExtended, cmd);
      break;
    case 0x003B:
      if (n >= 1) hierarchy_ = d[0];
      Ack(kExtended, cmd);
      break;
    default:
      record().Note("Extended " + HexWord(cmd, 4) + " not known");
      Ack(kExtended, cmd);
      break;
  }
}

void IpodSimulator::SendArtwork(uint32_t index, uint16_t format) {
  const IpodFormat* f = nullptr;
  for (const IpodFormat& x : lib_.formats)
    if (x.id == format) f = &x;
  // An unknown format, a number outside the playing list or a track without art gets no reply at
  // all.
  if (!f || index >= now_.size() || !lib_.tracks[now_[index]].art) return;
  // A nonzero artw replaces both sides, so the image is really made in the size announced.
  uint16_t w = faults_.artw ? faults_.artw : f->width;
  uint16_t h = faults_.artw ? faults_.arth : f->height;
  std::vector<uint8_t> pixels;
  pixels.reserve(size_t{w} * h * 2);
  for (uint32_t y = 0; y < h; y++)
    for (uint32_t x = 0; x < w; x++) {
      uint16_t p = IpodArtworkPixel(x, y, w, h);
      // Low byte first, as 0x000E announces for pixel format 2.
      pixels.push_back(static_cast<uint8_t>(p));
      pixels.push_back(static_cast<uint8_t>(p >> 8));
    }
  size_t at = 0;
  // Runs at least once, so an image without pixels still sends its header. A 100 x 100 image is
  // 20000 bytes: 238 in packet 0, 255 in each of packets 1 to 77, and the last 127 in packet 78.
  for (uint16_t packet = 0; at < pixels.size() || packet == 0; packet++) {
    std::vector<uint8_t> d;
    Put16(&d, packet);
    if (packet == 0) {
      if (faults_.artshort) {
        // The packet number alone, after which the image ends. The fault is used up by this one
        // image.
        Send(kExtended, 0x0011, d);  // no header at all
        faults_.artshort = false;
        return;
      }
      d.push_back(2);
      Put16(&d, w);
      Put16(&d, h);
      d.resize(d.size() + 12, 0);
    }
    size_t take = std::min(pixels.size() - at, packet == 0 ? kPacket0Pixels : kPacketPixels);
    d.insert(d.end(), pixels.begin() + static_cast<long>(at), pixels.begin() + static_cast<long>(at + take));
    at += take;
    Send(kExtended, 0x0011, d);
  }
  if (faults_.artextra) {
    std::vector<uint8_t> d;
    // A full packet of filler after the image is complete, with a number that does not follow the
    // last one.
    Put16(&d, 0xFFFF);
    d.resize(2 + kPacketPixels, 0xEE);
    Send(kExtended, 0x0011, d);
    faults_.artextra = false;
  }
}

bool IpodSimulator::LoadLibrary(const std::string& text, const std::string& file, std::string* why) {
  IpodLibrary lib;
  // Parsed before the lock is taken and before anything changes, so a bad file leaves the old
  // library playing.
  if (!ParseIpodLibrary(text, file, &lib, why)) return false;
  std::lock_guard<std::mutex> g(lock_);
  lib_ = lib;
  // now_ holds places in the old track list and is used without a range check, so it must be
  // emptied along with the change, as must the filters and chosen lists.
  now_.clear();
  current_ = 0;
  state_ = 0;
  pos_ = 0;
  filter_.clear();
  playlist_ = audiobook_ = -1;
  record().Note("library " + file + ": " + std::to_string(lib_.tracks.size()) + " tracks");
  return true;
}

std::string IpodSimulator::State() const {
  std::ostringstream s;
  // Read without locking: the caller holds lock_, and taking it again would block.
  uint32_t pos = Position();
  s << "name: " << lib_.name << "\n"
    << "model: " << HexWord(lib_.model_id, 8) << " " << int(lib_.firmware[0]) << "." << int(lib_.firmware[1]) << "."
    << int(lib_.firmware[2]) << "  options: " << int(lib_.options) << "\n"
    << "plugged: " << plugged_ << "  attached: " << attached_.load() << "  identified: " << identified_
    << "  remote: " << remote_ << "  usbdrive: " << usbdrive_ << "\n"
    << "tracks: " << lib_.tracks.size() << "  playlists: " << lib_.playlists.size()
    << "  audiobooks: " << lib_.audiobooks.size() << "  hierarchy: " << int(hierarchy_) << "\n"
    << "state: " << (state_ == 1 ? (wind_ ? "winding" : "playing") : state_ == 2 ? "paused" : "stopped")
    << "  track: " << (current_ < now_.size() ? current_ + 1 : 0) << "/" << now_.size();  // as `play` counts
  if (current_ < now_.size()) s << " \"" << lib_.tracks[now_[current_]].title << "\"";
  s << "  position: " << pos << " ms\n"
    << "shuffle: " << int(shuffle_) << "  repeat: " << int(repeat_) << "  notifications: " << notify_ << "\n";
  for (const auto& [type, data] : accessory_) {
    // Undoes the key made in OnGeneral: 0x34 is shown as 3/4.
    s << "accessory " << (type >= 0x30 ? "3/" + std::to_string(type - 0x30) : std::to_string(type)) << ":";
    for (uint8_t b : data) {
      char buf[4];
      snprintf(buf, sizeof(buf), " %02X", b);
      s << buf;
    }
    s << "\n";
  }
  return s.str();
}

bool IpodSimulator::OnCommand(const std::vector<std::string>& a, std::string* reply) {
  const std::string& cmd = a[0];
  long long v = 0, v2 = 0;
  if (cmd == "load" && a.size() == 2) {
    std::ifstream in(CallerFile(a[1]));
    if (!in) {
      *reply = a[1] + ": cannot open";
      return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return LoadLibrary(text.str(), a[1], reply);
  }
  if ((cmd == "plug" || cmd == "unplug") && a.size() == 1) {
    {
      std::lock_guard<std::mutex> g(lock_);
      // The lock ends with this block, because CheckPower takes it again.
      plugged_ = cmd == "plug";
    }
    record().Note(cmd);
    CheckPower();
    return true;
  }
  if (cmd == "usbdrive" && a.size() == 2 && (a[1] == "on" || a[1] == "off")) {
    const std::u16string folder = u"\\iPodUSB_Device";
    // The medium comes first: when that fails, usbdrive_ keeps its value and the command is
    // refused.
    if (!(a[1] == "on" ? InsertMedium(folder, "", reply) : RemoveMedium(folder, reply))) return false;
    std::lock_guard<std::mutex> g(lock_);
    usbdrive_ = a[1] == "on";
    return true;
  }
  if (cmd == "state" && a.size() == 1) {
    std::lock_guard<std::mutex> g(lock_);
    *reply = State();
    return true;
  }
  // The commands above lock for themselves, since some call functions that take lock_. Those below
  // run under this one lock, with ended tracks already dealt with.
  std::lock_guard<std::mutex> g(lock_);
  Update();
  if (cmd == "play" && a.size() <= 2) {
    if (a.size() == 2 && !ParseNumber(a[1], 1, 100000, &v)) return false;
    // With no playing list yet, one is made from what the accessory has selected, or from the
    // whole library when nothing is.
    if (now_.empty()) now_ = Matching(-1);
    if (now_.empty()) {
      *reply = "no tracks";
      return false;
    }
    if (a.size() == 2) {
      if (static_cast<size_t>(v) > now_.size()) {
        *reply = "no track " + a[1];
        return false;
      }
      PlayAt(static_cast<uint32_t>(v - 1));
    } else if (state_ != 1) {
      // Resumes from pos_; a track already playing is left alone.
      base_ = NowMs();
      state_ = 1;
    }
    return true;
  }
  if (cmd == "pause" && a.size() == 1) {
    // Banked while the state is still playing. A stopped iPod stays stopped.
    if (state_ == 1) pos_ = Position();
    if (state_) state_ = 2;
    return true;
  }
  if (cmd == "seek" && a.size() == 2 && ParseNumber(a[1], 0, 100000, &v)) {
    // The track's length is not checked here. Seeking to 200 s in a playing track of 180 s makes
    // the next Update move on to the following track, if there is one, at 20 s.
    pos_ = static_cast<uint32_t>(v * 1000);
    base_ = NowMs();
    return true;
  }
  if (cmd == "model" && a.size() == 3 && ParseNumber(a[1], 0, 0xFFFFFFFFll, &v)) {
    std::vector<std::string> f;
    std::stringstream ss(a[2]);
    for (std::string p; std::getline(ss, p, '.');) f.push_back(p);
    long long x[3];
    // All three parts are read before anything is stored, so a bad version leaves the model id
    // unchanged too.
    if (f.size() != 3 || !ParseNumber(f[0], 0, 255, &x[0]) || !ParseNumber(f[1], 0, 255, &x[1]) ||
        !ParseNumber(f[2], 0, 255, &x[2]))
      return false;
    lib_.model_id = static_cast<uint32_t>(v);
    for (int i = 0; i < 3; i++) lib_.firmware[i] = static_cast<uint8_t>(x[i]);
    return true;
  }
  if (cmd == "options" && a.size() == 2 && ParseNumber(a[1], 0, 255, &v)) {
    lib_.options = static_cast<uint8_t>(v);
    return true;
  }
  if (cmd == "badsum" && a.size() == 2 && ParseNumber(a[1], 0, 1000, &v)) {
    faults_.badsum = static_cast<int>(v);
    return true;
  }
  if (cmd == "junk" && a.size() == 2 && ParseNumber(a[1], 1, 65536, &v)) {
    std::vector<uint8_t> junk(static_cast<size_t>(v));
    // A fixed pattern, A0 A7 AE and so on, modulo 256. It goes straight into out_ without a frame,
    // so neither silence nor the other frame faults touch it.
    for (size_t i = 0; i < junk.size(); i++) junk[i] = static_cast<uint8_t>(0xA0 + i * 7);
    record().Add('>', junk, "junk");
    out_.insert(out_.end(), junk.begin(), junk.end());
    return true;
  }
  if (cmd == "silence" && (a.size() == 1 || (a.size() == 2 && (a[1] == "on" || a[1] == "off")))) {
    faults_.silence = a.size() == 1 || a[1] == "on";
    return true;
  }
  if (cmd == "noack" && a.size() == 2) {
    if (a[1] == "off") {
      faults_.noack.clear();
      return true;
    }
    if (!ParseNumber(a[1], 0, 0xFFFF, &v)) return false;
    // Commands add up until "noack off" clears them all together.
    faults_.noack.push_back(static_cast<uint16_t>(v));
    return true;
  }
  if (cmd == "ackerr" && a.size() == 3 && ParseNumber(a[1], 0, 0xFFFF, &v) && ParseNumber(a[2], 0, 255, &v2)) {
    if (v2 == 0) {
      // Erased rather than stored as 0, because OnGeneral takes the mere presence of an entry as a
      // failure.
      faults_.ackerr.erase(static_cast<uint16_t>(v));
    } else {
      faults_.ackerr[static_cast<uint16_t>(v)] = static_cast<uint8_t>(v2);
    }
    return true;
  }
  if (cmd == "remote" && a.size() == 2 && ParseNumber(a[1], -1, 1, &v)) {
    faults_.remote = static_cast<int>(v);
    return true;
  }
  if (cmd == "oversize" && a.size() == 2 && ParseNumber(a[1], 1, 65535, &v)) {
    faults_.oversize = static_cast<int>(v);
    return true;
  }
  if (cmd == "caps" && a.size() == 2 && ParseNumber(a[1], -1, 0xFFFFFFFFll, &v)) {
    // -1 lies below the range of the bits, so even 0 can be forced on tracks that have art.
    faults_.caps = v;
    return true;
  }
  if (cmd == "artshort" && a.size() == 1) {
    faults_.artshort = true;
    return true;
  }
  if (cmd == "artextra" && a.size() == 1) {
    faults_.artextra = true;
    return true;
  }
  if (cmd == "artbig" && a.size() == 3 && ParseNumber(a[1], 0, 1000, &v) && ParseNumber(a[2], 0, 1000, &v2)) {
    // Only the width is tested in SendArtwork, so a width of 0 gives the normal size back whatever
    // the height.
    faults_.artw = static_cast<uint16_t>(v);
    faults_.arth = static_cast<uint16_t>(v2);
    return true;
  }
  return false;
}

std::string IpodSimulator::Help() const {
  return "load FILE          the iPod's library (name, model, options, formats, tracks, playlists)\n"
         "plug | unplug      the iPod in the dock (attached while line 18 is high)\n"
         "play [N]           plays (track N of the playing list, 1-based)\n"
         "pause              pauses\n"
         "seek S             the play position, seconds\n"
         "model 0xID A.B.C   model id and firmware\n"
         "options N          option bits of General 0x25 (1 video, 2 line-out)\n"
         "usbdrive on|off    an iPod as a USB drive: \\iPodUSB_Device and WM_DEVICECHANGE\n"
         "state              what the iPod holds and does\n"
         "badsum N           the next N frames with a bad checksum\n"
         "junk N             N bytes of junk now\n"
         "silence [on|off]   answers nothing\n"
         "noack CMD|off      no ACK for command CMD\n"
         "ackerr CMD R       ACK of CMD with result R (0: normal again)\n"
         "remote 0|1|-1      the remote-mode answer (-1: the truth)\n"
         "oversize N         the next reply padded to N payload bytes (long form)\n"
         "artshort           the next image's first packet without its header\n"
         "artbig W H         images announced and sent as W x H (0 0: normal)\n"
         "artextra           one packet more after the next image\n"
         "caps N             capability bits of every track's information (-1: by the library)\n";
}

std::shared_ptr<IpodSimulator> IpodSimulator::Current() { return PluginInstance<IpodSimulator>::Current(); }
std::shared_ptr<IpodSimulator> IpodSimulator::Ensure() { return PluginInstance<IpodSimulator>::Ensure(); }
void IpodSimulator::Shutdown() { PluginInstance<IpodSimulator>::Shutdown(); }

}  // namespace hu::sim
