// A graph saved into a stream and made again from it: each filter by its
// class and name, then each connection by filter and pin names.
#include "dshow/filter_base.h"
#include "dshow/graph.h"
#include "dshow/persist.h"

namespace hu::dshow {
namespace {

// The name and filter of a pin, the filter held.
bool PinName(IPin* p, std::u16string* name, IBaseFilter** filter) {
  PIN_INFO info;
  if (FAILED(p->QueryPinInfo(&info))) return false;
  *name = info.achName;
  *filter = info.pFilter;
  return info.pFilter != nullptr;
}

}  // namespace

HRESULT FilterGraph::Describe(SavedGraph* out) {
  std::vector<IBaseFilter*> filters = Snapshot();
  std::vector<std::u16string> names;
  {
    std::lock_guard<std::mutex> g(lock_);
    for (const Entry& e : filters_) names.push_back(e.name);
  }
  HRESULT hr = filters.size() == names.size() && filters.size() <= kMaxSavedFilters ? S_OK : E_FAIL;
  auto index = [&](IBaseFilter* f) {
    for (size_t i = 0; i < filters.size(); i++)
      if (filters[i] == f) return static_cast<int>(i);
    return -1;
  };
  for (size_t i = 0; SUCCEEDED(hr) && i < filters.size(); i++) {
    IPersist* persist = nullptr;
    CLSID clsid;
    // A filter that cannot say its class cannot be made again.
    hr = filters[i]->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist));
    if (SUCCEEDED(hr)) hr = persist->GetClassID(&clsid);
    SafeRelease(persist);
    if (SUCCEEDED(hr)) out->filters.push_back({clsid, names[i]});
  }
  for (size_t i = 0; SUCCEEDED(hr) && i < filters.size(); i++) {
    IEnumPins* pins = nullptr;
    if (FAILED(filters[i]->EnumPins(&pins))) continue;
    IPin* p = nullptr;
    while (SUCCEEDED(hr) && pins->Next(1, &p, nullptr) == S_OK) {
      PIN_DIRECTION dir;
      IPin* peer = nullptr;
      if (SUCCEEDED(p->QueryDirection(&dir)) && dir == PINDIR_OUTPUT && SUCCEEDED(p->ConnectedTo(&peer))) {
        SavedGraph::Connection c;
        IBaseFilter *self = nullptr, *other = nullptr;
        int to = -1;
        if (PinName(p, &c.from_pin, &self) && PinName(peer, &c.to_pin, &other)) to = index(other);
        SafeRelease(self);
        SafeRelease(other);
        if (to < 0 || out->connections.size() >= kMaxSavedConnections) {
          hr = E_FAIL;  // connected outside the graph
        } else {
          c.from = static_cast<uint16_t>(i);
          c.to = static_cast<uint16_t>(to);
          out->connections.push_back(c);
        }
        peer->Release();
      }
      p->Release();
    }
    pins->Release();
  }
  for (IBaseFilter* f : filters) f->Release();
  return hr;
}

STDMETHODIMP FilterGraph::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_FilterGraph;
  return S_OK;
}

STDMETHODIMP FilterGraph::Save(IStream* stream, BOOL) {
  if (!stream) return E_POINTER;
  SavedGraph g;
  HRESULT hr = Describe(&g);
  if (FAILED(hr)) return hr;
  std::vector<uint8_t> bytes = FormatGraph(g);
  ULONG written = 0;
  hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  if (SUCCEEDED(hr) && written != bytes.size()) hr = STG_E_MEDIUMFULL;
  return hr;
}

STDMETHODIMP FilterGraph::GetSizeMax(ULARGE_INTEGER* size) {
  if (!size) return E_POINTER;
  SavedGraph g;
  HRESULT hr = Describe(&g);
  if (SUCCEEDED(hr)) size->QuadPart = FormatGraph(g).size();
  return hr;
}

STDMETHODIMP FilterGraph::Load(IStream* stream) {
  if (!stream) return E_POINTER;
  // The record is read whole first: nothing joins the graph from a stream
  // that is not.
  std::vector<uint8_t> bytes;
  uint8_t buf[4096];
  ULONG got = 0;
  do {
    if (FAILED(stream->Read(buf, sizeof(buf), &got))) return STG_E_INVALIDHEADER;
    bytes.insert(bytes.end(), buf, buf + got);
  } while (got == sizeof(buf) && bytes.size() <= kMaxStorageBytes);
  SavedGraph g;
  size_t used = ParseGraph(bytes.data(), bytes.size(), &g);
  if (!used) return STG_E_INVALIDHEADER;
  LARGE_INTEGER back;
  back.QuadPart = static_cast<LONGLONG>(used) - static_cast<LONGLONG>(bytes.size());
  stream->Seek(back, STREAM_SEEK_CUR, nullptr);  // leaves what follows the record to its reader

  std::vector<IBaseFilter*> made;  // each added to the graph
  HRESULT hr = S_OK;
  for (const SavedGraph::Filter& f : g.filters) {
    IBaseFilter* filter = nullptr;
    hr = CoCreateInstance(f.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    if (SUCCEEDED(hr)) hr = AddFilter(filter, reinterpret_cast<LPCWSTR>(f.name.c_str()));
    if (SUCCEEDED(hr)) made.push_back(filter);
    else SafeRelease(filter);
    if (FAILED(hr)) break;
  }
  for (size_t i = 0; SUCCEEDED(hr) && i < g.connections.size(); i++) {
    const SavedGraph::Connection& c = g.connections[i];
    IPin *out = nullptr, *in = nullptr;
    hr = made[c.from]->FindPin(reinterpret_cast<LPCWSTR>(c.from_pin.c_str()), &out);
    if (SUCCEEDED(hr)) hr = made[c.to]->FindPin(reinterpret_cast<LPCWSTR>(c.to_pin.c_str()), &in);
    if (SUCCEEDED(hr)) hr = ConnectDirect(out, in, nullptr);
    SafeRelease(out);
    SafeRelease(in);
  }
  // A graph that could not be made whole is left as it was found.
  for (IBaseFilter* f : made) {
    if (FAILED(hr)) RemoveFilter(f);
    f->Release();
  }
  return hr;
}

}  // namespace hu::dshow
