/*
 * Turns the text of a disc file into a Disc and lists what one of its folders holds. The text is
 * read line by line, split at white space and sorted by its first word. Files and folders share
 * one flat vector in which an entry names its folder by index, so a folder is added before what
 * lies in it. The first line that does not fit ends the reading, and the Disc then holds what came
 * before it: use it only after true.
 */
#include "sim/deck/disc_file.h"

#include <sstream>

namespace hu::sim {
namespace {

// Takes plain digits only, so a sign or a blank fails. Nine digits at most keep v within a 32-bit
// long. *out is written only on success.
bool Number(const std::string& s, long lo, long hi, long* out) {
  if (s.empty() || s.size() > 9) return false;
  long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

// "4:30" gives 4 * 60 + 30 = 270 and "90" gives 90. With a colon the seconds end at 59, so "1:75"
// fails.
bool Length(const std::string& s, int* out) {
  size_t colon = s.find(':');
  long m = 0, sec = 0;
  if (colon == std::string::npos) {
    if (!Number(s, 0, 9 * 3600, &sec)) return false;
  } else if (!Number(s.substr(0, colon), 0, 599, &m) || !Number(s.substr(colon + 1), 0, 59, &sec)) {
    return false;
  }
  *out = static_cast<int>(m * 60 + sec);
  return true;
}

// The folder at `path` ("/a/b"), made with its parents when missing.
int FolderOf(Disc* disc, const std::string& path) {
  int folder = 0;
  size_t at = 0;
  while (at < path.size()) {
    size_t slash = path.find('/', at);
    std::string part = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    at = slash == std::string::npos ? path.size() : slash + 1;
    // Empty parts are skipped: "/a//b/" is the same folder as "a/b", and "" or "/" is the top,
    // index 0.
    if (part.empty()) continue;
    int found = -1;
    for (size_t i = 1; i < disc->entries.size(); i++)
      if (disc->entries[i].folder && disc->entries[i].parent == folder && disc->entries[i].name == part)
        found = static_cast<int>(i);
    if (found < 0) {
      DiscEntry e;
      e.name = part;
      e.parent = folder;
      e.folder = true;
      e.type = 16;
      disc->entries.push_back(e);
      found = static_cast<int>(disc->entries.size() - 1);
    }
    // An index, not a pointer, is carried to the next part, because push_back may move the
    // entries.
    folder = found;
  }
  return folder;
}

}  // namespace

std::vector<int> Disc::Listing(int folder, bool withUp) const {
  std::vector<int> out;
  if (withUp && folder != 0) out.push_back(-1);
  // Starts past the top folder, which no folder lists. Entries keep the order in which the text
  // first named them.
  for (size_t i = 1; i < entries.size(); i++)
    if (entries[i].parent == folder) out.push_back(static_cast<int>(i));
  return out;
}

bool ParseDisc(const std::string& text, Disc* disc, std::string* why) {
  *disc = Disc();
  DiscEntry top;
  top.name = "ROOT";
  top.folder = true;
  top.type = 16;
  // Must be the first entry: index 0 means the top folder in FolderOf and Listing.
  disc->entries.push_back(top);
  std::istringstream in(text);
  std::string line;
  int n = 0;
  auto fail = [&](const std::string& reason) {
    // The reason may quote the line: no control byte of it reaches the
    // message.
    std::string shown = reason;
    // The cast keeps UTF-8 bytes of 0x80 and above, which a signed char would make negative and so
    // below 0x20.
    for (char& c : shown)
      if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) c = '?';
    *why = "line " + std::to_string(n) + ": " + shown;
    return false;
  };
  while (std::getline(in, line)) {
    n++;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    // Blank lines are tested first, as w[0] needs a word; both kinds still count in n.
    if (w.empty() || w[0][0] == '#') continue;
    long v = 0;
    if (w[0] == "type" && w.size() == 2) {
      static const std::pair<const char*, int> kNames[] = {{"dvd", 1}, {"vcd", 5}, {"cd", 9}, {"mp3", 3},
                                                          {"video", 0x30}};
      bool named = false;
      for (auto [name, type] : kNames)
        if (w[1] == name) {
          disc->type = static_cast<uint8_t>(type);
          named = true;
        }
      // A number works in place of a name: "type 9" equals "type cd".
      if (!named && !Number(w[1], 0, 255, &v)) return fail("type dvd|vcd|cd|mp3|video|N");
      if (!named) disc->type = static_cast<uint8_t>(v);
    } else if (w[0] == "codepage" && w.size() == 2 && Number(w[1], 1, 65535, &v)) {
      disc->codepage = static_cast<int>(v);
    } else if (w[0] == "video" && w.size() == 2 && (w[1] == "ntsc" || w[1] == "pal")) {
      disc->pal = w[1] == "pal";
    } else if (w[0] == "lock" && w.size() == 1) {
      disc->lock = true;
    } else if (w[0] == "title" && w.size() >= 2 && w.size() <= 100) {
      std::vector<int> chapters;
      for (size_t i = 1; i < w.size(); i++) {
        int len;
        if (!Length(w[i], &len)) return fail("title LENGTH...");
        chapters.push_back(len);
      }
      if (disc->titles.size() >= 99) return fail("at most 99 titles");
      disc->titles.push_back(chapters);
    } else if (w[0] == "track" && w.size() == 2) {
      int len;
      if (!Length(w[1], &len) || disc->tracks.size() >= 99) return fail("track LENGTH (at most 99)");
      disc->tracks.push_back(len);
    } else if (w[0] == "folder" && w.size() == 2) {
      if (disc->entries.size() >= 9999) return fail("too many entries");
      FolderOf(disc, w[1]);
    } else if (w[0] == "file" && w.size() >= 4) {
      DiscEntry e;
      size_t slash = w[1].rfind('/');
      e.name = slash == std::string::npos ? w[1] : w[1].substr(slash + 1);
      if (e.name.empty() || disc->entries.size() >= 9999) return fail("file PATH TYPECODE LENGTH");
      // "/a/b.mp3" goes in folder "/a"; "/x.mp3" and "x.mp3" go in the top.
      e.parent = FolderOf(disc, slash == std::string::npos ? "" : w[1].substr(0, slash));
      // 16 is refused because it is the type code of a folder entry.
      if (!Number(w[2], 0, 255, &v) || v == 16 || !Length(w[3], &e.length))
        return fail("file PATH TYPECODE LENGTH [title= artist= album= genre=]");
      e.type = static_cast<int>(v);
      // Tags run to the next key: a value may hold spaces.
      std::string* into = nullptr;
      // "title=a b c album=d" gives title "a b c" and album "d": a word without a known key joins
      // the open value after one space. A genre closes the value, so a loose word after it is
      // refused.
      for (size_t i = 4; i < w.size(); i++) {
        size_t eq = w[i].find('=');
        std::string key = eq == std::string::npos ? "" : w[i].substr(0, eq);
        if (key == "title" || key == "artist" || key == "album") {
          into = key == "title" ? &e.title : key == "artist" ? &e.artist : &e.album;
          *into = w[i].substr(eq + 1);
        } else if (key == "genre") {
          if (!Number(w[i].substr(eq + 1), 0, 255, &v)) return fail("genre=N");
          e.genre = static_cast<int>(v);
          into = nullptr;
        } else if (into) {
          *into += " " + w[i];
        } else {
          return fail("unknown tag " + w[i]);
        }
      }
      // Added only now, whole: `into` points into the local e until here.
      disc->entries.push_back(e);
    } else {
      // Also reached by a known word with a wrong count or value, such as "video secam" or
      // "codepage 0".
      return fail("unknown line: " + line.substr(0, 40));
    }
  }
  return true;
}

}  // namespace hu::sim
