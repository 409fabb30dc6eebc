/*
 * Keeps the unit's registry as a tree of keys in memory, answers the programs' registry requests
 * from it and saves it to one text file. Load fills the tree before the request handlers are set
 * up. A handler reads its request, turns the handle into a key with Resolve, checks growth with
 * MayGrow before it adds anything, and then replies. A change raises the counter changes_ through
 * Changed, which posts StartSave; the writer works from a copy and OnSaved moves saved_ up to what
 * was written. The gap between changes_ and saved_ tells what is still unwritten, and flush
 * requests wait on it.
 */
#include "server/registry.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <winerror.h>

#include <algorithm>

#include "core/file_open.h"
#include "core/file_ops.h"
#include "core/utf.h"
#include "protocol/registry.h"
#include "server/objects.h"
#include "server/registry_text.h"
#include "server/services.h"

namespace hu::server {
namespace {

// The dispositions RegCreateKeyEx reports to its caller, sent back in the reply to a create
// request.
constexpr uint32_t kCreatedNewKey = 1;
constexpr uint32_t kOpenedExistingKey = 2;

// A damaged text logs its first lines, then their number: a file of
// something else altogether would fill the log.
constexpr size_t kDamagedLinesLogged = 10;

}  // namespace

// An open key in a process's handle table. It keeps the key alive after a
// delete, so that the handle can report ERROR_KEY_DELETED.
class RegistryService::KeyObject : public Object {
 public:
  // The object type is kNone, so Resolve recognises a key handle by its C++ class with
  // dynamic_cast, not by type().
  explicit KeyObject(std::shared_ptr<reg::Key> key) : Object(op::ObjectType::kNone), key_(std::move(key)) {}
  // A key has no signalled state, so a wait on its handle is not satisfied by the key.
  bool IsSignalled(const Conn&) const override { return false; }
  const std::shared_ptr<reg::Key>& key() const { return key_; }

 private:
  std::shared_ptr<reg::Key> key_;
};

std::unique_ptr<Service> MakeRegistryService(Server& s) { return std::make_unique<RegistryService>(s); }

// The order matters: the stored text is loaded before the writer exists and before a request can
// arrive, so no program sees a half-filled tree and no save can replace the file before it was
// read.
RegistryService::RegistryService(Server& server) : server_(server), roots_(reg::MakeRoots()) {
  path_ = server.options().unit_root + "/registry.txt";
  Load();
  // The callback hands its result over through PostFromThread, so OnSaved changes writing_, saved_
  // and flushes_ on the server's loop and these fields need no lock.
  writer_ = std::make_unique<BackgroundSave>(path_, 0600, [this](uint64_t generation, int err) {
    server_.PostFromThread([this, generation, err] { OnSaved(generation, err); });
  });
  server.Handle(op::kRegCreateKey, [this](Conn& c, WireReader& r, WireMessage&) { OnCreateKey(c, r); });
  server.Handle(op::kRegDeleteKey, [this](Conn& c, WireReader& r, WireMessage&) { OnDeleteKey(c, r); });
  server.Handle(op::kRegEnumKey, [this](Conn& c, WireReader& r, WireMessage&) { OnEnumKey(c, r); });
  server.Handle(op::kRegQueryInfoKey, [this](Conn& c, WireReader& r, WireMessage&) { OnQueryInfoKey(c, r); });
  server.Handle(op::kRegFlushKey, [this](Conn& c, WireReader& r, WireMessage&) { OnFlushKey(c, r); });
  server.Handle(op::kRegQueryValue, [this](Conn& c, WireReader& r, WireMessage&) { OnQueryValue(c, r); });
  // This request and the import below carry large payloads, so each gets a body limit of its own:
  // the payload's largest size plus kMaxRequestBody for the fields around it.
  server.Handle(op::kRegSetValue, [this](Conn& c, WireReader& r, WireMessage&) { OnSetValue(c, r); },
                 op::kRegMaxValueSize + kMaxRequestBody);
  server.Handle(op::kRegDeleteValue, [this](Conn& c, WireReader& r, WireMessage&) { OnDeleteValue(c, r); });
  server.Handle(op::kRegEnumValue, [this](Conn& c, WireReader& r, WireMessage&) { OnEnumValue(c, r); });
  server.Handle(op::kRegImport, [this](Conn& c, WireReader& r, WireMessage&) { OnImport(c, r); },
                 op::kRegMaxImport + kMaxRequestBody);
}

// Fills roots_ directly and leaves changes_ alone, so loading by itself schedules no write. A file
// that does not exist is normal; one that cannot be read leaves the registry empty.
void RegistryService::Load() {
  std::string text;
  const std::string bad = path_ + ".bad";
  if (int err = ReadUnitFile(path_, &text)) {
    if (err == ENOENT) return;  // a new unit: an empty registry
    // The next save would replace what could not be read: it goes aside.
    server_.Log("registry.txt: cannot read it: %s; the unit starts with an empty registry", UnitFileError(err).c_str());
    if (rename(path_.c_str(), bad.c_str()) != 0) {
      server_.Log("registry.txt: cannot keep it as registry.txt.bad: %s", strerror(errno));
      return;
    }
    SyncHostFolder(server_.options().unit_root);
    server_.Log("registry.txt: kept as registry.txt.bad");
    return;
  }
  size_t refused = 0;
  // A file that grew past the bound (written before there was one) loads
  // what fits; the rest is kept in registry.txt.bad with the damaged lines.
  reg::FromText(
      text, roots_,
      [&](size_t line, const char* why) {
        // Counts each refused line but logs only the first ten: with 25 damaged lines, ten are
        // told one by one and the closing message gives 25.
        if (++refused <= kDamagedLinesLogged) server_.Log("registry.txt:%zu: %s; line skipped", line, why);
      },
      [this](size_t bytes) { return MayGrow(true, bytes); });
  // With nothing refused, the tree holds what the file says and no copy of it is needed.
  if (!refused) return;
  // The next save writes what was read: the file as it stood is kept.
  int err = ReplaceHostFile(bad, bad + ".tmp", text.data(), text.size(), 0600);
  server_.Log("registry.txt: %zu damaged lines skipped; %s%s", refused,
              err ? "cannot keep the file as registry.txt.bad: " : "the file is kept as registry.txt.bad",
              err ? strerror(err) : "");
}

RegistryService::~RegistryService() {
  // The write in hand ends first; what changed after it is written here.
  writer_.reset();
  // saved_ moves only in OnSaved. If the last write ended but its posted OnSaved has not run, the
  // two counters still differ and the store is written once more, which costs time but loses
  // nothing.
  if (changes_ == saved_) return;
  const std::string text = reg::ToText(roots_);
  if (int err = ReplaceHostFile(path_, path_ + ".tmp", text.data(), text.size(), 0600))
    server_.Log("registry: cannot replace %s: %s", path_.c_str(), strerror(err));
}

// To be called after the tree has changed, on the loop. changes_ numbers the states of the store:
// three values set in one round may take it from 4 to 7, while only the first posts a StartSave,
// which then writes state 7.
void RegistryService::Changed() {
  changes_++;
  // Every change of this round of the loop goes out in one write.
  if (save_posted_) return;
  save_posted_ = true;
  server_.Post([this] { StartSave(); });
}

// Starts at most one write at a time. The flag is cleared first, so a change made from here on
// posts a new save even while this one is being written.
void RegistryService::StartSave() {
  save_posted_ = false;
  if (writing_) return;  // OnSaved starts the next
  writing_ = true;
  // The text of a store near its bound takes a while to make: the loop
  // only copies the store, the writer makes the text from the copy.
  auto copy = std::make_shared<const reg::Roots>(reg::CopyRoots(roots_));
  // The copy and the value of changes_ are taken in the same call on the loop, so the generation
  // names exactly the state the copy holds. Changes made during the write get higher numbers.
  writer_->Save([copy] { return reg::ToText(*copy); }, changes_);
}

// Tells whether the store may grow by this many bytes. Processes that are not the unit's own must
// leave kRegReservedStore free. Testing now against the limit first keeps the unsigned subtraction
// from wrapping when the store is already past it: with a limit of 1000 and 900 in use, 100 more
// bytes fit and 101 do not.
bool RegistryService::MayGrow(bool own, size_t bytes) const {
  const size_t limit = own ? op::kRegMaxStore : op::kRegMaxStore - op::kRegReservedStore;
  const size_t now = reg::StoreBytes(roots_);
  return now <= limit && bytes <= limit - now;
}

void RegistryService::TellFull(Conn& c, const char* what) {
  server_.LogRequest(c, "registry: %s from %s (pid %u) refused: the registry is full (%zu bytes)", what,
                     c.process->name.c_str(), c.process->pid, reg::StoreBytes(roots_));
}

// Takes the result of one write. saved_ becomes the generation that was written, not changes_,
// which may have moved on since.
void RegistryService::OnSaved(uint64_t generation, int err) {
  writing_ = false;
  if (err) {
    save_error_ = Win32ErrorFromErrno(err);
    server_.Log("registry: cannot replace %s: %s", path_.c_str(), strerror(err));
  } else {
    save_error_ = 0;
    saved_ = generation;
  }
  // A flush is answered by the write that covers it, or by its failure.
  std::vector<FlushWaiter> waiting;
  // Say state 5 was written while a flush waits for 7: it stays in the list, and since changes_ is
  // past saved_ a further write starts below. That write's result answers it. A waiter whose
  // thread can no longer be found is dropped without a reply.
  for (const FlushWaiter& f : flushes_) {
    if (f.generation > generation) {
      waiting.push_back(f);
    } else if (Conn* c = server_.FindThread(f.tid)) {
      server_.Reply(*c, static_cast<int32_t>(save_error_));
    }
  }
  flushes_.swap(waiting);
  // After a failure the next change or flush tries again; a flush that
  // waits for a later change is answered by a write of its own.
  if (changes_ != saved_ && (!err || !flushes_.empty())) StartSave();
}

// Forgets the flushes of an ended thread. Left in the list, they could make OnSaved repeat a
// failing write with nobody to answer.
void RegistryService::OnThreadGone(Conn& c) {
  flushes_.erase(std::remove_if(flushes_.begin(), flushes_.end(), [&](const FlushWaiter& f) { return f.tid == c.tid; }),
                 flushes_.end());
}

// Turns a key number from a request into a key. The numbers from kRegRootFirst on are the
// predefined roots, so kRegRootFirst + 2 is roots_[2]; others are looked up in the caller's own
// handle table. On nullptr, error holds the code to reply with; otherwise it is left untouched.
std::shared_ptr<reg::Key> RegistryService::Resolve(Conn& c, uint32_t key, int32_t& error) {
  if (key >= op::kRegRootFirst && key < op::kRegRootFirst + op::kRegRootCount) return roots_[key - op::kRegRootFirst];
  auto* obj = dynamic_cast<KeyObject*>(c.process->GetHandle(key).get());
  if (!obj) {
    error = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  if (obj->key()->deleted()) {
    error = ERROR_KEY_DELETED;
    return nullptr;
  }
  return obj->key();
}

// Follows a path part by part from a key, adding missing keys if create is set. A path without
// parts gives the starting key itself. It checks neither depth nor the store's bound; OnCreateKey
// does that before it calls.
std::shared_ptr<reg::Key> RegistryService::Walk(const std::shared_ptr<reg::Key>& from, std::u16string_view path,
                                                bool create, bool* created) {
  std::vector<std::u16string> parts;
  if (!reg::SplitPath(path, parts)) return nullptr;
  std::shared_ptr<reg::Key> key = from;
  if (created) *created = false;
  for (const std::u16string& p : parts) {
    // Below a key that was just made nothing exists yet, so once one part is new the later ones
    // are too, and created still tells after the last part whether anything was added.
    std::shared_ptr<reg::Key> next = create ? key->AddSub(p, created) : key->FindSub(p);
    if (!next) return nullptr;
    key = std::move(next);
  }
  return key;
}

// For lookups inside the server, with a root's index instead of a handle. The pointer leads into
// the store, so use it before that key or value changes.
const reg::Value* RegistryService::Query(size_t root, std::u16string_view path, std::u16string_view name) {
  if (root >= reg::kRootCount) return nullptr;
  std::shared_ptr<reg::Key> key = Walk(roots_[root], path, false, nullptr);
  return key ? key->FindValue(name) : nullptr;
}

// For changes made by the server itself: it creates the missing keys and schedules the save, but
// does not ask MayGrow, and it reports nothing to the caller.
void RegistryService::Set(size_t root, std::u16string_view path, std::u16string_view name, uint32_t type,
                          std::vector<uint8_t> data) {
  if (root >= reg::kRootCount) return;
  std::shared_ptr<reg::Key> key = Walk(roots_[root], path, true, nullptr);
  if (!key) return;
  key->SetValue(name, type, std::move(data));
  Changed();
}

// Opens a key, or creates it with the missing keys above it when the create byte is not zero.
// Depth and growth are checked for the whole path before Walk adds the first key, so a refusal
// leaves no partial path behind.
void RegistryService::OnCreateKey(Conn& c, WireReader& r) {
  uint32_t h = 0;
  uint8_t create = 0;
  std::u16string subkey;
  r.Get(h);
  r.GetStr(subkey, op::kRegMaxKeyPath);
  r.Get(create);
  if (!r.AtEnd()) return server_.Refuse(c, "RegCreateKey: malformed");
  int32_t error = 0;
  std::shared_ptr<reg::Key> base = Resolve(c, h, error);
  if (!base) return server_.Reply(c, error);
  std::vector<std::u16string> parts;
  if (!reg::SplitPath(subkey, parts)) return server_.Reply(c, ERROR_INVALID_PARAMETER);
  // Nesting has a limit, as names do, however deep it is reached.
  if (create && base->Depth() + parts.size() > op::kRegMaxKeyDepth) return server_.Reply(c, ERROR_INVALID_PARAMETER);
  if (create && !MayGrow(c.process->own, base->AddPathGrowth(parts))) {
    TellFull(c, "a new key");
    return server_.Reply(c, ERROR_NOT_ENOUGH_QUOTA);
  }
  bool created = false;
  std::shared_ptr<reg::Key> key = Walk(base, subkey, create != 0, &created);
  // Only a newly made key counts as a change; opening one that exists causes no write.
  if (!key) return server_.Reply(c, ERROR_FILE_NOT_FOUND);
  if (created) Changed();
  WireWriter w;
  w.Put(c.process->AddHandle(std::make_shared<KeyObject>(key)));
  w.Put(created ? kCreatedNewKey : kOpenedExistingKey);
  server_.Reply(c, 0, w);
}

void RegistryService::OnDeleteKey(Conn& c, WireReader& r) {
  uint32_t h = 0;
  std::u16string subkey;
  r.Get(h);
  r.GetStr(subkey, op::kRegMaxKeyPath);
  if (!r.AtEnd()) return server_.Refuse(c, "RegDeleteKey: malformed");
  int32_t error = 0;
  std::shared_ptr<reg::Key> base = Resolve(c, h, error);
  if (!base) return server_.Reply(c, error);
  std::vector<std::u16string> parts;
  if (!reg::SplitPath(subkey, parts)) return server_.Reply(c, ERROR_INVALID_PARAMETER);
  // The key itself is never deleted through an empty subkey: that would
  // let a root go.
  if (parts.empty()) return server_.Reply(c, ERROR_INVALID_PARAMETER);
  std::shared_ptr<reg::Key> key = base;
  // Stops at the parent of the key to delete: of three parts, the first two are walked and the
  // third goes to RemoveSub. A missing part ends the loop with a null key.
  for (size_t i = 0; i + 1 < parts.size() && key; i++) key = key->FindSub(parts[i]);
  if (!key || !key->RemoveSub(parts.back())) return server_.Reply(c, ERROR_FILE_NOT_FOUND);
  Changed();
  server_.Reply(c, 0);
}

// The index refers to the list as it stands at this call. A program counts up from 0 until it gets
// ERROR_NO_MORE_ITEMS; keys added or deleted in between can shift the positions.
void RegistryService::OnEnumKey(Conn& c, WireReader& r) {
  uint32_t h = 0, index = 0;
  r.Get(h);
  r.Get(index);
  if (!r.AtEnd()) return server_.Refuse(c, "RegEnumKey: malformed");
  int32_t error = 0;
  std::shared_ptr<reg::Key> key = Resolve(c, h, error);
  if (!key) return server_.Reply(c, error);
  if (index >= key->subkeys().size()) return server_.Reply(c, ERROR_NO_MORE_ITEMS);
  WireWriter w;
  w.PutStr(key->subkeys()[index]->name());
  server_.Reply(c, 0, w);
}

void RegistryService::OnQueryInfoKey(Conn& c, WireReader& r) {
  uint32_t h = 0;
  r.Get(h);
  if (!r.AtEnd()) return server_.Refuse(c, "RegQueryInfoKey: malformed");
  int32_t error = 0;
  std::shared_ptr<reg::Key> key = Resolve(c, h, error);
  if (!key) return server_.Reply(c, error);
  // Names are measured in UTF-16 units without a terminator, data in bytes. The maxima are
  // independent: values "Id" with 16 bytes and "Version" with 4 give a name length of 7 and a data
  // size of 16. A key with no entries reports zeros.
  uint32_t max_sub = 0, max_name = 0, max_data = 0;
  for (const auto& k : key->subkeys()) max_sub = std::max(max_sub, static_cast<uint32_t>(k->name().size()));
  for (const reg::Value& v : key->values()) {
    max_name = std::max(max_name, static_cast<uint32_t>(v.name.size()));
    max_data = std::max(max_data, static_cast<uint32_t>(v.data.size()));
  }
  WireWriter w;
  w.Put(static_cast<uint32_t>(key->subkeys().size()));
  w.Put(max_sub);
  w.Put(static_cast<uint32_t>(key->values().size()));
  w.Put(max_name);
  w.Put(max_data);
  server_.Reply(c, 0, w);
}

// The key only has to be valid; a flush covers the whole registry, since it is saved as one file.
void RegistryService::OnFlushKey(Conn& c, WireReader& r) {
  uint32_t h = 0;
  r.Get(h);
  if (!r.AtEnd()) return server_.Refuse(c, "RegFlushKey: malformed");
  int32_t error = 0;
  if (!Resolve(c, h, error)) return server_.Reply(c, error);
  // Answered once every change made so far is written, or its write failed.
  if (changes_ == saved_ && !writing_ && !save_error_) return server_.Reply(c, 0);
  // The reply is left to OnSaved. If a write is in hand, OnSaved starts the next one when needed;
  // if a save is posted, it will cover this state. Only when neither is so must the write be
  // started here, as after an earlier failure.
  flushes_.push_back({c.tid, changes_});
  if (!writing_ && !save_posted_) StartSave();
}

// Sends the type and the whole data; a value that does not exist gives ERROR_FILE_NOT_FOUND, as a
// missing key does elsewhere.
void RegistryService::OnQueryValue(Conn& c, WireReader& r) {
  uint32_t h = 0;
  std::u16string name;
  r.Get(h);
  r.GetStr(name, op::kRegMaxValueName);
  if (!r.AtEnd()) return server_.Refuse(c, "RegQueryValue: malformed");
  int32_t error = 0;
  std::shared_ptr<reg::Key> key = Resolve(c, h, error);
  if (!key) return server_.Reply(c, error);
  const reg::Value* v = key->FindValue(name);
  if (!v) return server_.Reply(c, ERROR_FILE_NOT_FOUND);
  WireWriter w;
  w.Put(v->type);
  w.PutBytes(v->data.data(), static_cast<uint32_t>(v->data.size()));
  server_.Reply(c, 0, w);
}

void RegistryService::OnSetValue(Conn& c, WireReader& r) {
  uint32_t h = 0, type = 0;
  std::u16string name;
  std::vector<uint8_t> data;
  r.Get(h);
  r.GetStr(name, op::kRegMaxValueName);
  r.Get(type);
  r.GetBytes(data, op::kRegMaxValueSize);
  if (!r.AtEnd()) return server_.Refuse(c, "RegSetValue: malformed");
  int32_t error = 0;
  std::shared_ptr<reg::Key> key = Resolve(c, h, error);
  if (!key) return server_.Reply(c, error);
  // Growth is signed because a new value may replace a longer one. A change that does not enlarge
  // the store skips MayGrow, so values can still be shortened in a full registry, and a negative
  // number never reaches the cast to size_t.
  if (const int64_t growth = key->SetValueGrowth(name, data.size());
      growth > 0 && !MayGrow(c.process->own, static_cast<size_t>(growth))) {
    TellFull(c, "a value");
    return server_.Reply(c, ERROR_NOT_ENOUGH_QUOTA);
  }
  key->SetValue(name, type, std::move(data));
  // Succeeds even when the file cannot be written: the change is kept in
  // memory until a later write succeeds, and RegFlushKey reports it.
  Changed();
  server_.Reply(c, 0);
}

void RegistryService::OnDeleteValue(Conn& c, WireReader& r) {
  uint32_t h = 0;
  std::u16string name;
  r.Get(h);
  r.GetStr(name, op::kRegMaxValueName);
  if (!r.AtEnd()) return server_.Refuse(c, "RegDeleteValue: malformed");
  int32_t error = 0;
  std::shared_ptr<reg::Key> key = Resolve(c, h, error);
  if (!key) return server_.Reply(c, error);
  // Nothing was removed, so the reply goes out without scheduling a save.
  if (!key->RemoveValue(name)) return server_.Reply(c, ERROR_FILE_NOT_FOUND);
  Changed();
  server_.Reply(c, 0);
}

void RegistryService::OnEnumValue(Conn& c, WireReader& r) {
  uint32_t h = 0, index = 0;
  r.Get(h);
  r.Get(index);
  if (!r.AtEnd()) return server_.Refuse(c, "RegEnumValue: malformed");
  int32_t error = 0;
  std::shared_ptr<reg::Key> key = Resolve(c, h, error);
  if (!key) return server_.Reply(c, error);
  if (index >= key->values().size()) return server_.Reply(c, ERROR_NO_MORE_ITEMS);
  // The reference into the key's list stays good here because nothing changes the store before the
  // reply is built.
  const reg::Value& v = key->values()[index];
  WireWriter w;
  w.PutStr(v.name);
  w.Put(v.type);
  w.PutBytes(v.data.data(), static_cast<uint32_t>(v.data.size()));
  server_.Reply(c, 0, w);
}

// Merges a registry text into the live tree. Damaged lines do not fail the request: it replies
// with success and the numbers of entries taken and lines refused, from which the caller can tell
// a partial import.
void RegistryService::OnImport(Conn& c, WireReader& r) {
  std::string text;
  r.GetStr8(text, op::kRegMaxImport);
  if (!r.AtEnd()) return server_.Refuse(c, "RegImport: malformed");
  uint32_t refused = 0;
  const bool own = c.process->own;
  // Growth is asked for as the text is read, under the importing process's own limit, so the
  // reserve for the unit's programs also holds against imports by others.
  uint32_t taken = static_cast<uint32_t>(reg::FromText(
      text, roots_,
      [&](size_t line, const char* why) {
        if (++refused <= kDamagedLinesLogged)
          server_.LogRequest(c, "registry import from %s: line %zu: %s; skipped", c.process->name.c_str(), line, why);
      },
      [this, own](size_t bytes) { return MayGrow(own, bytes); }));
  if (refused > kDamagedLinesLogged)
    server_.LogRequest(c, "registry import from %s: %u damaged lines skipped", c.process->name.c_str(), refused);
  Changed();
  WireWriter w;
  w.Put(taken);
  w.Put(refused);
  server_.Reply(c, 0, w);
}

}  // namespace hu::server
