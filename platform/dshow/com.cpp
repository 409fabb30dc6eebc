// COM initialisation, the in-process class table and the test hooks.
#include <objbase.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <mutex>
#include <tuple>

#include "dshow/capture_builder.h"
#include "dshow/com_object.h"
#include "dshow/graph.h"
#include "dshow/mes_filters_impl.h"
#include "hu/dshow_testing.h"

namespace hu::dshow {

namespace {

// Kept by ComObject's constructor and destructor alone.
std::atomic<long> g_live{0};

// Each thread initialises COM for itself; `mode` means something only while `count` is above zero.
struct ThreadCom {
  DWORD count = 0;
  DWORD mode = 0;
};
thread_local ThreadCom t_com;

// The order of the raw bytes has no meaning; the maps only need it to be consistent.
bool Less(const GUID& a, const GUID& b) { return memcmp(&a, &b, sizeof(GUID)) < 0; }
struct GuidLess {
  bool operator()(const GUID& a, const GUID& b) const { return Less(a, b); }
};
struct PairLess {
  bool operator()(const std::pair<GUID, GUID>& a, const std::pair<GUID, GUID>& b) const {
    if (Less(a.first, b.first)) return true;
    if (Less(b.first, a.first)) return false;
    return Less(a.second, b.second);
  }
};

// A class or pair with no entry does not fail. `lock` guards all the maps.
struct Hooks {
  std::mutex lock;
  std::map<GUID, HRESULT, GuidLess> create, connect;
  std::map<std::pair<GUID, GUID>, HRESULT, PairLess> query;
  std::map<GUID, test::ClassFactory, GuidLess> classes;
};
Hooks& TheHooks() {
  static Hooks* h = new Hooks;  // used by objects released at exit
  return *h;
}

// The cast picks one of the object's interfaces to stand for its IUnknown. The count of 1 it is
// born with passes to the caller.
template <class T>
HRESULT Make(IUnknown** out) {
  auto* obj = new T;
  *out = static_cast<IBaseFilter*>(obj);
  return S_OK;
}
HRESULT MakeGraph(IUnknown** out) {
  auto* g = new FilterGraph;
  *out = static_cast<IGraphBuilder*>(g);
  return S_OK;
}

HRESULT MakeBuilder(IUnknown** out) {
  *out = static_cast<ICaptureGraphBuilder2*>(new CaptureBuilder);
  return S_OK;
}

test::ClassFactory BuiltIn(REFCLSID clsid) {
  if (clsid == CLSID_FilterGraph) return MakeGraph;
  if (clsid == CLSID_CaptureGraphBuilder2) return MakeBuilder;
  if (clsid == CLSID_MP2530F_VIPSRCFILTER) return Make<VipSource>;
  if (clsid == CLSID_MP2530F_VPPTRANSFILTER) return Make<VppTransform>;
  if (clsid == CLSID_MP2530F_MES_VID_RENDERER) return Make<VidRenderer>;
  return nullptr;
}

}  // namespace

ComObject::ComObject(REFCLSID clsid) : clsid_(clsid) { ++g_live; }
ComObject::~ComObject() { --g_live; }

HRESULT ComObject::QueryObject(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Asked before Find, so a hook can fail even IID_IUnknown. A hook set to a success code changes
  // nothing.
  HRESULT hr = QueryFailure(clsid_, riid);
  if (FAILED(hr)) return hr;
  IUnknown* p = Find(riid);
  if (!p) return E_NOINTERFACE;
  p->AddRef();
  *ppv = p;
  return S_OK;
}

long LiveObjects() { return g_live.load(); }

HRESULT CreateFailure(REFCLSID clsid) {
  Hooks& h = TheHooks();
  std::lock_guard<std::mutex> g(h.lock);
  auto it = h.create.find(clsid);
  return it == h.create.end() ? S_OK : it->second;
}

HRESULT QueryFailure(REFCLSID clsid, REFIID riid) {
  Hooks& h = TheHooks();
  std::lock_guard<std::mutex> g(h.lock);
  auto it = h.query.find({clsid, riid});
  return it == h.query.end() ? S_OK : it->second;
}

HRESULT ConnectFailure(REFCLSID clsid) {
  Hooks& h = TheHooks();
  std::lock_guard<std::mutex> g(h.lock);
  auto it = h.connect.find(clsid);
  return it == h.connect.end() ? S_OK : it->second;
}

// `n` counts the terminator and must be at least 1: with n = 4, "Video" becomes "Vid". A null
// source gives an empty text.
void CopyName(WCHAR* dst, size_t n, const WCHAR* src) {
  size_t i = 0;
  for (; src && src[i] && i + 1 < n; i++) dst[i] = src[i];
  dst[i] = 0;
}

namespace test {

void FailCreate(REFCLSID clsid, HRESULT hr) {
  std::lock_guard<std::mutex> g(TheHooks().lock);
  TheHooks().create[clsid] = hr;
}
void FailQuery(REFCLSID clsid, REFIID iid, HRESULT hr) {
  std::lock_guard<std::mutex> g(TheHooks().lock);
  TheHooks().query[{clsid, iid}] = hr;
}
void FailConnect(REFCLSID clsid, HRESULT hr) {
  std::lock_guard<std::mutex> g(TheHooks().lock);
  TheHooks().connect[clsid] = hr;
}
// Forgets the failures only; classes from RegisterClass stay.
void Reset() {
  std::lock_guard<std::mutex> g(TheHooks().lock);
  TheHooks().create.clear();
  TheHooks().query.clear();
  TheHooks().connect.clear();
}
long LiveObjects() { return hu::dshow::LiveObjects(); }
// Takes precedence over a built-in class of the same id; a null factory lets the built-in one
// through again.
void RegisterClass(REFCLSID clsid, ClassFactory make) {
  std::lock_guard<std::mutex> g(TheHooks().lock);
  TheHooks().classes[clsid] = make;
}

}  // namespace test

}  // namespace hu::dshow

using namespace hu::dshow;

HRESULT CoInitializeEx(LPVOID, DWORD co_init) {
  if (co_init != COINIT_MULTITHREADED && co_init != COINIT_APARTMENTTHREADED) return E_INVALIDARG;
  if (t_com.count > 0 && t_com.mode != co_init) return RPC_E_CHANGED_MODE;
  t_com.mode = co_init;
  // A repeated call gives S_FALSE but is counted too, so it needs its own CoUninitialize.
  return t_com.count++ == 0 ? S_OK : S_FALSE;
}

HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
  // A call too many is ignored; the unsigned count would otherwise wrap and look initialised.
  if (t_com.count > 0) t_com.count--;
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD cls_context, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (t_com.count == 0) return CO_E_NOTINITIALIZED;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!(cls_context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  HRESULT hr = CreateFailure(clsid);
  if (FAILED(hr)) return hr;
  // The factory is copied out and called without the lock, because the object's QueryInterface
  // takes the same lock in QueryFailure.
  test::ClassFactory make = nullptr;
  {
    Hooks& h = TheHooks();
    std::lock_guard<std::mutex> g(h.lock);
    auto it = h.classes.find(clsid);
    if (it != h.classes.end()) make = it->second;
  }
  if (!make) make = BuiltIn(clsid);
  if (!make) return REGDB_E_CLASSNOTREG;
  IUnknown* obj = nullptr;
  hr = make(&obj);
  if (FAILED(hr)) return hr;
  // The factory's reference is dropped after the query: on success the count goes 1, 2, 1 and the
  // caller owns the object; on failure it reaches 0 and the object is destroyed.
  hr = obj->QueryInterface(riid, ppv);
  obj->Release();
  return hr;
}

// malloc(0) may return null, which a caller would take for lack of memory.
LPVOID CoTaskMemAlloc(SIZE_T cb) { return malloc(cb ? cb : 1); }
void CoTaskMemFree(LPVOID pv) { free(pv); }
