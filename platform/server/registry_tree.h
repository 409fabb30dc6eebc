// The registry's keys and values in memory.
//
// Names compare case-insensitively and keep the spelling they were created
// with. Subkeys are kept in name order, so enumeration and the file are
// stable; values keep the order in which they were first set.
#pragma once

#include <stdint.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hu::server::reg {

struct Value {
  std::u16string name;
  uint32_t type = 0;
  std::vector<uint8_t> data;  // exactly the bytes written
};

// What the store counts for a key and for a value against its bound: their
// names and data, and a little for each.
size_t KeyBytes(std::u16string_view name);
size_t ValueBytes(std::u16string_view name, size_t data_size);

class Key {
 public:
  explicit Key(std::u16string name, Key* parent = nullptr);

  const std::u16string& name() const { return name_; }
  Key* parent() const { return parent_; }
  bool deleted() const { return deleted_; }

  const std::vector<std::shared_ptr<Key>>& subkeys() const { return subkeys_; }
  std::shared_ptr<Key> FindSub(std::u16string_view name) const;
  // The existing subkey of that name, or a new one.
  std::shared_ptr<Key> AddSub(std::u16string_view name, bool* created = nullptr);
  // Takes the subkey out and marks it and everything below it deleted, so
  // that handles still open on them fail with ERROR_KEY_DELETED.
  bool RemoveSub(std::u16string_view name);

  const std::vector<Value>& values() const { return values_; }
  const Value* FindValue(std::u16string_view name) const;
  void SetValue(std::u16string_view name, uint32_t type, std::vector<uint8_t> data);
  bool RemoveValue(std::u16string_view name);

  // The path below its root ("SOFTWARE\KVO"); "" for a root.
  std::u16string Path() const;
  // Levels below its root: 0 for a root, 1 for a key right below one.
  size_t Depth() const;

  // What this key and everything below it count (KeyBytes, ValueBytes; a
  // root's own name counts nothing).
  size_t TreeBytes() const { return tree_bytes_; }
  // The keys and values below this key (a root's own key not counted).
  size_t TreeEntries() const { return tree_entries_; }
  // How much more the store would count after SetValue(name, ..., data
  // of `data_size` bytes), or after AddSub of each name of `path` in turn
  // below this key; negative when it would count less. `entries`: the
  // keys or values that would be new.
  int64_t SetValueGrowth(std::u16string_view name, size_t data_size, size_t* entries = nullptr) const;
  size_t AddPathGrowth(const std::vector<std::u16string>& path, size_t* entries = nullptr) const;
  // Whether a key holds room for the value `name` (kRegMaxKeyEntries
  // values), or each key on `path` below this one for the next (as many
  // subkeys).
  bool HasRoomForValue(std::u16string_view name) const;
  bool HasRoomForPath(const std::vector<std::u16string>& path) const;

  // A copy of this key and everything below it, for a reader on another
  // thread while this one changes.
  std::shared_ptr<Key> Copy(Key* parent = nullptr) const;

 private:
  void MarkDeleted();
  // Adds `delta` bytes and `entries` to this key's counts and to those of
  // every key above it.
  void Count(int64_t delta, int64_t entries = 0);
  // Where the value `name` is in values_ (or would be put) in index_.
  std::vector<uint32_t>::const_iterator ValueAt(std::u16string_view name) const;

  std::u16string name_;
  Key* parent_;
  bool deleted_ = false;
  std::vector<std::shared_ptr<Key>> subkeys_;
  std::vector<Value> values_;
  // values_ positions in name order: a value is found without reading
  // every name of its key (a key of many values took minutes to load).
  std::vector<uint32_t> index_;
  size_t tree_bytes_ = 0;
  size_t tree_entries_ = 0;
};

// The four roots, in the order of the HKEY_* numbers.
constexpr size_t kRootCount = 4;
extern const char* const kRootNames[kRootCount];  // "HKEY_CLASSES_ROOT", ...
using Roots = std::array<std::shared_ptr<Key>, kRootCount>;
Roots MakeRoots();
Roots CopyRoots(const Roots& roots);
// What the whole store counts.
size_t StoreBytes(const Roots& roots);
size_t StoreEntries(const Roots& roots);
// The root index of a name such as "HKEY_LOCAL_MACHINE", or -1.
int RootIndex(std::u16string_view name);

bool NameEqual(std::u16string_view a, std::u16string_view b);
// < 0, 0, > 0 as a case-insensitive comparison.
int NameCompare(std::u16string_view a, std::u16string_view b);

// Splits a subkey path at "\"; empty components (a leading "\", a doubled
// one) are skipped. False when a name or the path is too long.
bool SplitPath(std::u16string_view path, std::vector<std::u16string>& parts);

}  // namespace hu::server::reg
