// hu: starts, drives and stops a simulated unit. One verb per action, plain
// output, exit status 0 (done), 1 (failed: no unit, unit already running,
// refused), 2 (usage: unknown command or bad arguments).
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/client.h"
#include "core/unit.h"
#include "core/utf.h"
#include "devices/board_control.h"
#include "gdi/display_control.h"
#include "protocol/process.h"
#include "sim/framework/control.h"
#include "tools/hu/launcher.h"
#include "win/control.h"

namespace {

using hu::launcher::Failure;

struct Usage {
  std::string text;
};

const char kHelp[] =
    "usage: hu VERB [ARGS]   (the unit: --unit DIR, else HU_UNIT, else the default folder)\n"
    "  start [--edition NAME] [--bare]   create or reuse the unit folder, install, start\n"
    "  stop                              end every process of the unit\n"
    "  status                            running or not, and where\n"
    "  install                           install the built programs again\n"
    "  ps                                the unit's processes\n"
    "  run CEPATH [ARGS...]              start a program of the unit\n"
    "  log [-f]                          the unit log (-f: follow)\n"
    "  line N [0|1]                      read or drive board line N\n"
    "  line N power 0|1 | pulse MS | lag MS | stick 0|1|free\n"
    "  irq N pulse|assert|release        a peripheral's interrupt request\n"
    "  board                             the record of board accesses\n"
    "  video [PORT lock|unlock pal|ntsc] the video decoder's input status\n"
    "  video PORT pattern|file PATH     the port's picture (the video simulator)\n"
    "  sim [NAME COMMAND...]             the simulators, or a command to one\n"
    "  standin NAME                      what stand-in window NAME received\n"
    "  windows | tap X Y | key VK | shot [--rear] FILE.png\n";

long Number(const std::string& s, long lo, long hi) {
  char* end = nullptr;
  long v = strtol(s.c_str(), &end, 0);
  if (s.empty() || *end || v < lo || v > hi) throw Usage{"bad number: " + s};
  return v;
}

// Joins the unit as a client for the verbs that talk to it.
void Attach(const std::string& unit) {
  struct stat st;
  if (stat(unit.c_str(), &st) != 0) throw Failure{"no unit at " + unit};
  if (!hu::launcher::Running(unit)) throw Failure{"the unit at " + unit + " is not running"};
  hu::SetUnitRoot(unit);
  if (!hu::ServerAvailable()) throw Failure{"the unit at " + unit + " is not running"};
}

int Start(const std::string& unit, const std::vector<std::string>& args) {
  std::string edition;
  bool bare = false;
  for (size_t i = 0; i < args.size(); i++) {
    if (args[i] == "--bare") bare = true;
    else if (args[i] == "--edition" && i + 1 < args.size()) edition = args[++i];
    else throw Usage{"start: unknown option " + args[i]};
  }
  if (hu::launcher::Running(unit)) throw Failure{"unit already running at " + unit};
  std::string build = hu::launcher::BuildDir();
  hu::launcher::StopAll(unit);  // what a unit that crashed left behind
  hu::launcher::CreateLayout(unit);
  hu::launcher::WriteConfig(unit, build);
  int n = hu::launcher::Install(unit, build);
  if (!edition.empty()) hu::launcher::WriteEdition(unit, edition);
  hu::launcher::StartDaemons(unit, build);
  printf("installed %d files into %s/fs/NAND Flash/APP\n", n, unit.c_str());
  if (!bare) {
    hu::SetUnitRoot(unit);
    struct stat st;
    if (stat((unit + "/fs/NAND Flash/APP/Conductor.exe").c_str(), &st) != 0) {
      printf("the main shell (Conductor.exe) is not built yet: the unit runs bare\n");
    } else {
      PROCESS_INFORMATION pi = {};
      if (!CreateProcess(TEXT("\\NAND Flash\\APP\\Conductor.exe"), NULL, NULL, NULL, FALSE, 0, NULL, NULL, NULL,
                         &pi))
        throw Failure{"cannot start the main shell: error " + std::to_string(GetLastError())};
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
    }
  }
  printf("unit running at %s\n", unit.c_str());
  return 0;
}

int Stop(const std::string& unit) {
  struct stat st;
  if (stat(unit.c_str(), &st) != 0) throw Failure{"no unit at " + unit};
  bool running = hu::launcher::Running(unit);
  int n = hu::launcher::StopAll(unit);
  if (!running && n == 0) throw Failure{"no unit running at " + unit};
  printf("unit at %s stopped (%d processes ended)\n", unit.c_str(), n);
  return 0;
}

int Ps() {
  hu::WireMessage r = hu::ServerCall(hu::op::kProcessList, hu::WireWriter());
  hu::WireReader rd = r.reader();
  uint32_t n = rd.Take<uint32_t>();
  printf("%-8s %-8s %-7s %s\n", "PID", "PARENT", "THREADS", "NAME");
  for (uint32_t i = 0; i < n && rd.ok(); i++) {
    uint32_t pid = rd.Take<uint32_t>(), parent = rd.Take<uint32_t>(), threads = rd.Take<uint32_t>();
    std::string name;
    rd.GetStr8(name, 4096);
    if (pid == static_cast<uint32_t>(getpid())) continue;  // this command itself
    printf("%-8u %-8u %-7u %s\n", pid, parent, threads, name.c_str());
  }
  return 0;
}

int Run(const std::vector<std::string>& args) {
  if (args.empty()) throw Usage{"run CEPATH [ARGS...]"};
  std::u16string cmd;
  for (size_t i = 1; i < args.size(); i++) cmd += (i > 1 ? u" " : u"") + hu::ToUtf16(args[i]);
  std::u16string path = hu::ToUtf16(args[0]);
  PROCESS_INFORMATION pi = {};
  if (!CreateProcess(path.c_str(), cmd.empty() ? NULL : cmd.data(), NULL, NULL, FALSE, 0, NULL, NULL, NULL, &pi))
    throw Failure{"cannot start " + args[0] + ": error " + std::to_string(GetLastError())};
  printf("%u\n", static_cast<unsigned>(pi.dwProcessId));
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return 0;
}

volatile sig_atomic_t g_interrupted = 0;

int Log(const std::string& unit, const std::vector<std::string>& args) {
  bool follow = !args.empty() && args[0] == "-f";
  if (args.size() > (follow ? 1u : 0u)) throw Usage{"log [-f]"};
  struct stat st;
  if (stat(unit.c_str(), &st) != 0) throw Failure{"no unit at " + unit};
  std::ifstream in(unit + "/unit.log", std::ios::binary);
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

int Line(const std::vector<std::string>& a) {
  if (a.empty() || a.size() > 3) throw Usage{"line N [0|1] | line N power 0|1 | pulse MS | lag MS | stick 0|1|free"};
  uint32_t line = static_cast<uint32_t>(Number(a[0], 0, 255));
  bool ok = true;
  if (a.size() == 1) {
    hu::board::LineState s;
    if (!hu::board::GetLine(line, &s)) throw Failure{"the device host does not answer"};
    printf("line %u: %d%s%s edge=%u%s power=%d\n", line, s.level, s.output ? " output" : " input",
           s.int_enabled ? " int-enabled" : "", s.edge, s.pending ? " pending" : "", s.power);
    return 0;
  }
  if (a.size() == 2) {
    ok = hu::board::SetLine(line, Number(a[1], 0, 1) != 0);
  } else if (a[1] == "power") {
    ok = hu::board::SetPower(line, Number(a[2], 0, 1) != 0);
  } else if (a[1] == "pulse") {
    ok = hu::board::Pulse(line, static_cast<uint32_t>(Number(a[2], 0, 3600000)));
  } else if (a[1] == "lag") {
    ok = hu::board::SetLag(line, static_cast<uint32_t>(Number(a[2], 0, 3600000)));
  } else if (a[1] == "stick") {
    ok = hu::board::SetStick(line, a[2] == "free" ? -1 : static_cast<int>(Number(a[2], 0, 1)));
  } else {
    throw Usage{"line: unknown action " + a[1]};
  }
  if (!ok) throw Failure{"the device host refused or does not answer"};
  return 0;
}

int Irq(const std::vector<std::string>& a) {
  if (a.size() != 2) throw Usage{"irq N pulse|assert|release"};
  uint32_t irq = static_cast<uint32_t>(Number(a[0], 0, 127));
  bool ok;
  if (a[1] == "pulse") ok = hu::board::PulseIrq(irq);
  else if (a[1] == "assert" || a[1] == "release") ok = hu::board::AssertIrq(irq, a[1] == "assert");
  else throw Usage{"irq N pulse|assert|release"};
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

int Video(const std::string& unit, const std::vector<std::string>& a) {
  // The port's picture is the video simulator's: "video 2 file F" is "sim video file 2 F".
  if (a.size() >= 2 && (a[1] == "pattern" || a[1] == "file" || a[1] == "fail")) {
    std::vector<std::string> sim = {"video", a[1], a[0]};
    sim.insert(sim.end(), a.begin() + 2, a.end());
    return Sim(unit, sim);
  }
  if (a.empty()) {
    for (uint32_t port = 1; port <= 3; port++) {
      uint32_t s = 0;
      if (!hu::board::VideoStatus(port, &s)) throw Failure{"the device host does not answer"};
      printf("port %u: status 0x%02X %s %s\n", port, s, (s & 0x0E) == 0x0E ? "locked" : "unlocked",
             (s & 0x20) ? "PAL" : "NTSC");
    }
    return 0;
  }
  if (a.size() != 3 || (a[1] != "lock" && a[1] != "unlock") || (a[2] != "pal" && a[2] != "ntsc"))
    throw Usage{"video PORT lock|unlock pal|ntsc | video PORT pattern | video PORT file PATH"};
  uint32_t port = static_cast<uint32_t>(Number(a[0], 1, 3));
  if (!hu::board::SetVideo(port, a[1] == "lock", a[2] == "pal")) throw Failure{"the device host does not answer"};
  return 0;
}

int Sim(const std::string& unit, const std::vector<std::string>& a) {
  if (a.empty()) {
    for (const std::string& n : hu::sim::ListSimulators(unit)) printf("%s\n", n.c_str());
    return 0;
  }
  if (a.size() < 2) throw Usage{"sim NAME COMMAND..."};
  std::string reply;
  bool ok = false;
  if (!hu::sim::SendSimCommand(unit, a[0], std::vector<std::string>(a.begin() + 1, a.end()), &reply, &ok))
    throw Failure{reply};
  if (!ok) throw Failure{a[0] + ": " + reply};
  if (!reply.empty()) printf("%s%s", reply.c_str(), reply.back() == '\n' ? "" : "\n");
  return 0;
}

int Standin(const std::string& unit, const std::vector<std::string>& a) {
  if (a.size() != 1 || a[0].find('/') != std::string::npos) throw Usage{"standin NAME"};
  std::ifstream in(unit + "/run/standin/" + a[0] + ".log");
  if (!in) throw Failure{"no stand-in window named " + a[0] + " has run in " + unit};
  printf("%s", std::string(std::istreambuf_iterator<char>(in), {}).c_str());
  return 0;
}

int Windows() {
  // One line per window: handle, class, title, process, visible, z-order
  // among its siblings, foreground; children indented under their parent.
  std::vector<hu::win::WindowEntry> list = hu::win::ListWindows();
  std::map<HWND, int> depth;
  for (const auto& w : list) {
    int d = w.parent ? depth[w.parent] + 1 : 0;
    depth[w.hwnd] = d;
    printf("%*s0x%08lX class=\"%s\" title=\"%s\" pid=%u visible=%d z=%u%s\n", d * 2, "",
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(w.hwnd)), hu::ToUtf8(w.cls).c_str(),
           hu::ToUtf8(w.title).c_str(), static_cast<unsigned>(w.pid), w.visible ? 1 : 0, w.z,
           w.foreground ? " foreground" : "");
  }
  return 0;
}

int Tap(const std::vector<std::string>& a) {
  if (a.size() != 2) throw Usage{"tap X Y"};
  int x = static_cast<int>(Number(a[0], 0, 799)), y = static_cast<int>(Number(a[1], 0, 479));
  hu::win::InjectTouch(hu::win::Touch::kDown, x, y);
  hu::win::InjectTouch(hu::win::Touch::kUp, x, y);
  return 0;
}

int Key(const std::vector<std::string>& a) {
  if (a.size() != 1) throw Usage{"key VK"};
  BYTE vk = static_cast<BYTE>(Number(a[0], 1, 254));
  hu::win::InjectKey(vk, false);
  hu::win::InjectKey(vk, true);
  return 0;
}

int Shot(const std::vector<std::string>& a) {
  bool rear = !a.empty() && a[0] == "--rear";
  if (a.size() != (rear ? 2u : 1u)) throw Usage{"shot [--rear] FILE.png"};
  const std::string& file = a.back();
  if (!hu::SaveScreenPng(rear ? hu::Screen::kRear : hu::Screen::kFront, file))
    throw Failure{"cannot save the screen to " + file};
  printf("%s\n", file.c_str());
  return 0;
}

int Dispatch(const std::string& verb, const std::string& unit_opt, const std::vector<std::string>& args) {
  std::string unit = hu::launcher::UnitDir(unit_opt);
  if (verb == "start") return Start(unit, args);
  if (verb == "stop") return args.empty() ? Stop(unit) : throw Usage{"stop takes no arguments"};
  if (verb == "status") {
    bool running = hu::launcher::Running(unit);
    printf("%s %s\n", unit.c_str(), running ? "running" : "stopped");
    return running ? 0 : 1;
  }
  if (verb == "install") {
    std::string build = hu::launcher::BuildDir();
    hu::launcher::CreateLayout(unit);
    printf("installed %d files into %s/fs/NAND Flash/APP\n", hu::launcher::Install(unit, build), unit.c_str());
    return 0;
  }
  if (verb == "log") return Log(unit, args);
  if (verb == "sim") return Sim(unit, args);
  if (verb == "standin") return Standin(unit, args);
  static const char* const kAttached[] = {"ps", "run", "line", "irq", "board", "video", "windows", "tap", "key", "shot"};
  bool known = false;
  for (const char* v : kAttached) known = known || verb == v;
  if (!known) throw Usage{"unknown command: " + verb};
  Attach(unit);
  if (verb == "ps") return Ps();
  if (verb == "run") return Run(args);
  if (verb == "line") return Line(args);
  if (verb == "irq") return Irq(args);
  if (verb == "board") return Board();
  if (verb == "video") return Video(unit, args);
  if (verb == "windows") return args.empty() ? Windows() : throw Usage{"windows takes no arguments"};
  if (verb == "tap") return Tap(args);
  if (verb == "key") return Key(args);
  return Shot(args);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string unit_opt;
  for (size_t i = 0; i < args.size(); i++) {
    if (args[i] == "--unit") {
      if (i + 1 >= args.size()) {
        fprintf(stderr, "hu: --unit needs a folder\n");
        return 2;
      }
      unit_opt = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      break;
    }
  }
  if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
    fputs(kHelp, args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  std::string verb = args[0];
  args.erase(args.begin());
  try {
    int rc = Dispatch(verb, unit_opt, args);
    fflush(stdout);
    return rc;
  } catch (const Usage& u) {
    fprintf(stderr, "hu: %s\n", u.text.c_str());
    return 2;
  } catch (const Failure& f) {
    fprintf(stderr, "hu: %s\n", f.text.c_str());
    return 1;
  }
}
