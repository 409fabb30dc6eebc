/*
 * Loads stream driver libraries, hands out ids for opens on them and takes them down while other
 * threads may still be inside. The table's lock_ guards its maps and each driver's live flag, and
 * is released before a driver's own functions run. A second lock in each driver guards its count
 * of calls, so Open and Close go through Enter and Leave. Removal first takes the driver out of
 * the maps, then retires it, which runs Deinit after the last counted call. Shared pointers keep
 * the library mapped until the last user lets go.
 */
#include "devhost/drivers.h"

#include <dlfcn.h>
#include <windows.h>

#include "core/clock.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/utf.h"

namespace hu::devhost {
namespace {

// Folds ASCII letters only: 'a' (97) becomes 'A' (65), and other characters pass unchanged.
char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

bool SameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// Joins prefix and name, so "DMB" and "Init" look up "DMB_Init". The result is null when the
// library lacks that export.
template <class F>
F EntryPoint(void* lib, const std::string& prefix, const char* name) {
  return reinterpret_cast<F>(dlsym(lib, (prefix + "_" + name).c_str()));
}

}  // namespace

Driver::~Driver() {
  if (lib) dlclose(lib);
}

// A single digit is appended, which holds because Load refuses an index above 9.
std::u16string Driver::LegacyName() const {
  return prefix + static_cast<char16_t>(u'0' + index) + u':';
}

bool Driver::Enter() {
  std::lock_guard<std::mutex> g(calls_lock_);
  if (retired_) return false;
  calls_++;
  return true;
}

// Pairs with an Enter that returned true. The caller must still hold a reference to the driver,
// since Deinit may run in here on its thread.
void Driver::Leave() {
  bool deinit = false;
  {
    std::lock_guard<std::mutex> g(calls_lock_);
    if (--calls_ == 0) {
      calls_done_.notify_all();
      // Taken under calls_lock_ and run after it is released. As a retired driver admits no new
      // call, the count reaches zero once more at most, so Deinit runs once.
      deinit = deinit_pending_;
      deinit_pending_ = false;
    }
  }
  if (deinit) {
    LogText("devhost: " + ToUtf8(LegacyName()) + " its last call returned; deinitialised now");
    Deinit();
  }
}

bool Driver::Retire(uint64_t deadline_ms) {
  {
    std::unique_lock<std::mutex> lk(calls_lock_);
    retired_ = true;
    // The count is checked and deinit_pending_ set under the same lock, so the last call out
    // either ends this wait or finds the flag.
    if (!ClockWait(lk, calls_done_, deadline_ms, [&] { return calls_ == 0; })) {
      deinit_pending_ = true;
      lk.unlock();
      LogText("devhost: " + ToUtf8(LegacyName()) + " a call is still inside the driver; " + ToUtf8(prefix) +
              "_Deinit waits until it returns");
      return false;
    }
  }
  Deinit();
  return true;
}

void Driver::Deinit() { deinit(context); }

uint32_t DriverTable::Load(const std::u16string& prefix, uint32_t index, const std::u16string& dll,
                           const std::u16string& key, const void* init_arg, bool init_arg_is_key, uint32_t* error,
                           bool host_path) {
  // Three characters, one digit and a colon make up the device name that Open compares against.
  if (prefix.size() != 3 || index > 9) {
    *error = ERROR_INVALID_PARAMETER;
    return 0;
  }
  std::u16string legacy = prefix + static_cast<char16_t>(u'0' + index) + u':';
  {
    std::lock_guard<std::mutex> g(lock_);
    // An early refusal that spares loading the library. It reserves nothing, so the name is
    // checked again after Init.
    if (NameTaken(legacy)) {
      *error = ERROR_ALREADY_EXISTS;
      return 0;
    }
  }
  std::string path;
  unsigned perr = 0;
  if (host_path) {
    path = ToUtf8(dll);
  } else if (!CePathToHost(dll, &path, &perr)) {
    *error = perr ? perr : ERROR_MOD_NOT_FOUND;
    return 0;
  }
  // RTLD_NOW makes unresolved functions fail here, not in a later driver call; RTLD_LOCAL keeps
  // one driver's symbols from resolving another's.
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    LogText(std::string("devhost: cannot load ") + ToUtf8(dll) + ": " + dlerror());
    *error = ERROR_MOD_NOT_FOUND;
    return 0;
  }
  // From here the Driver owns the library, so each early return below also closes it.
  auto d = std::make_shared<Driver>();
  d->lib = lib;
  d->prefix = prefix;
  d->index = index;
  d->dll = dll;
  d->key = key;
  std::string p = ToUtf8(prefix);
  d->init = EntryPoint<PFN_DEV_INIT>(lib, p, "Init");
  d->deinit = EntryPoint<PFN_DEV_DEINIT>(lib, p, "Deinit");
  d->open = EntryPoint<PFN_DEV_OPEN>(lib, p, "Open");
  d->close = EntryPoint<PFN_DEV_CLOSE>(lib, p, "Close");
  d->read = EntryPoint<PFN_DEV_READ>(lib, p, "Read");
  d->write = EntryPoint<PFN_DEV_WRITE>(lib, p, "Write");
  d->seek = EntryPoint<PFN_DEV_SEEK>(lib, p, "Seek");
  d->iocontrol = EntryPoint<PFN_DEV_IOCONTROL>(lib, p, "IOControl");
  d->power_up = EntryPoint<PFN_DEV_POWER>(lib, p, "PowerUp");
  d->power_down = EntryPoint<PFN_DEV_POWER>(lib, p, "PowerDown");
  // Only these two are required; a missing optional entry stays null, and callers must test for
  // it, as Open does.
  if (!d->init || !d->deinit) {
    LogText("devhost: " + ToUtf8(dll) + " has no " + p + "_Init or " + p + "_Deinit");
    *error = ERROR_PROC_NOT_FOUND;
    return 0;
  }
  {
    std::lock_guard<std::mutex> g(lock_);
    // Numbers are used up even if Init then fails. The first driver gets handle 0x00D00004 and
    // active number 1, the next 0x00D00008 and 2.
    d->handle = next_handle_;
    next_handle_ += 4;
    d->active = next_active_++;
  }
  std::u16string active_key = u"Drivers\\Active\\" + ToUtf16(std::to_string(d->active));
  // Cleared so that an error left from earlier work is not reported as Init's.
  SetLastError(0);
  // RegisterDevice passes its context value itself as Init's argument;
  // ActivateDeviceEx passes the device's "\Drivers\Active" key.
  d->context = d->init(init_arg_is_key ? active_key.c_str() : static_cast<LPCWSTR>(init_arg), nullptr);
  if (!d->context) {
    DWORD e = GetLastError();
    *error = e ? e : ERROR_NOT_READY;
    return 0;
  }
  {
    std::lock_guard<std::mutex> g(lock_);
    // Another client may have loaded the same name while this one ran Init;
    // the host may be shutting down.
    if (!closed_ && !NameTaken(legacy)) {
      drivers_[d->handle] = d;
      return d->handle;
    }
    *error = closed_ ? ERROR_DEVICE_NOT_CONNECTED : ERROR_ALREADY_EXISTS;
  }
  // This driver never entered the map, so no other thread can be calling it and Deinit runs
  // without Retire.
  d->live = false;
  d->deinit(d->context);
  return 0;
}

bool DriverTable::NameTaken(const std::u16string& legacy) const {
  for (const auto& [h, d] : drivers_)
    if (SameName(d->LegacyName(), legacy)) return true;
  return false;
}

bool DriverTable::Unload(uint32_t handle, uint32_t* error) {
  uint64_t deadline = DeadlineAfter(kDriverCallWaitMs);
  std::shared_ptr<Driver> d;
  {
    std::lock_guard<std::mutex> g(lock_);
    auto it = drivers_.find(handle);
    if (it == drivers_.end()) {
      *error = ERROR_INVALID_HANDLE;
      return false;
    }
    d = it->second;
    drivers_.erase(it);
    // Cleared under the same lock that Open takes to add its entry, so no open can slip in after
    // the sweep below.
    d->live = false;
    // Handles still open on it fail from now on; their driver state is gone.
    for (auto o = opens_.begin(); o != opens_.end();) {
      if (o->second->driver == d) o = opens_.erase(o);
      else ++o;
    }
  }
  // Called without lock_, because an Open in flight needs that lock to finish. The result is still
  // true when Deinit has been put off.
  d->Retire(deadline);
  return true;
}

uint32_t DriverTable::Open(const std::u16string& name, uint32_t access, uint32_t share, uint32_t pid,
                           uint32_t* error) {
  std::shared_ptr<Driver> d;
  {
    std::lock_guard<std::mutex> g(lock_);
    for (const auto& [h, drv] : drivers_)
      if (SameName(drv->LegacyName(), name)) d = drv;
  }
  if (!d) {
    *error = ERROR_FILE_NOT_FOUND;
    return 0;
  }
  if (!d->open) {
    *error = ERROR_NOT_SUPPORTED;
    return 0;
  }
  // The device may have been retired since the lookup released lock_; the reference in d keeps the
  // object valid but does not admit a call.
  if (!d->Enter()) {
    *error = ERROR_DEVICE_NOT_CONNECTED;
    return 0;
  }
  SetLastError(0);
  DWORD_PTR ctx = d->open(d->context, access, share);
  if (!ctx) {
    DWORD e = GetLastError();
    d->Leave();
    *error = e ? e : ERROR_OPEN_FAILED;
    return 0;
  }
  auto o = std::make_shared<OpenDevice>();
  o->driver = d;
  o->context = ctx;
  o->pid = pid;
  uint32_t id = 0;
  {
    std::lock_guard<std::mutex> g(lock_);
    // XXX_Open ran without lock_, so the device may have been removed meanwhile; id then stays 0.
    if (d->live) {
      id = next_open_++;
      opens_[id] = o;
    }
  }
  // Removed meanwhile: its Deinit waits for this call, which closes what it
  // opened first.
  if (!id && d->close) d->close(ctx);
  d->Leave();
  if (!id) *error = ERROR_DEVICE_NOT_CONNECTED;
  return id;
}

bool DriverTable::Close(uint32_t id, uint32_t* error) {
  std::shared_ptr<OpenDevice> o;
  {
    std::lock_guard<std::mutex> g(lock_);
    auto it = opens_.find(id);
    if (it == opens_.end()) {
      // A handle whose driver was deactivated: closing it only forgets it.
      *error = ERROR_INVALID_HANDLE;
      return false;
    }
    o = it->second;
    // Erased before the driver is called, so of two threads closing the same id only one reaches
    // XXX_Close.
    opens_.erase(it);
  }
  // A driver being removed gets no more calls: its Deinit releases it all.
  if (o->driver->close && o->driver->Enter()) {
    o->driver->close(o->context);
    o->driver->Leave();
  }
  return true;
}

// The returned reference keeps the driver object alive, but does not hold off Deinit; a call into
// the driver still needs Enter.
std::shared_ptr<OpenDevice> DriverTable::Find(uint32_t id) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = opens_.find(id);
  return it == opens_.end() ? nullptr : it->second;
}

// Ids are collected first because Close takes lock_ itself and erases from the map. An id that
// another thread closes in between just fails there, and the error is dropped.
void DriverTable::CloseAllOf(uint32_t pid) {
  std::vector<uint32_t> ids;
  {
    std::lock_guard<std::mutex> g(lock_);
    for (const auto& [id, o] : opens_)
      if (o->pid == pid) ids.push_back(id);
  }
  uint32_t error;
  for (uint32_t id : ids) Close(id, &error);
}

// Gives one element per open handle, so a process with three handles appears three times.
std::vector<uint32_t> DriverTable::Pids() {
  std::lock_guard<std::mutex> g(lock_);
  std::vector<uint32_t> v;
  for (const auto& [id, o] : opens_) v.push_back(o->pid);
  return v;
}

std::vector<DriverTable::Entry> DriverTable::List() {
  std::lock_guard<std::mutex> g(lock_);
  std::vector<Entry> v;
  for (const auto& [h, d] : drivers_) {
    // Opens are counted by scanning them all for each driver, under one lock, so the counts and
    // the devices agree.
    uint32_t n = 0;
    for (const auto& [id, o] : opens_)
      if (o->driver == d) n++;
    v.push_back({h, d->active, n, d->LegacyName(), d->dll, d->key});
  }
  return v;
}

std::shared_ptr<Driver> DriverTable::DriverOf(uint32_t handle) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = drivers_.find(handle);
  return it == drivers_.end() ? nullptr : it->second;
}

void DriverTable::UnloadAll() {
  // One wait for every driver's calls, not one after another.
  uint64_t deadline = DeadlineAfter(kDriverCallWaitMs);
  std::vector<std::shared_ptr<Driver>> all;
  {
    std::lock_guard<std::mutex> g(lock_);
    // Set together with emptying the maps: a Load still inside Init sees it afterwards and
    // deinitialises its own driver.
    closed_ = true;
    for (const auto& [h, d] : drivers_) {
      d->live = false;
      all.push_back(d);
    }
    drivers_.clear();
    opens_.clear();
  }
  for (const auto& d : all) d->Retire(deadline);
}

}  // namespace hu::devhost
