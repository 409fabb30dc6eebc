// A temporary unit for the audio manager's tests: the unit server and the
// device host on threads of the test process, the simulated audio chips
// loaded as ADD1:, the peer windows (conductor, THX amplifier owner) on a
// thread that keeps handling their messages, and helpers to move the
// manual clock in step with the library's worker threads.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AvManShared.h"
#include "audiomgr.h"
#include "hu/testing.h"
#include "sim/audiochips/audio_chips.h"

namespace hu::devhost {
class Board;
class DeviceHost;
}

namespace amtest {

struct Notice {
  DWORD time_ms;
  UINT msg;
  WPARAM id;
  LPARAM value;
};

// Windows of other programs on a thread with a message loop of its own.
class PeerWindows {
 public:
  PeerWindows(bool conductor, bool thx);
  ~PeerWindows();
  // WM_MICOM_SWITCH and WM_THXAMP_CTRL as they arrived, in order.
  std::vector<Notice> Notices(UINT msg) const;
  void Clear();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class AudioUnit {
 public:
  struct Options {
    bool manual_clock = true;
    bool conductor = true;
    bool thx_window = false;
    DWORD edition = 0;          // 0: no edition file
    bool settings_folder = true;  // "\NAND Flash\APP\Appls"
  };
  AudioUnit() : AudioUnit(Options()) {}
  explicit AudioUnit(Options opts);
  ~AudioUnit();

  hu::test::Unit& unit() { return *unit_; }
  hu::sim::AudioChips& chips() { return *chips_; }
  hu::devhost::Board& board();
  PeerWindows* peers() { return peers_.get(); }
  // The shared audio state, as every process sees it.
  AM_SHARED* shared();
  std::string fs() const { return unit_->fs(); }

  // Writes the edition file for an edition code.
  void SetEdition(DWORD code);

  // Opens the library and initialises audio (the amplifier thread starts).
  void OpenAndInit();
  // Opens, initialises, starts the amplifier and plays `src` (faded in).
  void Play(std::vector<BYTE> src, const std::vector<BYTE>& expect);
  // Runs the amplifier thread's start (power on, control start, working
  // check, unmute) up to its first monitor wait.
  void StartAmp();

  // Waits (real time, bounded) until some thread has armed a time-out that
  // ends `ms` from now, then moves the clock there.
  void Step(uint64_t ms);
  // True when a time-out ends `ms` from now (after waiting for it).
  bool Armed(uint64_t ms);
  // Lets at least `ms` pass in small steps, and more until no fade-in
  // runs: the threads that ramp volumes finish their work.
  void Settle(uint64_t ms = 3000);
  // Applies a source through CTL_AudioSrc and waits until every channel
  // plays what it should (the source-change thread applies it).
  void ApplySource(std::vector<BYTE> src, const std::vector<BYTE>& expect);
  // Waits in real time (bounded) for `pred`.
  static bool WaitUntil(const std::function<bool()>& pred, int timeout_ms = 5000);

  // Log lines (this process) containing `text`.
  int CountLog(const std::string& text) const;

  // Every chip access since the last ClearAccesses, of one I/O control.
  std::vector<hu::sim::ChipAccess> Accesses(uint32_t code) const;

 private:
  std::unique_ptr<hu::test::Unit> unit_;
  std::unique_ptr<hu::devhost::DeviceHost> host_;
  std::thread host_thread_;
  std::unique_ptr<PeerWindows> peers_;
  hu::sim::AudioChips* chips_ = nullptr;
};

// Holds MUTEX_AM_CONTROL on a thread of its own, as another process
// would, until it is destroyed.
class MutexHolder {
 public:
  MutexHolder();
  ~MutexHolder();

 private:
  std::atomic<bool> held_{false}, release_{false};
  std::thread thread_;
};

// Little payload helpers.
inline int Set(DWORD code, std::vector<BYTE> payload) {
  return AudiomgrSet(code, payload.empty() ? NULL : payload.data(), static_cast<DWORD>(payload.size()));
}
inline int SetNone(DWORD code) { return AudiomgrSet(code, NULL, 0); }

// TDA7419 codings, computed here from the chip's tables.
inline BYTE Att(int dB) {
  if (dB < -79) dB = -79;
  if (dB > 15) dB = 15;
  return static_cast<BYTE>(dB >= 0 ? dB : 16 - dB);
}
inline BYTE Tone(int v) { return static_cast<BYTE>(v <= 0 ? -v : v + 16); }

}  // namespace amtest
