// What a simulated iPod holds, read from a UTF-8 text file:
//   name NAME
//   model 0xID A.B.C            model id (number in the high 16 bits), firmware
//   options N                   option bits of General 0x25 (1 video, 2 line-out)
//   formats WxH [WxH ...]       artwork formats (ids 1, 2, ... in this order)
//   TITLE | ARTIST | ALBUM | GENRE | COMPOSER | M:SS [| art]
//   playlist NAME: N, N, ...    tracks by their 1-based line order
//   audiobook NAME: N, N, ...
// Blank lines and lines starting with '#' are skipped.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace hu::sim {

struct IpodTrack {
  std::string title, artist, album, genre, composer;
  uint32_t length_ms = 0;
  bool art = false;
};

struct IpodList {
  std::string name;
  std::vector<uint32_t> tracks;  // 0-based
};

struct IpodFormat {
  uint16_t id = 0;
  uint16_t width = 0, height = 0;
};

struct IpodLibrary {
  std::string name = "Sim iPod";
  uint32_t model_id = 0x000B0005;
  uint8_t firmware[3] = {1, 2, 1};
  uint8_t options = 0x03;
  std::vector<IpodFormat> formats = {{1, 100, 100}, {2, 200, 200}};
  std::vector<IpodTrack> tracks;
  std::vector<IpodList> playlists;
  std::vector<IpodList> audiobooks;
};

// False with "FILE:LINE: why" for a line it cannot read.
bool ParseIpodLibrary(const std::string& text, const std::string& file, IpodLibrary* out, std::string* why);

}  // namespace hu::sim
