// What the server keeps for the unit's processes has bounds, kind by kind:
// a total for the unit, a share one process may hold, and a reserve that
// strangers (processes the unit did not start) leave to the unit's own
// programs. A request past a bound fails with a Win32 error a program can
// handle, and the server and the unit's own programs go on: one process
// that makes windows, texts, messages, handles, mappings or timers without
// end no longer grows the server until it dies or stops answering.
//
// A kept thing holds a Charge: what it counts, for whom, given back when
// it goes, whoever holds it then (a message outlives its sender, an
// object the process that made it).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <unordered_map>

namespace hu::server {

struct Process;

enum class Kept : uint8_t {
  kWindows,          // windows
  kWindowText,       // bytes of windows' texts
  kPosted,           // posted messages waiting in threads' queues
  kSends,            // messages sent to other threads, until answered and read
  kMessageBytes,     // bytes those carry (WM_COPYDATA) and point-to-point queues hold
  kHandles,          // entries of the processes' handle tables
  kDescriptors,      // descriptors held for processes: mappings, mailboxes, surfaces
  kMappingBytes,     // bytes of file mappings and shared sections
  kSurfaceBytes,     // bytes of top-level windows' surfaces
  kTimers,           // window and thread timers the server keeps
  kMessageNames,     // registered message names, kept for the unit's run
  kEventSlots,       // events' slots in the shared block (beyond them, events live in the server)
  kCount
};

struct Bound {
  uint64_t total = 0;    // for the whole unit
  uint64_t share = 0;    // for one process
  uint64_t reserve = 0;  // of the total, left to the unit's own programs
};

class Quotas;

// What one kept thing counts against its maker's bounds.
class Charge {
 public:
  Charge() = default;
  Charge(Charge&& o) noexcept { *this = static_cast<Charge&&>(o); }
  Charge& operator=(Charge&& o) noexcept;
  Charge(const Charge&) = delete;
  Charge& operator=(const Charge&) = delete;
  ~Charge() { Release(); }
  void Release();
  uint64_t amount() const { return amount_; }

 private:
  friend class Quotas;
  Quotas* quotas_ = nullptr;
  uint64_t process_ = 0;
  bool own_ = false;
  Kept kind_ = Kept::kCount;
  uint64_t amount_ = 0;
};

class Quotas {
 public:
  Quotas();
  Quotas(const Quotas&) = delete;
  Quotas& operator=(const Quotas&) = delete;

  static const char* Name(Kept k);
  const Bound& bound(Kept k) const { return bounds_[Index(k)]; }
  void SetBound(Kept k, const Bound& b) { bounds_[Index(k)] = b; }

  // Counts `amount` of `kind` for `p` in `charge`, in place of what it
  // counted before (a text set again); false, and nothing changed, when
  // that is past a bound.
  bool Take(Charge* charge, const Process& p, Kept kind, uint64_t amount);
  // The same for what is never given back while the unit runs (a
  // registered name): it counts in the totals, and in the process's
  // share while the process lives.
  bool TakeForGood(const Process& p, Kept kind, uint64_t amount);
  // Whether `amount` more would fit, without counting it.
  bool Fits(const Process& p, Kept kind, uint64_t amount) const;

  uint64_t used(Kept k) const { return used_[Index(k)]; }
  uint64_t used_by_strangers(Kept k) const { return strangers_[Index(k)]; }
  uint64_t used_by(const Process& p, Kept k) const;

  // What the process holds still counts in the totals until it is given
  // back; its share is forgotten.
  void ProcessGone(const Process& p);

 private:
  friend class Charge;
  static constexpr size_t kKinds = static_cast<size_t>(Kept::kCount);
  static size_t Index(Kept k) { return static_cast<size_t>(k); }
  bool FitsAfter(const Process& p, Kept kind, uint64_t amount, uint64_t given_back) const;
  void Add(uint64_t process, bool own, Kept kind, uint64_t amount);
  void Give(uint64_t process, bool own, Kept kind, uint64_t amount);

  std::array<Bound, kKinds> bounds_;
  std::array<uint64_t, kKinds> used_{};
  std::array<uint64_t, kKinds> strangers_{};
  std::unordered_map<uint64_t, std::array<uint64_t, kKinds>> by_process_;
};

}  // namespace hu::server
