// CDShow_Base: one filter graph with its standard control interfaces, the
// renderer's video window bound to a window of the caller, run control,
// window control, seeking, and pin and filter helpers for building graphs.
#pragma once

#include <dshow.h>

#include <vector>

// Style of the bound video window: WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN.
#define DSHOW_VIDEO_STYLE 0x46000000
// Bits a style-stripping full screen removes: WS_BORDER, WS_CAPTION, WS_THICKFRAME,
#define DSHOW_FULL_STYLE_MASK 0xFF3BFFFF
// and WS_EX_CLIENTEDGE, WS_EX_STATICEDGE, WS_EX_WINDOWEDGE, WS_EX_DLGMODALFRAME, WS_EX_TOPMOST.
#define DSHOW_FULL_STYLE_EX_BITS 0x20309

// Visible state, full-screen state, run state.
#define DSHOW_HIDDEN 1
#define DSHOW_SHOWN 2
#define DSHOW_WINDOWED 1
#define DSHOW_FULLSCREEN 2
#define DSHOW_RUN_INITIAL 0
#define DSHOW_RUNNING 1
#define DSHOW_PAUSED 2
#define DSHOW_STOPPED 3

#define DSHOW_SEEK_STEP 10000000LL  // one second in 100-ns units

class CDShow_Base {
 public:
  CDShow_Base();
  CDShow_Base(HWND hwnd, const RECT* pos, DWORD wmsg);
  ~CDShow_Base();
  CDShow_Base(const CDShow_Base&) = delete;
  CDShow_Base& operator=(const CDShow_Base&) = delete;
  void Init(HWND hwnd, const RECT* pos, DWORD wmsg);

  // Graph and interfaces.
  HRESULT Create_FilterGraph();
  HRESULT Create_GBInterface();
  HRESULT Create_GBInterface_Ex();
  void Release_GBInterface();
  void Release_FilterGraph();

  // Display window.
  HRESULT Create_Display_Window(BOOL visible);
  HRESULT Destroy_Display_Window();

  // Run control.
  HRESULT DShow_Run(BOOL visible);
  HRESULT DShow_Pause(BOOL visible);
  HRESULT DShow_Stop(BOOL visible);

  // Window control.
  HRESULT Win_Visible_Ctrl(BOOL visible);
  HRESULT Win_Size_Ctrl(const RECT* pos, BOOL store);
  HRESULT Win_Toggle_FullScreen();
  HRESULT Win_Change_Screen_Mode(DWORD mode);
  HRESULT Win_Change_Screen_Mode_Ex(DWORD mode);
  HRESULT Win_Toggle_FullScreen_Ex();

  // Seeking (100-ns units).
  HRESULT Media_Get_Position(LONGLONG* pos);
  HRESULT Media_Set_Position(LONGLONG pos);
  HRESULT Media_Get_Duration(LONGLONG* duration);
  HRESULT Media_Set_StartPos();
  HRESULT Media_Seek_FastPrevious();
  HRESULT Media_Seek_FastForward();

  // Pins and filters.
  HRESULT GetUnconnectedPin(IBaseFilter* filter, PIN_DIRECTION dir, IPin** pin);
  HRESULT GetConnectedPin(IBaseFilter* filter, PIN_DIRECTION dir, IPin** pin);
  HRESULT ConnectFilters_Pin(IPin* out, IBaseFilter* dest);
  HRESULT DisconnectFilters_Pin(IPin* out, IBaseFilter* dest);
  HRESULT ConnectFilter_Src2Dest(IBaseFilter* src, IBaseFilter* dest);
  HRESULT DisconnectFilter_Src2Dest(IBaseFilter* src, IBaseFilter* dest);
  HRESULT AddFilter_GetInterface(REFCLSID clsid, REFIID iid, LPCWSTR name, IBaseFilter** filter, void** iface);
  HRESULT Delete_Filter(IBaseFilter* filter);

  // Helpers the exports do not use.
  HRESULT AddFilterByCLSID(REFCLSID clsid, LPCWSTR name, IBaseFilter** filter);
  HRESULT RemoveAllFilters();
  HRESULT Connect_ByName(IBaseFilter* f1, LPCWSTR pin1, IBaseFilter* f2, LPCWSTR pin2);
  HRESULT Connect_ByName(IBaseFilter* f1, LPCWSTR pin1, IBaseFilter* f2, LPCWSTR pin2, BOOL log);
  HRESULT FindFilterInterface(REFIID iid, void** out);
  HRESULT FindPinInterface(IBaseFilter* filter, REFIID iid, void** out);
  HRESULT FindInterfaceAnywhere(REFIID iid, void** out);
  HRESULT GetNextFilter(IBaseFilter* filter, PIN_DIRECTION dir, IBaseFilter** next);
  HRESULT GetPeerFilters(IBaseFilter* filter, PIN_DIRECTION dir, std::vector<IBaseFilter*>* list);
  HRESULT EnumFilter();
  HRESULT Get_Event(LONG* code, LONG_PTR* p1, LONG_PTR* p2);
  HRESULT Free_Event(LONG code, LONG_PTR p1, LONG_PTR p2);
  // A capture graph builder joined to a new filter graph (mp_IGB); the
  // builder is the caller's to release.
  HRESULT Create_CaptureGraphBuilder(ICaptureGraphBuilder2** builder);
  // The graph into, or from, the stream "ActiveMovieGraph" of a storage file.
  HRESULT SaveGraphFile(LPCWSTR path);
  HRESULT LoadGraphFile(LPCWSTR path);
  // Makes the graph known in the running-object table under
  // "!FilterGraph <graph> pid <process>", until RemoveFromRot.
  HRESULT AddToRot();
  void RemoveFromRot();

  DWORD m_visible;    // DSHOW_HIDDEN / DSHOW_SHOWN
  DWORD m_fullscr;    // DSHOW_WINDOWED / DSHOW_FULLSCREEN
  DWORD m_style;      // saved before a style-stripping full screen
  DWORD m_style_ex;
  DWORD m_run;        // DSHOW_RUN_*
  HWND m_hwnd;
  RECT m_pos;         // {left, top, width, height} in m_hwnd's client area
  DWORD m_wmsg;
  DWORD m_rot_cookie;  // 0: not registered
  IGraphBuilder* mp_IGB;
  IMediaControl* mp_IMC;
  IMediaEventEx* mp_IME;
  IMediaSeeking* mp_IMS;
  IVideoWindow* mp_IVW;
  IBasicVideo* mp_IBV;
  IBasicAudio* mp_IBA;

 private:
  HRESULT Strip_Styles(const char* method);
  HRESULT Restore_Styles(const char* method);
};

// Logs a failing COM call with its class, method and call written out.
#define DSHOW_CHECK(cls, method, call)                                                              \
  do {                                                                                              \
    hr = (call);                                                                                    \
    if (FAILED(hr)) {                                                                               \
      RETAILMSG(1, (TEXT("Err -> %hs::%hs - %hs:0x%x\r\n"), cls, method, #call, (unsigned)hr));     \
      return hr;                                                                                    \
    }                                                                                               \
  } while (0)

template <class T>
void DShowRelease(T*& p) {
  if (p) p->Release();
  p = NULL;
}
