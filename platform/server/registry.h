// The registry service: one store per unit, shared by all its processes,
// persisted as registry.txt in the unit folder.
//
// Every change is written through at once: the whole file is written to a
// temporary file, synced, and renamed over the old one, so a crash leaves
// either the old registry or the new one. A damaged line of the file is
// logged and skipped when the server starts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/registry_tree.h"
#include "server/server.h"

namespace hu::server {

class RegistryService : public Service {
 public:
  explicit RegistryService(Server& server);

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
  // Writes registry.txt. On failure the store keeps the change in memory
  // (the call that made it still succeeds) and save_error_ holds why; the
  // next write that succeeds, of any change or a RegFlushKey, persists it.
  void Save();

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
};

}  // namespace hu::server
