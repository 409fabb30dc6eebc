/*
 * Pins share one reference count, kept by their filter, and frames pass straight from one filter
 * to the next on the sender's thread. A connection starts at the output pin, which lets the input
 * pin agree first; afterwards each end holds the other. Deliver then hands a frame to the
 * connected pin's filter through Receive, unless that filter is stopped. State changes go through
 * SetState, which records the new state only once OnState has succeeded. Joining a graph gives the
 * filter the sink its events go to.
 */
#include "dshow/filter_base.h"

#include "dshow/enumerator.h"

namespace hu::dshow {

namespace {
// Asked of a pin to tell the layer's own pins from any other.
DEFINE_GUID(IID_HuBasePin, 0x48550101, 0x0000, 0x4000, 0x80, 0x00, 0x44, 0x53, 0x48, 0x4F, 0x57, 0x00);
using PinEnumerator = Enumerator<IEnumPins, IPin, IID_IEnumPins>;
}  // namespace

BasePin::BasePin(BaseFilter* filter, PIN_DIRECTION dir, const WCHAR* name)
    : filter_(filter), dir_(dir), name_(name) {}

BasePin::~BasePin() {
  if (peer_) peer_->Release();
}

STDMETHODIMP BasePin::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_HuBasePin) {
    *ppv = this;  // not counted: only BasePin::From asks
    return S_OK;
  }
  // Comes after the private id, so From still recognises a pin whose other queries are made to
  // fail here.
  HRESULT hr = QueryFailure(filter_->clsid(), riid);
  if (FAILED(hr)) return hr;
  if (riid != IID_IUnknown && riid != IID_IPin) return E_NOINTERFACE;
  AddRef();
  *ppv = static_cast<IPin*>(this);
  return S_OK;
}

// The filter owns the pin, so holding a pin keeps the whole filter alive, its other pins included.
STDMETHODIMP_(ULONG) BasePin::AddRef() { return filter_->AddRef(); }
STDMETHODIMP_(ULONG) BasePin::Release() { return filter_->Release(); }

BasePin* BasePin::From(IPin* pin) {
  void* p = nullptr;
  if (!pin || FAILED(pin->QueryInterface(IID_HuBasePin, &p))) return nullptr;
  return static_cast<BasePin*>(p);
}

bool BasePin::connected() const {
  std::lock_guard<std::mutex> g(lock_);
  return peer_ != nullptr;
}

STDMETHODIMP BasePin::Connect(IPin* receive_pin, const AM_MEDIA_TYPE*) {
  if (!receive_pin) return E_POINTER;
  if (dir_ != PINDIR_OUTPUT) return E_UNEXPECTED;
  if (connected()) return VFW_E_ALREADY_CONNECTED;
  if (filter_->state() != State_Stopped) return VFW_E_NOT_STOPPED;
  HRESULT hr = ConnectFailure(filter_->clsid());
  if (FAILED(hr)) return hr;
  BasePin* other = From(receive_pin);
  if (!other) return VFW_E_CANNOT_CONNECT;  // only the layer's own filters meet
  // The input pin commits first and takes its reference on this pin. If it refuses, neither end
  // has stored a peer and there is nothing to undo.
  hr = receive_pin->ReceiveConnection(this, nullptr);
  if (FAILED(hr)) return hr;
  std::lock_guard<std::mutex> g(lock_);
  // This counts on the other pin's filter. Two connected filters therefore hold each other, and
  // neither can end until the connection is taken apart at both ends.
  other->AddRef();
  peer_ = other;
  return S_OK;
}

STDMETHODIMP BasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE*) {
  if (!connector) return E_POINTER;
  if (dir_ != PINDIR_INPUT) return E_UNEXPECTED;
  if (connected()) return VFW_E_ALREADY_CONNECTED;
  HRESULT hr = ConnectFailure(filter_->clsid());
  if (FAILED(hr)) return hr;
  BasePin* other = From(connector);
  // A filter cannot feed itself, and only an output pin may call here. Accepts comes last, so an
  // override can count on a pin of another filter of the layer.
  if (!other || other->direction() != PINDIR_OUTPUT || other->filter() == filter_ || !filter_->Accepts(this, other))
    return VFW_E_CANNOT_CONNECT;
  std::lock_guard<std::mutex> g(lock_);
  other->AddRef();
  peer_ = other;
  return S_OK;
}

STDMETHODIMP BasePin::Disconnect() {
  BasePin* peer = nullptr;
  {
    std::lock_guard<std::mutex> g(lock_);
    peer = peer_;
    peer_ = nullptr;
  }
  if (!peer) return S_FALSE;
  // Released outside the lock, since this may be the last reference to the other filter. Only this
  // end is cleared: the peer keeps its own pointer until its Disconnect is called too.
  peer->Release();
  return S_OK;
}

STDMETHODIMP BasePin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  std::lock_guard<std::mutex> g(lock_);
  *pin = peer_;
  if (!peer_) return VFW_E_NOT_CONNECTED;
  peer_->AddRef();
  return S_OK;
}

STDMETHODIMP BasePin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  info->pFilter = filter_;
  filter_->AddRef();
  info->dir = dir_;
  CopyName(info->achName, MAX_PIN_NAME, name_.c_str());
  return S_OK;
}

STDMETHODIMP BasePin::QueryDirection(PIN_DIRECTION* dir) {
  if (!dir) return E_POINTER;
  *dir = dir_;
  return S_OK;
}

STDMETHODIMP BasePin::QueryId(LPWSTR* id) {
  if (!id) return E_POINTER;
  *id = static_cast<LPWSTR>(CoTaskMemAlloc((name_.size() + 1) * sizeof(WCHAR)));
  CopyName(*id, name_.size() + 1, name_.c_str());
  return S_OK;
}

void BasePin::Deliver(const FramePtr& frame) {
  BasePin* peer = nullptr;
  {
    std::lock_guard<std::mutex> g(lock_);
    peer = peer_;
    // The reference keeps the peer and its filter alive if another thread disconnects during
    // Receive. The lock is not held over that call, so the receiver may use this pin.
    if (peer) peer->AddRef();
  }
  if (!peer) return;
  if (peer->filter()->state() != State_Stopped) peer->filter()->Receive(peer, frame);
  peer->Release();
}

BaseFilter::BaseFilter(REFCLSID clsid) : ComObject(clsid) {}
BaseFilter::~BaseFilter() = default;

IUnknown* BaseFilter::Find(REFIID riid) {
  if (riid == IID_IUnknown || riid == IID_IBaseFilter) return static_cast<IBaseFilter*>(this);
  if (riid == IID_IPersist) return static_cast<IPersist*>(this);
  return nullptr;
}

STDMETHODIMP BaseFilter::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = this->clsid();
  return S_OK;
}

BasePin* BaseFilter::AddPin(PIN_DIRECTION dir, const WCHAR* name) {
  // Each pin is allocated on its own, so the pointer returned stays good as pins_ grows, for as
  // long as the filter lives.
  pins_.push_back(std::make_unique<BasePin>(this, dir, name));
  return pins_.back().get();
}

FILTER_STATE BaseFilter::state() const {
  std::lock_guard<std::mutex> g(lock_);
  return state_;
}

std::u16string BaseFilter::name() const {
  std::lock_guard<std::mutex> g(lock_);
  return name_;
}

HRESULT BaseFilter::SetState(FILTER_STATE to) {
  FILTER_STATE from = state();
  if (from == to) return S_OK;
  // While OnState runs, state() still gives the old state. A filter leaving State_Stopped thus
  // gets no frames from Deliver until OnState has returned, and one being stopped can still get
  // them during it.
  HRESULT hr = OnState(from, to);
  if (FAILED(hr)) return hr;
  std::lock_guard<std::mutex> g(lock_);
  state_ = to;
  return S_OK;
}

STDMETHODIMP BaseFilter::Stop() { return SetState(State_Stopped); }
STDMETHODIMP BaseFilter::Pause() { return SetState(State_Paused); }
STDMETHODIMP BaseFilter::Run(REFERENCE_TIME) { return SetState(State_Running); }

STDMETHODIMP BaseFilter::GetState(DWORD, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  *state = this->state();
  return S_OK;
}

STDMETHODIMP BaseFilter::EnumPins(IEnumPins** out) {
  if (!out) return E_POINTER;
  std::vector<IPin*> pins;
  for (auto& p : pins_) pins.push_back(p.get());
  *out = new PinEnumerator(pins);
  return S_OK;
}

STDMETHODIMP BaseFilter::FindPin(LPCWSTR id, IPin** out) {
  if (!out || !id) return E_POINTER;
  *out = nullptr;
  for (auto& p : pins_)
    if (p->name() == id) {
      *out = p.get();
      p->AddRef();
      return S_OK;
    }
  return VFW_E_NOT_FOUND;
}

STDMETHODIMP BaseFilter::QueryFilterInfo(FILTER_INFO* info) {
  if (!info) return E_POINTER;
  std::lock_guard<std::mutex> g(lock_);
  CopyName(info->achName, MAX_FILTER_NAME, name_.c_str());
  info->pGraph = graph_;
  // The caller gets a counted graph pointer to release, or null when the filter is in no graph.
  if (graph_) graph_->AddRef();
  return S_OK;
}

STDMETHODIMP BaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  std::lock_guard<std::mutex> g(lock_);
  graph_ = graph;
  name_ = name ? name : u"";
  sink_ = nullptr;
  if (graph && SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink_))))
    sink_->Release();  // the graph holds the filter, not the other way round
  return S_OK;
}

void BaseFilter::NotifyEvent(LONG code, LONG_PTR p1, LONG_PTR p2) {
  // No reference is taken: a source's thread can tell an event while the
  // graph's last reference goes, and a reference taken then would bring
  // the graph back into a second end (which then waits for that very
  // thread). The graph takes each filter out before it ends; the lock
  // keeps it from doing so while the event is told.
  std::lock_guard<std::mutex> g(lock_);
  if (sink_) sink_->Notify(code, p1, p2);
}

}  // namespace hu::dshow
