/*
 * Reads a resource script line by line and turns its statements into finished resource bytes.
 * Compile passes each line through Split and the words to Parser::Line, which picks the method for
 * the statement; that method checks its values, has the bytes built and stores them with Add. Two
 * kinds wait: a dialog is gathered until its end line, and strings until Finish groups them into
 * blocks, so Finish must run after the last line. A step that fails returns false with a message
 * in a shared string, and the first failure ends the run.
 */
#include "script.h"

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <sstream>

#include "core/utf.h"

namespace rc {
namespace {

// The platform's own resource type numbers (RT_BITMAP, RT_DIALOG and so on), so the values are
// fixed.
constexpr uint16_t kBitmap = 2, kDialog = 5, kString = 6, kGroupIcon = 14, kRcData = 10;

// One line split into words; quoted texts are one word (kept with a leading
// '"' so that they are told from bare words).
bool Split(const std::string& line, std::vector<std::string>* words, std::string* error) {
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      i++;
      continue;
    }
    // A comment starts only where a new word could: in a#b the # belongs to the word.
    if (c == '#') break;
    if (c == '"') {
      std::string w = "\"";
      i++;
      bool closed = false;
      while (i < line.size()) {
        // The backslash and the character after it are copied undecoded, so that \" does not close
        // the text. A backslash that ends the line leaves the text unterminated, so in a word that
        // passes, Text finds a character after each backslash.
        if (line[i] == '\\' && i + 1 < line.size()) {
          w += line[i];
          w += line[i + 1];
          i += 2;
          continue;
        }
        if (line[i] == '"') {
          closed = true;
          i++;
          break;
        }
        w += line[i++];
      }
      if (!closed) {
        *error = "unterminated text";
        return false;
      }
      words->push_back(w);
      continue;
    }
    std::string w;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') w += line[i++];
    words->push_back(w);
  }
  return true;
}

// Decodes a quoted word from Split and appends it to *out. Plain bytes collect in utf8 and are
// converted in runs, since a character outside ASCII takes several bytes.
bool Text(const std::string& word, std::u16string* out, std::string* error) {
  if (word.empty() || word[0] != '"') {
    *error = "a quoted text is expected, not '" + word + "'";
    return false;
  }
  std::string utf8;
  for (size_t i = 1; i < word.size(); i++) {
    if (word[i] != '\\') {
      utf8 += word[i];
      continue;
    }
    char e = word[++i];
    switch (e) {
      case 'r': utf8 += '\r'; break;
      case 'n': utf8 += '\n'; break;
      case 't': utf8 += '\t'; break;
      case '"': utf8 += '"'; break;
      case '\\': utf8 += '\\'; break;
      case 'u': {
        if (i + 4 >= word.size()) {
          *error = "bad \\u escape";
          return false;
        }
        unsigned v = static_cast<unsigned>(strtoul(word.substr(i + 1, 4).c_str(), nullptr, 16));
        *out += hu::ToUtf16(utf8);
        utf8.clear();
        out->push_back(static_cast<char16_t>(v));
        i += 4;
        break;
      }
      default:
        *error = std::string("unknown escape \\") + e;
        return false;
    }
  }
  *out += hu::ToUtf16(utf8);
  return true;
}

bool Number(const std::string& word, int64_t lo, int64_t hi, int64_t* out, std::string* error) {
  char* end = nullptr;
  // Base 0 accepts the 0x that callers put before bare hex digits. An empty word needs its own
  // test, because strtoll then stops at the terminator as if all had been read. A value too big
  // for long long is clamped and so fails the range check.
  long long v = strtoll(word.c_str(), &end, 0);
  if (word.empty() || *end || v < lo || v > hi) {
    *error = "a number in " + std::to_string(lo) + ".." + std::to_string(hi) + " is expected, not '" + word + "'";
    return false;
  }
  *out = v;
  return true;
}

bool Size(const std::string& word, int* w, int* h, std::string* error) {
  size_t x = word.find('x');
  int64_t a, b;
  // The first x splits the word: 120x40 gives 120 and 40, while 0x10 has width 0 and is refused.
  if (x == std::string::npos || !Number(word.substr(0, x), 1, 4096, &a, error) ||
      !Number(word.substr(x + 1), 1, 4096, &b, error)) {
    *error = "a size WxH is expected, not '" + word + "'";
    return false;
  }
  *w = static_cast<int>(a);
  *h = static_cast<int>(b);
  return true;
}

// The state of one compile. The error string must start empty, because several methods give their
// usage line only when no more exact message is there yet.
struct Parser {
  std::string dir;
  Script* out;
  std::string* error;
  std::vector<std::pair<uint16_t, std::u16string>> strings;
  std::map<std::pair<std::u16string, uint32_t>, bool> seen;  // (type, id): duplicates are errors
  // Set from a dialog line until its end line; meanwhile Line takes only control and end.
  Dialog* dialog = nullptr;
  Resource dialog_res;

  bool Add(Resource r) {
    // The id fills the low 16 bits: bitmap 105 has the number 0x20069, so an rcdata line of type 2
    // with id 105 is a duplicate of it.
    auto key = std::make_pair(r.type_name.empty() ? std::u16string() : r.type_name,
                              (static_cast<uint32_t>(r.type_id) << 16) | r.id);
    if (seen[key]) {
      *error = "resource " + std::to_string(r.id) + " is defined twice for its type";
      return false;
    }
    seen[key] = true;
    out->resources.push_back(std::move(r));
    return true;
  }

  bool Bitmap(const std::vector<std::string>& w, bool icon) {
    if (w.size() < 4) {
      *error = "bitmap <id> <w>x<h> \"caption\" ...";
      return false;
    }
    int64_t id;
    Skin s;
    s.icon = icon;
    if (!Number(w[1], 1, 0xFFFF, &id, error) || !Size(w[2], &s.width, &s.height, error) ||
        !Text(w[3], &s.caption, error))
      return false;
    int64_t pressed_id = -1;
    for (size_t i = 4; i < w.size(); i++) {
      int64_t v;
      if (w[i] == "transparent") {
        s.transparent = true;
      } else if (w[i] == "plain") {
        s.plain = true;
      } else if (w[i] == "key" && i + 1 < w.size()) {
        if (!Number("0x" + w[++i], 0, 0xFFFFFF, &v, error)) return false;
        s.key = static_cast<uint32_t>(v);
      } else if (w[i] == "bars" && i + 1 < w.size()) {
        if (!Number(w[++i], 1, 64, &v, error)) return false;
        s.bars = static_cast<int>(v);
      } else if (w[i] == "rising" && i + 1 < w.size()) {
        if (!Number(w[++i], 1, 64, &v, error)) return false;
        s.rising = static_cast<int>(v);
      } else if ((w[i] == "pressed" || w[i] == "color" || w[i] == "text") && i + 1 < w.size()) {
        const std::string& arg = w[++i];
        // i already stands on the argument, so the option's name is at i - 1. An option without
        // its argument ends up as unknown below.
        if (w[i - 1] == "pressed") {
          if (!Number(arg, 1, 0xFFFF, &pressed_id, error)) return false;
        } else {
          if (!Number("0x" + arg, 0, 0xFFFFFF, &v, error)) return false;
          (w[i - 1] == "color" ? s.color : s.text) = static_cast<uint32_t>(v);
          (w[i - 1] == "color" ? s.has_color : s.has_text) = true;
        }
      } else {
        *error = "unknown bitmap option '" + w[i] + "'";
        return false;
      }
    }
    // The top bar starts at row height + 1 - 7 * bars, which must not be negative: 15 bars need a
    // height of 104.
    if (s.bars && 7 * s.bars > s.height + 1) {
      *error = std::to_string(s.bars) + " bars need a height of " + std::to_string(7 * s.bars - 1);
      return false;
    }
    // No gap follows the last column, so 4 columns need 4 * 7 - 3 = 25 pixels.
    if (s.rising && 7 * s.rising - 3 > s.width) {
      *error = std::to_string(s.rising) + " rising columns need a width of " + std::to_string(7 * s.rising - 3);
      return false;
    }
    Resource r;
    r.type_id = icon ? kGroupIcon : kBitmap;
    r.id = static_cast<uint16_t>(id);
    r.data = DrawSkin(s);
    if (!Add(r)) return false;
    // The skin is drawn a second time with the same options. Add took a copy, so r is still whole
    // and only its id and data change; a pressed id equal to the first one fails as a duplicate.
    if (pressed_id >= 0) {
      s.pressed = true;
      r.id = static_cast<uint16_t>(pressed_id);
      r.data = DrawSkin(s);
      return Add(r);
    }
    return true;
  }

  bool DialogStart(const std::vector<std::string>& w) {
    int64_t id, x, y, cx, cy;
    if (w.size() < 6 || !Number(w[1], 1, 0xFFFF, &id, error) || !Number(w[2], -32768, 32767, &x, error) ||
        !Number(w[3], -32768, 32767, &y, error) || !Number(w[4], 0, 32767, &cx, error) ||
        !Number(w[5], 0, 32767, &cy, error)) {
      // With too few words no Number has run and the message is still empty; otherwise the exact
      // range message stays.
      if (error->empty()) *error = "dialog <id> <x> <y> <cx> <cy> ...";
      return false;
    }
    dialog_res = Resource();
    dialog_res.type_id = kDialog;
    dialog_res.id = static_cast<uint16_t>(id);
    dialog = new Dialog;
    dialog->x = static_cast<int16_t>(x);
    dialog->y = static_cast<int16_t>(y);
    dialog->cx = static_cast<int16_t>(cx);
    dialog->cy = static_cast<int16_t>(cy);
    for (size_t i = 6; i < w.size(); i++) {
      int64_t v;
      if ((w[i] == "style" || w[i] == "exstyle") && i + 1 < w.size()) {
        if (!Number(w[i + 1], 0, 0xFFFFFFFFll, &v, error)) return false;
        (w[i] == "style" ? dialog->style : dialog->exstyle) = static_cast<uint32_t>(v);
        i++;
      } else if (w[i] == "caption" && i + 1 < w.size()) {
        if (!Text(w[++i], &dialog->caption, error)) return false;
      } else if (w[i] == "font" && i + 2 < w.size()) {
        if (!Number(w[i + 1], 1, 200, &v, error) || !Text(w[i + 2], &dialog->font_face, error)) return false;
        dialog->has_font = true;
        dialog->font_points = static_cast<uint16_t>(v);
        i += 2;
      } else {
        *error = "unknown dialog option '" + w[i] + "'";
        return false;
      }
    }
    return true;
  }

  bool ControlLine(const std::vector<std::string>& w) {
    static const std::map<std::string, uint16_t> kAtoms = {{"button", 0x80},  {"edit", 0x81},
                                                          {"static", 0x82},  {"listbox", 0x83},
                                                          {"scrollbar", 0x84}, {"combobox", 0x85}};
    if (w.size() < 8) {
      *error = "control <class> <id> \"text\" <x> <y> <cx> <cy> ...";
      return false;
    }
    Control c;
    // A bare name must be one in the table and is stored as its atom; another class has to be
    // quoted, or Text refuses it.
    auto atom = kAtoms.find(w[1]);
    if (atom != kAtoms.end()) {
      c.atom = atom->second;
    } else if (!Text(w[1], &c.cls, error)) {
      return false;
    }
    int64_t id, x, y, cx, cy;
    if (!Number(w[2], 0, 0xFFFF, &id, error) || !Text(w[3], &c.text, error) ||
        !Number(w[4], -32768, 32767, &x, error) || !Number(w[5], -32768, 32767, &y, error) ||
        !Number(w[6], 0, 32767, &cx, error) || !Number(w[7], 0, 32767, &cy, error))
      return false;
    c.id = static_cast<uint16_t>(id);
    c.x = static_cast<int16_t>(x);
    c.y = static_cast<int16_t>(y);
    c.cx = static_cast<int16_t>(cx);
    c.cy = static_cast<int16_t>(cy);
    for (size_t i = 8; i < w.size(); i += 2) {
      int64_t v;
      // Options come in pairs of name and value. A style given here replaces the default of
      // Control whole, so WS_CHILD and WS_VISIBLE must be repeated in it where they are wanted.
      if ((w[i] != "style" && w[i] != "exstyle") || i + 1 >= w.size() ||
          !Number(w[i + 1], 0, 0xFFFFFFFFll, &v, error)) {
        if (error->empty()) *error = "unknown control option '" + w[i] + "'";
        return false;
      }
      (w[i] == "style" ? c.style : c.exstyle) = static_cast<uint32_t>(v);
    }
    dialog->controls.push_back(c);
    return true;
  }

  bool RcData(const std::vector<std::string>& w) {
    if (w.size() < 5) {
      *error = "rcdata <type> <id> file|region|hex ...";
      return false;
    }
    Resource r;
    int64_t v;
    // A leading digit makes the type a number. Split yields no empty words, so there is a first
    // character to look at.
    if (w[1][0] >= '0' && w[1][0] <= '9') {
      if (!Number(w[1], 1, 0xFFFF, &v, error)) return false;
      r.type_id = static_cast<uint16_t>(v);
    } else {
      r.type_name = hu::ToUtf16(w[1]);
    }
    if (!Number(w[2], 1, 0xFFFF, &v, error)) return false;
    r.id = static_cast<uint16_t>(v);
    if (w[3] == "file") {
      std::u16string name;
      if (!Text(w[4], &name, error)) return false;
      std::string path = hu::ToUtf8(name);
      if (path.empty() || path[0] != '/') path = dir + "/" + path;
      std::ifstream f(path, std::ios::binary);
      if (!f) {
        *error = "cannot read " + path;
        return false;
      }
      r.data.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
      out->inputs.push_back(path);
    } else if (w[3] == "region") {
      std::vector<int32_t> coords;
      for (size_t i = 4; i < w.size(); i++) {
        if (!Number(w[i], -32768, 32767, &v, error)) return false;
        coords.push_back(static_cast<int32_t>(v));
      }
      // RegionData divides the count by four, so a partial rectangle must not reach it.
      if (coords.size() % 4) {
        *error = "a region takes rectangles of four numbers";
        return false;
      }
      r.data = RegionData(coords);
    } else if (w[3] == "hex") {
      std::u16string hex;
      if (!Text(w[4], &hex, error)) return false;
      std::string digits;
      // Spaces may stand anywhere between digits: "0A ff" becomes 0Aff and gives the bytes 10 and
      // 255.
      for (char16_t c : hex)
        if (c != u' ') digits.push_back(static_cast<char>(c));
      if (digits.size() % 2) {
        *error = "hex data needs pairs of digits";
        return false;
      }
      for (size_t i = 0; i < digits.size(); i += 2) {
        if (!Number("0x" + digits.substr(i, 2), 0, 255, &v, error)) return false;
        r.data.push_back(static_cast<uint8_t>(v));
      }
    } else {
      *error = "rcdata takes file, region or hex";
      return false;
    }
    if (r.type_name.empty() && r.type_id == 0) r.type_id = kRcData;
    return Add(r);
  }

  bool Line(const std::vector<std::string>& w) {
    const std::string& k = w[0];
    if (dialog) {
      if (k == "control") return ControlLine(w);
      if (k == "end") {
        // Built only now, because the template's header carries the number of controls. The
        // pointer is cleared before Add so that the next line is read as a top-level statement
        // again.
        dialog_res.data = DialogTemplate(*dialog);
        delete dialog;
        dialog = nullptr;
        return Add(dialog_res);
      }
      *error = "inside a dialog only control and end";
      return false;
    }
    if (k == "bitmap") return Bitmap(w, false);
    if (k == "icon") return Bitmap(w, true);
    if (k == "dialog") return DialogStart(w);
    if (k == "rcdata") return RcData(w);
    if (k == "string") {
      int64_t id;
      std::u16string text;
      if (w.size() != 3 || !Number(w[1], 0, 0xFFFF, &id, error) || !Text(w[2], &text, error)) {
        if (error->empty()) *error = "string <id> \"text\"";
        return false;
      }
      // Checked here because Add sees only whole blocks, and StringBlock would keep just the last
      // of two equal ids.
      for (auto& s : strings)
        if (s.first == id) {
          *error = "string " + std::to_string(id) + " is defined twice";
          return false;
        }
      strings.emplace_back(static_cast<uint16_t>(id), text);
      return true;
    }
    *error = "unknown statement '" + k + "'";
    return false;
  }

  bool Finish() {
    if (dialog) {
      *error = "dialog without end";
      return false;
    }
    // Strings go in blocks of 16: block n + 1 holds ids 16n .. 16n + 15.
    std::map<uint16_t, std::vector<std::pair<uint16_t, std::u16string>>> blocks;
    // Id 37 has 37 >> 4 = 2 and goes to block 3, where StringBlock gives it place 37 & 15 = 5. The
    // map yields the blocks in rising order, after the other resources.
    for (auto& s : strings) blocks[static_cast<uint16_t>((s.first >> 4) + 1)].push_back(s);
    for (auto& [block, list] : blocks) {
      Resource r;
      r.type_id = kString;
      r.id = block;
      r.data = StringBlock(list);
      // Fails if an rcdata line of type 6 already took the id of this block.
      if (!Add(r)) return false;
    }
    return true;
  }
};

}  // namespace

bool Compile(const std::string& path, Script* out, std::string* error) {
  std::ifstream f(path);
  if (!f) {
    *error = path + ": cannot read";
    return false;
  }
  out->inputs.push_back(path);
  Parser p;
  size_t slash = path.rfind('/');
  // With no slash in the path, files named by the script are looked up in the current directory.
  p.dir = slash == std::string::npos ? "." : path.substr(0, slash);
  p.out = out;
  // Kept apart from the caller's string, which may already hold text, while the parser tests for
  // an empty message.
  std::string perror;
  p.error = &perror;
  std::string line;
  int n = 0;
  while (std::getline(f, line)) {
    n++;
    std::vector<std::string> words;
    // Blank and comment lines give no words and must skip Line, which reads the first word
    // untested.
    if (!Split(line, &words, &perror) || (!words.empty() && !p.Line(words))) {
      *error = path + ":" + std::to_string(n) + ": " + perror;
      return false;
    }
  }
  // Errors found here belong to no single line, so only the path is named. After a failure *out
  // still holds what was built before it.
  if (!p.Finish()) {
    *error = path + ": " + perror;
    return false;
  }
  return true;
}

}  // namespace rc
