/*
 * Reads a simulated iPod's contents from text, one item per line. Each line is trimmed, told apart
 * by a '|' in it or by its first word, and parsed with small helpers. Playlists and audiobooks are
 * set aside on the way and resolved at the end, when the number of tracks is known. The first bad
 * line met ends the parse with the file name and its line number.
 */
#include "ipod_library.h"

#include <stdlib.h>

#include <sstream>

namespace hu::sim {

namespace {

std::string Trim(const std::string& s) {
  // Carriage returns are trimmed too, so a file with CR LF line ends reads the same.
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string part;
  // getline gives no part after a final separator: "a|b|" yields two parts, and an empty string
  // none.
  std::istringstream in(s);
  while (std::getline(in, part, sep)) out.push_back(Trim(part));
  return out;
}

bool Number(const std::string& s, unsigned long max, unsigned long* out, int base = 0) {
  if (s.empty()) return false;
  char* end = nullptr;
  // Base 0 takes the base from the prefix: 0x for hex, a leading 0 for octal. Text left over after
  // the digits refuses the whole number.
  unsigned long v = strtoul(s.c_str(), &end, base);
  if (*end || v > max) return false;
  *out = v;
  return true;
}

bool ParseList(const std::string& rest, size_t tracks, IpodList* list) {
  size_t colon = rest.find(':');
  if (colon == std::string::npos) return false;
  list->name = Trim(rest.substr(0, colon));
  if (list->name.empty()) return false;
  for (const std::string& n : Split(rest.substr(colon + 1), ',')) {
    unsigned long v;
    // Stray commas are tolerated, and so is a list with no tracks at all.
    if (n.empty()) continue;
    // The text counts tracks from 1 and the list from 0: "Mix: 1, 3" gives {0, 2}. Zero and
    // numbers past the last track are refused, so each stored index is valid in the library's
    // tracks.
    if (!Number(n, tracks, &v) || v == 0) return false;
    list->tracks.push_back(static_cast<uint32_t>(v - 1));
  }
  return true;
}

}  // namespace

bool ParseIpodLibrary(const std::string& text, const std::string& file, IpodLibrary* out, std::string* why) {
  // Filled aside and copied to *out only at the end, so a failed parse leaves the caller's library
  // untouched.
  IpodLibrary lib;
  lib.tracks.clear();
  std::istringstream in(text);
  std::string line;
  int n = 0;
  // Lists name tracks by number, so they are read after every track.
  std::vector<std::pair<int, std::string>> lists;
  auto fail = [&](int at, const std::string& what) {
    *why = file + ":" + std::to_string(at) + ": " + what;
    return false;
  };
  while (std::getline(in, line)) {
    n++;
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    std::string word = line.substr(0, line.find(' '));
    std::string rest = word.size() < line.size() ? Trim(line.substr(word.size())) : "";
    // Tested before the keywords, so a track's title may begin with a word such as "name" or
    // "playlist".
    if (line.find('|') != std::string::npos) {
      std::vector<std::string> f = Split(line, '|');
      if (f.size() < 6 || f.size() > 7 || f[0].empty()) return fail(n, "expected TITLE | ARTIST | ALBUM | GENRE | COMPOSER | M:SS [| art]");
      IpodTrack t{f[0], f[1], f[2], f[3], f[4]};
      unsigned long m, s;
      size_t colon = f[5].find(':');
      // Base 10 is needed for seconds such as "08", which base 0 would take as octal and refuse.
      if (colon == std::string::npos || !Number(f[5].substr(0, colon), 999, &m, 10) ||
          !Number(f[5].substr(colon + 1), 59, &s, 10))
        return fail(n, "a length is M:SS");
      // 3:20 gives (3 * 60 + 20) * 1000 = 200000; the longest, 999:59, still fits in 32 bits.
      t.length_ms = static_cast<uint32_t>((m * 60 + s) * 1000);
      if (f.size() == 7) {
        if (f[6] != "art") return fail(n, "the last field is \"art\" or nothing");
        t.art = true;
      }
      lib.tracks.push_back(t);
    } else if (word == "name" && !rest.empty()) {
      lib.name = rest;
    } else if (word == "model") {
      std::vector<std::string> f = Split(rest, ' ');
      unsigned long id, a, b, c;
      // Split only when there are exactly two fields, so f[1] is not read where it does not exist.
      std::vector<std::string> v = f.size() == 2 ? Split(f[1], '.') : std::vector<std::string>();
      if (f.size() != 2 || !Number(f[0], 0xFFFFFFFFul, &id) || v.size() != 3 || !Number(v[0], 255, &a) ||
          !Number(v[1], 255, &b) || !Number(v[2], 255, &c))
        return fail(n, "expected model 0xID A.B.C");
      lib.model_id = static_cast<uint32_t>(id);
      lib.firmware[0] = static_cast<uint8_t>(a);
      lib.firmware[1] = static_cast<uint8_t>(b);
      lib.firmware[2] = static_cast<uint8_t>(c);
    } else if (word == "options") {
      unsigned long v;
      if (!Number(rest, 255, &v)) return fail(n, "expected options N");
      lib.options = static_cast<uint8_t>(v);
    } else if (word == "formats") {
      // The formats given here replace the defaults, and a second such line replaces the first.
      // Ids follow the order: the first format gets 1, the next 2.
      lib.formats.clear();
      for (const std::string& f : Split(rest, ' ')) {
        if (f.empty()) continue;
        size_t x = f.find('x');
        unsigned long w, h;
        if (x == std::string::npos || !Number(f.substr(0, x), 1000, &w) || !Number(f.substr(x + 1), 1000, &h) ||
            w == 0 || h == 0)
          return fail(n, "expected formats WxH ...");
        lib.formats.push_back({static_cast<uint16_t>(lib.formats.size() + 1), static_cast<uint16_t>(w),
                               static_cast<uint16_t>(h)});
      }
    } else if (word == "playlist" || word == "audiobook") {
      // Kept with its line number, so an error found after the loop still points at the right
      // line.
      lists.push_back({n, line});
    } else {
      return fail(n, "unknown line");
    }
  }
  for (const auto& [at, l] : lists) {
    IpodList list;
    bool book = l.rfind("audiobook", 0) == 0;
    // 9 and 8 are the lengths of "audiobook" and "playlist"; the rest is the name and its numbers.
    if (!ParseList(l.substr(book ? 9 : 8), lib.tracks.size(), &list))
      return fail(at, "expected NAME: N, N, ... with tracks 1-" + std::to_string(lib.tracks.size()));
    (book ? lib.audiobooks : lib.playlists).push_back(list);
  }
  *out = lib;
  return true;
}

}  // namespace hu::sim
