/*
 * Keeps a list of filters and works them as one: it connects their pins, changes their states in
 * order, queues their events and passes seeking and video calls to the first filter that offers
 * the interface. Each entry holds a reference to its filter. Work that calls into many filters
 * runs on a counted Snapshot with lock_ released, so a filter can call back into the graph. Events
 * have a lock of their own, so a playing thread can report one while lock_ is held elsewhere. A
 * filter leaves through RemoveFilter, which undoes its connections and its link to the graph
 * before dropping the graph's reference.
 */
#include "dshow/graph.h"

#include <algorithm>

#include "dshow/enumerator.h"
#include "dshow/file_source.h"
#include "dshow/filter_base.h"
#include "mes_filters.h"
#include "dshow/mes_filters_impl.h"

namespace hu::dshow {

namespace {

using FilterEnumerator = Enumerator<IEnumFilters, IBaseFilter, IID_IEnumFilters>;

// The first pin of `f` with direction `dir` and connection `connected`, held.
IPin* PinOf(IBaseFilter* f, PIN_DIRECTION dir, bool connected) {
  IEnumPins* pins = nullptr;
  if (FAILED(f->EnumPins(&pins))) return nullptr;
  IPin* found = nullptr;
  IPin* p = nullptr;
  while (!found && pins->Next(1, &p, nullptr) == S_OK) {
    PIN_DIRECTION d;
    IPin* peer = nullptr;
    // ConnectedTo fails on an unconnected pin, so its result alone answers the question; the peer
    // it hands out is not needed and is released at once.
    bool is_connected = SUCCEEDED(p->ConnectedTo(&peer));
    SafeRelease(peer);
    // A matching pin keeps the reference Next gave it, which passes to the caller and ends the
    // loop. Pins that do not match are released here.
    if (SUCCEEDED(p->QueryDirection(&d)) && d == dir && is_connected == connected)
      found = p;
    else
      p->Release();
  }
  pins->Release();
  return found;
}

// Order in which filters change state: those nearer the renderer first on
// the way up (so a source's first frame finds them ready), sources first on
// the way down.
int Rank(IBaseFilter* f) {
  IEnumPins* pins = nullptr;
  bool in = false, out = false;
  if (SUCCEEDED(f->EnumPins(&pins))) {
    IPin* p = nullptr;
    while (pins->Next(1, &p, nullptr) == S_OK) {
      PIN_DIRECTION d;
      if (SUCCEEDED(p->QueryDirection(&d))) (d == PINDIR_INPUT ? in : out) = true;
      p->Release();
    }
    pins->Release();
  }
  // A filter with only outputs (a source) ranks 2, one with both directions 1, and one without
  // outputs (a renderer) 0. Sorting upwards therefore gives renderer, middle filter, source.
  return out ? (in ? 1 : 2) : 0;
}

}  // namespace

// The event is manual-reset: it stays signalled while events_ holds anything, and GetEvent resets
// it on taking the last one.
FilterGraph::FilterGraph() : ComObject(CLSID_FilterGraph) { event_handle_ = CreateEvent(nullptr, TRUE, FALSE, nullptr); }

FilterGraph::~FilterGraph() {
  // Stopping comes first, while the filters are still connected, so that SetAll can go from the
  // sources down. The event handle is closed last because a filter may report events until
  // RemoveFilter has taken it out.
  Stop();
  while (true) {
    IBaseFilter* f = nullptr;
    {
      std::lock_guard<std::mutex> g(lock_);
      if (filters_.empty()) break;
      f = filters_.back().filter;
      // RemoveFilter drops the graph's reference, so this one keeps the filter alive through the
      // call. The lock is given up before it because RemoveFilter takes the same one.
      f->AddRef();
    }
    RemoveFilter(f);
    f->Release();
  }
  if (event_handle_) CloseHandle(event_handle_);
}

IUnknown* FilterGraph::Find(REFIID riid) {
  // IUnknown is answered through the same base each time, since COM tells whether two pointers
  // mean one object by comparing their IUnknown.
  if (riid == IID_IUnknown || riid == IID_IFilterGraph || riid == IID_IGraphBuilder)
    return static_cast<IGraphBuilder*>(this);
  if (riid == IID_IMediaControl) return static_cast<IMediaControl*>(this);
  if (riid == IID_IMediaEvent || riid == IID_IMediaEventEx) return static_cast<IMediaEventEx*>(this);
  if (riid == IID_IMediaEventSink) return static_cast<IMediaEventSink*>(this);
  if (riid == IID_IMediaSeeking) return static_cast<IMediaSeeking*>(this);
  if (riid == IID_IVideoWindow) return static_cast<IVideoWindow*>(this);
  if (riid == IID_IBasicVideo) return static_cast<IBasicVideo*>(this);
  if (riid == IID_IBasicAudio) return static_cast<IBasicAudio*>(this);
  if (riid == IID_IPersist || riid == IID_IPersistStream) return static_cast<IPersistStream*>(this);
  return nullptr;
}

std::vector<IBaseFilter*> FilterGraph::Snapshot() {
  std::lock_guard<std::mutex> g(lock_);
  std::vector<IBaseFilter*> v;
  for (Entry& e : filters_) {
    // The caller must release each filter in the list. Until then they stay alive, even if another
    // thread removes them from the graph.
    e.filter->AddRef();
    v.push_back(e.filter);
  }
  return v;
}

IUnknown* FilterGraph::FilterWith(REFIID iid) {
  IUnknown* found = nullptr;
  // The loop runs on after a match because each reference from the snapshot has to be released.
  // With several candidates, the filter added first wins. The pointer returned is the one
  // QueryInterface gave for `iid`, so callers may cast it to that interface.
  for (IBaseFilter* f : Snapshot()) {
    if (!found) {
      void* p = nullptr;
      if (SUCCEEDED(f->QueryInterface(iid, &p))) found = static_cast<IUnknown*>(p);
    }
    f->Release();
  }
  return found;
}

STDMETHODIMP FilterGraph::AddFilter(IBaseFilter* filter, LPCWSTR name) {
  if (!filter) return E_POINTER;
  std::u16string n = name ? name : u"";
  {
    std::lock_guard<std::mutex> g(lock_);
    for (const Entry& e : filters_) {
      if (e.filter == filter) return VFW_E_DUPLICATE_NAME;
      // Unnamed filters may be added freely; only a name that is not empty has to be unique. The
      // same filter object is refused a second time under any name.
      if (!n.empty() && e.name == n) return VFW_E_DUPLICATE_NAME;
    }
    filter->AddRef();
    filters_.push_back({filter, n});
  }
  // Called with lock_ released, because the filter queries the graph for its event sink from
  // inside this call.
  filter->JoinFilterGraph(this, n.c_str());
  return S_OK;
}

STDMETHODIMP FilterGraph::RemoveFilter(IBaseFilter* filter) {
  if (!filter) return E_POINTER;
  {
    std::lock_guard<std::mutex> g(lock_);
    auto it = std::find_if(filters_.begin(), filters_.end(), [&](const Entry& e) { return e.filter == filter; });
    if (it == filters_.end()) return VFW_E_NOT_FOUND;
    // Taking the entry out first means that a second removal of the same filter finds nothing and
    // cannot release it twice.
    filters_.erase(it);
  }
  filter->Stop();
  // Both ends of every connection go before the filter leaves.
  IEnumPins* pins = nullptr;
  if (SUCCEEDED(filter->EnumPins(&pins))) {
    IPin* p = nullptr;
    while (pins->Next(1, &p, nullptr) == S_OK) {
      IPin* peer = nullptr;
      if (SUCCEEDED(p->ConnectedTo(&peer))) {
        // Disconnect clears one end only. The peer's call drops its hold on this filter and the
        // call on `p` drops this filter's hold on the peer; leaving out either would keep a filter
        // alive.
        peer->Disconnect();
        peer->Release();
      }
      p->Disconnect();
      p->Release();
    }
    pins->Release();
  }
  filter->JoinFilterGraph(nullptr, nullptr);
  // This can be the last reference, so a caller that goes on using the filter must hold its own.
  filter->Release();
  return S_OK;
}

STDMETHODIMP FilterGraph::EnumFilters(IEnumFilters** out) {
  if (!out) return E_POINTER;
  // The enumerator is built from a copy, so filters added or removed later do not change what it
  // walks through.
  std::vector<IBaseFilter*> v = Snapshot();
  *out = new FilterEnumerator(v);
  for (IBaseFilter* f : v) f->Release();
  return S_OK;
}

STDMETHODIMP FilterGraph::FindFilterByName(LPCWSTR name, IBaseFilter** out) {
  if (!name || !out) return E_POINTER;
  *out = nullptr;
  std::lock_guard<std::mutex> g(lock_);
  for (const Entry& e : filters_)
    if (e.name == name) {
      *out = e.filter;
      e.filter->AddRef();
      return S_OK;
    }
  return VFW_E_NOT_FOUND;
}

STDMETHODIMP FilterGraph::ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) {
  if (!out || !in) return E_POINTER;
  return out->Connect(in, mt);
}

STDMETHODIMP FilterGraph::Disconnect(IPin* pin) {
  if (!pin) return E_POINTER;
  return pin->Disconnect();
}

STDMETHODIMP FilterGraph::Connect(IPin* out, IPin* in) {
  if (!out || !in) return E_POINTER;
  // Tries the two pins directly, then through one filter of the graph that has a free input and a
  // free output. With filters A, B and C and a refused link from A to C, it tries A to B and then
  // B to C. It never chains two middle filters, and if nothing fits it returns the error of the
  // direct try.
  HRESULT direct = out->Connect(in, nullptr);
  if (SUCCEEDED(direct)) return direct;
  BasePin* a = BasePin::From(out);
  BasePin* b = BasePin::From(in);
  HRESULT result = direct;
  std::vector<IBaseFilter*> filters = Snapshot();
  for (IBaseFilter* f : filters) {
    // `direct` is a failure here and only S_OK replaces it, so a difference means the link has
    // been made.
    if (result != direct) break;
    if ((a && static_cast<IBaseFilter*>(a->filter()) == f) || (b && static_cast<IBaseFilter*>(b->filter()) == f))
      continue;
    IPin* mid_in = PinOf(f, PINDIR_INPUT, false);
    IPin* mid_out = PinOf(f, PINDIR_OUTPUT, false);
    if (mid_in && mid_out && SUCCEEDED(out->Connect(mid_in, nullptr))) {
      if (SUCCEEDED(mid_out->Connect(in, nullptr))) {
        result = S_OK;
      } else {
        // The first half was connected but the second was refused. Both ends of the first are
        // undone so that the pins are free for the next candidate.
        mid_in->Disconnect();
        out->Disconnect();
      }
    }
    SafeRelease(mid_in);
    SafeRelease(mid_out);
  }
  for (IBaseFilter* f : filters) f->Release();
  return result;
}

STDMETHODIMP FilterGraph::Render(IPin* out) {
  if (!out) return E_POINTER;
  // Returned as it stands when no filter has a free input; otherwise the last failure replaces it.
  // Filters are tried in the order they were added, up to the first that connects.
  HRESULT hr = VFW_E_CANNOT_CONNECT;
  std::vector<IBaseFilter*> filters = Snapshot();
  for (IBaseFilter* f : filters) {
    if (SUCCEEDED(hr)) break;
    IPin* in = PinOf(f, PINDIR_INPUT, false);
    if (in) hr = Connect(out, in);
    SafeRelease(in);
  }
  for (IBaseFilter* f : filters) f->Release();
  return hr;
}

STDMETHODIMP FilterGraph::AddSourceFilter(LPCWSTR file, LPCWSTR name, IBaseFilter** out) {
  if (!file || !out) return E_POINTER;
  *out = nullptr;
  auto* source = new FileSource();
  HRESULT hr = source->Open(file);
  // Without a name the path serves as one, so adding the same path twice in that way gives
  // VFW_E_DUPLICATE_NAME.
  if (SUCCEEDED(hr)) hr = AddFilter(source, name ? name : file);
  if (FAILED(hr)) {
    // On failure the creating reference is dropped here and the source ends. On success it passes
    // to the caller, while the graph holds another from AddFilter.
    source->Release();
    return hr;
  }
  *out = source;
  return S_OK;
}

STDMETHODIMP FilterGraph::RenderFile(LPCWSTR file, LPCWSTR) {
  IBaseFilter* src = nullptr;
  HRESULT hr = AddSourceFilter(file, file, &src);
  if (FAILED(hr)) return hr;
  auto* source = static_cast<FileSource*>(src);
  // A file without a picture needs no renderer: the source alone stays in the graph and the call
  // succeeds.
  if (source->has_video()) {
    static const WCHAR kRenderer[] = TEXT("MES VIDRenderer Filter");
    IBaseFilter* renderer = nullptr;
    // A renderer already in the graph under this name is used again, but it must have a free input
    // pin. If that pin is still connected, PinOf finds none and the call ends with
    // VFW_E_CANNOT_CONNECT.
    if (FAILED(FindFilterByName(kRenderer, &renderer))) {
      hr = CoCreateInstance(CLSID_MP2530F_MES_VID_RENDERER, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                            reinterpret_cast<void**>(&renderer));
      if (SUCCEEDED(hr)) hr = AddFilter(renderer, kRenderer);
    }
    if (SUCCEEDED(hr)) {
      IPin* in = PinOf(renderer, PINDIR_INPUT, false);
      hr = in ? Connect(source->video_pin(), in) : VFW_E_CANNOT_CONNECT;
      SafeRelease(in);
      // The clip's size is known before its first frame, as the media type
      // of the connection tells a renderer.
      if (auto* vr = dynamic_cast<VidRenderer*>(renderer); vr && SUCCEEDED(hr)) {
        uint32_t w = 0, h = 0;
        source->VideoSize(&w, &h);
        vr->SetClipSize(w, h);
      }
    }
    SafeRelease(renderer);
    if (FAILED(hr)) RemoveFilter(src);
  }
  // Drops only this function's reference. After success the graph still holds the source; after a
  // failure RemoveFilter has already given up the graph's hold.
  src->Release();
  return hr;
}

STDMETHODIMP FilterGraph::put_Volume(LONG volume) {
  // In DirectShow this is in hundredths of a decibel, from -10000 (silence) to 0 (full volume). A
  // value outside the range leaves the stored one as it was.
  if (volume < -10000 || volume > 0) return E_INVALIDARG;
  std::lock_guard<std::mutex> g(lock_);
  volume_ = volume;
  return S_OK;
}
STDMETHODIMP FilterGraph::get_Volume(LONG* volume) {
  if (!volume) return E_POINTER;
  std::lock_guard<std::mutex> g(lock_);
  *volume = volume_;
  return S_OK;
}
STDMETHODIMP FilterGraph::put_Balance(LONG balance) {
  if (balance < -10000 || balance > 10000) return E_INVALIDARG;
  std::lock_guard<std::mutex> g(lock_);
  balance_ = balance;
  return S_OK;
}
STDMETHODIMP FilterGraph::get_Balance(LONG* balance) {
  if (!balance) return E_POINTER;
  std::lock_guard<std::mutex> g(lock_);
  *balance = balance_;
  return S_OK;
}

HRESULT FilterGraph::SetAll(FILTER_STATE to) {
  std::vector<IBaseFilter*> filters = Snapshot();
  // Filters of equal rank keep the order in which they were added. Going up, a renderer (0)
  // changes before a source (2); for a stop the comparison is turned round.
  std::stable_sort(filters.begin(), filters.end(), [&](IBaseFilter* x, IBaseFilter* y) {
    return to == State_Stopped ? Rank(x) > Rank(y) : Rank(x) < Rank(y);
  });
  HRESULT result = S_OK;
  for (IBaseFilter* f : filters) {
    HRESULT hr = to == State_Stopped ? f->Stop() : to == State_Paused ? f->Pause() : f->Run(0);
    // The remaining filters are still asked after a failure, and the first error is the one
    // returned. state_ changes only if all of them succeeded.
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    f->Release();
  }
  if (SUCCEEDED(result)) {
    std::lock_guard<std::mutex> g(lock_);
    state_ = to;
  }
  return result;
}

STDMETHODIMP FilterGraph::Run() {
  OAFilterState now = State_Stopped;
  GetState(0, &now);
  HRESULT hr = S_OK;
  // From stopped, all filters are paused before the first one runs, so OnState sees stopped to
  // paused and then paused to running. From paused or running this step is left out.
  if (now == State_Stopped) hr = SetAll(State_Paused);
  return FAILED(hr) ? hr : SetAll(State_Running);
}
STDMETHODIMP FilterGraph::Pause() { return SetAll(State_Paused); }
STDMETHODIMP FilterGraph::Stop() { return SetAll(State_Stopped); }

STDMETHODIMP FilterGraph::GetState(LONG, OAFilterState* state) {
  if (!state) return E_POINTER;
  std::lock_guard<std::mutex> g(lock_);
  *state = state_;
  return S_OK;
}

STDMETHODIMP FilterGraph::GetEventHandle(OAEVENT* handle) {
  if (!handle) return E_POINTER;
  *handle = static_cast<OAEVENT>(reinterpret_cast<LONG_PTR>(event_handle_));
  return S_OK;
}

STDMETHODIMP FilterGraph::GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeout_ms) {
  if (!code || !param1 || !param2) return E_POINTER;
  // Zero polls, a negative timeout waits without end and 500 waits up to half a second. The wait
  // is done without events_lock_, which Notify needs to queue anything. Its result is not looked
  // at, since the queue decides: if it is empty the call returns E_ABORT.
  if (timeout_ms != 0) WaitForSingleObject(event_handle_, timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms));
  std::lock_guard<std::mutex> g(events_lock_);
  if (events_.empty()) return E_ABORT;
  Event e = events_.front();
  events_.pop_front();
  // Reset under the lock that Notify holds while it queues and signals, so an event arriving now
  // cannot have its signal wiped out.
  if (events_.empty()) ResetEvent(event_handle_);
  *code = e.code;
  *param1 = e.p1;
  *param2 = e.p2;
  return S_OK;
}

STDMETHODIMP FilterGraph::WaitForCompletion(LONG timeout_ms, LONG* code) {
  if (!code) return E_POINTER;
  LONG_PTR p1, p2;
  HRESULT hr = GetEvent(code, &p1, &p2, timeout_ms);
  return FAILED(hr) ? E_ABORT : S_OK;
}

STDMETHODIMP FilterGraph::SetNotifyWindow(OAHWND hwnd, LONG msg, LONG_PTR instance) {
  std::lock_guard<std::mutex> g(events_lock_);
  notify_hwnd_ = hwnd;
  notify_msg_ = msg;
  notify_instance_ = instance;
  return S_OK;
}

STDMETHODIMP FilterGraph::SetNotifyFlags(LONG flags) {
  std::lock_guard<std::mutex> g(events_lock_);
  notify_flags_ = flags;
  return S_OK;
}

STDMETHODIMP FilterGraph::GetNotifyFlags(LONG* flags) {
  if (!flags) return E_POINTER;
  std::lock_guard<std::mutex> g(events_lock_);
  *flags = notify_flags_;
  return S_OK;
}

STDMETHODIMP FilterGraph::Notify(LONG code, LONG_PTR param1, LONG_PTR param2) {
  HWND hwnd = nullptr;
  LONG msg = 0;
  LONG_PTR inst = 0;
  {
    std::lock_guard<std::mutex> g(events_lock_);
    events_.push_back({code, param1, param2});
    SetEvent(event_handle_);
    // A window and flags of zero are needed for a message. The event is queued and the handle
    // signalled in either case.
    if (notify_hwnd_ && notify_flags_ == 0) {
      hwnd = reinterpret_cast<HWND>(notify_hwnd_);
      msg = notify_msg_;
      inst = notify_instance_;
    }
  }
  // The message carries only the instance value, as lParam; the window has to call GetEvent for
  // the event itself. Posting does not wait for the window, so a source's thread is not held up by
  // it.
  if (hwnd) PostMessage(hwnd, static_cast<UINT>(msg), 0, inst);
  return S_OK;
}

// Seeking and the video window answer through the filter that has them.
#define HU_THROUGH(Iface, iid, call)                                       \
  Iface* i = static_cast<Iface*>(static_cast<void*>(nullptr));             \
  {                                                                        \
    IUnknown* u = FilterWith(iid);                                         \
    if (!u) return missing;                                                \
    i = reinterpret_cast<Iface*>(u);                                       \
  }                                                                        \
  HRESULT hr = i->call;                                                    \
  i->Release();                                                            \
  return hr

// `missing` is the result when no filter has the interface, and HU_THROUGH expects it to be
// declared beforehand. Each of these macros forms a whole method body, return included. The filter
// is looked up anew on each call and released afterwards, so filters may come and go between
// calls.
#define HU_SEEK(call)                     \
  const HRESULT missing = E_NOTIMPL;      \
  HU_THROUGH(IMediaSeeking, IID_IMediaSeeking, call)
#define HU_WINDOW(call)                   \
  const HRESULT missing = E_NOINTERFACE;  \
  HU_THROUGH(IVideoWindow, IID_IVideoWindow, call)
#define HU_VIDEO(call)                    \
  const HRESULT missing = E_NOINTERFACE;  \
  HU_THROUGH(IBasicVideo, IID_IBasicVideo, call)

STDMETHODIMP FilterGraph::GetCapabilities(DWORD* caps) { HU_SEEK(GetCapabilities(caps)); }
STDMETHODIMP FilterGraph::GetDuration(LONGLONG* duration) { HU_SEEK(GetDuration(duration)); }
STDMETHODIMP FilterGraph::GetStopPosition(LONGLONG* stop) { HU_SEEK(GetStopPosition(stop)); }
STDMETHODIMP FilterGraph::GetCurrentPosition(LONGLONG* current) { HU_SEEK(GetCurrentPosition(current)); }
STDMETHODIMP FilterGraph::SetPositions(LONGLONG* current, DWORD cf, LONGLONG* stop, DWORD sf) {
  HU_SEEK(SetPositions(current, cf, stop, sf));
}
STDMETHODIMP FilterGraph::GetPositions(LONGLONG* current, LONGLONG* stop) { HU_SEEK(GetPositions(current, stop)); }

// Nothing is stored in the graph for these. Until a filter with a video window has been added they
// return E_NOINTERFACE, so a caption or an owner has to be set after that.
STDMETHODIMP FilterGraph::put_Caption(LPCWSTR caption) { HU_WINDOW(put_Caption(caption)); }
STDMETHODIMP FilterGraph::put_WindowStyle(LONG style) { HU_WINDOW(put_WindowStyle(style)); }
STDMETHODIMP FilterGraph::get_WindowStyle(LONG* style) { HU_WINDOW(get_WindowStyle(style)); }
STDMETHODIMP FilterGraph::put_WindowStyleEx(LONG style) { HU_WINDOW(put_WindowStyleEx(style)); }
STDMETHODIMP FilterGraph::get_WindowStyleEx(LONG* style) { HU_WINDOW(get_WindowStyleEx(style)); }
STDMETHODIMP FilterGraph::put_AutoShow(LONG on) { HU_WINDOW(put_AutoShow(on)); }
STDMETHODIMP FilterGraph::get_AutoShow(LONG* on) { HU_WINDOW(get_AutoShow(on)); }
STDMETHODIMP FilterGraph::put_Visible(LONG on) { HU_WINDOW(put_Visible(on)); }
STDMETHODIMP FilterGraph::get_Visible(LONG* on) { HU_WINDOW(get_Visible(on)); }
STDMETHODIMP FilterGraph::put_Owner(OAHWND owner) { HU_WINDOW(put_Owner(owner)); }
STDMETHODIMP FilterGraph::get_Owner(OAHWND* owner) { HU_WINDOW(get_Owner(owner)); }
STDMETHODIMP FilterGraph::put_MessageDrain(OAHWND drain) { HU_WINDOW(put_MessageDrain(drain)); }
STDMETHODIMP FilterGraph::get_MessageDrain(OAHWND* drain) { HU_WINDOW(get_MessageDrain(drain)); }
STDMETHODIMP FilterGraph::put_FullScreenMode(LONG on) { HU_WINDOW(put_FullScreenMode(on)); }
STDMETHODIMP FilterGraph::get_FullScreenMode(LONG* on) { HU_WINDOW(get_FullScreenMode(on)); }
STDMETHODIMP FilterGraph::SetWindowForeground(LONG focus) { HU_WINDOW(SetWindowForeground(focus)); }
STDMETHODIMP FilterGraph::SetWindowPosition(LONG l, LONG t, LONG w, LONG h) { HU_WINDOW(SetWindowPosition(l, t, w, h)); }
STDMETHODIMP FilterGraph::GetWindowPosition(LONG* l, LONG* t, LONG* w, LONG* h) {
  HU_WINDOW(GetWindowPosition(l, t, w, h));
}

// Looked up by its own interface, separately from the window calls, so another filter may answer
// if the two interfaces are not on the same one.
STDMETHODIMP FilterGraph::SetDestinationPosition(LONG l, LONG t, LONG w, LONG h) {
  HU_VIDEO(SetDestinationPosition(l, t, w, h));
}
STDMETHODIMP FilterGraph::GetDestinationPosition(LONG* l, LONG* t, LONG* w, LONG* h) {
  HU_VIDEO(GetDestinationPosition(l, t, w, h));
}
STDMETHODIMP FilterGraph::SetDefaultDestinationPosition() { HU_VIDEO(SetDefaultDestinationPosition()); }
STDMETHODIMP FilterGraph::GetVideoSize(LONG* w, LONG* h) { HU_VIDEO(GetVideoSize(w, h)); }

}  // namespace hu::dshow
