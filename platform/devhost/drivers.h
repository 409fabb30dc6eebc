// Stream drivers loaded by the device host: one instance per device name
// ("DMB0:"), shared by every process of the unit, each open handle with the
// open context that the driver's XXX_Open returned.
#pragma once

#include <devload.h>
#include <stdint.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hu::devhost {

struct Driver {
  ~Driver();  // unloads the library once nothing uses it any more
  void* lib = nullptr;
  std::u16string prefix;  // "DMB"
  uint32_t index = 0;
  std::u16string dll;     // CE path as given
  std::u16string key;     // registry key it was activated from, or ""
  uint32_t handle = 0;    // device handle (unit-wide)
  uint32_t active = 0;    // its "\Drivers\Active" number
  DWORD_PTR context = 0;  // XXX_Init's result
  bool live = true;       // false once deinitialised
  PFN_DEV_INIT init = nullptr;
  PFN_DEV_DEINIT deinit = nullptr;
  PFN_DEV_OPEN open = nullptr;
  PFN_DEV_CLOSE close = nullptr;
  PFN_DEV_READ read = nullptr;
  PFN_DEV_WRITE write = nullptr;
  PFN_DEV_SEEK seek = nullptr;
  PFN_DEV_IOCONTROL iocontrol = nullptr;
  PFN_DEV_POWER power_up = nullptr;
  PFN_DEV_POWER power_down = nullptr;

  std::u16string LegacyName() const;  // "DMB0:"

  // Calls into the driver are counted, so that XXX_Deinit never frees
  // what a call still uses. Enter admits a call (false once the device is
  // being removed); Leave ends it.
  bool Enter();
  void Leave();
  // Admits no new call and waits for those in flight until the unit clock
  // reaches `deadline_ms`, then runs XXX_Deinit. A call still inside then
  // (a Read waiting for data that never comes) is logged and Deinit is put
  // off until it returns: false.
  bool Retire(uint64_t deadline_ms);

 private:
  void Deinit();

  std::mutex calls_lock_;
  std::condition_variable calls_done_;
  uint32_t calls_ = 0;
  bool retired_ = false;
  bool deinit_pending_ = false;  // the last call out runs Deinit
};

struct OpenDevice {
  std::shared_ptr<Driver> driver;
  DWORD_PTR context = 0;
  uint32_t pid = 0;  // the process that opened it
};

class DriverTable {
 public:
  // Loads the library (a CE path; with `host_path`, a path on the host:
  // only the unit's configuration names those), calls XXX_Init with
  // `init_arg` and adds the device. Returns the device handle, or 0 with
  // `*error` set.
  uint32_t Load(const std::u16string& prefix, uint32_t index, const std::u16string& dll, const std::u16string& key,
                const void* init_arg, bool init_arg_is_key, uint32_t* error, bool host_path = false);
  // Removes the device: its handles fail from now on. XXX_Deinit runs once
  // the calls in flight have returned (even with handles open); the wait
  // is bounded (Driver::Retire).
  bool Unload(uint32_t handle, uint32_t* error);

  // Opens "XXXn:"; 0 with `*error` set on failure.
  uint32_t Open(const std::u16string& name, uint32_t access, uint32_t share, uint32_t pid, uint32_t* error);
  bool Close(uint32_t id, uint32_t* error);
  // The open device behind `id`; nullptr when the id is unknown or its
  // driver was deinitialised.
  std::shared_ptr<OpenDevice> Find(uint32_t id);
  // Closes every handle that process `pid` left open.
  void CloseAllOf(uint32_t pid);
  std::vector<uint32_t> Pids();

  struct Entry {
    uint32_t handle, active, opens;
    std::u16string legacy, dll, key;
  };
  std::vector<Entry> List();
  std::shared_ptr<Driver> DriverOf(uint32_t handle);

  // Unloads every driver, with one bounded wait for all their calls in
  // flight, and loads none from then on (host shutdown).
  void UnloadAll();

 private:
  bool NameTaken(const std::u16string& legacy) const;  // lock_ held

  std::mutex lock_;
  std::map<uint32_t, std::shared_ptr<Driver>> drivers_;  // by device handle
  std::map<uint32_t, std::shared_ptr<OpenDevice>> opens_;  // by open id
  uint32_t next_handle_ = 0x00D00004;
  uint32_t next_open_ = 1;
  uint32_t next_active_ = 1;
  bool closed_ = false;  // UnloadAll has run
};

// How long removing a device waits for the calls in flight into its driver.
constexpr uint32_t kDriverCallWaitMs = 2000;

}  // namespace hu::devhost
