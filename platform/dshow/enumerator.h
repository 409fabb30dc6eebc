// An enumerator over a snapshot of held interfaces (pins of a filter,
// filters of a graph).
#pragma once

#include <vector>

#include "dshow/com_object.h"

namespace hu::dshow {

template <class Base, class Item, const IID& kIid>
class Enumerator : public ComObject, public Base {
 public:
  // Holds a reference to each item, so the snapshot stays valid when the filter or graph changes.
  explicit Enumerator(std::vector<Item*> items, size_t at = 0) : ComObject(kIid), items_(std::move(items)), at_(at) {
    for (Item* i : items_) i->AddRef();
  }
  ~Enumerator() override {
    for (Item* i : items_) i->Release();
  }
  HU_COM_OBJECT

  STDMETHODIMP Next(ULONG count, Item** out, ULONG* fetched) override {
    if (!out) return E_POINTER;
    ULONG n = 0;
    // Each item handed out carries a reference the caller must release. Asked for 4 with 3 left,
    // it gives 3 and S_FALSE.
    for (; n < count && at_ < items_.size(); n++, at_++) {
      out[n] = items_[at_];
      out[n]->AddRef();
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    // Stops at the end: from 3 of 5, skipping 2 gives S_OK, skipping 4 gives S_FALSE, and both
    // leave the place at 5.
    at_ += count;
    if (at_ > items_.size()) {
      at_ = items_.size();
      return S_FALSE;
    }
    return S_OK;
  }
  STDMETHODIMP Reset() override {
    at_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(Base** out) override {
    if (!out) return E_POINTER;
    *out = new Enumerator(items_, at_);
    // The copy starts at the same place and takes its own references.
    return S_OK;
  }

 protected:
  IUnknown* Find(REFIID riid) override {
    return riid == IID_IUnknown || riid == kIid ? static_cast<Base*>(this) : nullptr;
  }

 private:
  std::vector<Item*> items_;
  size_t at_;
};

}  // namespace hu::dshow
