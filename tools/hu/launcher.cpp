#include "tools/hu/launcher.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <functional>
#include <sstream>

#include "core/file_ops.h"
#include "core/text_lines.h"
#include "core/unit.h"
#include "core/unit_folder_check.h"
#include "core/unit_lock.h"
#include "core/utf.h"
#include "protocol/wire.h"
#include "buyercode.h"
#include "tools/hu/editions.h"
#include "tools/standin/standin_table.h"

namespace fs = std::filesystem;

namespace hu::launcher {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Copies through a temporary file and a rename, so that a program still
// running from the old file is not disturbed. The copy keeps the build's
// modification time: a copy of the same size and time is that build's
// file, and is not copied again. True when it copied.
bool CopyInto(const std::string& from, const std::string& to) {
  struct stat built, installed;
  if (stat(from.c_str(), &built) != 0) throw OsError{from + ": " + strerror(errno)};
  if (stat(to.c_str(), &installed) == 0 && installed.st_size == built.st_size &&
      installed.st_mtim.tv_sec == built.st_mtim.tv_sec && installed.st_mtim.tv_nsec == built.st_mtim.tv_nsec)
    return false;
  SaveHostFile(to, ReadHostFile(from), built.st_mode & 07777, ".installing");
  const timespec times[2] = {built.st_atim, built.st_mtim};
  if (utimensat(AT_FDCWD, to.c_str(), times, 0) != 0) throw OsError{to + ": " + strerror(errno)};
  return true;
}

bool Connectable(const std::string& path) {
  int s = WireConnect(path);
  if (s < 0) return false;
  close(s);
  return true;
}

}  // namespace

// A process that ended but was not reaped yet (its parent is init, which
// may take its time) counts as gone.
bool Alive(pid_t pid) {
  if (pid <= 0 || kill(pid, 0) != 0) return false;
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z' && stat[paren + 2] != 'X';
}

namespace {

pid_t ReadPid(const std::string& path) {
  std::string text;
  if (ReadUnitFile(path, &text) != 0) return 0;
  const long pid = atol(text.c_str());
  return pid > 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

// Starts `argv` as a daemon of the unit: its own session, output to
// run/NAME.out, pid in run/NAME.pid.
pid_t Spawn(const std::string& unit, const std::string& name, const std::vector<std::string>& argv) {
  if (access(argv[0].c_str(), X_OK) != 0) throw Failure{argv[0] + " is not built"};
  std::string out = unit + "/run/" + name + ".out";
  pid_t pid = fork();
  if (pid < 0) throw Failure{"cannot start " + name + ": " + strerror(errno)};
  if (pid == 0) {
    setsid();
    // What the unit makes (its saves, its programs' files) is its user's
    // alone: a file of it that others could write would be refused when
    // the unit starts again.
    umask(077);
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    if (null >= 0) dup2(null, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    setenv("HU_UNIT", unit.c_str(), 1);
    setenv("HU_DAEMON", name.c_str(), 1);
    unsetenv("HU_OPERATOR");  // a daemon, not the tool that started it
    execv(args[0], args.data());
    _exit(127);
  }
  try {
    SaveHostFile(unit + "/run/" + name + ".pid", std::to_string(pid) + "\n");
  } catch (const OsError&) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    throw;
  }
  return pid;
}

// The last `n` lines of `text`, without the end of the last.
std::string LastLines(std::string text, int n) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  size_t start = text.size();
  for (int i = 0; i < n; i++) {
    const size_t end = start == 0 ? std::string::npos : text.rfind('\n', start - 1);
    if (end == std::string::npos) return text;
    start = end;
  }
  return text.substr(start + 1);
}

// Waits (up to 10 s) until `ready` or the daemon `name` (as Spawn named
// it) ended; then what it wrote says why.
void AwaitReady(pid_t pid, const std::string& name, const std::string& unit, const std::function<bool()>& ready) {
  const std::string program = "hu-" + name;
  for (int i = 0; i < 2000; i++) {
    if (ready()) return;
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      std::string out;
      const std::string out_path = unit + "/run/" + name + ".out";
      const int err = ReadUnitFile(out_path, &out);
      out = LastLines(out, 10);  // the reason comes last
      std::string how = WIFEXITED(status)     ? "exit " + std::to_string(WEXITSTATUS(status))
                        : WIFSIGNALED(status) ? std::string("signal ") + strsignal(WTERMSIG(status))
                                              : "ended";
      if (err) throw Failure{program + " did not start (" + how + "); " + out_path + ": " + UnitFileError(err)};
      throw Failure{program + " did not start (" + how + ")" + (out.empty() ? ", and said nothing" : ": " + out)};
    }
    usleep(5000);
  }
  throw Failure{program + " did not answer within 10 s (see " + unit + "/run/" + name + ".out)"};
}

// Ends `pids`: SIGTERM, then SIGKILL for those still there after 5 s.
void EndAll(const std::vector<pid_t>& pids) {
  for (pid_t p : pids)
    if (Alive(p)) kill(p, SIGTERM);
  for (int i = 0; i < 1000; i++) {
    bool any = false;
    for (pid_t p : pids) {
      waitpid(p, nullptr, WNOHANG);
      any = any || Alive(p);
    }
    if (!any) return;
    usleep(5000);
  }
  for (pid_t p : pids)
    if (Alive(p)) kill(p, SIGKILL);
  for (pid_t p : pids) waitpid(p, nullptr, WNOHANG);
}

// The environment of process `pid`, one "NAME=value" a string.
std::vector<std::string> EnvironmentOf(pid_t pid) {
  std::vector<std::string> vars;
  std::string env = ReadFile("/proc/" + std::to_string(pid) + "/environ");
  size_t pos = 0;
  while (pos < env.size()) {
    size_t end = env.find('\0', pos);
    if (end == std::string::npos) end = env.size();
    vars.push_back(env.substr(pos, end - pos));
    pos = end + 1;
  }
  return vars;
}

bool Has(const std::vector<std::string>& env, const std::string& var) {
  return std::find(env.begin(), env.end(), var) != env.end();
}

// The environment names the unit folder `unit`, however it spells it.
bool NamesUnit(const std::vector<std::string>& env, const std::string& unit) {
  static const std::string var = "HU_UNIT=";
  for (const std::string& v : env)
    if (v.rfind(var, 0) == 0) return SameFolder(v.substr(var.size()), unit);
  return false;
}

// Calls `each` with every process of a unit there is, with its environment:
// processes whose environment names a unit and a CE path (what the unit
// server gives the programs it starts), or that are a unit's daemons. A
// shell that merely has HU_UNIT set is not one.
void ForEachUnitProcess(const std::function<void(pid_t, const std::vector<std::string>&)>& each) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", fs::directory_options::skip_permission_denied, ec)) {
    std::string n = e.path().filename();
    if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t pid = static_cast<pid_t>(atol(n.c_str()));
    if (pid == getpid()) continue;
    std::vector<std::string> env = EnvironmentOf(pid);
    bool program = std::any_of(env.begin(), env.end(), [](const std::string& v) {
      return v.rfind("HU_CE_PATH=", 0) == 0 || v.rfind("HU_DAEMON=", 0) == 0;
    });
    if (program) each(pid, env);
  }
}

// The unit's programs and daemons.
std::vector<pid_t> UnitProcesses(const std::string& unit) {
  std::vector<pid_t> pids;
  ForEachUnitProcess([&](pid_t pid, const std::vector<std::string>& env) {
    if (NamesUnit(env, unit)) pids.push_back(pid);
  });
  return pids;
}

// The daemon `name` of the unit, from its pid file; 0 when it is not
// running. A pid file left by a unit that crashed may name a process that
// has nothing to do with the unit now: only the daemon itself counts.
pid_t DaemonPid(const std::string& unit, const std::string& name) {
  pid_t pid = ReadPid(unit + "/run/" + name + ".pid");
  if (!Alive(pid)) return 0;
  std::vector<std::string> env = EnvironmentOf(pid);
  return NamesUnit(env, unit) && Has(env, "HU_DAEMON=" + name) ? pid : 0;
}

}  // namespace

std::string ReadHostFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw OsError{path + ": " + strerror(errno)};
  std::string bytes;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      close(fd);
      throw OsError{path + ": " + strerror(err)};
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return bytes;
}

std::string ReadUnitText(const std::string& path) {
  std::string text;
  const int err = ReadUnitFile(path, &text);
  if (err && err != ENOENT) throw OsError{path + ": " + UnitFileError(err)};
  return text;
}

void SaveHostFile(const std::string& path, const std::string& bytes, unsigned mode, const std::string& temp_suffix) {
  if (int err = ReplaceHostFile(path, path + temp_suffix, bytes.data(), bytes.size(), static_cast<mode_t>(mode)))
    throw OsError{path + ": " + strerror(err)};
}

std::vector<std::pair<std::string, std::string>> ReadManifest(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> v;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    size_t bar = line.find('|');
    if (bar == std::string::npos || bar == 0) continue;
    v.emplace_back(line.substr(0, bar), line.substr(bar + 1));
  }
  return v;
}

std::string UnitDir(const std::string* option) {
  std::string dir, error;
  if (!ChooseUnitFolder(option, &dir, &error)) {
    if (option) throw Usage{error};
    throw Failure{error};
  }
  return dir;
}

std::string BuildDir() {
  const char* env = getenv("HU_BUILD_DIR");
  if (env && *env) return env;
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) throw Failure{"cannot find the build tree"};
  buf[n] = 0;
  return fs::path(buf).parent_path().parent_path().parent_path().string();
}

void CheckUnitFolder(const std::string& unit) {
  const std::string problem = UnitFolderProblem(unit);
  if (!problem.empty()) throw Failure{problem};
}

void CreateLayout(const std::string& unit) {
  // Each folder made here, and each made above the unit, is its user's
  // alone whatever the umask: made with the umask's group write, the check
  // below refused them one at a time.
  for (const char* sub : {"/fs/NAND Flash/APP", "/fs/SDMMC Card", "/fs/Windows", "/run"})
    if (int err = MakePrivateFolders(unit + sub)) throw OsError{unit + sub + ": " + strerror(err)};
  // Made now, or found made meanwhile by someone else: checked again.
  CheckUnitFolder(unit);
  // The unit is its user's alone (the parental password lives in it),
  // however an older launcher left it. A link in the place of one of its
  // folders is left as it is, not what it points at.
  for (const char* sub : {"", "/run", "/fs", "/fs/NAND Flash", "/fs/NAND Flash/APP", "/fs/SDMMC Card", "/fs/Windows"}) {
    int fd = open((unit + sub).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    (void)fchmod(fd, 0700);
    close(fd);
  }
}

void CheckUnitFiles(const std::string& unit) {
  const std::string problem = UnitFilesProblem(unit);
  if (!problem.empty()) throw Failure{problem};
}

void WriteConfig(const std::string& unit, const std::string& build) {
  std::vector<std::string> keep;
  {
    // The user's own lines are kept: a file that cannot be read is not
    // replaced without them.
    const std::string conf = ReadUnitText(unit + "/unit.conf");
    for (std::string_view line : TextLines(conf))
      if (line.rfind("sim=", 0) != 0 && line.rfind("plugin=", 0) != 0 && line.rfind("driver.", 0) != 0 &&
          line.rfind("mmio.", 0) != 0)
        keep.emplace_back(line);
  }
  if (keep.empty()) {
    keep.push_back("# Settings of this unit, one key=value a line. The launcher rewrites the");
    keep.push_back("# sim=, plugin=, driver.XXXn= and mmio.BASE= lines at each start; others stay");
    keep.push_back("# (e.g. com2=/dev/ttyUSB0).");
  }
  std::ostringstream out;
  for (const std::string& l : keep) out << l << "\n";
  // The board's wiring while the supply holds: the NAND is writable (134)
  // and the iPod supply reports power good (21).
  for (const char* wired : {"line.134=", "line.21="}) {
    bool set = false;
    for (const std::string& l : keep) set = set || l.rfind(wired, 0) == 0;
    if (!set) out << wired << "1\n";
  }
  for (const auto& [where, path] : ReadManifest(build + "/sim-manifest.txt")) {
    if (where.rfind("driver.", 0) == 0 || where.rfind("mmio.", 0) == 0) out << where << "=" << path << "\n";
    else out << (where == "devhost" ? "plugin=" : "sim=") << path << "\n";
  }
  SaveHostFile(unit + "/unit.conf", out.str(), 0600, ".tmp");
}

int Install(const std::string& unit, const std::string& build) {
  std::string app = unit + "/fs/NAND Flash/APP/";
  std::set<std::string> installed;
  int n = 0;
  for (const auto& [entry, file] : ReadManifest(build + "/unit-manifest.txt")) {
    // "\Windows\NAME": a program of the platform, installed where the
    // device's image kept it.
    static const std::string windows = "\\Windows\\";
    bool platform = strncasecmp(entry.c_str(), windows.c_str(), windows.size()) == 0;
    std::string ce_name = platform ? entry.substr(windows.size()) : entry;
    if (ce_name.empty() || ce_name.find_first_of("/\\") != std::string::npos || ce_name.find("..") != std::string::npos)
      continue;
    n += CopyInto(file, (platform ? unit + "/fs/Windows/" : app) + ce_name);
    if (!platform) installed.insert(ce_name);
  }
  std::string standin = build + "/tools/standin/standin";
  if (access(standin.c_str(), X_OK) != 0) return n;  // no window system in this build: no stand-ins
  for (const StandIn& s : StandIns()) {
    std::string file = ToUtf8(s.file);
    bool real = false;
    for (const std::string& name : installed) real = real || strcasecmp(name.c_str(), file.c_str()) == 0;
    if (real) continue;
    n += CopyInto(standin, app + file);
  }
  return n;
}

int InstallNavigation(const std::string& unit, const std::string& build, const std::string& edition) {
  std::string standin = build + "/tools/standin/standin";
  if (access(standin.c_str(), X_OK) != 0) return 0;
  std::u16string name = ToUtf16(edition);
  for (int i = 0; i < BUYERCODE_COUNT; i++) {
    if (name != BUYERCODE_NAMES[i]) continue;
    const BUYERCODE_NAVAPP& nav = BUYERCODE_NAVAPPS[i];
    // "\SDMMC Card\Lumo\" on the unit's file system.
    std::string folder = unit + "/fs" + ToUtf8(nav.pszCardFolder);
    for (char& c : folder)
      if (c == '\\') c = '/';
    if (int err = MakePrivateFolders(folder)) throw OsError{folder + ": " + strerror(err)};
    int n = CopyInto(standin, folder + ToUtf8(nav.pszExeName)) ? 1 : 0;
    std::string lib = build + "/tools/nav_export/libnav_export.so";
    if (std::u16string(nav.pszWindowTitle) == u"Wayfell" && access(lib.c_str(), R_OK) == 0)
      n += CopyInto(lib, folder + "nav_export.dll") ? 1 : 0;
    return n;
  }
  return 0;
}

int InstallFactoryVersions(const std::string& unit) {
  // The label of the factory set (the simulated NAND's loader, MBOOT and
  // OS, the micom's firmware), as an update card's version file holds its
  // own: the updaters compare these lines with the card's, and without
  // them the first update said "Read Fail! - Current version" for each.
  const std::string line = "factory\r\n";
  int n = 0;
  for (const char* file : {"BootVersion.dat", "OSVersion.dat", "AppVersion.dat", "MicomVersion.dat"}) {
    const std::string path = unit + "/fs/NAND Flash/" + file;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) continue;
    SaveHostFile(path, line, 0600);
    n++;
  }
  return n;
}

void WriteEdition(const std::string& unit, const std::string& edition) {
  std::u16string name = ToUtf16(edition);
  std::string bytes;
  for (char16_t c : name) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  SaveHostFile(unit + "/fs/NAND Flash/APP/BuyerCode.kvo", bytes);
}

std::string UnitEdition(const std::string& unit) {
  std::string bytes;
  ReadUnitFile(unit + "/fs/NAND Flash/APP/BuyerCode.kvo", &bytes);  // none read: no edition
  // UTF-16LE, as sysapi reads it: the first line, a byte-order mark skipped.
  std::u16string name;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char16_t c = static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
    if (c == 0xFEFF && name.empty()) continue;
    if (c == u'\r' || c == u'\n' || c == 0) break;
    name.push_back(c);
  }
  std::string edition = ToUtf8(name);
  return IsEdition(edition) ? edition : "";
}

void ClearStandInRecords(const std::string& unit) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(unit + "/run/standin", ec))
    if (e.path().extension() == ".log") fs::remove(e.path(), ec);
}

bool Running(const std::string& unit) {
  // The server holds its lock while its process runs, whatever name its
  // folder was given. A killed server's socket may take connections for a
  // moment after its process is gone (it closes with the last thread), and
  // answers none.
  if (!UnitLockHeld(UnitServerLockPath(unit))) return false;
  return Connectable(unit + "/run/server.sock");
}

namespace {

std::string StartLockPath(const std::string& unit) { return unit + "/run/start.lock"; }
std::string UnfinishedPath(const std::string& unit) { return unit + "/run/start.unfinished"; }

}  // namespace

StartLock::StartLock(const std::string& unit) : fd_(TakeUnitLock(StartLockPath(unit))) {
  if (fd_ >= 0) return;
  if (errno == EAGAIN) throw Failure{"a start of the unit at " + unit + " is under way: wait for it, or `hu stop` it"};
  throw OsError{StartLockPath(unit) + ": " + strerror(errno)};
}

StartLock::~StartLock() {
  if (fd_ >= 0) close(fd_);
}

bool StartUnderWay(const std::string& unit) { return UnitLockHeld(StartLockPath(unit)); }

void MarkStartUnfinished(const std::string& unit, const std::string& why) {
  SaveHostFile(UnfinishedPath(unit), why + "\n");
}

void ClearStartMark(const std::string& unit) { unlink(UnfinishedPath(unit).c_str()); }

std::string UnfinishedStart(const std::string& unit) {
  std::string text;
  if (ReadUnitFile(UnfinishedPath(unit), &text) != 0) return "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text.empty() ? "it ended before the unit was up" : text;
}

void StartDaemons(const std::string& unit, const std::string& build) {
  unlink((unit + "/run/stopping").c_str());
  std::vector<pid_t> started;
  try {
    pid_t server = Spawn(unit, "unitd", {build + "/platform/hu-unitd", unit});
    started.push_back(server);
    AwaitReady(server, "unitd", unit, [&] { return Running(unit); });
    unlink((unit + "/run/devhost.ready").c_str());
    pid_t host = Spawn(unit, "devhost", {build + "/platform/devhost/hu-devhost", unit});
    started.push_back(host);
    AwaitReady(host, "devhost", unit, [&] {
      return Connectable(unit + "/run/devhost.sock") && access((unit + "/run/devhost.ready").c_str(), F_OK) == 0;
    });
    unlink((unit + "/run/sim.ready").c_str());
    pid_t sims = Spawn(unit, "sim", {build + "/sim/framework/hu-sim", unit});
    started.push_back(sims);
    AwaitReady(sims, "sim", unit, [&] { return access((unit + "/run/sim.ready").c_str(), F_OK) == 0; });
  } catch (const Failure&) {
    EndAll(started);
    throw;
  }
}

namespace {

// While it is there, the unit server takes the ends of programs for the
// stop they are, not for deaths.
void MarkStopping(const std::string& unit) {
  int fd = open((unit + "/run/stopping").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) close(fd);
}

// The pid files and sockets of the daemons that no longer run, and the
// mark of a start that did not finish. What a daemon still running holds
// stays: a stop that found nothing of a unit to end does not cut it off.
void ForgetEndedDaemons(const std::string& unit) {
  for (const char* name : {"sim", "devhost", "unitd"})
    if (!DaemonPid(unit, name)) unlink((unit + "/run/" + name + ".pid").c_str());
  if (!UnitLockHeld(UnitServerLockPath(unit))) unlink((unit + "/run/server.sock").c_str());
  if (!DaemonPid(unit, "devhost")) unlink((unit + "/run/devhost.sock").c_str());
  if (!Running(unit)) ClearStartMark(unit);
}

}  // namespace

int StopAll(const std::string& unit) {
  MarkStopping(unit);
  // The unit's programs first (they may still talk to the daemons), then
  // the simulators, the device host and the server.
  std::set<pid_t> daemons;
  for (const char* name : {"sim", "devhost", "unitd"})
    if (pid_t p = DaemonPid(unit, name)) daemons.insert(p);
  std::vector<pid_t> programs;
  for (pid_t p : UnitProcesses(unit))
    if (!daemons.count(p)) programs.push_back(p);
  EndAll(programs);
  int n = static_cast<int>(programs.size());
  for (const char* name : {"sim", "devhost", "unitd"}) {
    if (pid_t p = DaemonPid(unit, name)) {
      EndAll({p});
      n++;
    }
  }
  // Whatever is still marked with this unit (a program started meanwhile).
  std::vector<pid_t> rest = UnitProcesses(unit);
  EndAll(rest);
  n += static_cast<int>(rest.size());
  ForgetEndedDaemons(unit);
  return n;
}

std::vector<Daemon> Daemons(const std::string& unit) {
  std::vector<Daemon> out;
  for (const char* name : {"unitd", "devhost", "sim"}) {
    const std::string file = unit + "/run/" + name + ".pid";
    if (access(file.c_str(), F_OK) != 0) continue;
    Daemon d;
    d.program = std::string("hu-") + name;
    d.pid = ReadPid(file);
    d.alive = DaemonPid(unit, name) != 0;
    out.push_back(d);
  }
  return out;
}

bool AnyProcessLeft(const std::string& unit) { return !UnitProcesses(unit).empty(); }

std::vector<pid_t> UnitProcessIds(const std::string& unit) {
  std::vector<pid_t> pids;
  for (pid_t p : UnitProcesses(unit))
    if (Alive(p)) pids.push_back(p);
  return pids;
}

std::string ProcessName(pid_t pid) {
  std::string name = ReadFile("/proc/" + std::to_string(pid) + "/comm");
  while (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

std::vector<RunningUnit> RunningUnits() {
  std::map<std::string, size_t> count;
  const uid_t me = geteuid();
  ForEachUnitProcess([&](pid_t pid, const std::vector<std::string>& env) {
    struct stat st;
    if (stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0 || st.st_uid != me || !Alive(pid)) return;
    static const std::string var = "HU_UNIT=";
    for (const std::string& v : env)
      if (v.rfind(var, 0) == 0 && v.size() > var.size()) count[v.substr(var.size())]++;
  });
  // One folder may be named twice (through a link): counted once.
  std::vector<RunningUnit> units;
  for (const auto& [folder, n] : count) {
    auto same = std::find_if(units.begin(), units.end(), [&](const RunningUnit& u) { return SameFolder(u.folder, folder); });
    if (same != units.end()) same->processes += n;
    else units.push_back({folder, n});
  }
  return units;
}

int CutPower(const std::string& unit) {
  MarkStopping(unit);
  std::vector<pid_t> all = UnitProcesses(unit);
  for (pid_t p : all) kill(p, SIGKILL);
  for (pid_t p : all) waitpid(p, nullptr, WNOHANG);
  for (int i = 0; i < 1000 && std::any_of(all.begin(), all.end(), Alive); i++) usleep(2000);
  ForgetEndedDaemons(unit);
  return static_cast<int>(all.size());
}

bool EmptyLostFileSystem(const std::string& unit) {
  const std::string mark = unit + "/nand.fs-lost";
  std::error_code ec;
  if (!fs::exists(mark, ec)) return false;
  const fs::path nand = fs::path(unit) / "fs" / "NAND Flash";
  for (const auto& e : fs::directory_iterator(nand, ec)) fs::remove_all(e.path(), ec);
  fs::remove(mark, ec);
  return true;
}

}  // namespace hu::launcher
