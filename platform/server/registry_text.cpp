/*
 * Writes a registry tree as text and merges such text back into a tree. On the way out the roots
 * are walked key by key, with names and data escaped so that each value stays on one line. On the
 * way in the order of lines matters: a value is set on the key opened by the last key line before
 * it. Writer and reader mirror each other, so an escape or type added to one must be added to the
 * other. The reader checks the limits of a line before it changes the tree for it.
 */
#include "server/registry_text.h"

#include <stdio.h>
#include <string.h>

#include "core/text_lines.h"
#include "core/utf.h"
#include "protocol/registry.h"

namespace hu::server::reg {
namespace {

constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegExpandSz = 2;
constexpr uint32_t kRegBinary = 3;
constexpr uint32_t kRegDword = 4;
constexpr uint32_t kRegMultiSz = 7;

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void PutHex4(std::string& out, const char* prefix, uint32_t v) {
  char buf[16];
  snprintf(buf, sizeof(buf), "%s%04X", prefix, v);
  out += buf;
}

// Calls single(unit) for each UTF-16 unit of `s`, but pair(units) for a
// valid surrogate pair.
template <class Single, class Pair>
void Walk(std::u16string_view s, Single single, Pair pair) {
  for (size_t i = 0; i < s.size(); i++) {
    // A high surrogate without a low one after it goes to single(). For D83D D83D DE00 the first
    // unit is single and the other two are a pair.
    if (IsHigh(s[i]) && i + 1 < s.size() && IsLow(s[i + 1])) {
      pair(s.substr(i, 2));
      i++;
    } else {
      single(s[i]);
    }
  }
}


std::string Quoted(std::u16string_view s) {
  std::string out = "\"";
  Walk(
      s,
      [&](char16_t c) {
        switch (c) {
          case u'\\': out += "\\\\"; return;
          case u'"': out += "\\\""; return;
          case 0: out += "\\0"; return;
          case u'\n': out += "\\n"; return;
          case u'\r': out += "\\r"; return;
          case u'\t': out += "\\t"; return;
          default: break;
        }
        if (c < 0x20 || c == 0x7F || IsHigh(c) || IsLow(c)) return PutHex4(out, "\\u", c);
        out += ToUtf8(std::u16string_view(&c, 1));
      },
      [&](std::u16string_view pair) { out += ToUtf8(pair); });
  out += "\"";
  return out;
}

// The inverse of GetKeyName for one part of a path. '%' itself becomes %25, so the reader can take
// each '%' as the start of an escape. A ']' needs none, since FromText strips just the last
// character of a key line.
std::string KeyName(std::u16string_view s) {
  std::string out;
  Walk(
      s,
      [&](char16_t c) {
        char buf[8];
        if (c == u'%' || c < 0x20 || c == 0x7F) {
          snprintf(buf, sizeof(buf), "%%%02X", static_cast<unsigned>(c));
          out += buf;
        } else if (IsHigh(c) || IsLow(c)) {
          PutHex4(out, "%u", c);
        } else {
          out += ToUtf8(std::u16string_view(&c, 1));
        }
      },
      [&](std::u16string_view pair) { out += ToUtf8(pair); });
  return out;
}

std::string Hex(const std::vector<uint8_t>& data) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < data.size(); i++) {
    snprintf(buf, sizeof(buf), i ? " %02x" : "%02x", data[i]);
    out += buf;
  }
  return out;
}

// Picks a readable form where it gives back the same type and bytes. An sz of the three bytes 41
// 00 42 is no whole number of UTF-16 units, so it falls through to hex(1):41 00 42.
std::string ValueText(const Value& v) {
  std::string out = Quoted(v.name) + "=";
  char buf[32];
  bool text = v.type == kRegSz || v.type == kRegExpandSz || v.type == kRegMultiSz;
  if (text && v.data.size() % 2 == 0) {
    std::u16string s(v.data.size() / 2, u'\0');
    if (!v.data.empty()) memcpy(s.data(), v.data.data(), v.data.size());
    out += v.type == kRegSz ? "sz:" : v.type == kRegExpandSz ? "expand_sz:" : "multi_sz:";
    out += Quoted(s);
  } else if (v.type == kRegDword && v.data.size() == 4) {
    // The bytes are taken in the host's order: 1a 00 00 00 on a little-endian host gives
    // dword:0000001a, and ParseValue copies them back the same way.
    uint32_t d;
    memcpy(&d, v.data.data(), 4);
    snprintf(buf, sizeof(buf), "dword:%08x", d);
    out += buf;
  } else if (v.type == kRegBinary) {
    out += "binary:" + Hex(v.data);
  } else {
    snprintf(buf, sizeof(buf), "hex(%u):", v.type);
    out += buf + Hex(v.data);
  }
  return out;
}

void KeyText(const Key& k, const std::string& path, bool is_root, std::string& out) {
  // A root is written only when it holds values; every other key is written,
  // so that empty keys survive.
  if (!is_root || !k.values().empty()) {
    out += "[" + path + "]\n";
    for (const Value& v : k.values()) out += ValueText(v) + "\n";
  }
  // The key's own values must be out before its subkeys, since a value line belongs to the key
  // line above it.
  for (const auto& sub : k.subkeys()) KeyText(*sub, path + "\\" + KeyName(sub->name()), false, out);
}

// ---- reading ----

bool HexDigits(std::string_view s, size_t at, size_t n, uint32_t& v) {
  // Reads exactly n digits; n must be at most 8 to fit `v`. On failure `v` may already hold part
  // of the number.
  if (at + n > s.size()) return false;
  v = 0;
  for (size_t k = 0; k < n; k++) {
    char c = s[at + k];
    uint32_t d;
    if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
    else return false;
    v = (v << 4) | d;
  }
  return true;
}

// Reads a quoted string starting at s[i] == '"'; i ends after the closing quote.
bool GetQuoted(std::string_view s, size_t& i, std::u16string& out, size_t max_units) {
  if (i >= s.size() || s[i] != '"') return false;
  i++;
  out.clear();
  while (i < s.size()) {
    // Checked before each further character, the closing quote included, so exactly max_units
    // units pass and one more fails.
    if (out.size() > max_units) return false;
    char c = s[i];
    if (c == '"') {
      i++;
      return true;
    }
    if (c == '\\') {
      if (i + 1 >= s.size()) return false;
      char e = s[i + 1];
      i += 2;
      switch (e) {
        case '\\': out.push_back(u'\\'); break;
        case '"': out.push_back(u'"'); break;
        case '0': out.push_back(0); break;
        case 'n': out.push_back(u'\n'); break;
        case 'r': out.push_back(u'\r'); break;
        case 't': out.push_back(u'\t'); break;
        case 'u': {
          uint32_t v;
          if (!HexDigits(s, i, 4, v)) return false;
          out.push_back(static_cast<char16_t>(v));
          i += 4;
          break;
        }
        default: return false;
      }
      continue;
    }
    uint32_t cp;
    if (!DecodeUtf8(s, &i, &cp)) return false;
    AppendUtf16(&out, cp);
  }
  return false;
}

// The length limit applies to the decoded units, so an escape counts as one. An empty part, as
// left by a doubled backslash in a key line, is refused.
bool GetKeyName(std::string_view s, std::u16string& out) {
  out.clear();
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '%') {
      uint32_t v;
      if (i + 1 < s.size() && s[i + 1] == 'u') {
        if (!HexDigits(s, i + 2, 4, v)) return false;
        i += 6;
      } else {
        if (!HexDigits(s, i + 1, 2, v)) return false;
        i += 3;
      }
      out.push_back(static_cast<char16_t>(v));
      continue;
    }
    uint32_t cp;
    if (!DecodeUtf8(s, &i, &cp)) return false;
    AppendUtf16(&out, cp);
  }
  // A "\\" would split the name when the file is read again.
  return !out.empty() && out.size() <= op::kRegMaxKeyName && out.find(u'\\') == std::u16string::npos;
}

// Spaces and commas between bytes are optional, so "01 02", "01,02" and "0102" give the same two
// bytes. A byte needs both digits: "1 2" fails. Empty input gives empty data.
bool GetHexBytes(std::string_view s, std::vector<uint8_t>& out) {
  out.clear();
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ' ' || s[i] == ',') {
      i++;
      continue;
    }
    uint32_t v;
    if (!HexDigits(s, i, 2, v)) return false;
    out.push_back(static_cast<uint8_t>(v));
    if (out.size() > op::kRegMaxValueSize) return false;
    i += 2;
  }
  return true;
}

std::vector<uint8_t> Bytes(const std::u16string& s) {
  std::vector<uint8_t> v(s.size() * 2);
  if (!s.empty()) memcpy(v.data(), s.data(), v.size());
  return v;
}

// Parses `"name"=type:payload`. Returns a reason on failure.
const char* ParseValue(std::string_view line, Value& v) {
  size_t i = 0;
  if (!GetQuoted(line, i, v.name, op::kRegMaxValueName)) return "bad value name";
  if (i >= line.size() || line[i] != '=') return "missing '='";
  std::string_view rest = line.substr(i + 1);
  size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return "missing type";
  std::string_view type = rest.substr(0, colon);
  std::string_view payload = rest.substr(colon + 1);
  // Shared by the three text types. The closing quote must end the payload, so sz:"a"b is refused.
  // The byte limit is halved because each unit takes two bytes.
  auto text = [&](uint32_t t) -> const char* {
    size_t at = 0;
    std::u16string s;
    if (!GetQuoted(payload, at, s, op::kRegMaxValueSize / 2) || at != payload.size()) return "bad text";
    v.type = t;
    v.data = Bytes(s);
    return nullptr;
  };
  if (type == "sz") return text(kRegSz);
  if (type == "expand_sz") return text(kRegExpandSz);
  if (type == "multi_sz") return text(kRegMultiSz);
  if (type == "dword") {
    uint32_t d;
    if (payload.size() != 8 || !HexDigits(payload, 0, 8, d)) return "bad dword";
    v.type = kRegDword;
    v.data.resize(4);
    memcpy(v.data.data(), &d, 4);
    return nullptr;
  }
  if (type == "binary") {
    v.type = kRegBinary;
    return GetHexBytes(payload, v.data) ? nullptr : "bad hex";
  }
  if (type.size() > 5 && type.substr(0, 4) == "hex(" && type.back() == ')') {
    std::string_view num = type.substr(4, type.size() - 5);
    // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum; a ten-digit number
    // above that is caught after the loop.
    if (num.empty() || num.size() > 10) return "bad type";
    uint64_t t = 0;
    for (char c : num) {
      if (c < '0' || c > '9') return "bad type";
      t = t * 10 + static_cast<uint64_t>(c - '0');
    }
    if (t > 0xFFFFFFFFu) return "bad type";
    v.type = static_cast<uint32_t>(t);
    return GetHexBytes(payload, v.data) ? nullptr : "bad hex";
  }
  return "unknown type";
}

constexpr char kFull[] = "the registry is full";
constexpr char kKeyFull[] = "the key is full";

// Opens (creating) the key of a `[ROOT\a\b]` line; nullptr on failure.
std::shared_ptr<Key> ParseKey(std::string_view inner, Roots& roots, const char** why, const MayGrow& may_grow) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= inner.size(); i++) {
    if (i == inner.size() || inner[i] == '\\') {
      parts.push_back(inner.substr(start, i - start));
      start = i + 1;
    }
  }
  std::u16string root;
  for (char c : parts[0]) root.push_back(static_cast<char16_t>(static_cast<uint8_t>(c)));
  int index = RootIndex(root);
  if (index < 0) {
    *why = "unknown root";
    return nullptr;
  }
  if (parts.size() - 1 > op::kRegMaxKeyDepth) {
    *why = "key too deep";
    return nullptr;
  }
  // Each name is decoded before the tree is touched, so a bad name late in the path leaves no keys
  // from its earlier part behind. The two checks for room stand before AddSub for the same reason.
  std::vector<std::u16string> names(parts.size() - 1);
  for (size_t k = 1; k < parts.size(); k++) {
    if (!GetKeyName(parts[k], names[k - 1])) {
      *why = "bad key name";
      return nullptr;
    }
  }
  std::shared_ptr<Key> key = roots[static_cast<size_t>(index)];
  size_t entries = 0;
  // A path that exists already has no growth, so it is accepted even when the store is full.
  if (const size_t growth = key->AddPathGrowth(names, &entries); growth && may_grow && !may_grow(growth, entries)) {
    *why = kFull;
    return nullptr;
  }
  if (!key->HasRoomForPath(names)) {
    *why = kKeyFull;
    return nullptr;
  }
  for (const std::u16string& name : names) key = key->AddSub(name);
  return key;
}

}  // namespace

std::string ToText(const Roots& roots) {
  std::string out = "# The unit's registry: a [key] line, then one line per value.\n";
  for (size_t i = 0; i < kRootCount; i++) KeyText(*roots[i], kRootNames[i], true, out);
  return out;
}

size_t FromText(std::string_view text, Roots& roots, const std::function<void(size_t, const char*)>& bad,
                const MayGrow& may_grow) {
  size_t taken = 0;
  size_t line_no = 0;
  std::shared_ptr<Key> key;
  bool key_bad = false;
  // A file edited by hand may end its lines in CR LF, LF or CR alone.
  for (std::string_view line : TextLines(text)) {
    line_no++;
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      const char* why = "bad key line";
      // Cleared before parsing, so that values after a refused key line are reported instead of
      // landing in the key before it.
      key = nullptr;
      if (line.size() >= 3 && line.back() == ']') key = ParseKey(line.substr(1, line.size() - 2), roots, &why, may_grow);
      key_bad = !key;
      if (key_bad) {
        bad(line_no, why);
        continue;
      }
      taken++;
      continue;
    }
    if (!key) {
      bad(line_no, key_bad ? "value of a key that was refused" : "value before any key");
      continue;
    }
    Value v;
    if (const char* why = ParseValue(line, v)) {
      bad(line_no, why);
      continue;
    }
    size_t entries = 0;
    // Growth is negative when a value set again shrinks. may_grow is then not asked, so a full
    // store can still take the change. A new value adds an entry and is always put to it, when one
    // is given.
    if (const int64_t growth = key->SetValueGrowth(v.name, v.data.size(), &entries);
        (growth > 0 || entries) && may_grow && !may_grow(growth > 0 ? static_cast<size_t>(growth) : 0, entries)) {
      bad(line_no, kFull);
      continue;
    }
    if (!key->HasRoomForValue(v.name)) {
      bad(line_no, kKeyFull);
      continue;
    }
    // A name met twice ends up with the later type and data, but keeps the spelling and place of
    // the first.
    key->SetValue(v.name, v.type, std::move(v.data));
    taken++;
  }
  return taken;
}

}  // namespace hu::server::reg
