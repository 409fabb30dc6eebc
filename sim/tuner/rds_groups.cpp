/*
 * Packs station data into the four information words of RDS groups and strings them into a
 * programme. The Group functions put their own bits in the low five of the second block, let
 * BlockB add the common fields, and join the words with Make; checkwords are left to the encoder.
 * BuildProgramme orders the result: name groups, radio text with name groups in between, name
 * groups again, the clock, then other networks.
 */
#include "rds_groups.h"

namespace hu::sim {

namespace {

// Type in bits 12 to 15, version in 11, tp in 10, pty in 5 to 9, rest in 0 to 4. Type 2, version
// A, tp set, pty 10 and rest 3 give 0x2543. The masks keep an oversized pty or rest out of its
// neighbours.
uint16_t BlockB(int type, bool version_b, RdsFlags f, uint16_t rest) {
  return static_cast<uint16_t>((type << 12) | (version_b ? 0x0800 : 0) | (f.tp ? 0x0400 : 0) | ((f.pty & 0x1F) << 5) |
                               (rest & 0x1F));
}

// Without the uint8_t casts a negative char would sign-extend and overwrite the other half of the
// word.
uint16_t Chars(char a, char b) { return static_cast<uint16_t>((static_cast<uint8_t>(a) << 8) | static_cast<uint8_t>(b)); }

RdsGroup Make(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  RdsGroup g;
  g.block[0] = a;
  g.block[1] = b;
  g.block[2] = c;
  g.block[3] = d;
  return g;
}

}  // namespace

RdsGroup Group0A(uint16_t pi, RdsFlags f, bool ta, bool music, uint8_t address, uint8_t af1, uint8_t af2, char c1,
                 char c2) {
  uint16_t rest = static_cast<uint16_t>((ta ? 0x10 : 0) | (music ? 0x08 : 0) | (address & 3));
  return Make(pi, BlockB(0, false, f, rest), static_cast<uint16_t>((af1 << 8) | af2), Chars(c1, c2));
}

RdsGroup Group0B(uint16_t pi, RdsFlags f, bool ta, bool music, uint8_t address, char c1, char c2) {
  uint16_t rest = static_cast<uint16_t>((ta ? 0x10 : 0) | (music ? 0x08 : 0) | (address & 3));
  return Make(pi, BlockB(0, true, f, rest), pi, Chars(c1, c2));
}

// Reads exactly four chars and needs no terminator.
RdsGroup Group2A(uint16_t pi, RdsFlags f, bool ab, uint8_t segment, const char chars[4]) {
  uint16_t rest = static_cast<uint16_t>((ab ? 0x10 : 0) | (segment & 0x0F));
  return Make(pi, BlockB(2, false, f, rest), Chars(chars[0], chars[1]), Chars(chars[2], chars[3]));
}

RdsGroup Group2B(uint16_t pi, RdsFlags f, bool ab, uint8_t segment, const char chars[2]) {
  uint16_t rest = static_cast<uint16_t>((ab ? 0x10 : 0) | (segment & 0x0F));
  return Make(pi, BlockB(2, true, f, rest), pi, Chars(chars[0], chars[1]));
}

RdsGroup Group4A(uint16_t pi, RdsFlags f, uint32_t mjd, int hour, int minute, int offset_half_hours) {
  uint16_t b = BlockB(4, false, f, static_cast<uint16_t>((mjd >> 15) & 3));
  // The day number is split over two blocks and the hour over two more bits' places: for MJD 60000
  // at hour 17, block B gets 1 and this word is 0xD4C1, the hour's low four bits following in d.
  uint16_t c = static_cast<uint16_t>(((mjd & 0x7FFF) << 1) | ((hour >> 4) & 1));
  // Sign and magnitude, not two's complement: -3 half hours becomes 0x23.
  int off = offset_half_hours < 0 ? (0x20 | (-offset_half_hours & 0x1F)) : (offset_half_hours & 0x1F);
  uint16_t d = static_cast<uint16_t>(((hour & 0x0F) << 12) | ((minute & 0x3F) << 6) | off);
  return Make(pi, b, c, d);
}

RdsGroup Group14A(uint16_t pi, RdsFlags f, bool tp_on, uint8_t variant, uint16_t info, uint16_t pi_on) {
  uint16_t rest = static_cast<uint16_t>((tp_on ? 0x10 : 0) | (variant & 0x0F));
  return Make(pi, BlockB(14, false, f, rest), info, pi_on);
}

RdsGroup Group14B(uint16_t pi, RdsFlags f, bool tp_on, bool ta_on, uint16_t pi_on) {
  uint16_t rest = static_cast<uint16_t>((tp_on ? 0x10 : 0) | (ta_on ? 0x08 : 0));
  return Make(pi, BlockB(14, true, f, rest), pi, pi_on);
}

RdsGroup Group15B(uint16_t pi, RdsFlags f, bool ta, bool music) {
  uint16_t b = BlockB(15, true, f, static_cast<uint16_t>((ta ? 0x10 : 0) | (music ? 0x08 : 0)));
  return Make(pi, b, pi, b);
}

uint8_t AfCode(uint32_t freq) {
  // The range maps to codes 1 to 204; anything outside gives 0.
  if (freq < 8760 || freq > 10790) return 0;
  return static_cast<uint8_t>((freq - 8750) / 10);
}

uint32_t Mjd(int year, int month, int day) {
  // Days from the civil date (proleptic Gregorian), then MJD = JDN - 2400001.
  int a = (14 - month) / 12;
  // Years are counted from March, so January and February belong to the year before. For 1 January
  // 2000, y is 6799 and m is 10, which gives MJD 51544.
  int y = year + 4800 - a;
  int m = month + 12 * a - 3;
  long jdn = day + (153 * m + 2) / 5 + 365L * y + y / 4 - y / 100 + y / 400 - 32045;
  return static_cast<uint32_t>(jdn - 2400001);
}

std::vector<RdsGroup> BuildProgramme(const RdsProgramme& p) {
  std::vector<RdsGroup> out;
  RdsFlags f{p.tp, p.pty};
  std::string ps = p.ps;
  ps.resize(8, ' ');

  // Method A: the count code, then the frequencies in pairs.
  std::vector<uint8_t> codes;
  if (!p.afs.empty()) {
    codes.push_back(static_cast<uint8_t>(224 + p.afs.size()));
    for (uint32_t af : p.afs) codes.push_back(AfCode(af));
    // Keeps the length even, so a pair never straddles the wrap to the start of the list.
    if (codes.size() % 2) codes.push_back(205);  // filler
  }
  // Kept outside the lambda so that each name cycle carries on in the list where the last one
  // stopped.
  size_t next_code = 0;
  auto ps_groups = [&] {
    for (uint8_t a = 0; a < 4; a++) {
      uint8_t c1 = 224, c2 = 205;
      if (!codes.empty()) {
        c1 = codes[next_code % codes.size()];
        c2 = codes[(next_code + 1) % codes.size()];
        next_code += 2;
      }
      out.push_back(Group0A(p.pi, f, p.ta, p.music, a, c1, c2, ps[2 * a], ps[2 * a + 1]));
    }
  };
  // Enough name cycles (eight AF codes each) to announce the whole list.
  size_t cycles = codes.size() > 8 ? (codes.size() + 7) / 8 : 1;
  // Ten frequencies make 12 codes with count and filler, so two cycles run.
  for (size_t i = 0; i < cycles; i++) ps_groups();
  if (!p.rt.empty()) {
    std::string rt = p.rt.substr(0, 64);
    // Text shorter than 64 ends in a carriage return, then is padded to whole segments: "HELLO"
    // becomes eight chars, two groups.
    if (rt.size() < 64) rt += '\r';
    while (rt.size() % 4) rt += ' ';
    for (size_t s = 0; s * 4 < rt.size(); s++) {
      out.push_back(Group2A(p.pi, f, p.rt_ab, static_cast<uint8_t>(s), rt.data() + 4 * s));
      if (s % 4 == 3) ps_groups();
    }
  }
  ps_groups();
  if (p.clock) out.push_back(Group4A(p.pi, f, p.mjd, p.hour, p.minute, p.offset_half_hours));
  for (const OtherNetwork& on : p.eon) {
    for (size_t i = 0; i < on.afs.size(); i += 2) {
      uint8_t c1 = AfCode(on.afs[i]);
      // An odd last frequency is paired with the filler.
      uint8_t c2 = i + 1 < on.afs.size() ? AfCode(on.afs[i + 1]) : 205;
      out.push_back(Group14A(p.pi, f, on.tp, 4, static_cast<uint16_t>((c1 << 8) | c2), on.pi));
    }
    if (on.ta) {
      out.push_back(Group14B(p.pi, f, on.tp, true, on.pi));
      out.push_back(Group14B(p.pi, f, on.tp, true, on.pi));
    }
  }
  return out;
}

}  // namespace hu::sim
