// hu: starts, drives and stops a simulated unit. One verb per action, plain
// output, exit status 0 (done), 1 (failed: no unit, unit already running,
// refused), 2 (usage: unknown command or bad arguments; or the OS refused a
// file, told as the file and the OS's reason).
#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/client.h"
#include "core/error_words.h"
#include "core/file_ops.h"
#include "core/process_deaths.h"
#include "core/process_start.h"
#include "core/text_lines.h"
#include "core/unit.h"
#include "core/utf.h"
#include "devices/board_control.h"
#include "gdi/display_control.h"
#include "hu/removable_media.h"
#include "protocol/process.h"
#include "sim/framework/control.h"
#include "tools/hu/card_make.h"
#include "tools/hu/editions.h"
#include "tools/hu/launcher.h"
#include "tools/hu/power_cut.h"
#include "tools/hu/ping.h"
#include "tools/hu/send.h"
#include "tools/hu/vk_names.h"
#include "win/control.h"

namespace {

using hu::launcher::Failure;
using hu::launcher::OsError;
using hu::launcher::Usage;

const char kHelp[] =
    "usage: hu VERB [ARGS]   (the unit: --unit DIR, else HU_UNIT, else the default folder;\n"
    "                        hu help VERB: that verb alone)\n"
    "  start [--edition NAME] [--bare] [--restart]\n"
    "                                    create or reuse the unit folder, install, start;\n"
    "                                    the folder keeps its edition until --edition\n"
    "                                    changes it; returns once the home screen is painted\n"
    "  start --keep [--bare]             start the unit as it stands (no install)\n"
    "  power [cut N [KIND]|off]          the power: cut at the N-th write from now (NAND,\n"
    "                                    micom flash, or a step of a cut-safe save); KIND\n"
    "                                    (nand, micom, save): only its writes count; off:\n"
    "                                    no cut armed (as `power cut off`)\n"
    "  card make DIR [--label L] [--edition NAME]  an update card: Update\\ labelled L, APP\\ of the edition\n"
    "                                    (else the unit's)\n"
    "  editions                          the editions --edition takes; the default is\n"
    "                                    DEFAULT_EDITION\n"
    "  stop [--cut]                      the ignition and the power off through the micom,\n"
    "                                    a bounded wait for the programs' saves, then end\n"
    "                                    every process of the unit (--cut: at once, as a\n"
    "                                    pulled battery); exit 1, naming what was not saved,\n"
    "                                    when the shell did not answer the power-off; of a\n"
    "                                    folder that is gone, ends the processes of its unit\n"
    "  units                             the units of this user that run, and where\n"
    "  idle [--timeout MS] [--settle MS] wait until the unit has nothing left to do (and,\n"
    "                                    with --settle, its screen has not changed for MS)\n"
    "  status                            running, starting, degraded (a program died) or\n"
    "                                    stopped; exit 0 only when running whole\n"
    "  install                           install the built programs again\n"
    "  ps                                the unit's processes\n"
    "  run CEPATH [ARGS...]              start a program of the unit\n"
    "  log [-f]                          the unit log (-f: follow)\n"
    "  line N [0|1]                      read or drive board line N\n"
    "  line N power 0|1 | pulse MS | lag MS | stick 0|1|free\n"
    "  irq N pulse|assert|release        a peripheral's interrupt request\n"
    "  board                             the record of board accesses\n"
    "  video [PORT lock|unlock [pal|ntsc]] the video decoder's input status\n"
    "  video PORT pattern|file PATH     the port's picture (the video simulator)\n"
    "  sim [NAME COMMAND...]             the simulators, or a command to one\n"
    "  standin NAME                      what stand-in window NAME received\n"
    "  windows [--places] | tap [--hold MS] X Y | key VK | shot [--rear] FILE.png\n"
    "                                    (--places: each window's top left corner on the\n"
    "                                    screen; VK: a number or a name such as VK_RETURN)\n"
    "  drag [--ms MS] X1 Y1 X2 Y2        a touch moved from one point to another over MS (300)\n"
    "  ping [--timeout MS]               WM_NULL to every top-level window at once: names\n"
    "                                    those that did not answer within MS (2000); exit 1\n"
    "                                    when one did not\n"
    "  send [--post|--broadcast] TITLE MSG [WPARAM [LPARAM]]\n"
    "                                    a message to a window (title, else class); MSG a\n"
    "                                    number, a kvo_messages.h name or a registered name\n"
    "  copydata TITLE CODE [HEX...]      a WM_COPYDATA record to a window\n"
    "  card in [DIR] | out               the storage card (\\SDMMC Card\\) in, with DIR's files\n"
    "                                    (else the card taken out last), or out\n";

// The entries of kHelp that tell `verb`: those whose first line starts
// with it, or names it after a "|", with their continuation lines. ""
// when no entry tells it.
std::string VerbHelp(const std::string& verb) {
  std::string out;
  bool taken = false;
  for (std::string_view line : hu::TextLines(kHelp)) {
    if (line.rfind("usage:", 0) == 0 || (line.size() > 2 && line[2] == ' ')) {
      if (taken && line.rfind("usage:", 0) != 0 && line.find_first_not_of(' ') >= 36) out += std::string(line) + "\n";
      continue;
    }
    const std::string first(line);
    const std::string words = first.substr(2);
    auto names = [&](size_t at) {
      return words.compare(at, verb.size(), verb) == 0 &&
             (at + verb.size() == words.size() || words[at + verb.size()] == ' ');
    };
    taken = names(0);
    for (size_t bar = words.find("| "); !taken && bar != std::string::npos; bar = words.find("| ", bar + 1))
      taken = names(bar + 2);
    if (taken) out += first + "\n";
  }
  const std::string mark = "DEFAULT_EDITION";
  if (out.find(mark) != std::string::npos) out.replace(out.find(mark), mark.size(), hu::launcher::DefaultEdition());
  return out.empty() ? "" : "usage: hu [--unit DIR] VERB [ARGS]\n" + out;
}

long Number(const std::string& s, long lo, long hi) {
  char* end = nullptr;
  long v = strtol(s.c_str(), &end, 0);
  if (s.empty() || *end || v < lo || v > hi) {
    if (lo == LONG_MIN && hi == LONG_MAX) throw Usage{"bad number: " + s};
    throw Usage{"bad number: " + s + " (" + std::to_string(lo) + "-" + std::to_string(hi) + ")"};
  }
  return v;
}

// Joins the unit as a client for the verbs that talk to it.
void Attach(const std::string& unit) {
  struct stat st;
  if (stat(unit.c_str(), &st) != 0) throw Failure{"no unit at " + unit};
  if (!hu::launcher::Running(unit)) throw Failure{"the unit at " + unit + " is not running"};
  hu::SetUnitRoot(unit);
  if (!hu::ServerAvailable()) throw Failure{"the unit server does not answer"};
}

// Starts a program of the unit as the user does: to be shown.
bool StartShown(const std::u16string& path, std::u16string params, DWORD* pid) {
  PROCESS_INFORMATION pi = {};
  if (!hu::StartUnitProgram(path.c_str(), params.empty() ? NULL : params.data(), true, &pi, SW_SHOWNORMAL)) return false;
  if (pid) *pid = pi.dwProcessId;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

uint64_t NowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// Waits until the windows have had nothing to do and no simulator had a
// frame on its way for a short quiet spell: a frame just read is handled a
// moment later, so a single look could fall in between. False on time-out.
bool WaitIdle(const std::string& unit, uint64_t timeout_ms) {
  constexpr uint64_t kQuietMs = 100;
  const uint64_t end = NowMs() + timeout_ms;
  uint64_t quiet_since = 0;
  std::vector<std::string> sims = hu::sim::ListSimulators(unit);
  for (;;) {
    bool idle = hu::win::IdleState() == 0;
    for (size_t i = 0; idle && i < sims.size(); i++) {
      std::string reply;
      bool ok = false;
      if (hu::sim::SendSimCommand(unit, sims[i], {"busy"}, &reply, &ok) && ok && reply.rfind("busy", 0) == 0)
        idle = false;
    }
    uint64_t now = NowMs();
    if (!idle) quiet_since = 0;
    else if (!quiet_since) quiet_since = now;
    if (quiet_since && now - quiet_since >= kQuietMs) return true;
    if (now >= end) return false;
    usleep(5000);
  }
}

// A top-level window titled `title` is shown. False on time-out.
bool WaitShown(LPCTSTR title, uint64_t timeout_ms) {
  const uint64_t end = NowMs() + timeout_ms;
  for (;;) {
    HWND w = FindWindow(NULL, title);
    if (w && IsWindowVisible(w)) return true;
    if (NowMs() >= end) return false;
    usleep(10000);
  }
}

// The shell's home screen is up: its main window shown and painted.
bool WaitHome(const std::string& unit, uint64_t timeout_ms) {
  const uint64_t end = NowMs() + timeout_ms;
  for (;;) {
    HWND home = FindWindow(NULL, TEXT("KVO_Conductor"));
    if (home && IsWindowVisible(home)) return WaitIdle(unit, end > NowMs() ? end - NowMs() : 0);
    if (NowMs() >= end) return false;
    usleep(10000);
  }
}

[[noreturn]] void StartLostTheUnit();

// The shell takes keys: the restore of the last source that its start
// began has ended (on a unit with nothing recorded, at its first step, a
// second after the start). False on time-out.
bool WaitKeysTaken(const std::string& unit, uint64_t timeout_ms) {
  const uint64_t end = NowMs() + timeout_ms;
  HANDLE ready = OpenEvent(SYNCHRONIZE, FALSE, TEXT("KVO_Conductor_Ready"));
  if (!ready) return false;
  // The wait sleeps in this process: a unit stopped meanwhile would wake
  // it no more, and the start would hold its folder for the whole time.
  DWORD got = WAIT_TIMEOUT;
  while (got == WAIT_TIMEOUT && NowMs() < end) {
    got = WaitForSingleObject(ready, static_cast<DWORD>(std::min<uint64_t>(end - NowMs(), 200)));
    if (got == WAIT_TIMEOUT && !hu::launcher::Running(unit)) StartLostTheUnit();
  }
  CloseHandle(ready);
  return got == WAIT_OBJECT_0 && WaitIdle(unit, end > NowMs() ? end - NowMs() : 0);
}

int Stop(const std::string& unit, bool cut);

// The edition a start or a card takes when none is named: the unit's own,
// which it keeps until --edition changes it; a new folder's is the default.
std::string EditionOf(const std::string& unit) {
  std::string own = hu::launcher::UnitEdition(unit);
  return own.empty() ? hu::launcher::DefaultEdition() : own;
}

// A real board plays its boot chain from the NAND (loader, MBOOT, the OS
// image its boot arguments describe) before any program of the unit runs,
// and stops where it breaks. The simulated unit starts all the same, so
// that an update card can mend it; the start says what the board would do.
void TellBootChain(const std::string& unit) {
  std::string reply;
  bool ok = false;
  if (!hu::sim::SendSimCommand(unit, "nand", {"boot"}, &reply, &ok) || !ok) return;  // no NAND simulated
  // "loader 2", "mboot none", "os broken", "boot arguments fit the OS", ...
  std::map<std::string, std::string> chain;
  for (std::string_view line : hu::TextLines(reply)) {
    size_t space = line.find(' ');
    if (space != std::string_view::npos) chain[std::string(line.substr(0, space))] = line.substr(space + 1);
  }
  std::vector<std::string> wrong;
  for (const char* image : {"loader", "mboot", "os"}) {
    const std::string& label = chain[image];
    if (label.empty() || label == "none" || label == "broken") wrong.push_back(image + (" " + label));
  }
  if (chain["boot"] != "arguments fit the OS") wrong.push_back("boot " + chain["boot"]);
  if (wrong.empty()) return;
  std::string what;
  for (const std::string& w : wrong) what += (what.empty() ? "" : ", ") + w;
  printf("the NAND boot chain would not boot (%s): a real board would stop there, before any program of the unit;\n"
         "this unit starts all the same, so that an update card can mend it (hu sim nand boot shows the chain)\n",
         what.c_str());
}

// What keeps a simulated device from working as the unit needs it (the
// micom held in its boot loader), one line each: "NAME: what".
std::vector<std::string> SimulatorTroubles(const std::string& unit) {
  std::vector<std::string> troubles;
  const std::vector<std::string> loaded = hu::sim::ListSimulators(unit);
  // Each simulator the build has plays a device the unit needs: one not
  // loaded (a unit.conf that could not be read names none) leaves its
  // device dead, the micom's keys and power states with it.
  std::set<std::string> built;
  for (const auto& [where, path] : hu::launcher::ReadManifest(hu::launcher::BuildDir() + "/sim-manifest.txt")) {
    const size_t slash = path.rfind('/') + 1;
    if (path.compare(slash, 7, "libsim_") == 0 && path.size() > slash + 10)
      built.insert(path.substr(slash + 7, path.size() - slash - 10));
  }
  for (const std::string& name : built)
    if (std::find(loaded.begin(), loaded.end(), name) == loaded.end())
      troubles.push_back(name + ": not loaded (unit.conf does not name it)");
  for (const std::string& name : loaded) {
    std::string reply;
    bool ok = false;
    if (!hu::sim::SendSimCommand(unit, name, {"health"}, &reply, &ok) || !ok) continue;
    while (!reply.empty() && reply.back() == '\n') reply.pop_back();
    if (!reply.empty() && reply != "ok") troubles.push_back(name + ": " + reply);
  }
  return troubles;
}

// Why a program of the unit did not start, as its user reads it: the
// reason, then the system's code.
std::string StartError(DWORD code) {
  const char* why = code == ERROR_FILE_NOT_FOUND   ? "not found"
                    : code == ERROR_PATH_NOT_FOUND ? "its folder is not found"
                    : code == ERROR_BAD_EXE_FORMAT ? "not a program"
                                                   : nullptr;
  return (why ? std::string(why) : hu::Win32ErrorWords(code)) + " (error " + std::to_string(code) + ")";
}

// Brings the unit up once its start holds the folder: installs, starts
// the daemons, then the shell.
void StartUnit(const std::string& unit, const std::string& edition, bool bare, bool keep) {
  std::string build = hu::launcher::BuildDir();
  hu::launcher::DisarmPowerCut(unit);
  unlink((unit + "/run/power.off").c_str());
  if (hu::launcher::EmptyLostFileSystem(unit))
    printf("a NAND write past the reserved area lost the file system: \\NAND Flash\\ is empty\n");
  int n = 0;
  if (!keep) {
    hu::launcher::CreateLayout(unit);
    hu::launcher::WriteConfig(unit, build);
    n = hu::launcher::Install(unit, build);
    hu::launcher::InstallFactoryVersions(unit);
    hu::launcher::WriteEdition(unit, edition);
    hu::launcher::InstallNavigation(unit, build, edition);  // on the map card, not in APP
    hu::launcher::PrepareRearMediaUnit(unit);
  }
  hu::launcher::PrepareDmbUnit(unit, edition, build);
  hu::launcher::ClearStandInRecords(unit);
  hu::launcher::StartDaemons(unit, build);
  if (!keep) printf("installed %d files into %s/fs/NAND Flash/APP\n", n, unit.c_str());
  TellBootChain(unit);
  if (bare) return;
  hu::SetUnitRoot(unit);
  // The unit's file system ignores case: an update installs conductor.exe.
  if (GetFileAttributes(TEXT("\\NAND Flash\\APP\\Conductor.exe")) == INVALID_FILE_ATTRIBUTES) {
    // The board's start-up, from its OS image: with no shell installed
    // (a format took the file system) the update card's upgrader carries
    // the update on.
    if (GetFileAttributes(TEXT("\\SDMMC Card\\Update\\upgrader.exe")) != INVALID_FILE_ATTRIBUTES) {
      if (!StartShown(u"\\SDMMC Card\\Update\\upgrader.exe", u"", nullptr))
        throw Failure{"cannot start the card's upgrader: " + StartError(GetLastError())};
      if (!WaitShown(TEXT("ZPW_Upgrade_All"), 30000))
        throw Failure{"the card's upgrader did not come up within 30 s (see hu log)"};
      printf("no main shell in \\NAND Flash\\APP: the card's upgrader continues the update\n");
    } else {
      printf("the main shell (Conductor.exe) is not built yet: the unit runs bare\n");
    }
    return;
  }
  if (!StartShown(u"\\NAND Flash\\APP\\Conductor.exe", u"", nullptr))
    throw Failure{"cannot start the main shell: " + StartError(GetLastError())};
  if (!WaitHome(unit, 30000)) throw Failure{"the home screen did not come up within 30 s (see hu log)"};
  // The restore ends by its 29th second at the latest.
  if (!WaitKeysTaken(unit, 40000))
    throw Failure{"the main shell did not take keys within 40 s of its home screen (see hu log)"};
}

// The unit a start brings up, for a stop that comes meanwhile.
std::string g_starting_unit;

bool StoppedMeanwhile(const std::string& unit) { return access((unit + "/run/stopping").c_str(), F_OK) == 0; }

// The server went away under the start: a stop came, or it ended.
[[noreturn]] void StartLostTheUnit() {
  const std::string& unit = g_starting_unit;
  if (StoppedMeanwhile(unit)) fprintf(stderr, "hu: the unit at %s was stopped while it started\n", unit.c_str());
  else fprintf(stderr, "hu: the unit server at %s ended while the unit started (see hu log)\n", unit.c_str());
  fflush(stdout);
  _exit(1);
}

int Start(const std::string& unit, const std::vector<std::string>& args) {
  std::string edition;
  bool bare = false, restart = false, keep = false;
  for (size_t i = 0; i < args.size(); i++) {
    if (args[i] == "--bare") {
      bare = true;
    } else if (args[i] == "--keep") {
      keep = true;
    } else if (args[i] == "--restart") {
      restart = true;
    } else if (args[i] == "--edition") {
      if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0)
        throw Usage{"start: --edition needs an edition name (hu editions lists them)"};
      edition = args[++i];
      if (!hu::launcher::IsEdition(edition))
        throw Usage{"start: unknown edition " + edition + " (hu editions lists them)"};
    } else {
      throw Usage{"start: unknown option " + args[i]};
    }
  }
  std::error_code ec;
  if (keep && !std::filesystem::exists(unit + "/unit.conf", ec))
    throw Failure{"no unit at " + unit + " to start as it stands: start it once without --keep"};
  // The folder's run/ holds the start's lock: a second start waits for
  // nothing, it is refused.
  if (keep) {
    if (mkdir((unit + "/run").c_str(), 0700) != 0 && errno != EEXIST) throw OsError{unit + "/run: " + strerror(errno)};
  } else {
    hu::launcher::CreateLayout(unit);
  }
  hu::launcher::StartLock lock(unit);
  if (hu::launcher::Running(unit)) {
    if (!restart)
      throw Failure{"the unit at " + unit + " is already running: run `hu stop` first, or start with --restart"};
    Stop(unit, false);
  }
  // Nothing of the unit is read before each of its files is known to be
  // its user's alone.
  hu::launcher::CheckUnitFiles(unit);
  if (edition.empty()) edition = EditionOf(unit);
  hu::launcher::StopAll(unit);  // what a unit that crashed left behind
  unlink((unit + "/run/stopping").c_str());
  // Until the unit is up: a start that ends before leaves it degraded.
  hu::launcher::MarkStartUnfinished(unit, "it ended before the unit was up");
  g_starting_unit = unit;
  hu::SetNoUnitHandler(StartLostTheUnit);
  auto unfinished = [&](const std::string& why) {
    if (StoppedMeanwhile(unit)) {
      hu::launcher::ClearStartMark(unit);
      throw Failure{"the unit at " + unit + " was stopped while it started"};
    }
    if (hu::launcher::Running(unit)) hu::launcher::MarkStartUnfinished(unit, "it failed: " + why);
    else hu::launcher::ClearStartMark(unit);
  };
  try {
    StartUnit(unit, edition, bare, keep);
  } catch (const Failure& f) {
    unfinished(f.text);
    throw;
  } catch (const OsError& e) {
    unfinished(e.text);
    throw;
  }
  hu::SetNoUnitHandler(nullptr);
  hu::launcher::ClearStartMark(unit);
  if (keep) {
    std::string own = hu::launcher::UnitEdition(unit);
    printf("unit running at %s (as it stood, edition %s)\n", unit.c_str(), own.empty() ? "unknown" : own.c_str());
  } else {
    printf("unit running at %s (edition %s)\n", unit.c_str(), edition.c_str());
  }
  // Up, but a device of it does not work: `hu status` says degraded.
  for (const std::string& trouble : SimulatorTroubles(unit)) printf("degraded: %s\n", trouble.c_str());
  return 0;
}

int Editions() {
  const std::string def = hu::launcher::DefaultEdition();
  printf("%-36s %-6s %s\n", "EDITION", "REGION", "FEATURES");
  // The region is the code's high byte, written in hex as the codes are
  // (0x10 for 0x1000): in decimal, 16-21 read as other regions.
  for (const auto& e : hu::launcher::Editions())
    printf("%-36s 0x%02X   %s%s\n", e.name.c_str(), e.region, e.features.c_str(), e.name == def ? "  (default)" : "");
  return 0;
}

// The verbs below check their arguments before they join the unit
// (`attach`), so that a mistake is told as such on a stopped unit too.
using Attacher = std::function<void()>;

// Waits until the screen has not changed for `settle_ms`. False when it
// still changed at `end_ms`.
bool WaitScreenSettled(uint64_t settle_ms, uint64_t end_ms) {
  hu::ScreenImage last;
  if (!hu::ReadScreen(hu::Screen::kFront, &last)) throw Failure{"cannot read the screen"};
  uint64_t since = NowMs();
  for (;;) {
    uint64_t now = NowMs();
    if (now - since >= settle_ms) return true;
    if (now >= end_ms) return false;
    usleep(20000);
    hu::ScreenImage now_image;
    if (!hu::ReadScreen(hu::Screen::kFront, &now_image)) throw Failure{"cannot read the screen"};
    if (now_image.width != last.width || now_image.height != last.height || now_image.px != last.px) {
      last = std::move(now_image);
      since = NowMs();
    }
  }
}

int Idle(const std::string& unit, const std::vector<std::string>& a, const Attacher& attach) {
  const char* usage = "idle [--timeout MS] [--settle MS]";
  long timeout = 10000, settle = 0;
  for (size_t i = 0; i < a.size(); i += 2) {
    if (i + 1 >= a.size()) throw Usage{usage};
    if (a[i] == "--timeout") timeout = Number(a[i + 1], 0, 3600000);
    else if (a[i] == "--settle") settle = Number(a[i + 1], 1, 3600000);
    else throw Usage{usage};
  }
  attach();
  const uint64_t end = NowMs() + static_cast<uint64_t>(timeout);
  if (!WaitIdle(unit, static_cast<uint64_t>(timeout)))
    throw Failure{"the unit did not become idle within " + std::to_string(timeout) + " ms"};
  if (settle && !WaitScreenSettled(static_cast<uint64_t>(settle), end))
    throw Failure{"the screen still changed after " + std::to_string(timeout) + " ms"};
  return 0;
}

// The units of this user that run, as `adb devices` lists its devices:
// each folder that processes of a unit name, and how it stands.
int Units() {
  for (const hu::launcher::RunningUnit& u : hu::launcher::RunningUnits()) {
    struct stat st;
    const char* how = stat(u.folder.c_str(), &st) != 0 ? "its folder is gone (hu stop ends it)"
                      : hu::launcher::Running(u.folder) ? "running"
                                                         : "its server does not answer";
    printf("%s  %s, %zu processes\n", u.folder.c_str(), how, u.processes);
  }
  return 0;
}

// The micom's record of the last power state the shell answered, "" when
// there is no micom to ask.
std::string AnsweredPower(const std::string& unit) {
  std::string reply;
  bool ok = false;
  if (!hu::sim::SendSimCommand(unit, "micom", {"state"}, &reply, &ok) || !ok) return "";
  size_t at = reply.find("\npower ");
  if (at == std::string::npos) return "";
  return reply.substr(at + 7, reply.find('\n', at + 1) - at - 7);
}

enum class PowerOff {
  kNoShell,  // no shell ran: nothing of its to save
  kDone,     // the shell answered the power-off
  kFailed,   // a shell ran and did not answer it (why: the reason)
};

// What a shell that is ended without its power-off does not save.
const char kUnsavedWithoutPowerOff[] =
    "the shell's settings and last source (MainSetting.cfg), the audio settings (AvMan.cfg) and what each "
    "open program saves as it closes";

// As a driver ends a drive: the ignition off, then the power off, through
// the micom. The shell records what played, closes the programs and saves
// its settings before it answers the power-off; then the programs are
// given a moment to finish their own saves. Bounded: a shell that does not
// answer is ended all the same, and the stop says so.
// How the shell (pid `pid`, or any shell when 0) ended, as the server
// recorded it; "" when it has no record of it.
std::string ShellDeath(uint32_t pid) {
  for (const hu::ProcessDeath& d : hu::ProcessDeaths())
    if ((pid ? d.pid == pid : true) && strcasecmp(d.name.c_str(), "Conductor.exe") == 0)
      return d.how + " (pid " + std::to_string(d.pid) + ")";
  return "";
}

PowerOff PowerOffAsADriver(const std::string& unit, std::string* why) {
  HWND shell = FindWindow(NULL, TEXT("KVO_Conductor"));
  if (!shell) {
    // A shell that ran and died is no unit without one: what it would have
    // saved is lost.
    const std::string death = ShellDeath(0);
    if (death.empty()) return PowerOff::kNoShell;
    *why = "the shell had ended: " + death;
    return PowerOff::kFailed;
  }
  DWORD shell_pid = 0;
  GetWindowThreadProcessId(shell, &shell_pid);
  if (AnsweredPower(unit).empty()) {
    *why = "the micom simulator does not answer";
    return PowerOff::kFailed;
  }
  // A micom in its boot loader sends no power state: no use waiting for
  // the shell's answer to one.
  std::string reply;
  bool ok = false;
  if (hu::sim::SendSimCommand(unit, "micom", {"health"}, &reply, &ok) && ok && reply.rfind("ok", 0) != 0) {
    while (!reply.empty() && reply.back() == '\n') reply.pop_back();
    *why = "the micom " + reply;
    return PowerOff::kFailed;
  }
  hu::sim::SendSimCommand(unit, "micom", {"acc", "off"}, &reply, &ok);
  if (!hu::sim::SendSimCommand(unit, "micom", {"power", "off", "1"}, &reply, &ok) || !ok) {
    *why = "the micom simulator did not take the power-off: " + reply;
    return PowerOff::kFailed;
  }
  constexpr uint64_t kAnswerMs = 10000;
  const uint64_t end = NowMs() + kAnswerMs;
  bool answered = false;
  while (!(answered = AnsweredPower(unit).rfind("6 ", 0) == 0) && NowMs() < end) {
    // A shell that ends meanwhile answers nothing: no use waiting for it.
    if (shell_pid && !hu::launcher::Alive(static_cast<pid_t>(shell_pid))) {
      std::string death;
      for (int i = 0; i < 50 && (death = ShellDeath(shell_pid)).empty(); i++) usleep(10000);
      *why = "the shell ended before it answered it" + (death.empty() ? "" : ": " + death);
      return PowerOff::kFailed;
    }
    usleep(20000);
  }
  if (!answered) {
    *why = "the shell did not answer it within " + std::to_string(kAnswerMs / 1000) + " s";
    return PowerOff::kFailed;
  }
  WaitIdle(unit, 5000);
  return PowerOff::kDone;
}

// The unit's processes that a stop left, one line each; exit 1.
int NameLeftProcesses(const std::string& unit) {
  const std::vector<pid_t> left = hu::launcher::UnitProcessIds(unit);
  if (left.empty()) return 0;
  fprintf(stderr, "hu: %zu processes of the unit at %s run on, not ended:\n", left.size(), unit.c_str());
  for (pid_t p : left) fprintf(stderr, "  %d %s\n", static_cast<int>(p), hu::launcher::ProcessName(p).c_str());
  return 1;
}

int Stop(const std::string& unit, bool cut) {
  struct stat st;
  if (stat(unit.c_str(), &st) != 0) {
    // Its folder removed under it (a `rm -rf`), the unit's processes run
    // on: they are found by the folder their environment names, and ended.
    const int n = hu::launcher::StopAll(unit);
    if (n == 0) {
      printf("no unit at %s: nothing to stop\n", unit.c_str());
      return 0;
    }
    if (NameLeftProcesses(unit)) return 1;
    printf("no unit folder at %s: its unit's %d processes ended\n", unit.c_str(), n);
    return 0;
  }
  bool running = hu::launcher::Running(unit);
  PowerOff off = PowerOff::kNoShell;
  std::string why;
  if (running && !cut) {
    hu::SetUnitRoot(unit);
    if (hu::ServerAvailable()) {
      off = PowerOffAsADriver(unit, &why);
    } else {
      off = PowerOff::kFailed;
      why = "the unit server does not answer";
    }
  }
  int n = hu::launcher::StopAll(unit);
  if (!hu::launcher::Running(unit) && NameLeftProcesses(unit)) return 1;
  if (hu::launcher::Running(unit)) {
    // A server no start of hu made (started by hand): nothing of it was
    // ended, and what it holds is left as it is.
    fprintf(stderr, "hu: the unit at %s runs on: its server is not one hu started, and was not ended\n", unit.c_str());
    return 1;
  }
  if (!running && n == 0) {
    printf("the unit at %s is not running\n", unit.c_str());
    return 0;
  }
  if (off == PowerOff::kFailed) {
    printf("unit at %s stopped WITHOUT its power-off (%d processes ended)\n", unit.c_str(), n);
    fprintf(stderr, "hu: the power-off failed: %s; not saved: %s\n", why.c_str(), kUnsavedWithoutPowerOff);
    return 1;
  }
  printf("unit at %s stopped%s (%d processes ended)\n", unit.c_str(), off == PowerOff::kDone ? " after its power-off" : "",
         n);
  return 0;
}


struct UnitProcess {
  uint32_t pid, parent, threads;
  std::string name;  // the program's file name
};

// The unit's programs as the server lists them.
std::vector<UnitProcess> ProcessList() {
  hu::WireMessage r = hu::ServerCall(hu::op::kProcessList, hu::WireWriter());
  hu::WireReader rd = r.reader();
  std::vector<UnitProcess> list;
  uint32_t n = rd.Take<uint32_t>();
  for (uint32_t i = 0; i < n && rd.ok(); i++) {
    UnitProcess p;
    p.pid = rd.Take<uint32_t>();
    p.parent = rd.Take<uint32_t>();
    p.threads = rd.Take<uint32_t>();
    rd.GetStr8(p.name, 4096);
    if (rd.ok()) list.push_back(p);
  }
  return list;
}

// Running, degraded (a program or a daemon of the unit died: nothing
// restarts it; a start did not finish; a device does not work) or stopped;
// exit 0 only for a unit running whole.
int Status(const std::string& unit) {
  bool running = hu::launcher::Running(unit);
  std::string edition = hu::launcher::UnitEdition(unit);
  std::vector<hu::ProcessDeath> deaths;
  if (running) {
    hu::SetUnitRoot(unit);
    deaths = hu::ProcessDeaths();
    // A program that died and was started again (the user chose its source
    // again) is whole, also once that start ended as it should: its death
    // stays in `hu ps`'s record only.
    deaths.erase(std::remove_if(deaths.begin(), deaths.end(),
                                [](const hu::ProcessDeath& d) { return d.started_again; }),
                 deaths.end());
  }
  // The unit needs each of its daemons, the server too: a unit that lost
  // one is degraded, never stopped, while any of its processes runs on.
  for (const hu::launcher::Daemon& d : hu::launcher::Daemons(unit)) {
    const uint32_t pid = static_cast<uint32_t>(d.pid);
    if (d.alive || std::any_of(deaths.begin(), deaths.end(), [&](const hu::ProcessDeath& k) { return k.pid == pid; }))
      continue;
    deaths.push_back({pid, d.program, "ended while the unit ran"});
  }
  const bool left = running || hu::launcher::AnyProcessLeft(unit);
  if (left && !running && deaths.empty()) deaths.push_back({0, "hu-unitd", "does not answer"});
  // A start under way is no fault yet; one that ended before the unit was
  // up (a failure, Ctrl-C) left it as it stood.
  const bool starting = left && hu::launcher::StartUnderWay(unit);
  const std::string unfinished = hu::launcher::UnfinishedStart(unit);
  if (left && !starting && !unfinished.empty()) deaths.push_back({0, "hu start", "did not finish: " + unfinished});
  if (running && !starting)
    for (const std::string& trouble : SimulatorTroubles(unit)) deaths.push_back({0, "", trouble});
  printf("%s %s (edition %s)\n", unit.c_str(),
         !left ? "stopped" : starting ? "starting" : deaths.empty() ? "running" : "degraded",
         edition.empty() ? "unknown" : edition.c_str());
  for (const hu::ProcessDeath& d : deaths) {
    if (!left || starting) break;  // a start under way says what failed itself
    if (d.pid) printf("  %s (pid %u) %s\n", d.name.c_str(), d.pid, d.how.c_str());
    else if (d.name.empty()) printf("  %s\n", d.how.c_str());
    else printf("  %s %s\n", d.name.c_str(), d.how.c_str());
  }
  return running && !starting && deaths.empty() ? 0 : 1;
}

int Ps() {
  printf("%-8s %-8s %-7s %s\n", "PID", "PARENT", "THREADS", "NAME");
  for (const UnitProcess& p : ProcessList()) {
    if (p.pid == static_cast<uint32_t>(getpid())) continue;  // this command itself
    printf("%-8u %-8u %-7u %s\n", p.pid, p.parent, p.threads, p.name.c_str());
  }
  std::vector<hu::ProcessDeath> deaths = hu::ProcessDeaths();
  if (!deaths.empty()) printf("ended unexpectedly:\n");
  for (const hu::ProcessDeath& d : deaths) printf("%-8u %-24s %s\n", d.pid, d.name.c_str(), d.how.c_str());
  return 0;
}

int Run(const std::vector<std::string>& args, const Attacher& attach) {
  if (args.empty()) throw Usage{"run CEPATH [ARGS...]"};
  attach();
  std::u16string cmd;
  for (size_t i = 1; i < args.size(); i++) cmd += (i > 1 ? u" " : u"") + hu::ToUtf16(args[i]);
  DWORD pid = 0;
  if (!StartShown(hu::ToUtf16(args[0]), cmd, &pid))
    throw Failure{"cannot start " + args[0] + ": " + StartError(GetLastError())};
  printf("%u\n", static_cast<unsigned>(pid));
  return 0;
}

volatile sig_atomic_t g_interrupted = 0;

int Log(const std::string& unit, const std::vector<std::string>& args) {
  bool follow = !args.empty() && args[0] == "-f";
  if (args.size() > (follow ? 1u : 0u)) throw Usage{"log [-f]"};
  struct stat st;
  if (stat(unit.c_str(), &st) != 0) throw Failure{"no unit at " + unit};
  const std::string path = unit + "/unit.log";
  // What is in the log's place is read only when it is a file of the
  // unit's: a FIFO there would hold the reader.
  if (lstat(path.c_str(), &st) == 0)
    if (const int err = hu::UnitFileRefusal(st)) throw OsError{path + ": " + hu::UnitFileError(err)};
  std::ifstream in(path, std::ios::binary);
  char buf[65536];
  signal(SIGINT, [](int) { g_interrupted = 1; });
  for (;;) {
    in.read(buf, sizeof(buf));
    std::streamsize n = in.gcount();
    if (n > 0) {
      fwrite(buf, 1, static_cast<size_t>(n), stdout);
      continue;
    }
    if (!follow || g_interrupted) return 0;
    fflush(stdout);
    in.clear();
    usleep(200000);
  }
}

int Line(const std::vector<std::string>& a, const Attacher& attach) {
  if (a.empty() || a.size() > 3) throw Usage{"line N [0|1] | line N power 0|1 | pulse MS | lag MS | stick 0|1|free"};
  uint32_t line = static_cast<uint32_t>(Number(a[0], 0, 255));
  if (a.size() == 1) {
    attach();
    hu::board::LineState s;
    if (!hu::board::GetLine(line, &s)) throw Failure{"the device host does not answer"};
    printf("line %u: %d%s%s edge=%u%s power=%d\n", line, s.level, s.output ? " output" : " input",
           s.int_enabled ? " int-enabled" : "", s.edge, s.pending ? " pending" : "", s.power);
    return 0;
  }
  std::function<bool()> act;
  if (a.size() == 2) {
    const bool level = Number(a[1], 0, 1) != 0;
    act = [=] { return hu::board::SetLine(line, level); };
  } else if (a[1] == "power") {
    const bool on = Number(a[2], 0, 1) != 0;
    act = [=] { return hu::board::SetPower(line, on); };
  } else if (a[1] == "pulse") {
    const uint32_t ms = static_cast<uint32_t>(Number(a[2], 0, 3600000));
    act = [=] { return hu::board::Pulse(line, ms); };
  } else if (a[1] == "lag") {
    const uint32_t ms = static_cast<uint32_t>(Number(a[2], 0, 3600000));
    act = [=] { return hu::board::SetLag(line, ms); };
  } else if (a[1] == "stick") {
    const int stick = a[2] == "free" ? -1 : static_cast<int>(Number(a[2], 0, 1));
    act = [=] { return hu::board::SetStick(line, stick); };
  } else {
    throw Usage{"line: unknown action " + a[1]};
  }
  attach();
  if (!act()) throw Failure{"the device host refused or does not answer"};
  return 0;
}

int Irq(const std::vector<std::string>& a, const Attacher& attach) {
  if (a.size() != 2 || (a[1] != "pulse" && a[1] != "assert" && a[1] != "release"))
    throw Usage{"irq N pulse|assert|release"};
  uint32_t irq = static_cast<uint32_t>(Number(a[0], 0, 127));
  attach();
  const bool ok = a[1] == "pulse" ? hu::board::PulseIrq(irq) : hu::board::AssertIrq(irq, a[1] == "assert");
  if (!ok) throw Failure{"the device host refused or does not answer"};
  return 0;
}

int Board() {
  std::vector<hu::board::Access> rec;
  if (!hu::board::Record(0, &rec)) throw Failure{"the device host does not answer"};
  for (const auto& e : rec)
    printf("%llu %llu %s[%u] %s\n", static_cast<unsigned long long>(e.seq), static_cast<unsigned long long>(e.time_ms),
           e.process.c_str(), e.pid, e.text.c_str());
  return 0;
}

int Sim(const std::string& unit, const std::vector<std::string>& a);

int Video(const std::string& unit, const std::vector<std::string>& a, const Attacher& attach) {
  const char* usage = "video PORT lock|unlock [pal|ntsc] | video PORT pattern | video PORT file PATH";
  // The port's picture is the video simulator's: "video 2 file F" is "sim video file 2 F".
  if (a.size() >= 2 && (a[1] == "pattern" || a[1] == "file" || a[1] == "fail")) {
    if (a.size() != (a[1] == "pattern" ? 2u : 3u)) throw Usage{usage};
    std::vector<std::string> sim = {"video", a[1], a[0]};
    sim.insert(sim.end(), a.begin() + 2, a.end());
    return Sim(unit, sim);
  }
  if (a.empty()) {
    attach();
    for (uint32_t port = 1; port <= 3; port++) {
      uint32_t s = 0;
      if (!hu::board::VideoStatus(port, &s)) throw Failure{"the device host does not answer"};
      printf("port %u: status 0x%02X %s %s\n", port, s, (s & 0x0E) == 0x0E ? "locked" : "unlocked",
             (s & 0x20) ? "PAL" : "NTSC");
    }
    return 0;
  }
  if (a.size() < 2 || a.size() > 3 || (a[1] != "lock" && a[1] != "unlock") ||
      (a.size() == 3 && a[2] != "pal" && a[2] != "ntsc"))
    throw Usage{usage};
  uint32_t port = static_cast<uint32_t>(Number(a[0], 1, 3));
  attach();
  // Without a standard the port keeps the one it has.
  uint32_t status = 0;
  if (a.size() == 2 && !hu::board::VideoStatus(port, &status)) throw Failure{"the device host does not answer"};
  const bool pal = a.size() == 3 ? a[2] == "pal" : (status & 0x20) != 0;
  if (!hu::board::SetVideo(port, a[1] == "lock", pal)) throw Failure{"the device host does not answer"};
  return 0;
}

// The unit's simulators answer only while it runs: a unit that is not
// there, or stopped, is said so before any simulator is asked.
void NeedRunningUnit(const std::string& unit) {
  struct stat st;
  if (stat(unit.c_str(), &st) != 0) throw Failure{"no unit at " + unit};
  if (!hu::launcher::Running(unit)) throw Failure{"the unit at " + unit + " is not running"};
}

int Sim(const std::string& unit, const std::vector<std::string>& a) {
  if (a.empty()) {
    NeedRunningUnit(unit);
    for (const std::string& n : hu::sim::ListSimulators(unit)) printf("%s\n", n.c_str());
    return 0;
  }
  if (a.size() < 2) throw Usage{"sim NAME COMMAND..."};
  NeedRunningUnit(unit);
  std::string reply;
  bool ok = false;
  std::vector<std::string> args(a.begin() + 1, a.end());
  if (!hu::sim::SendSimCommand(unit, a[0], args, &reply, &ok))
    throw Failure{reply};
  if (!ok) throw Failure{a[0] + ": " + reply};
  if (!reply.empty()) printf("%s%s", reply.c_str(), reply.back() == '\n' ? "" : "\n");
  return 0;
}

int Power(const std::string& unit, const std::vector<std::string>& a) {
  if (a.empty()) {
    // A cut unit is down and says so; a stopped or missing one has no power
    // to tell, which "on" would have claimed.
    const std::string state = hu::launcher::PowerState(unit);
    struct stat st;
    if (state != "cut" && stat(unit.c_str(), &st) != 0) throw Failure{"no unit at " + unit};
    if (state != "cut" && !hu::launcher::Running(unit)) throw Failure{"the unit at " + unit + " is not running"};
    printf("%s\n", state.c_str());
    return 0;
  }
  if (a.size() == 1 && a[0] == "off") {
    hu::launcher::DisarmPowerCut(unit);
    return 0;
  }
  if (a.size() < 2 || a.size() > 3 || a[0] != "cut") throw Usage{"power [cut N [nand|micom|save]|off]"};
  if (a[1] == "off" && a.size() == 2) {
    hu::launcher::DisarmPowerCut(unit);
    return 0;
  }
  long writes = Number(a[1], 1, 100000000);
  const std::string kind = a.size() == 3 ? a[2] : "";
  if (!kind.empty() && !hu::launcher::IsPowerCutKind(kind))
    throw Usage{"power cut N [nand|micom|save]: " + kind + " is no kind of write"};
  if (!hu::launcher::Running(unit)) throw Failure{"the unit at " + unit + " is not running"};
  hu::launcher::ArmPowerCut(unit, writes, kind);
  return 0;
}

// An update card in a host folder (`card in DIR` puts it in the slot).
int CardMake(const std::string& unit, const std::vector<std::string>& a) {
  std::string dir, label = "1", edition;
  for (size_t i = 1; i < a.size(); i++) {
    if (a[i] == "--label" && i + 1 < a.size()) label = a[++i];
    else if (a[i] == "--edition" && i + 1 < a.size()) edition = a[++i];
    else if (dir.empty() && a[i].rfind("--", 0) != 0) dir = a[i];
    else throw Usage{"card make DIR [--label L] [--edition NAME]"};
  }
  if (dir.empty()) throw Usage{"card make DIR [--label L] [--edition NAME]"};
  if (edition.empty()) edition = EditionOf(unit);
  else if (!hu::launcher::IsEdition(edition))
    throw Usage{"card make: unknown edition " + edition + " (hu editions lists them)"};
  std::string problem = hu::launcher::CardLabelProblem(label);
  if (!problem.empty()) throw Usage{"card make: " + problem};
  int n = hu::launcher::MakeCard(dir, label, hu::launcher::BuildDir(), edition);
  printf("made %d files in %s/Update (label %s, edition %s)\n", n, dir.c_str(), label.c_str(), edition.c_str());
  return 0;
}

int Standin(const std::string& unit, const std::vector<std::string>& a) {
  if (a.size() != 1 || a[0].find('/') != std::string::npos) throw Usage{"standin NAME"};
  std::string record;
  const std::string path = unit + "/run/standin/" + a[0] + ".log";
  const int err = hu::ReadUnitFile(path, &record);
  if (err == ENOENT) throw Failure{"no stand-in window named " + a[0] + " has run in " + unit};
  if (err) throw OsError{path + ": " + hu::UnitFileError(err)};
  fwrite(record.data(), 1, record.size(), stdout);
  return 0;
}

int Windows(const std::vector<std::string>& a, const Attacher& attach) {
  if (a.size() > 1 || (a.size() == 1 && a[0] != "--places")) throw Usage{"windows [--places]"};
  const bool places = !a.empty();
  attach();
  // One line per window: handle, class, title, process, visible, size,
  // (with --places, the screen point of its top left corner), z-order
  // among its siblings, foreground; children indented under their parent.
  std::vector<hu::win::WindowEntry> list = hu::win::ListWindows();
  std::map<HWND, int> depth;
  for (const auto& w : list) {
    int d = w.parent ? depth[w.parent] + 1 : 0;
    depth[w.hwnd] = d;
    const std::string at =
        places ? " at=" + std::to_string(w.rect.left) + "," + std::to_string(w.rect.top) : std::string();
    printf("%*s0x%08lX class=\"%s\" title=\"%s\" pid=%u visible=%d size=%ldx%ld%s z=%u%s\n", d * 2, "",
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(w.hwnd)), hu::ToUtf8(w.cls).c_str(),
           hu::ToUtf8(w.title).c_str(), static_cast<unsigned>(w.pid), w.visible ? 1 : 0,
           static_cast<long>(w.rect.right - w.rect.left), static_cast<long>(w.rect.bottom - w.rect.top), at.c_str(),
           w.z, w.foreground ? " foreground" : "");
  }
  return 0;
}

int Ping(const std::vector<std::string>& a, const Attacher& attach) {
  long timeout = 2000;
  if (a.size() == 2 && a[0] == "--timeout") timeout = Number(a[1], 1, 600000);
  else if (!a.empty()) throw Usage{"ping [--timeout MS]"};
  attach();
  return hu::launcher::PingWindows(static_cast<unsigned>(timeout)) ? 1 : 0;
}

// A tap is a touch and its release together; --hold keeps the finger down
// for MS of the unit's clock first, as a press that repeats or searches needs.
// A point of the 800x480 screen from two words of the command line.
POINT ScreenPoint(const std::string& sx, const std::string& sy, const char* verb) {
  long x = Number(sx, LONG_MIN, LONG_MAX), y = Number(sy, LONG_MIN, LONG_MAX);
  if (x < 0 || x > 799 || y < 0 || y > 479)
    throw Usage{std::string(verb) + ": " + sx + " " + sy + " is outside the 800x480 screen (x 0-799, y 0-479)"};
  return POINT{static_cast<LONG>(x), static_cast<LONG>(y)};
}

int Tap(const std::vector<std::string>& args, const Attacher& attach) {
  std::vector<std::string> a = args;
  DWORD hold = 0;
  if (!a.empty() && a[0] == "--hold") {
    if (a.size() < 2) throw Usage{"tap [--hold MS] X Y"};
    hold = static_cast<DWORD>(Number(a[1], 0, 60000));
    a.erase(a.begin(), a.begin() + 2);
  }
  if (a.size() != 2) throw Usage{"tap [--hold MS] X Y"};
  POINT p = ScreenPoint(a[0], a[1], "tap");
  attach();
  hu::win::InjectTouch(hu::win::Touch::kDown, static_cast<int>(p.x), static_cast<int>(p.y));
  if (hold) Sleep(hold);
  hu::win::InjectTouch(hu::win::Touch::kUp, static_cast<int>(p.x), static_cast<int>(p.y));
  return 0;
}

// A finger put down, moved to another point in even steps over MS of the
// unit's clock, and lifted there: a slider or a list dragged.
int Drag(const std::vector<std::string>& args, const Attacher& attach) {
  const char* usage = "drag [--ms MS] X1 Y1 X2 Y2";
  std::vector<std::string> a = args;
  DWORD ms = 300;
  if (!a.empty() && a[0] == "--ms") {
    if (a.size() < 2) throw Usage{usage};
    ms = static_cast<DWORD>(Number(a[1], 0, 60000));
    a.erase(a.begin(), a.begin() + 2);
  }
  if (a.size() != 4) throw Usage{usage};
  POINT from = ScreenPoint(a[0], a[1], "drag"), to = ScreenPoint(a[2], a[3], "drag");
  attach();
  constexpr int kSteps = 10;
  hu::win::InjectTouch(hu::win::Touch::kDown, static_cast<int>(from.x), static_cast<int>(from.y));
  for (int i = 1; i <= kSteps; i++) {
    Sleep(ms / kSteps);
    hu::win::InjectTouch(hu::win::Touch::kMove, static_cast<int>(from.x + (to.x - from.x) * i / kSteps),
                         static_cast<int>(from.y + (to.y - from.y) * i / kSteps));
  }
  hu::win::InjectTouch(hu::win::Touch::kUp, static_cast<int>(to.x), static_cast<int>(to.y));
  return 0;
}

int Key(const std::vector<std::string>& a, const Attacher& attach) {
  if (a.size() != 1) throw Usage{"key VK (a number 1-254 or a name such as VK_RETURN)"};
  int code = hu::launcher::VirtualKey(a[0]);
  if (code < 0) throw Usage{"key: unknown key " + a[0] + " (a number 1-254 or a name such as VK_RETURN)"};
  BYTE vk = static_cast<BYTE>(code);
  attach();
  hu::win::InjectKey(vk, false);
  hu::win::InjectKey(vk, true);
  return 0;
}

int Shot(const std::vector<std::string>& a, const Attacher& attach) {
  bool rear = !a.empty() && a[0] == "--rear";
  if (a.size() != (rear ? 2u : 1u)) throw Usage{"shot [--rear] FILE.png"};
  const std::string& file = a.back();
  if (file.size() < 5 || strcasecmp(file.c_str() + file.size() - 4, ".png") != 0)
    throw Usage{"shot: the file name must end in .png: " + file};
  attach();
  // The OS's own reason, when the file cannot be written.
  std::error_code ec;
  bool existed = std::filesystem::exists(file, ec);
  FILE* probe = fopen(file.c_str(), "ab");
  if (!probe) throw Failure{"cannot write " + file + ": " + strerror(errno)};
  fclose(probe);
  if (!hu::SaveScreenPng(rear ? hu::Screen::kRear : hu::Screen::kFront, file)) {
    int err = errno;
    if (!existed) unlink(file.c_str());
    throw Failure{"cannot save the screen to " + file + (err ? std::string(": ") + strerror(err) : "")};
  }
  printf("%s\n", file.c_str());
  return 0;
}

// The storage card, in or out, as the slot's switch tells the unit.
int Card(const std::vector<std::string>& a, const Attacher& attach) {
  if (a.empty() || a.size() > 2 || (a[0] != "in" && a[0] != "out") || (a[0] == "out" && a.size() > 1))
    throw Usage{"card in [DIR] | out"};
  std::string dir;
  std::error_code ec;
  if (a.size() == 2) {
    if (!std::filesystem::is_directory(a[1], ec)) throw Failure{"card: no folder " + a[1]};
    dir = std::filesystem::absolute(a[1], ec).string();
  }
  attach();
  std::string error;
  bool ok = a[0] == "in" ? hu::InsertMedium(u"\\SDMMC Card", dir, &error) : hu::RemoveMedium(u"\\SDMMC Card", &error);
  if (!ok) throw Failure{"card: " + error};
  return 0;
}

char** g_argv = nullptr;

const char* const kVerbs[] = {"start", "stop",  "status", "install",  "log",  "sim",    "standin", "power",
                              "card",  "ps",    "run",    "line",     "irq",  "board",  "video",   "windows",
                              "tap",   "key",   "shot",   "idle",     "send", "copydata", "ping",  "drag",
                              "editions", "units"};

int Dispatch(const std::string& verb, const std::string* unit_opt, const std::vector<std::string>& args) {
  if (std::find(std::begin(kVerbs), std::end(kVerbs), verb) == std::end(kVerbs))
    throw Usage{"unknown command: " + verb + " (hu help lists the commands)"};
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    fputs(VerbHelp(verb).c_str(), stdout);
    return 0;
  }
  if (verb == "editions") return args.empty() ? Editions() : throw Usage{"editions takes no arguments"};
  if (verb == "units") return args.empty() ? Units() : throw Usage{"units takes no arguments"};
  std::string unit = hu::launcher::UnitDir(unit_opt);
  // Every other verb reads the folder, or runs the unit in it.
  hu::launcher::CheckUnitFolder(unit);
  // The unit's operator is one of its own: served under a flood of strangers.
  hu::BecomeOperatorOf(unit, g_argv);
  // What the tool makes in the unit is its user's alone, whatever the
  // umask; a picture or a card it makes for the user is made as he makes
  // his files.
  const bool users_file = verb == "shot" || (verb == "card" && !args.empty() && args[0] == "make");
  if (!users_file) umask(077);
  if (verb == "start") return Start(unit, args);
  if (verb == "stop") {
    if (args.size() > 1 || (args.size() == 1 && args[0] != "--cut")) throw Usage{"stop [--cut]"};
    return Stop(unit, !args.empty());
  }
  if (verb == "status") return args.empty() ? Status(unit) : throw Usage{"status takes no arguments"};
  if (verb == "install") {
    if (!args.empty()) throw Usage{"install takes no arguments"};
    std::string build = hu::launcher::BuildDir();
    hu::launcher::CreateLayout(unit);
    printf("installed %d files into %s/fs/NAND Flash/APP\n", hu::launcher::Install(unit, build), unit.c_str());
    return 0;
  }
  if (verb == "log") return Log(unit, args);
  if (verb == "sim") return Sim(unit, args);
  if (verb == "standin") return Standin(unit, args);
  if (verb == "power") return Power(unit, args);
  if (verb == "card" && !args.empty() && args[0] == "make") return CardMake(unit, args);
  // The verbs below check their words before they join the unit.
  Attacher attach = [&unit] { Attach(unit); };
  if (verb == "idle") return Idle(unit, args, attach);
  if (verb == "tap") return Tap(args, attach);
  if (verb == "drag") return Drag(args, attach);
  if (verb == "key") return Key(args, attach);
  if (verb == "shot") return Shot(args, attach);
  if (verb == "card") return Card(args, attach);
  if (verb == "send") return hu::launcher::SendVerb(args, attach);
  if (verb == "copydata") return hu::launcher::CopyDataVerb(args, attach);
  if (verb == "run") return Run(args, attach);
  if (verb == "line") return Line(args, attach);
  if (verb == "irq") return Irq(args, attach);
  if (verb == "video") return Video(unit, args, attach);
  if (verb == "windows") return Windows(args, attach);
  if (verb == "ping") return Ping(args, attach);
  for (const char* bare : {"ps", "board"})
    if (verb == bare && !args.empty()) throw Usage{verb + " takes no arguments"};
  Attach(unit);
  if (verb == "ps") return Ps();
  if (verb == "board") return Board();
  throw Usage{"unknown command: " + verb};
}

}  // namespace

int main(int argc, char** argv) {
  g_argv = argv;
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string unit_opt;
  const int unit_given = hu::TakeUnitOption(&args, &unit_opt);
  if (unit_given < 0) {
    fprintf(stderr, "hu: --unit needs a folder\n");
    return 2;
  }
  if (args.size() == 2 && args[0] == "help") {
    const std::string help = VerbHelp(args[1]);
    if (help.empty()) {
      fprintf(stderr, "hu: unknown command: %s (hu help lists the commands)\n", args[1].c_str());
      return 2;
    }
    fputs(help.c_str(), stdout);
    return 0;
  }
  if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
    std::string help = kHelp;
    const std::string mark = "DEFAULT_EDITION";
    help.replace(help.find(mark), mark.size(), hu::launcher::DefaultEdition());
    fputs(help.c_str(), args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  std::string verb = args[0];
  args.erase(args.begin());
  try {
    int rc = Dispatch(verb, unit_given > 0 ? &unit_opt : nullptr, args);
    fflush(stdout);
    return rc;
  } catch (const Usage& u) {
    fprintf(stderr, "hu: %s\n", u.text.c_str());
    return 2;
  } catch (const Failure& f) {
    fprintf(stderr, "hu: %s\n", f.text.c_str());
    return 1;
  } catch (const OsError& e) {
    fprintf(stderr, "hu: %s\n", e.text.c_str());
    return 2;
  } catch (const std::filesystem::filesystem_error& e) {
    fprintf(stderr, "hu: %s: %s\n", e.path1().c_str(), e.code().message().c_str());
    return 2;
  } catch (const std::exception& e) {
    fprintf(stderr, "hu: %s\n", e.what());
    return 2;
  }
}
