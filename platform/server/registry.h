// The registry service: one store per unit, shared by all its processes,
// persisted as registry.txt in the unit folder.
//
// Every change is written soon after it is made, off the server's loop: the
// whole file is made from a copy of the store, written to a temporary file,
// synced, and renamed over the old one, so a crash leaves either the old
// registry or the new one. The store has a bound (kRegMaxStore), of which
// strangers' changes leave a reserve to the unit's own programs, in bytes
// and in keys and values, and a key holds a bounded number of each. Changes
// made while a write runs go out together in the next. RegFlushKey answers
// once what was changed before it is on disk. A damaged line of the file
// is logged and skipped when the server starts.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/background_save.h"
#include "server/registry_tree.h"
#include "server/server.h"

namespace hu::server {

class RegistryService : public Service {
 public:
  explicit RegistryService(Server& server);
  // Writes what is not on disk yet.
  ~RegistryService() override;
  void OnThreadGone(Conn& c) override;

  // For the server's other areas. `root` is an index into reg::kRootNames.
  const reg::Value* Query(size_t root, std::u16string_view path, std::u16string_view name);
  void Set(size_t root, std::u16string_view path, std::u16string_view name, uint32_t type,
           std::vector<uint8_t> data);

 private:
  class KeyObject;
  // The key named by a wire key number, or nullptr with `error` set.
  std::shared_ptr<reg::Key> Resolve(Conn& c, uint32_t key, int32_t& error);
  std::shared_ptr<reg::Key> Walk(const std::shared_ptr<reg::Key>& from, std::u16string_view path, bool create,
                                 bool* created);
  void Load();
  // Notes a change to be written. A write that fails leaves the change in
  // memory (the call that made it still succeeded) and save_error_ holding
  // why; the next write that succeeds, of any change or a RegFlushKey,
  // persists it.
  void Changed();
  // Hands the store to the writer unless a write is running.
  void StartSave();
  void OnSaved(uint64_t generation, int err);
  // Whether the store may count `bytes` and `entries` (keys and values)
  // more for a change of the unit's own programs (`own`) or of a
  // stranger, who leaves the reserve.
  bool MayGrow(bool own, size_t bytes, size_t entries) const;
  void TellFull(Conn& c, const char* what, const char* full = "the registry is full");

  void OnCreateKey(Conn& c, WireReader& r);
  void OnDeleteKey(Conn& c, WireReader& r);
  void OnEnumKey(Conn& c, WireReader& r);
  void OnQueryInfoKey(Conn& c, WireReader& r);
  void OnFlushKey(Conn& c, WireReader& r);
  void OnQueryValue(Conn& c, WireReader& r);
  void OnSetValue(Conn& c, WireReader& r);
  void OnDeleteValue(Conn& c, WireReader& r);
  void OnEnumValue(Conn& c, WireReader& r);
  void OnImport(Conn& c, WireReader& r);

  Server& server_;
  std::string path_;
  reg::Roots roots_;
  uint32_t save_error_ = 0;  // Win32 error of the last write of registry.txt; 0: it holds the store
  uint64_t changes_ = 0;     // generation of the store: one per change
  uint64_t saved_ = 0;       // the generation registry.txt holds
  bool save_posted_ = false;
  bool writing_ = false;     // the writer has a generation in hand
  struct FlushWaiter {
    uint32_t tid;
    uint64_t generation;  // answered once this one is written (or failed)
  };
  std::vector<FlushWaiter> flushes_;
  std::unique_ptr<BackgroundSave> writer_;
};

}  // namespace hu::server
