// The device host: one per unit, the process that holds what the device's
// kernel and device manager held for every program: the stream drivers
// (one instance each), the board, the physical windows of simulated
// peripherals. It is a platform client like any program (drivers call the
// whole API from it) and serves run/devhost.sock, one thread per client
// connection.
//
// Tests run it on threads of the test process (Start, then Run on a
// thread); a unit runs it as the program hu-devhost.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/summarized_log.h"
#include "devhost/board.h"
#include "devhost/drivers.h"
#include "protocol/wire.h"

namespace hu::devhost {

// Limits that ordinary use never meets; they keep a flood of connections
// (silent ones, Hello after Hello, bodies announced and never sent) from
// taking the host's threads or memory.
constexpr size_t kMaxClients = 512;          // connections that said Hello, one thread each
constexpr size_t kReservedClients = 128;     // of those, held for the unit's own programs
constexpr size_t kMaxAwaitingHello = 64;     // the oldest goes when more wait
constexpr uint64_t kHelloWithinMs = 5000;    // real time a new connection has to say Hello
constexpr uint32_t kMaxHelloBody = 4096;
constexpr uint32_t kMaxRequestBody = 4096;   // a request that carries no device data
constexpr uint64_t kMaxBodiesInFlight = 64u << 20;  // bytes of requests still arriving, all connections
constexpr uint64_t kReservedBodiesInFlight = 16u << 20;  // of those, held for the unit's own programs

class DeviceHost {
 public:
  DeviceHost();
  ~DeviceHost();
  DeviceHost(const DeviceHost&) = delete;
  DeviceHost& operator=(const DeviceHost&) = delete;

  // Binds run/devhost.sock of this process's unit. False with a log line
  // on failure.
  bool Start();
  // Accepts clients until Stop(); call on the host's thread.
  void Run();
  // Any thread: ends Run and the connections and deinitialises the
  // drivers, in this order: no new connection, no new request, a bounded
  // wait for the driver calls in flight, XXX_Deinit, then the client
  // threads are joined (one still inside a driver's Read, Write, Seek or
  // IOControl is left to end by itself).
  void Stop();

  Board& board() { return *board_; }
  // Requests served so far, for tests of what answers without a round trip.
  uint64_t RequestsServed() const { return served_.load(); }
  DriverTable& drivers() { return drivers_; }

 private:
  struct Client;
  void Serve(Client* c);
  void Dispatch(Client& c, WireMessage& m, WireWriter& w, int32_t* status, std::vector<int>* fds);
  void SweepDeadProcesses();
  // Joins the threads of the clients that have gone.
  void ReapClients();
  // Takes a connection that said Hello from `c` (true), or refuses it
  // when the unit's share of connections is taken.
  bool Admit(Client* c);
  // Hangs up connections that did not say Hello in time and, while too
  // many wait, the oldest. Returns the real time of the next deadline.
  uint64_t DropLateHellos(uint64_t now_ms);
  // A connection dropped (`line`: why, without the host's prefix): told in
  // the log at most once a second.
  void NoteDrop(const std::string& line);
  // The unit server of the launcher's pid file, when it is the unit's.
  void WatchServer();

  std::unique_ptr<Board> board_;
  DriverTable drivers_;
  int listen_fd_ = -1;
  int wake_fd_ = -1;
  std::atomic<bool> stopping_{false};
  std::mutex lock_;
  // Each with its thread, joined once it is done. The thread shares its
  // client: one that Stop had to leave inside a driver call uses nothing
  // else of the host once the call returns.
  std::vector<std::shared_ptr<Client>> clients_;
  size_t awaiting_ = 0;  // under lock_, as are the two counts below
  size_t own_clients_ = 0;
  size_t stranger_clients_ = 0;
  bool refusing_ = false;  // logged once for a run of refusals
  std::atomic<uint64_t> in_flight_{0};
  std::atomic<uint64_t> stranger_in_flight_{0};  // of in_flight_, strangers' bytes
  std::atomic<uint64_t> served_{0};
  // The unit server, whose end is told in the log (-1: not watched).
  int server_pidfd_ = -1;
  uint32_t server_pid_ = 0;
  SummarizedLog drops_;  // dropped connections
};

}  // namespace hu::devhost
