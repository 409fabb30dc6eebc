#include "core/unit.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "core/file_ops.h"
#include "core/log.h"
#include "core/text_lines.h"
#include "core/unit_folder_check.h"

namespace hu {
namespace {

// Never destroyed: threads a process leaves running (a simulator's, in
// the device host) may still ask for the unit while exit() destroys static
// objects.
struct Root {
  std::mutex lock;
  std::string path;
  bool set = false;
};
Root& TheRoot() {
  static Root* root = new Root();
  return *root;
}
std::atomic<uint32_t> g_generation{1};

}  // namespace

std::string UnitRoot() {
  Root& r = TheRoot();
  std::lock_guard<std::mutex> g(r.lock);
  if (!r.set) {
    const char* env = getenv("HU_UNIT");
    r.path = env ? env : "";
    while (r.path.size() > 1 && r.path.back() == '/') r.path.pop_back();
    r.set = true;
  }
  return r.path;
}

std::string UnitFsRoot() { return UnitRoot() + "/fs"; }
std::string UnitRunDir() { return UnitRoot() + "/run"; }
std::string UnitLogPath() { return UnitRoot() + "/unit.log"; }

void SetUnitRoot(const std::string& root) {
  {
    Root& r = TheRoot();
    std::lock_guard<std::mutex> g(r.lock);
    r.path = root;
    r.set = true;
  }
  setenv("HU_UNIT", root.c_str(), 1);
  g_generation.fetch_add(1);
}

uint32_t UnitGeneration() { return g_generation.load(); }

std::vector<std::string> UnitConfLines() {
  const std::string root = UnitRoot();
  if (root.empty()) return {};
  int err = 0;
  std::vector<std::string> lines = ReadTextLines(root + "/unit.conf", &err);
  static std::atomic<bool> told{false};
  if (err && err != ENOENT && !told.exchange(true))
    LogText("unit.conf: cannot read it: " + UnitFileError(err) + "; the unit runs on its default settings");
  return lines;
}

std::string UnitSetting(const std::string& key, const std::string& def) {
  for (const std::string& line : UnitConfLines()) {
    size_t eq = line.find('=');
    if (eq == std::string::npos || line[0] == '#') continue;
    if (line.compare(0, eq, key) == 0 && eq == key.size()) return line.substr(eq + 1);
  }
  return def;
}

bool ChooseUnitFolder(const std::string* option, std::string* folder, std::string* error) {
  std::string dir;
  if (option) {
    // "--unit $HU_UNIT" with the variable unset: no folder was meant, and
    // the current one would be taken for the unit.
    if (option->empty()) {
      *error = "no unit folder is named: --unit is given an empty name (a variable that is not set?)";
      return false;
    }
    dir = *option;
  }
  if (dir.empty()) {
    const char* env = getenv("HU_UNIT");
    if (env && *env) dir = env;
  }
  if (dir.empty()) {
    const char* state = getenv("XDG_STATE_HOME");
    const char* home = getenv("HOME");
    if (state && *state) dir = std::string(state) + "/headunit/unit";
    else if (home && *home) dir = std::string(home) + "/.local/state/headunit/unit";
  }
  if (dir.empty()) {
    *error = "no unit folder: give --unit DIR or set HU_UNIT";
    return false;
  }
  // One unit per folder, however it is spelt: through a link, with "..",
  // with a slash at its end. What does not exist yet stays as written.
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(dir, ec).lexically_normal();
  std::filesystem::path resolved = std::filesystem::weakly_canonical(p, ec);
  std::string s = (ec ? p : resolved).string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  *folder = s;
  return true;
}

bool ToolUnitFolder(const std::string* option, std::string* folder, std::string* error) {
  if (!ChooseUnitFolder(option, folder, error)) return false;
  *error = UnitFolderProblem(*folder);
  if (!error->empty()) return false;
  struct stat st;
  if (stat(folder->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *error = "no unit at " + *folder + " (hu start makes one)";
    return false;
  }
  return true;
}

int TakeUnitOption(std::vector<std::string>* args, std::string* folder) {
  for (size_t i = 0; i < args->size(); i++) {
    const std::string& a = (*args)[i];
    if (a.rfind("--unit=", 0) == 0) {
      *folder = a.substr(7);
      args->erase(args->begin() + static_cast<long>(i));
      return 1;
    }
    if (a != "--unit") continue;
    if (i + 1 >= args->size()) return -1;
    *folder = (*args)[i + 1];
    args->erase(args->begin() + static_cast<long>(i), args->begin() + static_cast<long>(i) + 2);
    return 1;
  }
  return 0;
}

bool SameFolder(const std::string& a, const std::string& b) {
  auto trimmed = [](std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
  };
  if (a.empty() || b.empty()) return a == b;
  if (trimmed(a) == trimmed(b)) return true;
  struct stat x, y;
  return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && S_ISDIR(x.st_mode) && x.st_dev == y.st_dev &&
         x.st_ino == y.st_ino;
}

namespace {

// What the unit's launcher and server put in the environment of a process
// they start, as the kernel shows it: the environment the process started
// with.
struct StartMarks {
  bool of_unit = false;   // HU_UNIT names the unit
  bool program = false;   // HU_CE_PATH or HU_DAEMON
  bool operates = false;  // HU_OPERATOR names the unit
  std::string daemon;     // HU_DAEMON's value
};

StartMarks MarksOf(uint32_t pid, const std::string& unit_root) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  auto same = [&unit_root](const std::string& named) { return SameFolder(named, unit_root); };
  StartMarks m;
  std::string var;
  while (std::getline(in, var, '\0')) {
    if (var.rfind("HU_UNIT=", 0) == 0) {
      m.of_unit = same(var.substr(8));
    } else if (var.rfind("HU_OPERATOR=", 0) == 0) {
      m.operates = same(var.substr(12));
    } else if (var.rfind("HU_DAEMON=", 0) == 0) {
      m.program = true;
      m.daemon = var.substr(10);
    } else if (var.rfind("HU_CE_PATH=", 0) == 0) {
      m.program = true;
    }
  }
  return m;
}

}  // namespace

bool IsUnitProgram(uint32_t pid, const std::string& unit_root) {
  if (pid == static_cast<uint32_t>(getpid())) return true;
  StartMarks m = MarksOf(pid, unit_root);
  return (m.of_unit && m.program) || m.operates;
}

void BecomeOperatorOf(const std::string& unit, char** argv) {
  const char* operating = getenv("HU_OPERATOR");
  if (operating && unit == operating) return;
  // Only HU_OPERATOR: with HU_UNIT the tool's own files (an armed power
  // cut's count) would count as the unit's writes.
  setenv("HU_OPERATOR", unit.c_str(), 1);
  execv("/proc/self/exe", argv);
  // Not started again: the tool goes on, as a stranger to the unit's limits.
}

std::string UnitDaemonName(uint32_t pid, const std::string& unit_root) {
  StartMarks m = MarksOf(pid, unit_root);
  return m.of_unit ? m.daemon : std::string();
}

const std::string& ProcessName() {
  // Never destroyed, as the root above.
  static const std::string* name = new std::string([] {
    const char* env = getenv("HU_PROCESS_NAME");
    if (env && *env) return std::string(env);
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return std::string("process");
    buf[n] = 0;
    std::string path(buf);
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
  }());
  return *name;
}

}  // namespace hu
