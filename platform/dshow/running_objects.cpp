// Item monikers and the running-object table: a program makes its graph
// known under a name ("!FilterGraph ... pid ...") so that a tool of the same
// process can find it; the table holds the object until it is revoked.
#include <map>
#include <mutex>
#include <string>

#include "dshow/com_object.h"

namespace hu::dshow {
namespace {

class ItemMoniker : public ComObject, public IMoniker {
 public:
  explicit ItemMoniker(std::u16string name) : ComObject(IID_IMoniker), name_(std::move(name)) {}
  HU_COM_OBJECT

  STDMETHODIMP GetDisplayName(void*, IMoniker*, LPOLESTR* out) override {
    if (!out) return E_POINTER;
    auto* s = static_cast<OLECHAR*>(CoTaskMemAlloc((name_.size() + 1) * sizeof(OLECHAR)));
    if (!s) return E_OUTOFMEMORY;
    name_.copy(s, name_.size());
    s[name_.size()] = 0;
    *out = s;
    return S_OK;
  }

 protected:
  IUnknown* Find(REFIID riid) override {
    return riid == IID_IUnknown || riid == IID_IMoniker ? static_cast<IMoniker*>(this) : nullptr;
  }

 private:
  std::u16string name_;
};

bool NameOf(IMoniker* m, std::u16string* out) {
  LPOLESTR s = nullptr;
  if (!m || FAILED(m->GetDisplayName(nullptr, nullptr, &s))) return false;
  *out = s;
  CoTaskMemFree(s);
  return true;
}

struct Table {
  std::mutex lock;
  DWORD next = 1;
  struct Entry {
    std::u16string name;
    IUnknown* object;  // held
  };
  std::map<DWORD, Entry> entries;
};
Table& TheTable() {
  static Table* t = new Table;  // objects may be revoked at exit
  return *t;
}

// Each caller gets its own handle on the process's one table, so that
// releasing it leaves no object behind.
class RunningObjectTable : public ComObject, public IRunningObjectTable {
 public:
  RunningObjectTable() : ComObject(IID_IRunningObjectTable) {}
  HU_COM_OBJECT

  STDMETHODIMP Register(DWORD, IUnknown* object, IMoniker* name, DWORD* cookie) override {
    std::u16string n;
    if (!object || !cookie) return E_INVALIDARG;
    *cookie = 0;
    if (!NameOf(name, &n)) return E_INVALIDARG;
    Table& t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    object->AddRef();
    *cookie = t.next++;
    t.entries[*cookie] = {n, object};
    return S_OK;
  }
  STDMETHODIMP Revoke(DWORD cookie) override {
    IUnknown* object = nullptr;
    {
      Table& t = TheTable();
      std::lock_guard<std::mutex> g(t.lock);
      auto it = t.entries.find(cookie);
      if (it == t.entries.end()) return E_INVALIDARG;
      object = it->second.object;
      t.entries.erase(it);
    }
    object->Release();  // outside the lock: it may be the object's last reference
    return S_OK;
  }
  STDMETHODIMP IsRunning(IMoniker* name) override {
    IUnknown* found = nullptr;
    HRESULT hr = GetObject(name, &found);
    if (found) found->Release();
    return hr == S_OK ? S_OK : S_FALSE;
  }
  STDMETHODIMP GetObject(IMoniker* name, IUnknown** out) override {
    std::u16string n;
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!NameOf(name, &n)) return E_INVALIDARG;
    Table& t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    for (auto& [cookie, e] : t.entries)
      if (e.name == n) {
        e.object->AddRef();
        *out = e.object;
        return S_OK;
      }
    return MK_E_UNAVAILABLE;
  }

 protected:
  IUnknown* Find(REFIID riid) override {
    return riid == IID_IUnknown || riid == IID_IRunningObjectTable ? static_cast<IRunningObjectTable*>(this)
                                                                   : nullptr;
  }
};

}  // namespace
}  // namespace hu::dshow

using namespace hu::dshow;

HRESULT GetRunningObjectTable(DWORD, IRunningObjectTable** out) {
  if (!out) return E_POINTER;
  *out = new RunningObjectTable;
  return S_OK;
}

HRESULT CreateItemMoniker(LPCOLESTR delimiter, LPCOLESTR item, IMoniker** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!item) return E_INVALIDARG;
  *out = new ItemMoniker(std::u16string(delimiter ? delimiter : u"") + item);
  return S_OK;
}
