/*
 * Keeps the registry in memory as a tree of keys, with subkeys sorted by name and values found
 * through a sorted index. Each key carries running totals of the bytes and entries in its subtree;
 * changes pass up the parent links, so the size of the store is known without a walk. The methods
 * that change the tree check no limits, so callers must ask the growth and room methods first. A
 * removed key is cut off from its parents but lives on while a shared pointer holds it.
 */
#include "server/registry_tree.h"

#include <algorithm>

#include "protocol/registry.h"

namespace hu::server::reg {
namespace {

// Folds the letters of ASCII and Latin-1 to lower case: the names the
// system uses are ASCII, and this keeps the order and equality of every
// name the same on every host, whatever its locale.
char16_t Fold(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  // 0xD7 is the multiplication sign, which has no lower case; 32 above it lies the division sign.
  // C9 becomes E9.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}

}  // namespace

size_t KeyBytes(std::u16string_view name) { return 64 + name.size() * sizeof(char16_t); }
size_t ValueBytes(std::u16string_view name, size_t data_size) { return 32 + name.size() * sizeof(char16_t) + data_size; }

const char* const kRootNames[kRootCount] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                            "HKEY_USERS"};

// The binary searches below rely on this order. Units are compared by number after folding, and a
// name that is the start of the other comes first: abc, ABCD, abd.
int NameCompare(std::u16string_view a, std::u16string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; i++) {
    char16_t x = Fold(a[i]), y = Fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool NameEqual(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && NameCompare(a, b) == 0;
}

Roots MakeRoots() {
  Roots roots;
  for (size_t i = 0; i < kRootCount; i++) {
    std::u16string name;
    for (const char* p = kRootNames[i]; *p; p++) name.push_back(static_cast<char16_t>(*p));
    roots[i] = std::make_shared<Key>(name);
  }
  return roots;
}

Roots CopyRoots(const Roots& roots) {
  Roots copy;
  for (size_t i = 0; i < kRootCount; i++) copy[i] = roots[i]->Copy();
  return copy;
}

size_t StoreBytes(const Roots& roots) {
  size_t n = 0;
  for (const auto& r : roots) n += r->TreeBytes();
  return n;
}

size_t StoreEntries(const Roots& roots) {
  size_t n = 0;
  for (const auto& r : roots) n += r->TreeEntries();
  return n;
}

int RootIndex(std::u16string_view name) {
  for (size_t i = 0; i < kRootCount; i++) {
    std::u16string root;
    for (const char* p = kRootNames[i]; *p; p++) root.push_back(static_cast<char16_t>(*p));
    if (NameEqual(root, name)) return static_cast<int>(i);
  }
  return -1;
}

// Empty parts are dropped, so a leading, trailing or doubled backslash does no harm. On false
// `parts` may hold the names found before the failure.
bool SplitPath(std::u16string_view path, std::vector<std::u16string>& parts) {
  parts.clear();
  if (path.size() > op::kRegMaxKeyPath) return false;
  std::u16string current;
  for (char16_t c : path) {
    if (c == u'\\') {
      if (!current.empty()) parts.push_back(std::move(current));
      current.clear();
      continue;
    }
    current.push_back(c);
    if (current.size() > op::kRegMaxKeyName) return false;
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return true;
}

Key::Key(std::u16string name, Key* parent) : name_(std::move(name)), parent_(parent) {
  if (parent_) {
    tree_bytes_ = KeyBytes(name_);
    tree_entries_ = 1;
  }
}

// Applies a change to this key and its ancestors up to the root. The amounts are signed, since
// removals and shrinking data take away. A removed key has no parent, so changes to it no longer
// reach the store's totals.
void Key::Count(int64_t delta, int64_t entries) {
  for (Key* k = this; k; k = k->parent_) {
    k->tree_bytes_ = static_cast<size_t>(static_cast<int64_t>(k->tree_bytes_) + delta);
    k->tree_entries_ = static_cast<size_t>(static_cast<int64_t>(k->tree_entries_) + entries);
  }
}

std::shared_ptr<Key> Key::FindSub(std::u16string_view name) const {
  auto it = std::lower_bound(subkeys_.begin(), subkeys_.end(), name,
                             [](const std::shared_ptr<Key>& k, std::u16string_view n) {
                               return NameCompare(k->name(), n) < 0;
                             });
  if (it != subkeys_.end() && NameEqual((*it)->name(), name)) return *it;
  return nullptr;
}

std::shared_ptr<Key> Key::AddSub(std::u16string_view name, bool* created) {
  auto it = std::lower_bound(subkeys_.begin(), subkeys_.end(), name,
                             [](const std::shared_ptr<Key>& k, std::u16string_view n) {
                               return NameCompare(k->name(), n) < 0;
                             });
  if (it != subkeys_.end() && NameEqual((*it)->name(), name)) {
    if (created) *created = false;
    return *it;
  }
  auto k = std::make_shared<Key>(std::u16string(name), this);
  subkeys_.insert(it, k);
  Count(static_cast<int64_t>(k->tree_bytes_), 1);
  if (created) *created = true;
  return k;
}

bool Key::RemoveSub(std::u16string_view name) {
  for (auto it = subkeys_.begin(); it != subkeys_.end(); ++it) {
    if (NameEqual((*it)->name(), name)) {
      // The whole subtree's totals come off here in one step, so MarkDeleted need not count.
      // Marking comes before erase, which frees the key if nobody else holds it.
      Count(-static_cast<int64_t>((*it)->tree_bytes_), -static_cast<int64_t>((*it)->tree_entries_));
      (*it)->MarkDeleted();
      subkeys_.erase(it);
      return true;
    }
  }
  return false;
}

void Key::MarkDeleted() {
  deleted_ = true;
  // The parent link is a plain pointer. Clearing it throughout the subtree keeps a key that is
  // still held from reaching a parent that has been freed.
  parent_ = nullptr;
  for (auto& k : subkeys_) k->MarkDeleted();
}

// index_ holds positions in values_, sorted by name. For an absent name the result is the place to
// insert it, so callers must compare the name again.
std::vector<uint32_t>::const_iterator Key::ValueAt(std::u16string_view name) const {
  return std::lower_bound(index_.begin(), index_.end(), name, [this](uint32_t i, std::u16string_view n) {
    return NameCompare(values_[i].name, n) < 0;
  });
}

const Value* Key::FindValue(std::u16string_view name) const {
  auto at = ValueAt(name);
  return at != index_.end() && NameEqual(values_[*at].name, name) ? &values_[*at] : nullptr;
}

void Key::SetValue(std::u16string_view name, uint32_t type, std::vector<uint8_t> data) {
  size_t entries = 0;
  // Counted before the change, because SetValueGrowth needs the old value to work out the
  // difference.
  Count(SetValueGrowth(name, data.size(), &entries), static_cast<int64_t>(entries));
  auto at = ValueAt(name);
  if (at != index_.end() && NameEqual(values_[*at].name, name)) {
    Value& v = values_[*at];
    v.type = type;
    v.data = std::move(data);
    return;
  }
  // Values keep the order they were first set in; the index keeps names'.
  index_.insert(at, static_cast<uint32_t>(values_.size()));
  values_.push_back(Value{std::u16string(name), type, std::move(data)});
}

bool Key::RemoveValue(std::u16string_view name) {
  auto at = ValueAt(name);
  if (at == index_.end() || !NameEqual(values_[*at].name, name)) return false;
  const uint32_t gone = *at;
  Count(-static_cast<int64_t>(ValueBytes(values_[gone].name, values_[gone].data.size())), -1);
  values_.erase(values_.begin() + gone);
  index_.erase(at);
  // Positions after the removed one move down. Removing position 1 of three leaves 0 and 2 in the
  // index, and the 2 must become 1.
  for (uint32_t& i : index_)
    if (i > gone) i--;
  return true;
}

int64_t Key::SetValueGrowth(std::u16string_view name, size_t data_size, size_t* entries) const {
  // A value set again keeps the spelling it was first set with.
  const Value* old = FindValue(name);
  if (entries) *entries = old ? 0 : 1;
  const int64_t now = old ? static_cast<int64_t>(ValueBytes(old->name, old->data.size())) : 0;
  return static_cast<int64_t>(ValueBytes(old ? std::u16string_view(old->name) : name, data_size)) - now;
}

size_t Key::AddPathGrowth(const std::vector<std::u16string>& path, size_t* entries) const {
  size_t growth = 0;
  if (entries) *entries = 0;
  const Key* at = this;
  std::shared_ptr<Key> held;
  for (const std::u16string& name : path) {
    if (at) {
      held = at->FindSub(name);
      at = held.get();
    }
    // Below a missing key the rest is missing too. With A present, the path A\B\C adds B and C: 66
    // + 66 bytes and 2 entries.
    if (!at) {
      growth += KeyBytes(name);
      if (entries) ++*entries;
    }
  }
  return growth;
}

bool Key::HasRoomForValue(std::u16string_view name) const {
  // A full key still takes a value it already holds, as that adds no entry.
  return values_.size() < op::kRegMaxKeyEntries || FindValue(name);
}

bool Key::HasRoomForPath(const std::vector<std::u16string>& path) const {
  const Key* at = this;
  std::shared_ptr<Key> held;
  for (const std::u16string& name : path) {
    held = at->FindSub(name);
    if (!held) return at->subkeys_.size() < op::kRegMaxKeyEntries;  // the keys below are new: empty
    at = held.get();
  }
  return true;
}

std::shared_ptr<Key> Key::Copy(Key* parent) const {
  auto copy = std::make_shared<Key>(name_, parent);
  copy->values_ = values_;
  copy->index_ = index_;
  // The totals are copied, not counted, as the parent's copied total already includes this key.
  // Subkeys are copied in order, so the list stays sorted.
  copy->tree_bytes_ = tree_bytes_;
  copy->tree_entries_ = tree_entries_;
  copy->subkeys_.reserve(subkeys_.size());
  for (const auto& sub : subkeys_) copy->subkeys_.push_back(sub->Copy(copy.get()));
  return copy;
}

size_t Key::Depth() const {
  size_t depth = 0;
  for (const Key* k = this; k->parent_; k = k->parent_) depth++;
  return depth;
}

std::u16string Key::Path() const {
  std::vector<const Key*> chain;
  // Collected from the key upwards and joined in reverse. The root's name is left out, so a root
  // gives an empty path.
  for (const Key* k = this; k && k->parent_; k = k->parent_) chain.push_back(k);
  std::u16string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty()) path.push_back(u'\\');
    path += (*it)->name_;
  }
  return path;
}

}  // namespace hu::server::reg
