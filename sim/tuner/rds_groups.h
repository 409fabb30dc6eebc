// Groups of the RDS standard built from their fields, and whole station
// programmes (a cycle of groups) built from a station's values. Used to
// make stations for the RF world, example group files and test streams.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "rds_encoder.h"

namespace hu::sim {

// Flags of block B shared by every group type.
struct RdsFlags {
  bool tp = false;
  uint8_t pty = 0;
};

RdsGroup Group0A(uint16_t pi, RdsFlags f, bool ta, bool music, uint8_t address, uint8_t af1, uint8_t af2,
                 char c1, char c2);
RdsGroup Group0B(uint16_t pi, RdsFlags f, bool ta, bool music, uint8_t address, char c1, char c2);
RdsGroup Group2A(uint16_t pi, RdsFlags f, bool ab, uint8_t segment, const char chars[4]);
RdsGroup Group2B(uint16_t pi, RdsFlags f, bool ab, uint8_t segment, const char chars[2]);
// Clock: UTC hour and minute, local offset in half hours (negative west).
RdsGroup Group4A(uint16_t pi, RdsFlags f, uint32_t mjd, int hour, int minute, int offset_half_hours);
RdsGroup Group14A(uint16_t pi, RdsFlags f, bool tp_on, uint8_t variant, uint16_t info, uint16_t pi_on);
RdsGroup Group14B(uint16_t pi, RdsFlags f, bool tp_on, bool ta_on, uint16_t pi_on);
RdsGroup Group15B(uint16_t pi, RdsFlags f, bool ta, bool music);

// AF code of an FM frequency in 10 kHz (8760-10790); 0 outside the band.
uint8_t AfCode(uint32_t freq);
// The Modified Julian Day of a date.
uint32_t Mjd(int year, int month, int day);

struct OtherNetwork {
  uint16_t pi = 0;
  std::vector<uint32_t> afs;  // 10 kHz
  bool tp = false;
  bool ta = false;
};

struct RdsProgramme {
  uint16_t pi = 0;
  uint8_t pty = 0;
  bool tp = false;
  bool ta = false;
  bool music = true;
  std::string ps;             // padded to 8 characters
  std::string rt;             // up to 64 characters; ends with a carriage return when shorter
  bool rt_ab = false;
  std::vector<uint32_t> afs;  // method A list, 10 kHz
  bool clock = false;
  uint32_t mjd = 0;
  int hour = 0;
  int minute = 0;
  int offset_half_hours = 0;
  std::vector<OtherNetwork> eon;
};

// One cycle: the name with the AF list (0A), the radiotext (2A), the
// clock (4A) and the other networks (14A variant 4, and 14B while one has
// an announcement).
std::vector<RdsGroup> BuildProgramme(const RdsProgramme& p);

}  // namespace hu::sim
