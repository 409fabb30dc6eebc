// hu-mediagen: media fixtures for the rear players and the graph layer.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/unit.h"
#include "mediagen.h"

namespace {

const char kHelp[] =
    "hu-mediagen: media files made on the spot (nothing is downloaded)\n"
    "  movie FILE.avi|.mpg [--size WxH] [--seconds S] [--fps N] [--tone HZ] [--silent]\n"
    "      frames in the colour of their second, the time written on them; a tone\n"
    "  song FILE.mp3|.ogg|.wma [--seconds S] [--tone HZ] [--rate HZ]\n"
    "  asf FILE [--protection TEXT] [--header-size N] [--count N] [--object-size N] [--truncate N]\n"
    "      an ASF header built byte by byte (--protection DRM: a protected file)\n"
    "  sami FILE START_MS=TEXT ...           subtitles (an empty TEXT: a blank)\n"
    "  playlist FILE PATH ...                a UTF-16LE playlist\n"
    "  movie-resume FOLDER SHUFFLE REPEAT SECONDS PLAYING PATH   movieplay.cfg and movieplay2.cfg\n"
    "  music-resume FILE SHUFFLE REPEAT SECONDS PATH [KEPT1 KEPT2 FOLDER]   tuneplay.cfg\n"
    "  [--unit DIR] demo [DIR]   a subtitled movie and three songs under \\MUL_SD\\ of the\n"
    "                unit (DIR, else --unit DIR, else HU_UNIT, else hu's default folder),\n"
    "                both playlists, shuffle for the music\n";

// Each byte becomes one UTF-16 unit with no UTF-8 decoding, so the text has to be ASCII.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Returns the exit status 1, so a caller can report and leave in one statement.
int Fail(const std::string& why) {
  fprintf(stderr, "hu-mediagen: %s\n", why.c_str());
  return 1;
}

// Base 0 takes decimal and 0x hex; text that is no number gives 0 without an error.
unsigned long Number(const char* s) { return strtoul(s, nullptr, 0); }

}  // namespace

// The demonstration set in the unit that `option` (a folder named on the
// command line) or else HU_UNIT or hu's default folder names, as hu takes
// it: a folder name left empty (a variable that was not set) is refused,
// not taken for the current folder.
int Demo(const std::string* option) {
  std::string unit, why;
  if (!hu::ToolUnitFolder(option, &unit, &why)) {
    fprintf(stderr, "hu-mediagen: %s\n", why.c_str());
    // An empty folder name is a usage error with its own exit status, 2; other failures to find
    // the unit give 1.
    return option && option->empty() ? 2 : 1;
  }
  // The unit's files are its user's alone: a file others may write would
  // be refused when the unit starts.
  umask(077);
  return mediagen::MakeDemo(unit, &why) ? 0 : Fail(why);
}

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  std::string unit_option;
  // This runs before the verb is read: the code below takes a[0] as the verb and tests exact
  // argument counts, so it relies on --unit and its folder being gone from the list. The result is
  // negative on an error, 0 without the option and positive with it.
  const int unit_given = hu::TakeUnitOption(&a, &unit_option);
  if (unit_given < 0) return Fail("--unit needs a folder");
  // Help that was asked for succeeds; a call with no arguments prints the same text but fails.
  if (a.empty() || a[0] == "help" || a[0] == "--help") {
    fputs(kHelp, stdout);
    return a.empty() ? 1 : 0;
  }
  const std::string& verb = a[0];
  std::string why;
  // On a match this moves i on to the value, so the loop's own i++ then steps past it. An option
  // that stands last, with no value, gives nullptr and ends as an unknown option.
  auto option = [&](size_t& i, const char* name) { return a[i] == name && i + 1 < a.size() ? a[++i].c_str() : nullptr; };
  // One loop serves both verbs: shared options are set in both structures, and one that only the
  // other verb uses is accepted without effect.
  if ((verb == "movie" || verb == "song") && a.size() >= 2) {
    mediagen::MovieOptions mo;
    mediagen::SongOptions so;
    for (size_t i = 2; i < a.size(); i++) {
      const char* v;
      if ((v = option(i, "--size"))) {
        if (sscanf(v, "%dx%d", &mo.width, &mo.height) != 2) return Fail("--size is WxH");
      } else if ((v = option(i, "--seconds"))) {
        mo.seconds = so.seconds = atof(v);
      } else if ((v = option(i, "--fps"))) {
        mo.fps = atoi(v);
      } else if ((v = option(i, "--tone"))) {
        mo.tone_hz = so.tone_hz = atoi(v);
      } else if ((v = option(i, "--rate"))) {
        so.sample_rate = atoi(v);
      } else if (a[i] == "--silent") {
        mo.sound = false;
      } else {
        return Fail("unknown option " + a[i]);
      }
    }
    bool ok = verb == "movie" ? mediagen::MakeMovie(a[1], mo, &why) : mediagen::MakeSong(a[1], so, &why);
    return ok ? 0 : Fail(why);
  }
  if (verb == "asf" && a.size() >= 2) {
    // These options override single header fields whatever the real content is. A --header-size or
    // --object-size of 0 leaves the computed size, but --count 0 does write 0. The object size
    // only matters together with --protection, since it belongs to that object.
    mediagen::AsfOptions o;
    for (size_t i = 2; i < a.size(); i++) {
      const char* v;
      if ((v = option(i, "--protection")))
        o.protection = v;
      else if ((v = option(i, "--header-size")))
        o.header_size = strtoull(v, nullptr, 0);
      else if ((v = option(i, "--count")))
        o.object_count = static_cast<uint32_t>(Number(v));
      else if ((v = option(i, "--object-size")))
        o.object_size = strtoull(v, nullptr, 0);
      else if ((v = option(i, "--truncate")))
        o.truncate = Number(v);
      else
        return Fail("unknown option " + a[i]);
    }
    std::vector<uint8_t> bytes = mediagen::AsfHeader(o);
    return mediagen::WriteFile(a[1], std::string(bytes.begin(), bytes.end())) ? 0 : Fail("cannot write " + a[1]);
  }
  if (verb == "sami" && a.size() >= 2) {
    std::vector<std::pair<int, std::string>> entries;
    for (size_t i = 2; i < a.size(); i++) {
      // Only the first = splits, so the text may hold more of them: 1000=a=b is "a=b" at 1000 ms.
      size_t eq = a[i].find('=');
      if (eq == std::string::npos) return Fail("an entry is START_MS=TEXT: " + a[i]);
      entries.push_back({atoi(a[i].substr(0, eq).c_str()), a[i].substr(eq + 1)});
    }
    return mediagen::WriteFile(a[1], mediagen::Sami(entries)) ? 0 : Fail("cannot write " + a[1]);
  }
  if (verb == "playlist" && a.size() >= 2) {
    std::vector<std::u16string> lines;
    for (size_t i = 2; i < a.size(); i++) lines.push_back(Wide(a[i]));
    return mediagen::WriteFile(a[1], mediagen::WideLines(lines)) ? 0 : Fail("cannot write " + a[1]);
  }
  if (verb == "movie-resume" && a.size() == 7) {
    // The second file is tried only when the first was written, so a failure can leave
    // movieplay.cfg without its partner.
    bool ok = mediagen::WriteFile(a[1] + "/movieplay.cfg",
                                  mediagen::MovieResume(Number(a[2].c_str()), Number(a[3].c_str()),
                                                        Number(a[4].c_str()), Number(a[5].c_str()))) &&
              mediagen::WriteFile(a[1] + "/movieplay2.cfg", mediagen::WideLines({Wide(a[6])}));
    return ok ? 0 : Fail("cannot write in " + a[1]);
  }
  // The two kept values and the folder come together or not at all: six arguments with the verb,
  // or nine.
  if (verb == "music-resume" && (a.size() == 6 || a.size() == 9)) {
    bool kept = a.size() == 9;
    // MusicResume takes its arguments in the order of the file, not of the command line: the path
    // (a[5]) and the seconds (a[4]) go last.
    std::string bytes = mediagen::MusicResume(Number(a[2].c_str()), Number(a[3].c_str()),
                                              kept ? Number(a[6].c_str()) : 0, kept ? Number(a[7].c_str()) : 0,
                                              kept ? Wide(a[8]) : u"", Wide(a[5]), Number(a[4].c_str()));
    return mediagen::WriteFile(a[1], bytes) ? 0 : Fail("cannot write " + a[1]);
  }
  // A folder after demo is taken only without --unit. With both, neither demo line matches and the
  // call ends at the help text with status 1.
  if (verb == "demo" && a.size() == 2 && unit_given == 0) return Demo(&a[1]);
  if (verb == "demo" && a.size() == 1) return Demo(unit_given > 0 ? &unit_option : nullptr);
  fputs(kHelp, stderr);
  return 1;
}
