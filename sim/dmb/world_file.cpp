/*
 * Turns the text of a world file into a World. LoadWorld reads the file and gives ParseWorld a
 * callback that fetches DLS scripts from the same folder; ParseWorld splits each line into words,
 * checks them, and hands scripts to ParseDlsScript. Line order carries meaning, because a service
 * joins the last ensemble read and a component the last service. The first bad line ends the parse
 * with its number in `why`, and the caller's World is filled only once the whole text has passed.
 */
#include "world_file.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

namespace dmbsim {
namespace {

// A line's words; a word in double quotes keeps its spaces. False for an
// unclosed quote.
bool Words(const std::string& line, std::vector<std::string>* out) {
  // A quote counts only at the start of a word: `"My FM"` is one word, while `a"b c"` splits at
  // the space. `""` yields an empty word, so callers must expect one.
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      i++;
      continue;
    }
    if (line[i] == '"') {
      size_t end = line.find('"', i + 1);
      if (end == std::string::npos) return false;
      out->push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    size_t end = line.find_first_of(" \t\r", i);
    if (end == std::string::npos) end = line.size();
    out->push_back(line.substr(i, end - i));
    i = end;
  }
  return true;
}

// Base 0 lets strtoull take 0x hex beside decimal. A sign is refused up front because strtoull
// would wrap "-1" to a huge value, and the `*end` test refuses trailing characters as in "12x".
// `*out` is written only on success.
bool Number(const std::string& s, uint64_t lo, uint64_t hi, uint64_t* out) {
  if (s.empty() || s.size() > 20 || s[0] == '-' || s[0] == '+') return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long v = strtoull(s.c_str(), &end, 0);
  if (errno || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// "key=value" of an option word.
bool Option(const std::string& w, std::string* key, std::string* value) {
  // Splits at the first '=', so "a=b=c" gives the value "b=c". An empty key fails, but an empty
  // value passes and is left to the caller to judge.
  size_t eq = w.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  *key = w.substr(0, eq);
  *value = w.substr(eq + 1);
  return true;
}

// Counts years from March, which puts the leap day at the end of a year, and adds whole 400-year
// eras of 146097 days. For 1858-11-17: era 4, year of era 258, day of year 261, day of era 94493,
// so 584388 + 94493 - 719468 = -40587.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted by 399 first to round down; this
  // keeps `yoe` within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // March becomes month 0 and February month 11. The -3 is converted to unsigned and wraps, which
  // still gives m - 3 for m above 2.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;  // days from 1970-01-01
}

}  // namespace

// Each channel number adds 6000 kHz and each letter 1728: "8B" is 175280 + 6000 + 1728 = 183008.
// The 0 for any other word is what makes ParseWorld try it as a plain frequency.
uint32_t BlockKhz(const std::string& block) {
  if (block.size() < 2 || block.size() > 3) return 0;
  char letter = block.back();
  if (letter < 'A' || letter > 'C') return 0;
  uint64_t n;
  if (!Number(block.substr(0, block.size() - 1), 7, 13, &n)) return 0;
  return static_cast<uint32_t>(175280 + (n - 7) * 6000 + static_cast<uint32_t>(letter - 'A') * 1728);
}

// Subtracts the offset from the local time: "+5:30" becomes 11 half hours, so 19800 seconds come
// off. The outputs are not touched when a field is refused.
bool ParseBroadcastTime(const std::string& date, const std::string& time, const std::string& offset,
                        int64_t* utc_seconds, int* offset_half_hours) {
  unsigned y, mo, d, h, mi, s;
  char tail;
  // The extra %c catches trailing text: a count of 3 means the string ended after the day, and 4
  // means something followed.
  if (sscanf(date.c_str(), "%4u-%2u-%2u%c", &y, &mo, &d, &tail) != 3) return false;
  if (sscanf(time.c_str(), "%2u:%2u:%2u%c", &h, &mi, &s, &tail) != 3) return false;
  if (y < 1900 || y > 2100 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return false;
  if (offset.size() < 2 || (offset[0] != '+' && offset[0] != '-')) return false;
  unsigned oh = 0, om = 0;
  int n = sscanf(offset.c_str() + 1, "%2u:%2u%c", &oh, &om, &tail);
  if (n == 1) {
    // "+9:" also converts just one number, so the colon is what tells it from a plain "+9".
    if (offset.find(':') != std::string::npos) return false;
  } else if (n != 2) {
    return false;
  }
  if (oh > 12 || (om != 0 && om != 30)) return false;
  int half = static_cast<int>(oh * 2 + (om ? 1 : 0));
  if (offset[0] == '-') half = -half;
  // MJD 0 is 1858-11-17.
  int64_t days = DaysFromCivil(y, mo, d) - DaysFromCivil(1858, 11, 17);
  int64_t local = days * 86400 + h * 3600 + mi * 60 + s;
  *utc_seconds = local - static_cast<int64_t>(half) * 1800;
  *offset_half_hours = half;
  return *utc_seconds >= 0;
}

// For "1500 cs=4 Hello" the step gets after_ms 1500, charset 4 and text "Hello". `out` is emptied
// first, and after a failure it holds the steps read before the bad line.
bool ParseDlsScript(const std::string& text, std::vector<DlsStep>* out, std::string* why) {
  std::istringstream in(text);
  std::string line;
  int n = 0;
  out->clear();
  while (std::getline(in, line)) {
    n++;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    // One space ends the delay and the rest is kept as it stands, further spaces included. "500 "
    // is therefore a step with empty text, while "500" alone is refused.
    size_t sp = line.find(' ', start);
    DlsStep step;
    uint64_t v;
    if (sp == std::string::npos || !Number(line.substr(start, sp - start), 0, 86400000, &v)) {
      *why = "line " + std::to_string(n) + ": want MS [cs=N] TEXT";
      return false;
    }
    step.after_ms = static_cast<uint32_t>(v);
    std::string rest = line.substr(sp + 1);
    // Text that itself starts with "cs=" needs an explicit charset before it: "0 cs=0 cs=5" sends
    // "cs=5".
    if (rest.rfind("cs=", 0) == 0) {
      size_t e = rest.find(' ');
      if (e == std::string::npos || !Number(rest.substr(3, e - 3), 0, 15, &v)) {
        *why = "line " + std::to_string(n) + ": bad cs=";
        return false;
      }
      step.charset = static_cast<uint16_t>(v);
      rest = rest.substr(e + 1);
    }
    // The limit counts bytes, so text in a multi-byte encoding reaches it with fewer characters.
    if (rest.size() > 255) {
      *why = "line " + std::to_string(n) + ": text over 255 bytes";
      return false;
    }
    step.text = rest;
    out->push_back(step);
  }
  return true;
}

bool ParseWorld(const std::string& text, World* out, std::string* why,
                const std::function<bool(const std::string& name, std::string* text)>* dls_files) {
  // Built apart from `*out`, so a failure leaves the caller's previous world as it was.
  World w;
  std::istringstream in(text);
  std::string line;
  int n = 0;
  auto fail = [&](const std::string& what) {
    *why = "line " + std::to_string(n) + ": " + what;
    return false;
  };
  while (std::getline(in, line)) {
    n++;
    std::vector<std::string> a;
    if (!Words(line, &a)) return fail("unclosed quote");
    // Indexing an empty first word is allowed, since std::string yields a null character there;
    // such a line goes on to fail as an unknown word.
    if (a.empty() || a[0][0] == '#') continue;
    uint64_t v;
    std::string key, value;
    if (a[0] == "ensemble") {
      if (a.size() < 4) return fail("want ensemble BLOCK|KHZ ID \"LABEL\" [options]");
      Ensemble e;
      // The block name is tried first; "183008" is too long for one and falls through to the kHz
      // range.
      e.khz = BlockKhz(a[1]);
      if (!e.khz) {
        if (!Number(a[1], 100000, 2000000, &v)) return fail("no block or frequency: " + a[1]);
        e.khz = static_cast<uint32_t>(v);
      }
      if (!Number(a[2], 0, 0xFFFF, &v)) return fail("ensemble id out of range: " + a[2]);
      e.id = static_cast<uint16_t>(v);
      if (a[3].size() > 16) return fail("label over 16 bytes");
      e.label = a[3];
      for (size_t i = 4; i < a.size(); i++) {
        if (!Option(a[i], &key, &value)) return fail("bad option " + a[i]);
        // Word values such as "invalid", "no" and "flap" have their own branches, and a number out
        // of range falls to the final else as a bad option.
        if (key == "level" && value == "invalid") {
          e.level_valid = false;
        } else if (key == "level" && Number(value, 0, 100, &v)) {
          e.level = static_cast<int>(v);
        } else if (key == "search" && Number(value, 0, 60000, &v)) {
          e.search_ms = static_cast<uint32_t>(v);
        } else if (key == "lock" && value == "no") {
          e.lock = false;
        } else if (key == "lock" && value == "flap") {
          e.flap = true;
        } else if (key == "lock" && Number(value, 0, 60000, &v)) {
          e.lock_ms = static_cast<uint32_t>(v);
        } else if (key == "data" && Number(value, 0, 60000, &v)) {
          e.data_ms = static_cast<uint32_t>(v);
        } else {
          return fail("bad option " + a[i]);
        }
      }
      // Checked after the loop so that options may come in any order. Options left out take part
      // with their defaults from Ensemble, so raising `search` alone can fail here.
      if (e.lock_ms < e.search_ms || e.data_ms < e.lock_ms) return fail("want search <= lock <= data");
      w.ensembles.push_back(e);
    } else if (a[0] == "service") {
      if (w.ensembles.empty()) return fail("service before any ensemble");
      if (a.size() < 4) return fail("want service SID \"LABEL\" audio|video|data [dls=FILE]");
      Service s;
      if (!Number(a[1], 0, 0xFFFFFFFFu, &v)) return fail("service id out of range: " + a[1]);
      s.sid = static_cast<uint32_t>(v);
      if (a[2].size() > 16) return fail("label over 16 bytes");
      s.label = a[2];
      // The values pack one field from bit 7 and another from bit 1: video is 128 + 48 = 176, data
      // is 3 * 128 = 384.
      if (a[3] == "audio") s.primary_sc_type = 0;
      else if (a[3] == "video") s.primary_sc_type = static_cast<uint16_t>((1 << 7) | (24 << 1));
      else if (a[3] == "data") s.primary_sc_type = static_cast<uint16_t>(3 << 7);
      else return fail("kind is audio, video or data: " + a[3]);
      for (size_t i = 4; i < a.size(); i++) {
        if (!Option(a[i], &key, &value) || key != "dls") return fail("bad option " + a[i]);
        std::string script;
        if (!dls_files || !(*dls_files)(value, &script)) return fail("cannot read DLS script " + value);
        std::string swhy;
        // Scripts are keyed by service id alone, so the same id in two ensembles shares one script
        // and a later dls= replaces the earlier.
        if (!ParseDlsScript(script, &w.dls[s.sid], &swhy)) return fail(value + ": " + swhy);
      }
      if (w.ensembles.back().services.size() >= 64) return fail("more than 64 services");
      w.ensembles.back().services.push_back(s);
    } else if (a[0] == "component") {
      // A component right after a new ensemble line fails here instead of joining the last service
      // of the ensemble before.
      if (w.ensembles.empty() || w.ensembles.back().services.empty()) return fail("component before any service");
      if (a.size() < 2 || !Number(a[1], 0, 0xFFFF, &v)) return fail("want component APPTYPE [len=N] [complete=K]");
      Component c;
      c.app_type = static_cast<uint16_t>(v);
      for (size_t i = 2; i < a.size(); i++) {
        if (!Option(a[i], &key, &value)) return fail("bad option " + a[i]);
        if (key == "len" && Number(value, 0, 31, &v)) c.len = static_cast<uint8_t>(v);
        else if (key == "complete" && Number(value, 0, 1000, &v)) c.complete_after = static_cast<int>(v);
        else return fail("bad option " + a[i]);
      }
      auto& comps = w.ensembles.back().services.back().components;
      if (comps.size() >= 16) return fail("more than 16 components");
      comps.push_back(c);
    } else if (a[0] == "time") {
      if (a.size() != 4 || !ParseBroadcastTime(a[1], a[2], a[3], &w.utc_seconds, &w.offset_half_hours))
        return fail("want time YYYY-MM-DD HH:MM:SS +H[:30]");
      w.has_time = true;
    } else {
      return fail("unknown word " + a[0]);
    }
  }
  // A service without component lines carries one without user
  // applications, as most broadcasts do.
  for (Ensemble& e : w.ensembles) {
    for (Service& s : e.services) {
      // Known only after the last line is read. From here on each service has at least one
      // component.
      if (s.components.empty()) {
        s.components = {Component{}};
        s.components[0].present = false;
      }
    }
  }
  *out = std::move(w);
  return true;
}

bool LoadWorld(const std::string& path, World* out, std::string* why) {
  auto read = [](const std::string& p, std::string* text) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    *text = ss.str();
    // Applies to the world file and to each script: up to 1048576 bytes pass.
    return text->size() <= (1u << 20);
  };
  std::string text;
  if (!read(path, &text)) {
    *why = path + ": cannot open";
    return false;
  }
  std::string dir;
  size_t slash = path.rfind('/');
  // Keeps the slash, so "worlds/a.txt" gives "worlds/". Without a slash `dir` stays empty and
  // scripts are looked up in the working folder.
  if (slash != std::string::npos) dir = path.substr(0, slash + 1);
  std::function<bool(const std::string&, std::string*)> scripts = [&](const std::string& name, std::string* t) {
    // Refuses absolute names and any name containing "..", even "a..b"; a subfolder such as
    // "sub/x.txt" is accepted.
    if (name.empty() || name.find("..") != std::string::npos || name[0] == '/') return false;
    return read(dir + name, t);
  };
  if (!ParseWorld(text, out, why, &scripts)) {
    *why = path + ": " + *why;
    return false;
  }
  return true;
}

}  // namespace dmbsim
