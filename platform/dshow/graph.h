// The filter graph: holds the filters under their names, connects pins
// (directly, else through a filter already in it), runs them together,
// queues their events for the program (posting its notify message), and
// answers the video-window, basic-video and seeking interfaces through the
// filter of the graph that has them.
#pragma once

#include <dshow.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "dshow/com_object.h"

namespace hu::dshow {

struct SavedGraph;

class FilterGraph : public ComObject,
                    public IGraphBuilder,
                    public IMediaControl,
                    public IMediaEventEx,
                    public IMediaEventSink,
                    public IMediaSeeking,
                    public IVideoWindow,
                    public IBasicVideo,
                    public IBasicAudio,
                    public IPersistStream {
 public:
  FilterGraph();
  ~FilterGraph() override;
  HU_COM_OBJECT

  // IFilterGraph, IGraphBuilder
  STDMETHODIMP AddFilter(IBaseFilter* filter, LPCWSTR name) override;
  STDMETHODIMP RemoveFilter(IBaseFilter* filter) override;
  STDMETHODIMP EnumFilters(IEnumFilters** out) override;
  STDMETHODIMP FindFilterByName(LPCWSTR name, IBaseFilter** out) override;
  STDMETHODIMP ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) override;
  STDMETHODIMP Reconnect(IPin* pin) override { return E_NOTIMPL; }
  STDMETHODIMP Disconnect(IPin* pin) override;
  STDMETHODIMP SetDefaultSyncSource() override { return S_OK; }
  STDMETHODIMP Connect(IPin* out, IPin* in) override;
  STDMETHODIMP Render(IPin* out) override;
  // A file source for the file, its video drawn by the graph's "MES
  // VIDRenderer Filter" (added when missing); its sound keeps the clock.
  STDMETHODIMP RenderFile(LPCWSTR file, LPCWSTR playlist) override;
  STDMETHODIMP AddSourceFilter(LPCWSTR file, LPCWSTR name, IBaseFilter** out) override;
  STDMETHODIMP SetLogFile(DWORD_PTR file) override { return S_OK; }
  STDMETHODIMP Abort() override { return S_OK; }
  STDMETHODIMP ShouldOperationContinue() override { return S_OK; }

  // IMediaControl
  STDMETHODIMP Run() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP GetState(LONG timeout_ms, OAFilterState* state) override;
  STDMETHODIMP StopWhenReady() override { return Stop(); }

  // IMediaEvent(Ex), IMediaEventSink
  STDMETHODIMP GetEventHandle(OAEVENT* handle) override;
  STDMETHODIMP GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeout_ms) override;
  STDMETHODIMP WaitForCompletion(LONG timeout_ms, LONG* code) override;
  STDMETHODIMP CancelDefaultHandling(LONG code) override { return S_OK; }
  STDMETHODIMP RestoreDefaultHandling(LONG code) override { return S_OK; }
  STDMETHODIMP FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) override { return S_OK; }
  STDMETHODIMP SetNotifyWindow(OAHWND hwnd, LONG msg, LONG_PTR instance) override;
  STDMETHODIMP SetNotifyFlags(LONG flags) override;
  STDMETHODIMP GetNotifyFlags(LONG* flags) override;
  STDMETHODIMP Notify(LONG code, LONG_PTR param1, LONG_PTR param2) override;

  // IMediaSeeking, through the graph's seekable source
  STDMETHODIMP GetCapabilities(DWORD* caps) override;
  STDMETHODIMP GetDuration(LONGLONG* duration) override;
  STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
  STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
  STDMETHODIMP SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) override;
  STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;

  // IVideoWindow, through the graph's renderer
  STDMETHODIMP put_Caption(LPCWSTR caption) override;
  STDMETHODIMP put_WindowStyle(LONG style) override;
  STDMETHODIMP get_WindowStyle(LONG* style) override;
  STDMETHODIMP put_WindowStyleEx(LONG style) override;
  STDMETHODIMP get_WindowStyleEx(LONG* style) override;
  STDMETHODIMP put_AutoShow(LONG on) override;
  STDMETHODIMP get_AutoShow(LONG* on) override;
  STDMETHODIMP put_Visible(LONG on) override;
  STDMETHODIMP get_Visible(LONG* on) override;
  STDMETHODIMP put_Owner(OAHWND owner) override;
  STDMETHODIMP get_Owner(OAHWND* owner) override;
  STDMETHODIMP put_MessageDrain(OAHWND drain) override;
  STDMETHODIMP get_MessageDrain(OAHWND* drain) override;
  STDMETHODIMP put_FullScreenMode(LONG on) override;
  STDMETHODIMP get_FullScreenMode(LONG* on) override;
  STDMETHODIMP SetWindowForeground(LONG focus) override;
  STDMETHODIMP SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override;
  STDMETHODIMP GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) override;

  // IBasicVideo, through the graph's renderer
  STDMETHODIMP SetDestinationPosition(LONG left, LONG top, LONG width, LONG height) override;
  STDMETHODIMP GetDestinationPosition(LONG* left, LONG* top, LONG* width, LONG* height) override;
  STDMETHODIMP SetDefaultDestinationPosition() override;
  STDMETHODIMP GetVideoSize(LONG* width, LONG* height) override;

  // IBasicAudio: there is no sound device; the graph keeps the values
  // (-10000..0 and -10000..10000, hundredths of a decibel).
  STDMETHODIMP put_Volume(LONG volume) override;
  STDMETHODIMP get_Volume(LONG* volume) override;
  STDMETHODIMP put_Balance(LONG balance) override;
  STDMETHODIMP get_Balance(LONG* balance) override;

  // IPersistStream: the filters (class and name) and their connections
  // (graph_persist.cpp)
  STDMETHODIMP GetClassID(CLSID* clsid) override;
  STDMETHODIMP IsDirty() override { return S_OK; }
  STDMETHODIMP Load(IStream* stream) override;
  STDMETHODIMP Save(IStream* stream, BOOL clear_dirty) override;
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override;

 protected:
  IUnknown* Find(REFIID riid) override;

 private:
  struct Entry {
    IBaseFilter* filter;  // held
    std::u16string name;
  };
  std::vector<IBaseFilter*> Snapshot();  // held; the caller releases
  HRESULT Describe(SavedGraph* out);
  // The first filter's interface `iid`, held; null when none has it.
  IUnknown* FilterWith(REFIID iid);
  HRESULT SetAll(FILTER_STATE to);

  std::mutex lock_;
  std::vector<Entry> filters_;
  FILTER_STATE state_ = State_Stopped;
  LONG volume_ = 0, balance_ = 0;

  std::mutex events_lock_;
  struct Event {
    LONG code;
    LONG_PTR p1, p2;
  };
  std::deque<Event> events_;
  HANDLE event_handle_ = nullptr;  // set while events are queued
  OAHWND notify_hwnd_ = 0;
  LONG notify_msg_ = 0;
  LONG_PTR notify_instance_ = 0;
  LONG notify_flags_ = 0;
};

}  // namespace hu::dshow
