#include "server/quotas.h"

#include <algorithm>

#include "server/server.h"

namespace hu::server {

Charge& Charge::operator=(Charge&& o) noexcept {
  if (this != &o) {
    Release();
    quotas_ = o.quotas_;
    process_ = o.process_;
    own_ = o.own_;
    kind_ = o.kind_;
    amount_ = o.amount_;
    o.quotas_ = nullptr;
    o.amount_ = 0;
  }
  return *this;
}

void Charge::Release() {
  if (quotas_ && amount_) quotas_->Give(process_, own_, kind_, amount_);
  quotas_ = nullptr;
  amount_ = 0;
}

// Far beyond what the unit's programs keep in normal use (tens of windows
// and timers a program, a few hundred handles), and within what the server
// holds without slowing: every bound times what one costs stays in tens of
// megabytes of the server's memory.
Quotas::Quotas() {
  constexpr uint64_t kMiB = 1u << 20;
  bounds_[Index(Kept::kWindows)] = {32768, 8192, 8192};
  // A text holds up to 2 MiB: a process keeps 8 of the longest.
  bounds_[Index(Kept::kWindowText)] = {64 * kMiB, 16 * kMiB, 16 * kMiB};
  // A thread's queue holds 10000 of them on its own.
  bounds_[Index(Kept::kPosted)] = {262144, 65536, 65536};
  bounds_[Index(Kept::kSends)] = {65536, 16384, 16384};
  // A WM_COPYDATA carries up to 1 MiB, a point-to-point queue holds up to 16.
  bounds_[Index(Kept::kMessageBytes)] = {128 * kMiB, 32 * kMiB, 32 * kMiB};
  bounds_[Index(Kept::kHandles)] = {131072, 32768, 32768};
  // Set by the server from the descriptors it may open.
  bounds_[Index(Kept::kDescriptors)] = {8192, 2048, 2048};
  // A mapping is up to 256 MiB, in memory of the host's, not the server's.
  bounds_[Index(Kept::kMappingBytes)] = {1024 * kMiB, 256 * kMiB, 256 * kMiB};
  // A full-screen window's surface is 1.5 MiB; the largest is 64 MiB.
  bounds_[Index(Kept::kSurfaceBytes)] = {512 * kMiB, 128 * kMiB, 128 * kMiB};
  // A timer the server keeps falls due at its own pace, down to 1 ms.
  bounds_[Index(Kept::kTimers)] = {16384, 4096, 4096};
  // The numbers 0xC000-0xFFFF.
  bounds_[Index(Kept::kMessageNames)] = {16384, 4096, 4096};
  bounds_[Index(Kept::kEventSlots)] = {65536, 16384, 16384};
}

const char* Quotas::Name(Kept k) {
  switch (k) {
    case Kept::kWindows: return "windows";
    case Kept::kWindowText: return "bytes of window texts";
    case Kept::kPosted: return "posted messages";
    case Kept::kSends: return "sent messages";
    case Kept::kMessageBytes: return "bytes of messages";
    case Kept::kHandles: return "handles";
    case Kept::kDescriptors: return "descriptors";
    case Kept::kMappingBytes: return "bytes of mappings";
    case Kept::kSurfaceBytes: return "bytes of surfaces";
    case Kept::kTimers: return "timers";
    case Kept::kMessageNames: return "registered message names";
    case Kept::kEventSlots: return "event slots";
    case Kept::kCount: break;
  }
  return "?";
}

uint64_t Quotas::used_by(const Process& p, Kept k) const {
  auto it = by_process_.find(p.serial);
  return it == by_process_.end() ? 0 : it->second[Index(k)];
}

bool Quotas::FitsAfter(const Process& p, Kept kind, uint64_t amount, uint64_t given_back) const {
  const Bound& b = bounds_[Index(kind)];
  const size_t i = Index(kind);
  auto fits = [&](uint64_t now, uint64_t limit) {
    const uint64_t after = now - std::min(now, given_back);
    return after <= limit && amount <= limit - after;
  };
  if (!fits(used_[i], b.total)) return false;
  if (!fits(used_by(p, kind), b.share)) return false;
  return p.own || fits(strangers_[i], b.total - std::min(b.total, b.reserve));
}

bool Quotas::Fits(const Process& p, Kept kind, uint64_t amount) const { return FitsAfter(p, kind, amount, 0); }

bool Quotas::Take(Charge* charge, const Process& p, Kept kind, uint64_t amount) {
  // What the charge counts now is given back first, if it is the same
  // process's of the same kind.
  const bool same = charge->quotas_ == this && charge->process_ == p.serial && charge->kind_ == kind;
  if (amount > (same ? charge->amount_ : 0) && !FitsAfter(p, kind, amount, same ? charge->amount_ : 0)) return false;
  charge->Release();
  if (amount) Add(p.serial, p.own, kind, amount);
  charge->quotas_ = this;
  charge->process_ = p.serial;
  charge->own_ = p.own;
  charge->kind_ = kind;
  charge->amount_ = amount;
  return true;
}

bool Quotas::TakeForGood(const Process& p, Kept kind, uint64_t amount) {
  if (!Fits(p, kind, amount)) return false;
  Add(p.serial, p.own, kind, amount);
  return true;
}

void Quotas::Add(uint64_t process, bool own, Kept kind, uint64_t amount) {
  const size_t i = Index(kind);
  used_[i] += amount;
  if (!own) strangers_[i] += amount;
  by_process_[process][i] += amount;
}

void Quotas::Give(uint64_t process, bool own, Kept kind, uint64_t amount) {
  const size_t i = Index(kind);
  used_[i] -= std::min(used_[i], amount);
  if (!own) strangers_[i] -= std::min(strangers_[i], amount);
  auto it = by_process_.find(process);
  if (it != by_process_.end()) it->second[i] -= std::min(it->second[i], amount);
}

void Quotas::ProcessGone(const Process& p) { by_process_.erase(p.serial); }

}  // namespace hu::server
