// Media fixtures made on the spot: movies whose frames show their time,
// songs holding a tone, byte-built ASF headers, SAMI subtitles, and the
// front players' playlists and resume files. Tests call these; hu-mediagen
// is their command line.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace mediagen {

// A movie: .avi (MPEG-4 video, MP3 sound) or .mpg (MPEG-1 video, MPEG audio
// layer II), by the path's extension.
struct MovieOptions {
  int width = 320;
  int height = 240;
  double seconds = 4;
  int fps = 25;
  bool sound = true;
  int tone_hz = 440;
};
bool MakeMovie(const std::string& path, const MovieOptions& options, std::string* why);

// A song: .mp3, .ogg (Vorbis) or .wma (WMA 2), by the path's extension.
struct SongOptions {
  double seconds = 4;
  int tone_hz = 440;
  int sample_rate = 44100;
};
bool MakeSong(const std::string& path, const SongOptions& options, std::string* why);

// The colour of the frames of second `s` (0x00RRGGBB): the frames of each
// second share one, so a picture tells the second it shows.
uint32_t SecondColour(int s);

// An ASF header as a .wma file begins, built byte by byte: the header object
// holding a content encryption object when `protection` is not empty (its
// protection type text, "DRM" for protected files).
struct AsfOptions {
  std::string protection;           // "" : no encryption object
  uint64_t header_size = 0;         // 0: the real size
  uint32_t object_count = 0xFFFFFFFF;  // 0xFFFFFFFF: the real count
  uint64_t object_size = 0;         // 0: the real size of the encryption object
  size_t truncate = 0;              // >0: the file is cut to this many bytes
};
std::vector<uint8_t> AsfHeader(const AsfOptions& options);

// SAMI text (8-bit, the caller's code page) of entries {start ms, text}; an
// empty text is a blank ("&nbsp;").
std::string Sami(const std::vector<std::pair<int, std::string>>& entries);

// UTF-16LE text of the lines, each ending with a line feed (a playlist, or
// movieplay2.cfg with one line).
std::string WideLines(const std::vector<std::u16string>& lines);

// movieplay.cfg (20 bytes) and tuneplay.cfg (1064 bytes).
std::string MovieResume(uint32_t shuffle, uint32_t repeat, uint32_t seconds, uint32_t playing);
std::string MusicResume(uint32_t shuffle, uint32_t repeat, uint32_t kept1, uint32_t kept2,
                        const std::u16string& folder, const std::u16string& last_path, uint32_t seconds);

bool WriteFile(const std::string& path, const std::string& bytes);

// The demonstration set in a unit folder: a subtitled movie and three songs
// under \MUL_SD\, both playlists, shuffle for the music.
bool MakeDemo(const std::string& unit, std::string* why);

}  // namespace mediagen
