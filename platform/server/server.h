// The unit server: one thread, one epoll loop, all that is unit-wide.
//
// Parts, one job each:
//   Server    the loop, the connections, the dispatch table, timers
//   Conn      one client thread (its socket is its identity)
//   Process   one client process: its threads, its handle table
//   Service   an area's state (kernel objects, registry, windows, ...);
//             it registers its handlers and hears when threads and
//             processes go away
//
// Handlers run on the loop thread. A handler either replies at once or keeps
// the Conn and replies later (a wait); a Conn owes exactly one reply per
// request.
#pragma once

#include <stdarg.h>
#include <stdint.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/summarized_log.h"
#include "protocol/wire.h"
#include "server/quotas.h"

namespace hu::server {

class Server;
struct Process;
class Object;

struct Conn {
  ~Conn();
  int fd = -1;
  uint32_t tid = 0;         // unit-wide thread id; 0 until Hello
  Process* process = nullptr;
  bool reply_owed = false;  // a request is waiting for its reply
  bool clock_token = false; // its caller lent its clock token with it
  uint16_t pending_op = 0;  // the op of that request
  std::shared_ptr<Object> thread_object;  // waitable; signalled when the thread ends
  uint32_t exit_code = 0;
  bool said_bye = false;
  // A client may be slow to send its request or to read its reply (a
  // stopped process, one in a debugger): the bytes wait here while the
  // loop serves the others.
  std::vector<uint8_t> in;   // the request received so far
  std::vector<int> in_fds;   // the descriptors that came with it
  std::vector<uint8_t> out;  // the part of the reply the socket has not taken
  std::vector<int> out_fds;  // copies of the reply's descriptors, until its first byte is taken
  // A request that came behind an answer the socket has not taken whole (a
  // client that withdrew a parked wait in the same write) waits in `in`
  // until it has: replies go out in order. Nothing more is read meanwhile.
  bool held = false;
  uint64_t serial = 0;       // tells a connection from a later one on the same fd
  bool awaiting_hello = false;
  size_t buffered = 0;       // in and out, as counted in the server's total
};

// Limits that ordinary use never meets; they keep a flood of connections
// from taking the server's memory or descriptors.
constexpr uint32_t kMaxHelloBody = 4096;          // what a connection may announce before Hello
// After Hello, what a request may announce unless its op declares more
// (names, paths, a command line, a region): ops carrying bulk data (copy
// data, registry values, queue messages, video frames) say their own.
constexpr uint32_t kMaxRequestBody = 256u << 10;
constexpr size_t kMaxConnsPerProcess = 1024;      // one per thread
// Every process together: what strangers (a process the unit did not
// start) may take stops short of the total by a reserve, so that the
// unit's own programs always connect and send.
constexpr size_t kMaxConns = 4096;                // connections that said Hello
constexpr size_t kReservedConns = 1024;
constexpr uint64_t kMaxBuffered = 64u << 20;      // requests arriving and replies not read yet
constexpr uint64_t kReservedBuffered = 16u << 20;
constexpr size_t kMaxAwaitingHello = 128;         // connections that have not said Hello
constexpr uint64_t kHelloWithinMs = 5000;         // real time a new connection has to say Hello
// Descriptors held for processes beyond their connections (mappings,
// mailboxes and their bells, surfaces), when the server may open them.
constexpr size_t kKeptDescriptors = 16384;

struct HandleEntry {
  std::shared_ptr<Object> object;
  Charge charge;  // the entry counts against the process's handles
};

struct Process {
  uint32_t pid = 0;  // the Linux pid; also the unit-wide process id
  uint64_t serial = 0;  // never the same for two processes of a run, unlike a pid
  Quotas* quotas = nullptr;
  std::string name;
  std::u16string ce_path;
  int pidfd = -1;
  bool spawned = false;  // started by this server (its exit code is ours to read)
  // A thread of it has waited for a message: it is through its start-up
  // (what WaitForInputIdle waits for).
  bool input_idle = false;
  // Started by CreateProcess: showing a window does not take the foreground
  // from another program's window until one of its windows has had it.
  bool background = false;
  uint32_t started_by = 0;  // the unit process that started it (0: none)
  std::vector<Conn*> threads;
  std::map<uint32_t, HandleEntry> handles;
  uint32_t next_handle = 4;
  std::shared_ptr<Object> process_object;  // waitable; signalled when it ends
  uint32_t exit_code = 0;
  // Set when the process reported its code (ExitProcess) or was terminated
  // with one: the 8 bits of its Linux exit status do not override it.
  bool exit_code_known = false;
  bool terminated = false;  // ended by TerminateProcess: on purpose, by a program of the unit
  int end_signal = 0;       // the Linux signal that ended it (0: it exited)
  bool gone = false;
  // Started by this server or by the unit's launcher: counted apart from
  // strangers in the unit's limits.
  bool own = false;
  // A daemon of the unit beside the server (the device host, the simulator
  // host), as the launcher named it: it ends only when the unit stops.
  std::string daemon;

  // The new handle; 0 when the process holds all the handles it may.
  uint32_t AddHandle(std::shared_ptr<Object> obj);
  std::shared_ptr<Object> GetHandle(uint32_t h) const;
};

class Service {
 public:
  virtual ~Service() = default;
  virtual void OnThreadGone(Conn&) {}
  virtual void OnProcessGone(Process&) {}
};

class Server {
 public:
  struct Options {
    std::string unit_root;
    bool manual_clock = false;
    uint64_t hello_within_ms = kHelloWithinMs;  // real time a new connection has to say Hello
  };
  using Handler = std::function<void(Conn&, WireReader&, WireMessage&)>;

  explicit Server(Options opts);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Creates run/ (mode 0700) and binds the socket. False with a log line on failure.
  bool Start();
  // Runs the loop until Stop(). Call on the server's thread.
  void Run();
  // Any thread.
  void Stop();

  const Options& options() const { return opts_; }
  uint64_t epoch_ns() const { return epoch_ns_; }

  // `max_body`: the largest request body of the op; a header announcing
  // more drops the connection before any of it is read.
  void Handle(uint16_t op, Handler h, uint32_t max_body = kMaxRequestBody);
  // A notice: a request that gets no reply (the client goes on at once), so
  // its handler never replies; it may come between a client's requests.
  void HandleNotice(uint16_t op, Handler h, uint32_t max_body = kMaxRequestBody);
  // Raises (or lowers) the largest request body of an op already handled.
  void SetMaxBody(uint16_t op, uint32_t max_body);
  void Reply(Conn& c, int32_t status, const WireWriter& w = WireWriter(), const int* fds = nullptr, int nfds = 0);
  // Drops a client that broke the protocol: logs why, closes its connection.
  // Drops the request the client is owed an answer to, without one: the
  // client said it reads none.
  void Withdraw(Conn& c);
  void Refuse(Conn& c, const char* why);

  // One-shot timers on the unit clock. Return ids; 0 is never an id.
  uint64_t AddTimer(uint64_t deadline_ms, std::function<void()> fn);
  void CancelTimer(uint64_t id);
  uint64_t NextDeadline() const;

  // Runs `fn` on the loop once the current request or event is handled: for
  // work that must not run inside the code that triggers it (an object
  // released deep inside another area's bookkeeping).
  void Post(std::function<void()> fn);
  // Any thread: runs `fn` on the loop soon (a helper thread's result).
  void PostFromThread(std::function<void()> fn);

  Process* FindProcess(uint32_t pid);
  Conn* FindThread(uint32_t tid);
  const std::map<uint32_t, std::unique_ptr<Process>>& processes() const { return processes_; }
  uint32_t NewThreadId() { return next_tid_++; }

  template <class T>
  T* Find() {
    for (auto& s : services_)
      if (auto* p = dynamic_cast<T*>(s.get())) return p;
    return nullptr;
  }

  Quotas& quotas() { return quotas_; }
  // Counts `amount` of `kind` for the caller's process in `charge` (see
  // Quotas::Take); past a bound, tells the refusal of `what` in the log
  // (a stranger's at most once a second) and returns false.
  bool Take(Conn& c, Charge* charge, Kept kind, uint64_t amount, const char* what);
  bool TakeForGood(Conn& c, Kept kind, uint64_t amount, const char* what);
  // The refusal of `what` past a bound of `kind`, told as Take tells it.
  void TellRefused(Conn& c, Kept kind, const char* what);
  // A handle to `obj` in `to`'s table (the caller's by default); 0, told,
  // when the process holds all the handles it may: the caller answers
  // ERROR_NOT_ENOUGH_QUOTA.
  uint32_t AddHandle(Conn& c, std::shared_ptr<Object> obj, Process* to = nullptr);

  // The server's own debug output, into the unit log.
  void Log(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // A line about a request of `c` that the request's sender can repeat (a
  // request refused or partly taken): whole for the unit's own programs, at
  // most one a second for strangers, who could otherwise flood the log.
  void LogRequest(const Conn& c, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

  // Registers a process that is about to start (spawned by this server).
  Process* AddSpawnedProcess(uint32_t pid, int pidfd, std::string name, std::u16string ce_path);

 private:
  // A line a flood of strangers can repeat, told through `log`, which
  // summarizes; a line about one of the unit's own programs (`c`'s
  // process) is told whole.
  void LogRepeated(SummarizedLog& log, const Conn* c, const char* fmt, va_list ap);
  // A dropped connection (`c`: null before it said Hello).
  void LogDrop(const Conn* c, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  void Accept();
  bool IsRequest(uint16_t op) const;
  void ReadFrom(Conn* c);
  void WriteTo(Conn* c);
  void WatchOutput(Conn& c, bool on);
  void Dispatch(Conn* c, WireMessage& msg);
  void OnHello(Conn* c, WireMessage& msg);
  void DropConn(Conn* c);
  // Counts the bytes `c` holds into the total; false when they take it
  // over the share of `c`'s kind (the caller drops the connection).
  bool Account(Conn& c);
  // Whether one more connection of `p` fits in the unit's limits.
  bool RoomFor(const Process& p);
  uint64_t DropLateHellos(bool make_room, bool* dropped = nullptr);
  // Shares the connections out within the descriptors the server may open.
  void FitLimitsToDescriptors();
  // Out of descriptors: gives up the spare one to take the connection that
  // waits, if one does (the caller opens the spare again); -1 otherwise.
  int AcceptWithSpare();
  void PauseListening();
  void ResumeListening();
  void ProcessGone(Process* p);
  void WatchProcess(Process* p);
  void RunTimers();
  void OnPidfd(int fd);
  void RunPosted();

  Options opts_;
  uint64_t epoch_ns_ = 0;
  // Before everything that holds a charge: destroyed after it.
  Quotas quotas_;
  uint64_t next_process_serial_ = 1;
  int listen_fd_ = -1;
  int lock_fd_ = -1;   // holds the unit folder's server lock
  int spare_fd_ = -1;  // given up to accept a connection when out of descriptors
  bool shedding_ = false;
  bool listen_paused_ = false;
  uint64_t listen_paused_at_ = 0;  // real time
  size_t max_conns_ = kMaxConns;  // within the descriptors the server may open
  size_t reserved_conns_ = kReservedConns;
  size_t own_conns_ = 0;
  size_t stranger_conns_ = 0;
  uint64_t buffered_ = 0;           // every connection's
  uint64_t stranger_buffered_ = 0;  // of those, connections of strangers and before Hello
  bool refusing_conns_ = false;     // logged once for a run of refusals
  bool refusing_bytes_ = false;
  uint64_t next_serial_ = 1;
  size_t awaiting_hello_ = 0;
  std::deque<std::pair<uint64_t, std::pair<int, uint64_t>>> hello_queue_;  // serial -> (fd, accepted at ms)
  int epoll_fd_ = -1;
  int wake_fd_ = -1;
  std::atomic<bool> stopping_{false};  // set by Stop() from any thread
  std::vector<Handler> handlers_;
  std::vector<bool> notices_;  // by op: handled as a notice
  std::vector<uint32_t> max_body_;  // by op; kMaxHelloBody for ops nobody handles
  std::map<int, std::unique_ptr<Conn>> conns_;  // by fd
  std::map<uint32_t, std::unique_ptr<Process>> processes_;  // by pid
  std::map<int, uint32_t> pidfds_;  // pidfd -> pid
  std::map<uint32_t, Conn*> threads_;  // by tid
  uint32_t next_tid_ = 100;
  struct Timer {
    uint64_t deadline;
    uint64_t id;
    std::function<void()> fn;
  };
  std::multimap<uint64_t, uint64_t> timer_order_;  // deadline -> id
  std::map<uint64_t, Timer> timers_;
  uint64_t next_timer_id_ = 1;
  std::vector<std::function<void()>> posted_;
  std::mutex from_threads_lock_;
  std::vector<std::function<void()>> from_threads_;
  std::vector<std::unique_ptr<Service>> services_;
  SummarizedLog drops_;     // dropped connections
  SummarizedLog requests_;  // lines about strangers' requests
};

}  // namespace hu::server
