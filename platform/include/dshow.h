// The filter graph: filters with pins, connected and run together, and the
// control interfaces a program drives them with. Frames pass from pin to
// pin on the unit clock. The classes behind CLSID_FilterGraph and the
// simulated board filters (mes_filters.h) are the platform's own.
#pragma once

#include <objbase.h>

// Class and interface ids of the standard graph objects are the platform's own.
DEFINE_GUID(CLSID_FilterGraph, 0x48550002, 0x0000, 0x4000, 0x80, 0x00, 0x44, 0x53, 0x48, 0x4F, 0x57, 0x00);

DEFINE_GUID(IID_IBaseFilter, 0x48550004, 0x0000, 0x4000, 0x80, 0x00, 0x44, 0x53, 0x48, 0x4F, 0x57, 0x00);
DEFINE_GUID(IID_IPin, 0x48550005, 0x0000, 0x4000, 0x80, 0x00, 0x44, 0x53, 0x48, 0x4F, 0x57, 0x00);
DEFINE_GUID(IID_IEnumPins, 0x48550006, 0x0000, 0x4000, 0x80, 0x00, 0x44, 0x53, 0x48, 0x4F, 0x57, 0x00);
DEFINE_GUID(IID_IEnumFilters, 0x48550007, 0x0000, 0x4000, 0x80, 0x00, 0x44, 0x53, 0x48, 0x4F, 0x57, 0x00);
DEFINE_GUID(IID_IFilterGraph, 0x48550008, 0x0000, 0x4000, 0x80, 0x00, 0x44, 0x53, 0x48, 0x4F, 0x57, 0x00);
DEFINE_GUID(IID_IGraphBuilder, 0x48550009, 0x0000, 0x4000, 0x80, 0x00, 0x44, 0x53, 0x48, 0x4F, 0x57, 0x00);
DEFINE_GUID(IID_IMediaControl, 0x4855000A, 0x0000, 0x4000, 0x80, 0x00, 0x44, 0x53, 0x48, 0x4F, 0x57, 0x00);
DEFINE_GUID(IID_IMediaEvent, 0x4855000B, 0x0000, 0x4000, 0x80, 0x00, 0x44, 0x53, 0x48, 0x4F, 0x57, 0x00);
DEFINE_GUID(IID_IMediaEventEx, 0x4855000C, 0x0000, 0x4000, 0x80, 0x00, 0x44, 0x53, 0x48, 0x4F, 0x57, 0x00);
DEFINE_GUID(IID_IMediaEventSink, 0x4855000D, 0x0000, 0x4000, 0x80, 0x00, 0x44, 0x53, 0x48, 0x4F, 0x57, 0x00);
DEFINE_GUID(IID_IMediaSeeking, 0x4855000E, 0x0000, 0x4000, 0x80, 0x00, 0x44, 0x53, 0x48, 0x4F, 0x57, 0x00);
DEFINE_GUID(IID_IVideoWindow, 0x4855000F, 0x0000, 0x4000, 0x80, 0x00, 0x44, 0x53, 0x48, 0x4F, 0x57, 0x00);
DEFINE_GUID(IID_IBasicVideo, 0x48550010, 0x0000, 0x4000, 0x80, 0x00, 0x44, 0x53, 0x48, 0x4F, 0x57, 0x00);
DEFINE_GUID(IID_IBasicAudio, 0x48550011, 0x0000, 0x4000, 0x80, 0x00, 0x44, 0x53, 0x48, 0x4F, 0x57, 0x00);

#define MAX_FILTER_NAME 128
#define MAX_PIN_NAME 128

typedef enum _PinDirection { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 } PIN_DIRECTION;
typedef enum _FilterState { State_Stopped = 0, State_Paused = 1, State_Running = 2 } FILTER_STATE;
typedef LONG OAFilterState;

#define OATRUE (-1)
#define OAFALSE (0)

// The media type passed to Connect: the platform's frames are one kind
// (0x00RRGGBB rows), so no filter reads it; callers pass NULL.
typedef struct _AMMediaType AM_MEDIA_TYPE;

struct IBaseFilter;
struct IFilterGraph;

typedef struct _PinInfo {
  IBaseFilter* pFilter;  // held: the caller releases it
  PIN_DIRECTION dir;
  WCHAR achName[MAX_PIN_NAME];
} PIN_INFO;

typedef struct _FilterInfo {
  WCHAR achName[MAX_FILTER_NAME];
  IFilterGraph* pGraph;  // held when not NULL: the caller releases it
} FILTER_INFO;

struct IPin : IUnknown {
  // Output pin: connects to `receive_pin` (which must take it).
  STDMETHOD(Connect)(IPin* receive_pin, const AM_MEDIA_TYPE* mt) PURE;
  // Input pin: accepts (or refuses) the connection from `connector`.
  STDMETHOD(ReceiveConnection)(IPin* connector, const AM_MEDIA_TYPE* mt) PURE;
  // Breaks this end only; S_FALSE when it was not connected.
  STDMETHOD(Disconnect)() PURE;
  // The other end, held; VFW_E_NOT_CONNECTED when there is none.
  STDMETHOD(ConnectedTo)(IPin** pin) PURE;
  STDMETHOD(QueryPinInfo)(PIN_INFO* info) PURE;
  STDMETHOD(QueryDirection)(PIN_DIRECTION* dir) PURE;
  STDMETHOD(QueryId)(LPWSTR* id) PURE;  // CoTaskMemFree'd by the caller
};

struct IEnumPins : IUnknown {
  STDMETHOD(Next)(ULONG count, IPin** pins, ULONG* fetched) PURE;
  STDMETHOD(Skip)(ULONG count) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumPins** out) PURE;
};

struct IMediaFilter : IUnknown {
  STDMETHOD(Stop)() PURE;
  STDMETHOD(Pause)() PURE;
  STDMETHOD(Run)(REFERENCE_TIME start) PURE;
  STDMETHOD(GetState)(DWORD timeout_ms, FILTER_STATE* state) PURE;
};

struct IBaseFilter : IMediaFilter {
  STDMETHOD(EnumPins)(IEnumPins** out) PURE;
  STDMETHOD(FindPin)(LPCWSTR id, IPin** out) PURE;
  STDMETHOD(QueryFilterInfo)(FILTER_INFO* info) PURE;
  // The graph tells a filter it joined (graph, name) or left (NULL, NULL).
  // The filter does not hold the graph.
  STDMETHOD(JoinFilterGraph)(IFilterGraph* graph, LPCWSTR name) PURE;
};

struct IEnumFilters : IUnknown {
  STDMETHOD(Next)(ULONG count, IBaseFilter** filters, ULONG* fetched) PURE;
  STDMETHOD(Skip)(ULONG count) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumFilters** out) PURE;
};

struct IFilterGraph : IUnknown {
  // VFW_E_DUPLICATE_NAME when a filter of that name is in the graph.
  STDMETHOD(AddFilter)(IBaseFilter* filter, LPCWSTR name) PURE;
  // Disconnects the filter's pins first.
  STDMETHOD(RemoveFilter)(IBaseFilter* filter) PURE;
  STDMETHOD(EnumFilters)(IEnumFilters** out) PURE;
  // The filter added under exactly this name; VFW_E_NOT_FOUND otherwise.
  STDMETHOD(FindFilterByName)(LPCWSTR name, IBaseFilter** out) PURE;
  STDMETHOD(ConnectDirect)(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) PURE;
  STDMETHOD(Reconnect)(IPin* pin) PURE;
  STDMETHOD(Disconnect)(IPin* pin) PURE;
  STDMETHOD(SetDefaultSyncSource)() PURE;
};

struct IGraphBuilder : IFilterGraph {
  // Directly, else through one filter already in the graph.
  STDMETHOD(Connect)(IPin* out, IPin* in) PURE;
  STDMETHOD(Render)(IPin* out) PURE;
  // No file sources here: E_NOTIMPL.
  STDMETHOD(RenderFile)(LPCWSTR file, LPCWSTR playlist) PURE;
  STDMETHOD(AddSourceFilter)(LPCWSTR file, LPCWSTR name, IBaseFilter** out) PURE;
  STDMETHOD(SetLogFile)(DWORD_PTR file) PURE;
  STDMETHOD(Abort)() PURE;
  STDMETHOD(ShouldOperationContinue)() PURE;
};

struct IMediaControl : IUnknown {
  STDMETHOD(Run)() PURE;
  STDMETHOD(Pause)() PURE;
  STDMETHOD(Stop)() PURE;
  STDMETHOD(GetState)(LONG timeout_ms, OAFilterState* state) PURE;
  STDMETHOD(StopWhenReady)() PURE;
};

// Event codes.
#define EC_COMPLETE 0x01
#define EC_USERABORT 0x02
#define EC_ERRORABORT 0x03
#define EC_PAUSED 0x0E
#define EC_VIDEO_SIZE_CHANGED 0x0B

struct IMediaEvent : IUnknown {
  STDMETHOD(GetEventHandle)(OAEVENT* handle) PURE;
  // Takes the oldest event; E_ABORT when none came within `timeout_ms`.
  STDMETHOD(GetEvent)(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeout_ms) PURE;
  STDMETHOD(WaitForCompletion)(LONG timeout_ms, LONG* code) PURE;
  STDMETHOD(CancelDefaultHandling)(LONG code) PURE;
  STDMETHOD(RestoreDefaultHandling)(LONG code) PURE;
  STDMETHOD(FreeEventParams)(LONG code, LONG_PTR param1, LONG_PTR param2) PURE;
};

struct IMediaEventEx : IMediaEvent {
  // Posts `msg` (wParam 0, lParam `instance`) to `hwnd` whenever an event is
  // queued; a NULL window stops it.
  STDMETHOD(SetNotifyWindow)(OAHWND hwnd, LONG msg, LONG_PTR instance) PURE;
  STDMETHOD(SetNotifyFlags)(LONG flags) PURE;
  STDMETHOD(GetNotifyFlags)(LONG* flags) PURE;
};

// How filters tell the graph of an event.
struct IMediaEventSink : IUnknown {
  STDMETHOD(Notify)(LONG code, LONG_PTR param1, LONG_PTR param2) PURE;
};

// Seeking capabilities.
#define AM_SEEKING_CanSeekAbsolute 0x1
#define AM_SEEKING_CanSeekForwards 0x2
#define AM_SEEKING_CanSeekBackwards 0x4
#define AM_SEEKING_CanGetCurrentPos 0x8
#define AM_SEEKING_CanGetStopPos 0x10
#define AM_SEEKING_CanGetDuration 0x20
// Positioning flags.
#define AM_SEEKING_NoPositioning 0x0
#define AM_SEEKING_AbsolutePositioning 0x1
#define AM_SEEKING_RelativePositioning 0x2

// Times in 100-ns units.
struct IMediaSeeking : IUnknown {
  STDMETHOD(GetCapabilities)(DWORD* caps) PURE;
  STDMETHOD(GetDuration)(LONGLONG* duration) PURE;
  STDMETHOD(GetStopPosition)(LONGLONG* stop) PURE;
  STDMETHOD(GetCurrentPosition)(LONGLONG* current) PURE;
  STDMETHOD(SetPositions)(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) PURE;
  STDMETHOD(GetPositions)(LONGLONG* current, LONGLONG* stop) PURE;
};

struct IVideoWindow : IUnknown {
  STDMETHOD(put_Caption)(LPCWSTR caption) PURE;
  STDMETHOD(put_WindowStyle)(LONG style) PURE;
  STDMETHOD(get_WindowStyle)(LONG* style) PURE;
  STDMETHOD(put_WindowStyleEx)(LONG style) PURE;
  STDMETHOD(get_WindowStyleEx)(LONG* style) PURE;
  STDMETHOD(put_AutoShow)(LONG on) PURE;
  STDMETHOD(get_AutoShow)(LONG* on) PURE;
  STDMETHOD(put_Visible)(LONG on) PURE;
  STDMETHOD(get_Visible)(LONG* on) PURE;
  STDMETHOD(put_Owner)(OAHWND owner) PURE;
  STDMETHOD(get_Owner)(OAHWND* owner) PURE;
  STDMETHOD(put_MessageDrain)(OAHWND drain) PURE;
  STDMETHOD(get_MessageDrain)(OAHWND* drain) PURE;
  STDMETHOD(put_FullScreenMode)(LONG on) PURE;
  STDMETHOD(get_FullScreenMode)(LONG* on) PURE;
  STDMETHOD(SetWindowForeground)(LONG focus) PURE;
  STDMETHOD(SetWindowPosition)(LONG left, LONG top, LONG width, LONG height) PURE;
  STDMETHOD(GetWindowPosition)(LONG* left, LONG* top, LONG* width, LONG* height) PURE;
};

struct IBasicVideo : IUnknown {
  STDMETHOD(SetDestinationPosition)(LONG left, LONG top, LONG width, LONG height) PURE;
  STDMETHOD(GetDestinationPosition)(LONG* left, LONG* top, LONG* width, LONG* height) PURE;
  STDMETHOD(SetDefaultDestinationPosition)() PURE;
  STDMETHOD(GetVideoSize)(LONG* width, LONG* height) PURE;
};

// Answered by the graph, which has no audio here: every call E_NOTIMPL.
struct IBasicAudio : IUnknown {
  STDMETHOD(put_Volume)(LONG volume) PURE;
  STDMETHOD(get_Volume)(LONG* volume) PURE;
  STDMETHOD(put_Balance)(LONG balance) PURE;
  STDMETHOD(get_Balance)(LONG* balance) PURE;
};

// Builds capture graphs on a filter graph it is given. Only the joining is
// here: the board's sources are connected by their programs directly.
DEFINE_GUID(CLSID_CaptureGraphBuilder2, 0x48550003, 0x0000, 0x4000, 0x80, 0x00, 0x44, 0x53, 0x48, 0x4F, 0x57, 0x00);
DEFINE_GUID(IID_ICaptureGraphBuilder2, 0x48550012, 0x0000, 0x4000, 0x80, 0x00, 0x44, 0x53, 0x48, 0x4F, 0x57, 0x00);

struct ICaptureGraphBuilder2 : IUnknown {
  // Holds the graph (released with the builder or at the next call).
  STDMETHOD(SetFiltergraph)(IGraphBuilder* graph) PURE;
  // The graph, held; E_UNEXPECTED before SetFiltergraph.
  STDMETHOD(GetFiltergraph)(IGraphBuilder** graph) PURE;
};

// Graph errors.
#define VFW_E_NOT_CONNECTED ((HRESULT)0x80040209L)
#define VFW_E_ALREADY_CONNECTED ((HRESULT)0x80040204L)
#define VFW_E_DUPLICATE_NAME ((HRESULT)0x8004028EL)
#define VFW_E_CANNOT_CONNECT ((HRESULT)0x80040217L)
#define VFW_E_NOT_IN_GRAPH ((HRESULT)0x8004025FL)
#define VFW_E_NO_INTERFACE ((HRESULT)0x80040255L)
#define VFW_E_WRONG_STATE ((HRESULT)0x80040227L)
#define VFW_E_NOT_STOPPED ((HRESULT)0x80040224L)
#define VFW_E_UNSUPPORTED_STREAM ((HRESULT)0x80040265L)
#ifndef VFW_E_NOT_FOUND
#define VFW_E_NOT_FOUND ((HRESULT)0x80040216L)
#endif
