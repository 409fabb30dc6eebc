// The base of every filter of the layer: named pins that connect to the
// pins of other filters of the layer, a state (stopped, paused, running)
// and frames passed from an output pin to the input pin it is connected to.
// A filter's pins share its reference count.
#pragma once

#include <dshow.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dshow/com_object.h"

namespace hu::dshow {

// One picture: 0x00RRGGBB pixels, top-down, and its time on the unit clock.
struct Frame {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> px;
  uint64_t time_ms = 0;
};
using FramePtr = std::shared_ptr<const Frame>;

class BaseFilter;

class BasePin : public IPin {
 public:
  BasePin(BaseFilter* filter, PIN_DIRECTION dir, const WCHAR* name);
  virtual ~BasePin();

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP Connect(IPin* receive_pin, const AM_MEDIA_TYPE* mt) override;
  STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override;
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP ConnectedTo(IPin** pin) override;
  STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* dir) override;
  STDMETHODIMP QueryId(LPWSTR* id) override;

  BaseFilter* filter() const { return filter_; }
  PIN_DIRECTION direction() const { return dir_; }
  const std::u16string& name() const { return name_; }
  bool connected() const;
  // Output pin: hands the frame to the connected input pin's filter.
  void Deliver(const FramePtr& frame);

  // The layer's own pin behind an IPin, or null for any other.
  static BasePin* From(IPin* pin);

 private:
  BaseFilter* filter_;
  PIN_DIRECTION dir_;
  std::u16string name_;
  mutable std::mutex lock_;
  BasePin* peer_ = nullptr;  // held while connected
};

class BaseFilter : public ComObject, public IBaseFilter, public IPersist {
 public:
  explicit BaseFilter(REFCLSID clsid);
  ~BaseFilter() override;
  HU_COM_OBJECT

  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME start) override;
  STDMETHODIMP GetState(DWORD timeout_ms, FILTER_STATE* state) override;
  STDMETHODIMP EnumPins(IEnumPins** out) override;
  STDMETHODIMP FindPin(LPCWSTR id, IPin** out) override;
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  // The class a saved graph makes the filter again from.
  STDMETHODIMP GetClassID(CLSID* clsid) override;

  FILTER_STATE state() const;
  std::u16string name() const;
  const std::vector<std::unique_ptr<BasePin>>& pins() const { return pins_; }

  // A frame reached input pin `pin`.
  virtual void Receive(BasePin* pin, const FramePtr& frame) {}
  // Whether input pin `pin` takes a connection from `from`.
  virtual bool Accepts(BasePin* pin, BasePin* from) { return true; }
  // Tells the graph of an event (EC_...); nothing outside a graph.
  void NotifyEvent(LONG code, LONG_PTR p1, LONG_PTR p2);

 protected:
  IUnknown* Find(REFIID riid) override;
  BasePin* AddPin(PIN_DIRECTION dir, const WCHAR* name);
  // The state changes from `from` to `to` (under no lock of the filter).
  virtual HRESULT OnState(FILTER_STATE from, FILTER_STATE to) { return S_OK; }

 private:
  HRESULT SetState(FILTER_STATE to);
  std::vector<std::unique_ptr<BasePin>> pins_;
  mutable std::mutex lock_;
  FILTER_STATE state_ = State_Stopped;
  IFilterGraph* graph_ = nullptr;  // not held: the graph holds the filter
  IMediaEventSink* sink_ = nullptr;  // the graph's, not held either
  std::u16string name_;
};

}  // namespace hu::dshow
