// What every object of the graph layer shares: an atomic reference count,
// the count of live objects (teardown leaves none), and QueryInterface
// through the test hooks (a failing query of one class and interface).
#pragma once

#include <objbase.h>

#include <atomic>

namespace hu::dshow {

class ComObject {
 public:
  explicit ComObject(REFCLSID clsid);
  virtual ~ComObject();
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  ULONG AddRefObject() { return ++refs_; }
  ULONG ReleaseObject() {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT QueryObject(REFIID riid, void** ppv);
  const CLSID& clsid() const { return clsid_; }

 protected:
  // The interface of this object for `riid` (not yet counted), or null.
  virtual IUnknown* Find(REFIID riid) = 0;

 private:
  std::atomic<ULONG> refs_{1};
  CLSID clsid_;
};

// IUnknown of a class deriving ComObject and one or more interfaces.
#define HU_COM_OBJECT                                                                    \
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return QueryObject(riid, ppv); } \
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefObject(); }                     \
  STDMETHODIMP_(ULONG) Release() override { return ReleaseObject(); }

// Objects alive in the process.
long LiveObjects();

// The test hooks' failures (hu/dshow_testing.h).
HRESULT CreateFailure(REFCLSID clsid);
HRESULT QueryFailure(REFCLSID clsid, REFIID riid);
HRESULT ConnectFailure(REFCLSID clsid);

// Copies text into a fixed WCHAR field, cut and terminated.
void CopyName(WCHAR* dst, size_t n, const WCHAR* src);

template <class T>
void SafeRelease(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

}  // namespace hu::dshow
