// The unit's process table: starting programs by CE path, opening,
// terminating and listing processes.
//
// A program is started as the Linux executable at its CE path's host path,
// with HU_UNIT, HU_CE_PATH (its CE path as stored), HU_PROCESS_NAME (its
// file name as stored), HU_SHOW_CMD (its WinMain's show command) and
// HU_THREAD_TOKEN, which its first thread presents so that it becomes the
// thread object the starter already holds.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <winerror.h>

#include <map>
#include <string>
#include <vector>

#include "core/handles.h"
#include "core/paths.h"
#include "core/program_image.h"
#include "core/utf.h"
#include "protocol/process.h"
#include "server/objects.h"
#include "server/services.h"

extern char** environ;

namespace hu::server {
namespace {

constexpr uint32_t kMaxProcessName = 256;
// What the system's programs return from WinMain when another instance of
// them already runs.
constexpr uint32_t kAnotherInstanceRuns = 0xFFFFFFFFu;

bool HasPrefix(const char* s, const char* prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

class ProcessService : public Service {
 public:
  explicit ProcessService(Server& server) : server_(server), objects_(server.Find<KernelObjects>()) {
    server.Handle(op::kProcessCreate, [this](Conn& c, WireReader& r, WireMessage&) { OnCreate(c, r); });
    server.Handle(op::kProcessOpen, [this](Conn& c, WireReader& r, WireMessage&) { OnOpen(c, r); });
    server.Handle(op::kProcessTerminate, [this](Conn& c, WireReader& r, WireMessage&) { OnTerminate(c, r); });
    server.Handle(op::kProcessExiting, [this](Conn& c, WireReader& r, WireMessage&) { OnExiting(c, r); });
    server.Handle(op::kProcessList, [this](Conn& c, WireReader& r, WireMessage&) { OnList(c, r); });
    server.Handle(op::kProcessDied, [this](Conn& c, WireReader& r, WireMessage&) { OnDied(c, r); });
  }

  void OnProcessGone(Process& p) override {
    parents_.erase(p.pid);
    NoteDeath(p);
  }

 private:
  // The host executable of a CE path, or a Win32 error.
  int32_t Locate(const std::u16string& ce_path, std::string& host) {
    unsigned error = 0;
    if (!CePathToHost(ce_path, &host, &error)) return static_cast<int32_t>(error);
    struct stat st;
    if (stat(host.c_str(), &st) != 0) return errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    if (S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
    // The loader's own check: what it cannot map is no program, whatever
    // its mode bits say.
    if (uint32_t problem = ImageProblem(host)) return static_cast<int32_t>(problem);
    // On the device an image runs by its contents: a program an update
    // wrote as a plain file (the file API makes no program files) runs.
    if (access(host.c_str(), X_OK) != 0 && chmod(host.c_str(), (st.st_mode & 07777) | S_IXUSR) != 0)
      return ERROR_BAD_EXE_FORMAT;
    return 0;
  }

  std::vector<std::string> Environment(const std::string& ce_path, const std::string& name, uint32_t tid,
                                       uint8_t show) {
    std::vector<std::string> env;
    for (char** e = environ; *e; e++) {
      if (HasPrefix(*e, "HU_UNIT=") || HasPrefix(*e, "HU_CE_PATH=") || HasPrefix(*e, "HU_PROCESS_NAME=") ||
          HasPrefix(*e, "HU_THREAD_TOKEN=") || HasPrefix(*e, "HU_SHOW_CMD="))
        continue;
      env.emplace_back(*e);
    }
    env.push_back("HU_UNIT=" + server_.options().unit_root);
    env.push_back("HU_CE_PATH=" + ce_path);
    env.push_back("HU_PROCESS_NAME=" + name);
    env.push_back("HU_THREAD_TOKEN=" + std::to_string(tid));
    env.push_back("HU_SHOW_CMD=" + std::to_string(show));
    return env;
  }

  void OnCreate(Conn& c, WireReader& r) {
    std::u16string ce_path, command_line;
    r.GetStr(ce_path, op::kMaxCePath);
    r.GetStr(command_line, op::kMaxCommandLine);
    uint8_t shown = 0, show = 5;  // SW_SHOW
    if (r.ok() && !r.AtEnd()) r.Get(shown);
    if (r.ok() && !r.AtEnd()) r.Get(show);
    if (!r.AtEnd() || shown > 1) return server_.Refuse(c, "ProcessCreate: malformed");
    std::string host;
    if (int32_t error = Locate(ce_path, host)) return server_.Reply(c, error);

    std::string stored_ce = ToUtf8(HostPathToCe(host));
    std::string name = host.substr(host.rfind('/') + 1);
    if (name.size() > kMaxProcessName) return server_.Reply(c, ERROR_FILENAME_EXCED_RANGE);
    uint32_t tid = server_.NewThreadId();
    std::vector<std::string> env = Environment(stored_ce, name, tid, show);
    std::string args = ToUtf8(command_line);
    std::vector<char*> argv = {host.data()};
    if (!args.empty()) argv.push_back(args.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    // The server ignores SIGPIPE; its programs start with the usual signals.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, pipe;
    sigemptyset(&none);
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &pipe);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    int err = posix_spawn(&pid, host.c_str(), nullptr, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    if (err != 0) {
      server_.Log("cannot start %s for %s: %s", host.c_str(), c.process->name.c_str(), strerror(err));
      return server_.Reply(c, err == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_BAD_EXE_FORMAT);
    }
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    Process* p = server_.AddSpawnedProcess(static_cast<uint32_t>(pid), pidfd, name, ToUtf16(stored_ce));
    p->background = !shown;
    p->started_by = c.process->pid;
    std::shared_ptr<EndObject> thread = objects_->ReserveThreadFor(p->pid, tid);
    parents_[p->pid] = c.process->pid;
    server_.Log("%s started %s (pid %u)", c.process->name.c_str(), stored_ce.c_str(), p->pid);
    for (Death& d : died_)
      if (strcasecmp(d.name.c_str(), name.c_str()) == 0) d.started_again = true;
    WireWriter w;
    w.Put(c.process->AddHandle(p->process_object));
    w.Put(c.process->AddHandle(thread));
    w.Put(p->pid);
    w.Put(tid);
    server_.Reply(c, 0, w);
  }

  void OnOpen(Conn& c, WireReader& r) {
    uint32_t pid = 0;
    r.Get(pid);
    if (!r.AtEnd()) return server_.Refuse(c, "ProcessOpen: malformed");
    Process* p = server_.FindProcess(pid);
    if (!p || p->gone) return server_.Reply(c, ERROR_INVALID_PARAMETER);
    WireWriter w;
    w.Put(c.process->AddHandle(p->process_object));
    server_.Reply(c, 0, w);
  }

  void OnTerminate(Conn& c, WireReader& r) {
    uint32_t h = 0, code = 0;
    r.Get(h);
    r.Get(code);
    if (!r.AtEnd()) return server_.Refuse(c, "ProcessTerminate: malformed");
    auto* e = dynamic_cast<EndObject*>(objects_->Resolve(c, h).get());
    if (!e || e->type() != op::ObjectType::kProcess) return server_.Reply(c, ERROR_INVALID_HANDLE);
    Process* p = server_.FindProcess(e->id());
    // An ended process cannot be ended again; the server's own process (a
    // test's) is not the client's to kill.
    if (!p || p->gone || e->ended() || p->pid == static_cast<uint32_t>(getpid()))
      return server_.Reply(c, ERROR_ACCESS_DENIED);
    // Through the pidfd when there is one: a pid alone may name another
    // process by now, if this one ended and its parent reaped it already.
    int killed = p->pidfd >= 0 ? static_cast<int>(syscall(SYS_pidfd_send_signal, p->pidfd, SIGKILL, nullptr, 0))
                               : kill(static_cast<pid_t>(p->pid), SIGKILL);
    if (killed != 0) return server_.Reply(c, ERROR_ACCESS_DENIED);
    p->exit_code = code;
    p->exit_code_known = true;
    p->terminated = true;
    server_.Log("%s terminated %s (pid %u) with %u", c.process->name.c_str(), p->name.c_str(), p->pid, code);
    server_.Reply(c, 0);
  }

  void OnExiting(Conn& c, WireReader& r) {
    uint32_t code = 0;
    r.Get(code);
    if (!r.AtEnd()) return server_.Refuse(c, "ProcessExiting: malformed");
    if (!c.process->exit_code_known) {
      c.process->exit_code = code;
      c.process->exit_code_known = true;
    }
    server_.Reply(c, 0);
  }

  void OnList(Conn& c, WireReader& r) {
    if (!r.AtEnd()) return server_.Refuse(c, "ProcessList: malformed");
    WireWriter w;
    uint32_t count = 0;
    for (auto& [pid, p] : server_.processes())
      if (!p->gone) count++;
    w.Put(count);
    for (auto& [pid, p] : server_.processes()) {
      if (p->gone) continue;
      auto parent = parents_.find(pid);
      w.Put(pid);
      w.Put(parent == parents_.end() ? 0u : parent->second);
      w.Put(static_cast<uint32_t>(p->threads.size()));
      w.PutStr8(p->name);
    }
    server_.Reply(c, 0, w);
  }

  // A program of the unit that ended by a signal or with an error code is
  // told in the log and kept for `ProcessDied`: nothing restarts it, and the
  // unit runs on without it. So is a daemon of the unit (the device host,
  // the simulator host) that ended at all: keys and device calls end with
  // it. A program another one terminated, another process whose end the
  // server cannot read (not started here), and every end while the
  // launcher stops the unit (it leaves run/stopping) are not deaths; nor is
  // the -1 with which the system's programs end a second start of
  // themselves (the SETUP key pressed again while setup comes up): the
  // first instance runs on.
  void NoteDeath(const Process& p) {
    const bool daemon = !p.daemon.empty() && !p.spawned;
    const bool ended_well = !p.end_signal && (p.exit_code == 0 || p.exit_code == kAnotherInstanceRuns);
    if (!daemon && (!p.spawned || p.terminated || ended_well)) return;
    struct stat st;
    if (stat((server_.options().unit_root + "/run/stopping").c_str(), &st) == 0) return;
    char how[96];
    if (daemon) {
      // Not the server's child: how it ended is its parent's to read.
      snprintf(how, sizeof(how), "ended while the unit ran");
    } else if (p.end_signal) {
      const char* abbrev = sigabbrev_np(p.end_signal);
      snprintf(how, sizeof(how), "killed by signal %d (SIG%s)", p.end_signal, abbrev ? abbrev : "?");
    } else {
      snprintf(how, sizeof(how), "exited with code %u", p.exit_code);
    }
    server_.Log("%s (pid %u) ended unexpectedly: %s", p.name.c_str(), p.pid, how);
    if (died_.size() >= op::kMaxDied) died_.erase(died_.begin());
    died_.push_back(Death{p.pid, p.name, how});
  }

  void OnDied(Conn& c, WireReader& r) {
    if (!r.AtEnd()) return server_.Refuse(c, "ProcessDied: malformed");
    WireWriter w;
    w.Put(static_cast<uint32_t>(died_.size()));
    for (const Death& d : died_) {
      w.Put(d.pid);
      w.PutStr8(d.name);
      w.PutStr8(d.how);
      w.Put(static_cast<uint32_t>(d.started_again));
    }
    server_.Reply(c, 0, w);
  }

  struct Death {
    uint32_t pid;
    std::string name;
    std::string how;
    bool started_again = false;  // a program of its name was started since
  };

  Server& server_;
  KernelObjects* objects_;
  std::map<uint32_t, uint32_t> parents_;  // pid -> the unit process that started it
  std::vector<Death> died_;
};

}  // namespace

std::unique_ptr<Service> MakeProcessService(Server& s) { return std::make_unique<ProcessService>(s); }

}  // namespace hu::server
