// A disc for the deck simulator, written as UTF-8 lines:
//   type dvd|vcd|cd|mp3|video|N     the disc type byte the deck reports (0xCD)
//   codepage N                      tags in code page N; names too on type 19
//   video ntsc|pal                  the standard of the deck's picture
//   lock                            a parental lock: the password is asked
//   title LENGTH...                 a title and the lengths of its chapters
//   track LENGTH                    a track
//   folder PATH                     a folder (/-separated, from the top)
//   file PATH TYPECODE LENGTH [title=T] [artist=A] [album=B] [genre=N]
// Lengths are seconds or M:SS. '#' starts a comment line.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace hu::sim {

struct DiscEntry {
  std::string name;  // the last part of the path
  int parent = -1;   // index of the folder; -1 for the top
  bool folder = false;
  int type = 0;      // file type code (16 for a folder)
  int length = 0;    // seconds
  std::string title, artist, album;
  int genre = 255;
};

struct Disc {
  uint8_t type = 0;
  int codepage = 0;  // 0: names in 16-bit text
  bool pal = false;
  bool lock = false;
  std::vector<std::vector<int>> titles;  // chapter lengths of each title
  std::vector<int> tracks;
  std::vector<DiscEntry> entries;  // entries[0] is the top folder

  bool Files() const { return type == 3 || type == 4 || type == 19 || type == 48 || type == 49 || type == 50; }
  bool Titled() const { return type == 1 || type == 2; }
  bool Picture() const { return Titled() || type == 5 || type == 6 || type == 7 || type == 8 || type == 48; }
  // The entries a folder lists, in order; -1 stands for " .." (`withUp`).
  std::vector<int> Listing(int folder, bool withUp) const;
};

// Reads a disc file's text; false with the line and the reason in *why.
bool ParseDisc(const std::string& text, Disc* disc, std::string* why);

}  // namespace hu::sim
