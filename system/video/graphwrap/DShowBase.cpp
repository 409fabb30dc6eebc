/*
 * Wraps one DirectShow filter graph: it creates the graph, embeds its video in the caller's
 * window, runs and seeks it, and edits, saves or loads its filters. The usual order is Init,
 * Create_FilterGraph, Create_GBInterface, building the graph, Create_Display_Window, then
 * DShow_Run and the window and seek methods. COM must already be initialised on the calling
 * thread. Methods test the interface pointers they use and return E_POINTER when one is missing.
 * m_run and m_fullscr remember the last state asked for, and m_pos is the rectangle to come back
 * to from full screen. Filters, pins and interfaces handed out carry a reference the caller must
 * release.
 */
#include "DShowBase.h"

#define BASE "CDShow_Base"

// The interface pointers start as NULL because the E_POINTER tests, and the releases in the
// destructor, must also work on an object whose creation was never run or stopped half way.
CDShow_Base::CDShow_Base()
    : m_visible(DSHOW_HIDDEN),
      m_fullscr(DSHOW_WINDOWED),
      m_style(0),
      m_style_ex(0),
      m_run(DSHOW_RUN_INITIAL),
      m_hwnd(NULL),
      m_pos{0, 0, 0, 0},
      m_wmsg(0),
      m_rot_cookie(0),
      mp_IGB(NULL),
      mp_IMC(NULL),
      mp_IME(NULL),
      mp_IMS(NULL),
      mp_IVW(NULL),
      mp_IBV(NULL),
      mp_IBA(NULL) {}

// Delegates first so that the members are set before Init overwrites three of them. No COM object
// is created here; the caller still has to call Create_FilterGraph.
CDShow_Base::CDShow_Base(HWND hwnd, const RECT* pos, DWORD wmsg) : CDShow_Base() { Init(hwnd, pos, wmsg); }

// The video window is not detached here. Destroy_Display_Window needs mp_IVW and mp_IME, so it has
// to be called before the object goes.
CDShow_Base::~CDShow_Base() {
  RemoveFromRot();  // the table would keep the graph alive
  Release_GBInterface();
  Release_FilterGraph();
}

void CDShow_Base::Init(HWND hwnd, const RECT* pos, DWORD wmsg) {
  m_hwnd = hwnd;
  // The rectangle goes straight to SetWindowPosition, whose last two arguments are width and
  // height, so right and bottom hold a size: {10, 20, 320, 240} is a 320 by 240 window at (10,
  // 20). A null pos keeps the earlier rectangle.
  if (pos) m_pos = *pos;
  m_wmsg = wmsg;
}

// Call it while mp_IGB is empty, since the pointer is overwritten.
HRESULT CDShow_Base::Create_FilterGraph() {
  HRESULT hr;
  DSHOW_CHECK(BASE, "Create_FilterGraph",
              CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, (void**)&mp_IGB));
  return hr;
}

// Each interface is a further reference to the graph, so the graph lives on until
// Release_GBInterface as well as Release_FilterGraph has run. After a failure, the pointers
// already fetched stay set until then.
HRESULT CDShow_Base::Create_GBInterface() {
  HRESULT hr;
  if (!mp_IGB) return E_POINTER;
  DSHOW_CHECK(BASE, "Create_GBInterface", mp_IGB->QueryInterface(IID_IMediaControl, (void**)&mp_IMC));
  DSHOW_CHECK(BASE, "Create_GBInterface", mp_IGB->QueryInterface(IID_IMediaEventEx, (void**)&mp_IME));
  DSHOW_CHECK(BASE, "Create_GBInterface", mp_IGB->QueryInterface(IID_IVideoWindow, (void**)&mp_IVW));
  return hr;
}

// The Media methods need the mp_IMS fetched here; with Create_GBInterface alone they return
// E_POINTER.
HRESULT CDShow_Base::Create_GBInterface_Ex() {
  HRESULT hr;
  if (!mp_IGB) return E_POINTER;
  DSHOW_CHECK(BASE, "Create_GBInterface_Ex", mp_IGB->QueryInterface(IID_IBasicVideo, (void**)&mp_IBV));
  DSHOW_CHECK(BASE, "Create_GBInterface_Ex", mp_IGB->QueryInterface(IID_IBasicAudio, (void**)&mp_IBA));
  DSHOW_CHECK(BASE, "Create_GBInterface_Ex", mp_IGB->QueryInterface(IID_IMediaSeeking, (void**)&mp_IMS));
  return hr;
}

// Any of these may still be NULL, for instance when Create_GBInterface_Ex was never called.
void CDShow_Base::Release_GBInterface() {
  DShowRelease(mp_IMC);
  DShowRelease(mp_IME);
  DShowRelease(mp_IMS);
  DShowRelease(mp_IVW);
  DShowRelease(mp_IBV);
  DShowRelease(mp_IBA);
}

void CDShow_Base::Release_FilterGraph() { DShowRelease(mp_IGB); }

// The graph must already contain its video renderer, because the graph passes the IVideoWindow
// calls on to it. The graph is left stopped, with the window shown or hidden as asked.
HRESULT CDShow_Base::Create_Display_Window(BOOL visible) {
  HRESULT hr;
  if (!m_hwnd || !mp_IVW || !mp_IME) return E_POINTER;
  // The owner is set before the position, as a child window's coordinates count from its parent's
  // client area.
  DSHOW_CHECK(BASE, "Create_Display_Window", mp_IVW->put_Owner((OAHWND)m_hwnd));
  DSHOW_CHECK(BASE, "Create_Display_Window", mp_IVW->put_WindowStyle(DSHOW_VIDEO_STYLE));
  DSHOW_CHECK(BASE, "Create_Display_Window",
              mp_IVW->SetWindowPosition(m_pos.left, m_pos.top, m_pos.right, m_pos.bottom));
  DSHOW_CHECK(BASE, "Create_Display_Window", mp_IVW->SetWindowForeground(OAFALSE));
  // Mouse and keyboard messages of the video window go to m_hwnd, which would otherwise not see
  // input over the picture.
  DSHOW_CHECK(BASE, "Create_Display_Window", mp_IVW->put_MessageDrain((OAHWND)m_hwnd));
  // From here on the graph posts m_wmsg to m_hwnd when events are waiting; the handler fetches
  // them with Get_Event.
  DSHOW_CHECK(BASE, "Create_Display_Window", mp_IME->SetNotifyWindow((OAHWND)m_hwnd, (LONG)m_wmsg, 0));
  LONG auto_show = OAFALSE;
  // With AutoShow on, the renderer would show the window by itself as soon as the graph runs or
  // pauses, whatever visible says.
  DSHOW_CHECK(BASE, "Create_Display_Window", mp_IVW->get_AutoShow(&auto_show));
  if (auto_show != OAFALSE) DSHOW_CHECK(BASE, "Create_Display_Window", mp_IVW->put_AutoShow(OAFALSE));
  if (!mp_IMC) return E_POINTER;
  // Stops without looking at m_run, so that the remembered state and the graph's agree from this
  // point.
  DSHOW_CHECK(BASE, "Create_Display_Window", mp_IMC->Stop());
  m_run = DSHOW_STOPPED;
  DSHOW_CHECK(BASE, "Create_Display_Window", mp_IVW->put_Visible(visible ? OATRUE : OAFALSE));
  m_visible = visible ? DSHOW_SHOWN : DSHOW_HIDDEN;
  return hr;
}

HRESULT CDShow_Base::Destroy_Display_Window() {
  HRESULT hr;
  if (!mp_IVW || !mp_IME) return E_POINTER;
  // DShow_Stop(FALSE) also hides the window, so it does not turn up as a top-level window when its
  // owner is taken away below. A graph already marked stopped skips both.
  if (m_run != DSHOW_STOPPED) DShow_Stop(FALSE);
  DSHOW_CHECK(BASE, "Destroy_Display_Window", mp_IVW->put_Owner((OAHWND)NULL));
  // Ends the event messages, which must not go to a window the caller may be about to destroy.
  DSHOW_CHECK(BASE, "Destroy_Display_Window", mp_IME->SetNotifyWindow((OAHWND)NULL, 0, 0));
  return hr;
}

// A graph already marked running is not started again, but the visibility is applied on every
// call. m_run is the state asked for: Run can succeed before the filters have finished changing
// state.
HRESULT CDShow_Base::DShow_Run(BOOL visible) {
  HRESULT hr;
  if (!mp_IMC) return E_POINTER;
  if (m_run != DSHOW_RUNNING) {
    DSHOW_CHECK(BASE, "DShow_Run", mp_IMC->Run());
    m_run = DSHOW_RUNNING;
  }
  return Win_Visible_Ctrl(visible);
}

// Pausing a stopped graph makes the filters cue data, so the first frame can stand in the window
// without playback; Media_Set_StartPos uses this.
HRESULT CDShow_Base::DShow_Pause(BOOL visible) {
  HRESULT hr;
  if (!mp_IMC) return E_POINTER;
  if (m_run != DSHOW_PAUSED) {
    DSHOW_CHECK(BASE, "DShow_Pause", mp_IMC->Pause());
    m_run = DSHOW_PAUSED;
  }
  return Win_Visible_Ctrl(visible);
}

// With TRUE the window stays on screen after the stop; with FALSE it is hidden, even if the graph
// was stopped before.
HRESULT CDShow_Base::DShow_Stop(BOOL visible) {
  HRESULT hr;
  if (!mp_IMC) return E_POINTER;
  if (m_run != DSHOW_STOPPED) {
    DSHOW_CHECK(BASE, "DShow_Stop", mp_IMC->Stop());
    m_run = DSHOW_STOPPED;
  }
  return Win_Visible_Ctrl(visible);
}

// Asks the window itself for its state, not m_visible, and touches it only if that differs from
// the request.
HRESULT CDShow_Base::Win_Visible_Ctrl(BOOL visible) {
  HRESULT hr;
  if (!mp_IVW) return E_POINTER;
  LONG now = OAFALSE;
  DSHOW_CHECK(BASE, "Win_Visible_Ctrl", mp_IVW->get_Visible(&now));
  // Only the value 1 means show. OATRUE is -1, so passing it here hides the window; callers must
  // use TRUE.
  if (visible == 1 && now == OAFALSE) {
    DSHOW_CHECK(BASE, "Win_Visible_Ctrl", mp_IVW->put_Visible(OATRUE));
    m_visible = DSHOW_SHOWN;
  } else if (visible != 1 && now != OAFALSE) {
    DSHOW_CHECK(BASE, "Win_Visible_Ctrl", mp_IVW->put_Visible(OAFALSE));
    m_visible = DSHOW_HIDDEN;
  }
  return S_OK;
}

HRESULT CDShow_Base::Win_Size_Ctrl(const RECT* pos, BOOL store) {
  HRESULT hr;
  if (!pos) return E_POINTER;
  // The comparison is with the stored rectangle, so an unchanged one returns before mp_IVW is even
  // looked at.
  if (pos->left == m_pos.left && pos->top == m_pos.top && pos->right == m_pos.right && pos->bottom == m_pos.bottom)
    return S_OK;
  if (!mp_IVW) return E_POINTER;
  DSHOW_CHECK(BASE, "Win_Size_Ctrl", mp_IVW->SetWindowPosition(pos->left, pos->top, pos->right, pos->bottom));
  // store decides whether pos becomes the place the full screen methods return to, or is just a
  // move of the window.
  if (store) m_pos = *pos;
  return S_OK;
}

// Uses the renderer's own full screen mode and reads the current mode from it, not from m_fullscr.
// The way back first leaves that mode and then puts the window at m_pos.
HRESULT CDShow_Base::Win_Toggle_FullScreen() {
  HRESULT hr;
  if (!mp_IVW) return E_POINTER;
  LONG mode = OAFALSE;
  DSHOW_CHECK(BASE, "Win_Toggle_FullScreen", mp_IVW->get_FullScreenMode(&mode));
  if (mode != OAFALSE) {
    DSHOW_CHECK(BASE, "Win_Toggle_FullScreen", mp_IVW->put_FullScreenMode(OAFALSE));
    DSHOW_CHECK(BASE, "Win_Toggle_FullScreen", mp_IVW->SetWindowForeground(OAFALSE));
    DSHOW_CHECK(BASE, "Win_Toggle_FullScreen",
                mp_IVW->SetWindowPosition(m_pos.left, m_pos.top, m_pos.right, m_pos.bottom));
    ShowWindow(m_hwnd, SW_SHOWNORMAL);
    SetForegroundWindow(m_hwnd);
    m_fullscr = DSHOW_WINDOWED;
  } else {
    DSHOW_CHECK(BASE, "Win_Toggle_FullScreen", mp_IVW->put_FullScreenMode(OATRUE));
    m_fullscr = DSHOW_FULLSCREEN;
  }
  // SetFocus returns NULL both on failure and when no window had the focus before. Clearing the
  // last error first lets the test below tell the two apart; a real failure is logged but does not
  // change the result.
  SetLastError(0);
  if (!SetFocus(m_hwnd) && GetLastError() != 0)
    RETAILMSG(1, (TEXT("Err -> CDShow_Base::Win_Toggle_FullScreen - SetFocus(m_hwnd):%d\r\n"), GetLastError()));
  return S_OK;
}

// A full screen made by Strip_Styles is not seen here, as that leaves FullScreenMode alone; go
// back from it with one of the _Ex methods. A mode that is neither of the two does nothing.
HRESULT CDShow_Base::Win_Change_Screen_Mode(DWORD mode) {
  HRESULT hr;
  if (!mp_IVW) return E_POINTER;
  LONG full = OAFALSE;
  DSHOW_CHECK(BASE, "Win_Change_Screen_Mode", mp_IVW->get_FullScreenMode(&full));
  // The toggle is the one way between the modes; a mode in effect stays.
  if ((mode == DSHOW_WINDOWED && full != OAFALSE) || (mode == DSHOW_FULLSCREEN && full == OAFALSE))
    return Win_Toggle_FullScreen();
  return S_OK;
}

// The style-stripping full screen: saves the styles, removes the frame
// bits, covers the screen.
HRESULT CDShow_Base::Strip_Styles(const char* method) {
  HRESULT hr;
  LONG style = 0, style_ex = 0;
  // Both styles are read before either is changed, since they are what Restore_Styles puts back.
  // Running this twice in a row would save the stripped styles, which is why the callers look at
  // m_fullscr first.
  DSHOW_CHECK(BASE, method, mp_IVW->get_WindowStyle(&style));
  DSHOW_CHECK(BASE, method, mp_IVW->get_WindowStyleEx(&style_ex));
  m_style = (DWORD)style;
  m_style_ex = (DWORD)style_ex;
  // The two constants work in opposite ways: DSHOW_FULL_STYLE_MASK holds the bits to keep,
  // DSHOW_FULL_STYLE_EX_BITS the bits to remove.
  DSHOW_CHECK(BASE, method, mp_IVW->put_WindowStyle((LONG)(m_style & DSHOW_FULL_STYLE_MASK)));
  DSHOW_CHECK(BASE, method, mp_IVW->put_WindowStyleEx((LONG)(m_style_ex & ~(DWORD)DSHOW_FULL_STYLE_EX_BITS)));
  DSHOW_CHECK(BASE, method,
              mp_IVW->SetWindowPosition(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
  DSHOW_CHECK(BASE, method, mp_IVW->SetWindowForeground(OAFALSE));
  m_fullscr = DSHOW_FULLSCREEN;
  return S_OK;
}

// Back from it: the window at m_pos with the saved styles.
HRESULT CDShow_Base::Restore_Styles(const char* method) {
  HRESULT hr;
  DSHOW_CHECK(BASE, method, mp_IVW->SetWindowPosition(m_pos.left, m_pos.top, m_pos.right, m_pos.bottom));
  // These are the values Strip_Styles saved; before its first run both are 0, so this method may
  // only follow it.
  DSHOW_CHECK(BASE, method, mp_IVW->put_WindowStyle((LONG)m_style));
  DSHOW_CHECK(BASE, method, mp_IVW->put_WindowStyleEx((LONG)m_style_ex));
  m_fullscr = DSHOW_WINDOWED;
  return S_OK;
}

// Relies on m_fullscr alone, without asking the renderer. Any mode other than DSHOW_WINDOWED that
// differs from m_fullscr leads to full screen.
HRESULT CDShow_Base::Win_Change_Screen_Mode_Ex(DWORD mode) {
  if (mode == m_fullscr) return S_OK;
  if (!mp_IVW) return E_POINTER;
  return mode == DSHOW_WINDOWED ? Restore_Styles("Win_Change_Screen_Mode_Ex") : Strip_Styles("Win_Change_Screen_Mode_Ex");
}

HRESULT CDShow_Base::Win_Toggle_FullScreen_Ex() {
  HRESULT hr;
  if (!mp_IVW) return E_POINTER;
  if (m_fullscr == DSHOW_FULLSCREEN) {
    // The owner comes back before the position is set, because m_pos counts from the client area
    // of m_hwnd.
    DSHOW_CHECK(BASE, "Win_Toggle_FullScreen_Ex", mp_IVW->put_Owner((OAHWND)m_hwnd));
    hr = Restore_Styles("Win_Toggle_FullScreen_Ex");
    if (FAILED(hr)) return hr;
    SetForegroundWindow(m_hwnd);
    SetFocus(m_hwnd);
    return S_OK;
  }
  // Without an owner the window is placed in screen coordinates and is no longer clipped to
  // m_hwnd, so position 0, 0 in Strip_Styles is the corner of the screen.
  DSHOW_CHECK(BASE, "Win_Toggle_FullScreen_Ex", mp_IVW->put_Owner((OAHWND)NULL));
  // Keeps input over the window, now without an owner, going to m_hwnd.
  DSHOW_CHECK(BASE, "Win_Toggle_FullScreen_Ex", mp_IVW->put_MessageDrain((OAHWND)m_hwnd));
  return Strip_Styles("Win_Toggle_FullScreen_Ex");
}

// Positions are in units of 100 ns unless another time format was set on the graph: 10,000,000 is
// one second.
HRESULT CDShow_Base::Media_Get_Position(LONGLONG* pos) {
  HRESULT hr;
  if (!mp_IMS) return E_POINTER;
  DSHOW_CHECK(BASE, "Media_Get_Position", mp_IMS->GetCurrentPosition(pos));
  return hr;
}

// Moves the current position only; NULL with AM_SEEKING_NoPositioning leaves the stop position as
// it is.
HRESULT CDShow_Base::Media_Set_Position(LONGLONG pos) {
  HRESULT hr;
  if (!mp_IMS) return E_POINTER;
  DSHOW_CHECK(BASE, "Media_Set_Position",
              mp_IMS->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, NULL, AM_SEEKING_NoPositioning));
  return hr;
}

HRESULT CDShow_Base::Media_Get_Duration(LONGLONG* duration) {
  HRESULT hr;
  if (!mp_IMS) return E_POINTER;
  DWORD caps = 0;
  DSHOW_CHECK(BASE, "Media_Get_Duration", mp_IMS->GetCapabilities(&caps));
  // A source that cannot tell its length ends here with E_FAIL, and so does
  // Media_Seek_FastForward, which needs the length as its limit.
  if (!(caps & AM_SEEKING_CanGetDuration)) return E_FAIL;
  DSHOW_CHECK(BASE, "Media_Get_Duration", mp_IMS->GetDuration(duration));
  return hr;
}

// A failed seek is only logged: the graph is paused and its window shown all the same, and the
// result is that of the pause.
HRESULT CDShow_Base::Media_Set_StartPos() {
  if (!mp_IMS) return E_POINTER;
  LONGLONG zero = 0;
  HRESULT hr = mp_IMS->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, NULL, AM_SEEKING_NoPositioning);
  if (FAILED(hr))
    RETAILMSG(1, (TEXT("Err -> CDShow_Base::Media_Set_StartPos - mp_IMS->SetPositions(&pos, "
                       "AM_SEEKING_AbsolutePositioning, NULL, AM_SEEKING_NoPositioning):0x%x\r\n"),
                  (unsigned)hr));
  return DShow_Pause(TRUE);
}

HRESULT CDShow_Base::Media_Seek_FastPrevious() {
  HRESULT hr;
  LONGLONG pos = 0;
  hr = Media_Get_Position(&pos);
  if (FAILED(hr)) return hr;
  pos -= DSHOW_SEEK_STEP;
  // Less than one step from the start, nothing is moved and the result is still S_OK. At exactly
  // one step the seek goes to 0.
  if (pos < 0) return S_OK;
  return Media_Set_Position(pos);
}

HRESULT CDShow_Base::Media_Seek_FastForward() {
  HRESULT hr;
  LONGLONG pos = 0, duration = 0;
  hr = Media_Get_Position(&pos);
  if (FAILED(hr)) return hr;
  hr = Media_Get_Duration(&duration);
  if (FAILED(hr)) return hr;
  pos += DSHOW_SEEK_STEP;
  // Closer than one step to the end, the seek goes to the end itself.
  if (pos > duration) pos = duration;
  return Media_Set_Position(pos);
}

// Finds the first pin of `filter` with direction `dir` and the asked connection.
static HRESULT FindPin(IBaseFilter* filter, PIN_DIRECTION dir, bool connected, IPin** pin) {
  if (!filter || !pin) return E_POINTER;
  *pin = NULL;
  IEnumPins* pins = NULL;
  HRESULT hr = filter->EnumPins(&pins);
  if (FAILED(hr)) return hr;
  IPin* p = NULL;
  while (pins->Next(1, &p, NULL) == S_OK) {
    PIN_DIRECTION d;
    p->QueryDirection(&d);
    IPin* peer = NULL;
    // ConnectedTo fails on a pin without a peer, so its result serves as the connection test. The
    // peer it returns on success is a reference not needed here.
    bool is_connected = SUCCEEDED(p->ConnectedTo(&peer));
    DShowRelease(peer);
    // The match keeps the reference that Next gave and passes it to the caller; pins that do not
    // match are released below.
    if (d == dir && is_connected == connected) {
      *pin = p;
      pins->Release();
      return S_OK;
    }
    p->Release();
  }
  pins->Release();
  // E_FAIL stands for no match; GetUnconnectedPin and GetConnectedPin log on exactly this value.
  return E_FAIL;
}

HRESULT CDShow_Base::GetUnconnectedPin(IBaseFilter* filter, PIN_DIRECTION dir, IPin** pin) {
  HRESULT hr = FindPin(filter, dir, false, pin);
  if (hr == E_FAIL) RETAILMSG(1, (TEXT("Err -> CDShow_Base::GetUnconnectedPin : not find pin\r\n")));
  return hr;
}

HRESULT CDShow_Base::GetConnectedPin(IBaseFilter* filter, PIN_DIRECTION dir, IPin** pin) {
  HRESULT hr = FindPin(filter, dir, true, pin);
  if (hr == E_FAIL) RETAILMSG(1, (TEXT("Err -> CDShow_Base::GetConnectedPin : not find pin\r\n")));
  return hr;
}

HRESULT CDShow_Base::ConnectFilters_Pin(IPin* out, IBaseFilter* dest) {
  HRESULT hr;
  if (!mp_IGB || !out || !dest) return E_POINTER;
  IPin* in = NULL;
  DSHOW_CHECK(BASE, "ConnectFilters_Pin", GetUnconnectedPin(dest, PINDIR_INPUT, &in));
  // Connect may insert further filters, such as a decoder, when the two pins do not agree
  // directly, so dest need not end up as the direct peer of out.
  hr = mp_IGB->Connect(out, in);
  // The graph's connection holds its own references, so the one from the search is dropped whether
  // Connect worked or not.
  in->Release();
  if (FAILED(hr))
    RETAILMSG(1, (TEXT("Err -> CDShow_Base::ConnectFilters_Pin - mp_IGB->Connect(pOut, pIn):0x%x\r\n"), (unsigned)hr));
  return hr;
}

// Breaks the link on the input side only, as Disconnect works on a single pin. The output side is
// left to the caller, as in DisconnectFilter_Src2Dest.
HRESULT CDShow_Base::DisconnectFilters_Pin(IPin* out, IBaseFilter* dest) {
  HRESULT hr;
  if (!mp_IGB || !out || !dest) return E_POINTER;
  IPin* in = NULL;
  DSHOW_CHECK(BASE, "DisconnectFilters_Pin", GetConnectedPin(dest, PINDIR_INPUT, &in));
  hr = mp_IGB->Disconnect(in);
  in->Release();
  if (FAILED(hr))
    RETAILMSG(1, (TEXT("Err -> CDShow_Base::DisconnectFilters_Pin - mp_IGB->Disconnect(pIn):0x%x\r\n"), (unsigned)hr));
  return hr;
}

// Takes the first free output of src and lets ConnectFilters_Pin find the input. A null src comes
// back as E_POINTER from the pin search.
HRESULT CDShow_Base::ConnectFilter_Src2Dest(IBaseFilter* src, IBaseFilter* dest) {
  HRESULT hr;
  IPin* out = NULL;
  DSHOW_CHECK(BASE, "ConnectFilter_Src2Dest", GetUnconnectedPin(src, PINDIR_OUTPUT, &out));
  hr = ConnectFilters_Pin(out, dest);
  out->Release();
  return hr;
}

HRESULT CDShow_Base::DisconnectFilter_Src2Dest(IBaseFilter* src, IBaseFilter* dest) {
  HRESULT hr;
  if (!mp_IGB) return E_POINTER;
  IPin* out = NULL;
  DSHOW_CHECK(BASE, "DisconnectFilter_Src2Dest", GetConnectedPin(src, PINDIR_OUTPUT, &out));
  hr = DisconnectFilters_Pin(out, dest);
  // A link is gone only when both of its pins are disconnected, so the output follows once the
  // input side has succeeded.
  if (SUCCEEDED(hr)) hr = mp_IGB->Disconnect(out);
  out->Release();
  return hr;
}

// On success the caller owns two references, the filter and the interface, and the graph holds its
// own on the filter.
HRESULT CDShow_Base::AddFilter_GetInterface(REFCLSID clsid, REFIID iid, LPCWSTR name, IBaseFilter** filter,
                                            void** iface) {
  if (!mp_IGB || !filter || !iface) return E_POINTER;
  HRESULT hr = CoCreateInstance(clsid, NULL, CLSCTX_INPROC_SERVER, IID_IBaseFilter, (void**)filter);
  if (FAILED(hr)) return hr;
  hr = mp_IGB->AddFilter(*filter, name);
  if (FAILED(hr)) {
    DShowRelease(*filter);
    return hr;
  }
  hr = (*filter)->QueryInterface(iid, iface);
  if (FAILED(hr)) DShowRelease(*filter);  // it stays in the graph until removed
  return hr;
}

// The graph gives up its reference; one the caller holds stays valid and still has to be released.
HRESULT CDShow_Base::Delete_Filter(IBaseFilter* filter) {
  if (!mp_IGB) return E_POINTER;
  return mp_IGB->RemoveFilter(filter);
}

HRESULT CDShow_Base::AddFilterByCLSID(REFCLSID clsid, LPCWSTR name, IBaseFilter** filter) {
  HRESULT hr;
  if (!mp_IGB || !filter) return E_POINTER;
  DSHOW_CHECK(BASE, "AddFilterByCLSID",
              CoCreateInstance(clsid, NULL, CLSCTX_INPROC_SERVER, IID_IBaseFilter, (void**)filter));
  hr = mp_IGB->AddFilter(*filter, name);
  // A filter the graph refused is not handed out, so the caller has something to release only on
  // success.
  if (FAILED(hr)) DShowRelease(*filter);
  return hr;
}

HRESULT CDShow_Base::RemoveAllFilters() {
  if (!mp_IGB) return E_POINTER;
  IEnumFilters* list = NULL;
  HRESULT hr = mp_IGB->EnumFilters(&list);
  if (FAILED(hr)) return hr;
  IBaseFilter* f = NULL;
  while (list->Next(1, &f, NULL) == S_OK) {
    mp_IGB->RemoveFilter(f);
    f->Release();
  }
  list->Release();
  return S_OK;
}

// This overload takes a link apart: if pin1 is connected, both named pins are disconnected. The
// result tells only whether both pins were found, not how Disconnect went.
HRESULT CDShow_Base::Connect_ByName(IBaseFilter* f1, LPCWSTR pin1, IBaseFilter* f2, LPCWSTR pin2) {
  if (!f1 || !f2 || !mp_IGB) return E_POINTER;
  IPin *a = NULL, *b = NULL;
  HRESULT hr = f1->FindPin(pin1, &a);
  if (SUCCEEDED(hr)) hr = f2->FindPin(pin2, &b);
  if (SUCCEEDED(hr)) {
    IPin* peer = NULL;
    if (SUCCEEDED(a->ConnectedTo(&peer))) {
      peer->Release();
      mp_IGB->Disconnect(a);
      mp_IGB->Disconnect(b);
    }
  }
  DShowRelease(a);
  DShowRelease(b);
  return hr;
}

// Here pin1 is the input and pin2 the output, so data flows from f2 to f1. If pin1 already has a
// peer, nothing is changed and the result is a success.
HRESULT CDShow_Base::Connect_ByName(IBaseFilter* f1, LPCWSTR pin1, IBaseFilter* f2, LPCWSTR pin2, BOOL log) {
  if (!f1 || !f2 || !mp_IGB) return E_POINTER;
  RETAILMSG(1, (TEXT("piFiltername : %s\r\n"), pin1));
  RETAILMSG(1, (TEXT("poFiltername : %s\r\n"), pin2));
  IPin *in = NULL, *out = NULL;
  // FindPin matches the pin's identifier, as QueryId gives it, which can differ from the name that
  // EnumFilter prints.
  HRESULT hr = f1->FindPin(pin1, &in);
  if (SUCCEEDED(hr)) hr = f2->FindPin(pin2, &out);
  if (SUCCEEDED(hr)) {
    IPin* peer = NULL;
    if (FAILED(in->ConnectedTo(&peer))) {
      hr = mp_IGB->Connect(out, in);
      if (FAILED(hr))
        RETAILMSG(1, (TEXT("connection failed\r\n")));
      else
        RETAILMSG(1, (TEXT("success\r\n")));
    }
    DShowRelease(peer);
  }
  DShowRelease(in);
  DShowRelease(out);
  return hr;
}

HRESULT CDShow_Base::FindFilterInterface(REFIID iid, void** out) {
  if (!mp_IGB || !out) return E_POINTER;
  *out = NULL;
  IEnumFilters* list = NULL;
  HRESULT hr = mp_IGB->EnumFilters(&list);
  if (FAILED(hr)) return hr;
  IBaseFilter* f = NULL;
  // The failure code lets the loop start and is also the result for a graph without filters. The
  // first filter that has the interface ends the search.
  hr = E_NOINTERFACE;
  while (FAILED(hr) && list->Next(1, &f, NULL) == S_OK) {
    hr = f->QueryInterface(iid, out);
    f->Release();
  }
  list->Release();
  return hr;
}

// The same search over the pins of one filter, for interfaces that a pin offers and its filter
// does not.
HRESULT CDShow_Base::FindPinInterface(IBaseFilter* filter, REFIID iid, void** out) {
  if (!filter || !out) return E_POINTER;
  *out = NULL;
  IEnumPins* pins = NULL;
  HRESULT hr = filter->EnumPins(&pins);
  if (FAILED(hr)) return hr;
  IPin* p = NULL;
  hr = E_NOINTERFACE;
  while (FAILED(hr) && pins->Next(1, &p, NULL) == S_OK) {
    hr = p->QueryInterface(iid, out);
    p->Release();
  }
  pins->Release();
  return hr;
}

HRESULT CDShow_Base::FindInterfaceAnywhere(REFIID iid, void** out) {
  if (!mp_IGB || !out) return E_POINTER;
  IEnumFilters* list = NULL;
  HRESULT hr = mp_IGB->EnumFilters(&list);
  if (FAILED(hr)) return hr;
  IBaseFilter* f = NULL;
  hr = E_NOINTERFACE;
  while (FAILED(hr) && list->Next(1, &f, NULL) == S_OK) {
    hr = f->QueryInterface(iid, out);
    // The pins of a filter are tried before the next filter, so the result is the first match in
    // graph order.
    if (FAILED(hr)) hr = FindPinInterface(f, iid, out);
    f->Release();
  }
  list->Release();
  return hr;
}

// Follows only the first connected pin in the given direction, PINDIR_OUTPUT meaning downstream.
// For a filter with several branches use GetPeerFilters.
HRESULT CDShow_Base::GetNextFilter(IBaseFilter* filter, PIN_DIRECTION dir, IBaseFilter** next) {
  if (!filter || !next) return E_POINTER;
  *next = NULL;
  IPin* pin = NULL;
  HRESULT hr = FindPin(filter, dir, true, &pin);
  if (FAILED(hr)) return hr;
  IPin* peer = NULL;
  hr = pin->ConnectedTo(&peer);
  if (SUCCEEDED(hr)) {
    PIN_INFO info;
    hr = peer->QueryPinInfo(&info);
    // QueryPinInfo adds a reference to pFilter, and that reference goes to the caller.
    if (SUCCEEDED(hr)) *next = info.pFilter;
    peer->Release();
  }
  pin->Release();
  return hr;
}

// Adds the direct neighbours to list without clearing it, so several calls can gather into one
// list. The caller releases each entry.
HRESULT CDShow_Base::GetPeerFilters(IBaseFilter* filter, PIN_DIRECTION dir, std::vector<IBaseFilter*>* list) {
  if (!filter || !list) return E_POINTER;
  IEnumPins* pins = NULL;
  HRESULT hr = filter->EnumPins(&pins);
  if (FAILED(hr)) return hr;
  IPin* p = NULL;
  while (pins->Next(1, &p, NULL) == S_OK) {
    PIN_DIRECTION d;
    IPin* peer = NULL;
    if (SUCCEEDED(p->QueryDirection(&d)) && d == dir && SUCCEEDED(p->ConnectedTo(&peer))) {
      PIN_INFO info;
      if (SUCCEEDED(peer->QueryPinInfo(&info))) {
        bool known = false;
        // Two pins may lead to the same filter. It is listed once and the second reference
        // released, so that each entry added stands for one reference.
        for (IBaseFilter* f : *list) known = known || f == info.pFilter;
        if (known)
          info.pFilter->Release();
        else
          list->push_back(info.pFilter);
      }
      peer->Release();
    }
    p->Release();
  }
  pins->Release();
  return S_OK;
}

HRESULT CDShow_Base::EnumFilter() {
  if (!mp_IGB) return E_POINTER;
  IEnumFilters* list = NULL;
  HRESULT hr = mp_IGB->EnumFilters(&list);
  if (FAILED(hr)) return hr;
  IBaseFilter* f = NULL;
  while (list->Next(1, &f, NULL) == S_OK) {
    FILTER_INFO fi;
    if (SUCCEEDED(f->QueryFilterInfo(&fi))) {
      RETAILMSG(1, (TEXT("\r\nFilter Name : %s\r\n"), fi.achName));
      // QueryFilterInfo adds a reference to the graph; kept, it would hold the graph alive after
      // Release_FilterGraph. The pFilter of each pin below is the same case.
      DShowRelease(fi.pGraph);
    }
    IEnumPins* pins = NULL;
    if (SUCCEEDED(f->EnumPins(&pins))) {
      IPin* p = NULL;
      while (pins->Next(1, &p, NULL) == S_OK) {
        PIN_INFO pi;
        if (SUCCEEDED(p->QueryPinInfo(&pi))) {
          RETAILMSG(1, (TEXT("Pin (Name, DIR) : (%s, "), pi.achName));
          if (pi.dir == PINDIR_INPUT)
            RETAILMSG(1, (TEXT("PINDIR_INPUT)\r\n")));
          else if (pi.dir == PINDIR_OUTPUT)
            RETAILMSG(1, (TEXT("PINDIR_OUTPUT)\r\n")));
          else
            RETAILMSG(1, (TEXT("PINDIR_Unknown)\r\n")));
          DShowRelease(pi.pFilter);
        }
        p->Release();
      }
      pins->Release();
    }
    f->Release();
  }
  list->Release();
  return S_OK;
}

// The timeout of 0 makes this return at once, with a failure when no event is waiting. One m_wmsg
// can stand for several events, so the handler should call it until it fails.
HRESULT CDShow_Base::Get_Event(LONG* code, LONG_PTR* p1, LONG_PTR* p2) {
  if (!mp_IME) return E_POINTER;
  return mp_IME->GetEvent(code, p1, p2, 0);
}

// Belongs after every successful Get_Event, with the same three values, since the parameters may
// own strings or references.
HRESULT CDShow_Base::Free_Event(LONG code, LONG_PTR p1, LONG_PTR p2) {
  if (!mp_IME) return E_POINTER;
  return mp_IME->FreeEventParams(code, p1, p2);
}

HRESULT CDShow_Base::Create_CaptureGraphBuilder(ICaptureGraphBuilder2** builder) {
  HRESULT hr;
  if (!builder) return E_POINTER;
  *builder = NULL;
  DSHOW_CHECK(BASE, "Create_CaptureGraphBuilder",
              CoCreateInstance(CLSID_CaptureGraphBuilder2, NULL, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                               (void**)builder));
  // An existing graph is used as it is; otherwise one is created and stays in mp_IGB even if
  // attaching it fails. Only the builder is released on failure.
  if (!mp_IGB) hr = Create_FilterGraph();
  if (SUCCEEDED(hr)) hr = (*builder)->SetFiltergraph(mp_IGB);
  if (FAILED(hr)) DShowRelease(*builder);
  return hr;
}

HRESULT CDShow_Base::SaveGraphFile(LPCWSTR path) {
  HRESULT hr;
  if (!mp_IGB) return E_POINTER;
  IStorage* storage = NULL;
  IStream* stream = NULL;
  IPersistStream* persist = NULL;
  DSHOW_CHECK(BASE, "SaveGraphFile",
              StgCreateDocfile(path, STGM_CREATE | STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                               &storage));
  // LoadGraphFile opens the stream by this same name, so the two must change together.
  hr = storage->CreateStream(TEXT("ActiveMovieGraph"), STGM_WRITE | STGM_CREATE | STGM_SHARE_EXCLUSIVE, 0, 0,
                             &stream);
  if (SUCCEEDED(hr)) hr = mp_IGB->QueryInterface(IID_IPersistStream, (void**)&persist);
  if (SUCCEEDED(hr)) hr = persist->Save(stream, TRUE);
  // The storage is transacted: what Save wrote is kept only by this Commit, which is skipped if
  // any step before it failed.
  if (SUCCEEDED(hr)) hr = storage->Commit(STGC_DEFAULT);
  if (FAILED(hr)) RETAILMSG(1, (TEXT("Err -> CDShow_Base::SaveGraphFile - %s:0x%x\r\n"), path, (unsigned)hr));
  DShowRelease(persist);
  DShowRelease(stream);
  DShowRelease(storage);
  return hr;
}

HRESULT CDShow_Base::LoadGraphFile(LPCWSTR path) {
  HRESULT hr;
  if (!mp_IGB) return E_POINTER;
  IStorage* storage = NULL;
  IStream* stream = NULL;
  IPersistStream* persist = NULL;
  DSHOW_CHECK(BASE, "LoadGraphFile",
              StgOpenStorage(path, NULL, STGM_TRANSACTED | STGM_READ | STGM_SHARE_DENY_WRITE, NULL, 0, &storage));
  hr = storage->OpenStream(TEXT("ActiveMovieGraph"), NULL, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
  if (SUCCEEDED(hr)) hr = mp_IGB->QueryInterface(IID_IPersistStream, (void**)&persist);
  // Loads into the graph already in mp_IGB, so Create_FilterGraph must have run.
  if (SUCCEEDED(hr)) hr = persist->Load(stream);
  if (FAILED(hr)) RETAILMSG(1, (TEXT("Err -> CDShow_Base::LoadGraphFile - %s:0x%x\r\n"), path, (unsigned)hr));
  DShowRelease(persist);
  DShowRelease(stream);
  DShowRelease(storage);
  return hr;
}

HRESULT CDShow_Base::AddToRot() {
  HRESULT hr;
  if (!mp_IGB) return E_POINTER;
  // A cookie other than 0 means the graph is registered; S_FALSE reports that without making a
  // second entry.
  if (m_rot_cookie) return S_FALSE;
  IRunningObjectTable* rot = NULL;
  IMoniker* name = NULL;
  WCHAR item[64];
  // Graph viewing tools look for names of this form. It comes to 12 + 8 + 5 + 8 = 33 characters,
  // well within item; only the low 32 bits of the address are used.
  _snwprintf(item, ARRAYSIZE(item), TEXT("FilterGraph %08x pid %08x"), (DWORD)(DWORD_PTR)mp_IGB, GetCurrentProcessId());
  DSHOW_CHECK(BASE, "AddToRot", GetRunningObjectTable(0, &rot));
  hr = CreateItemMoniker(TEXT("!"), item, &name);
  if (SUCCEEDED(hr)) hr = rot->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, mp_IGB, name, &m_rot_cookie);
  DShowRelease(name);
  DShowRelease(rot);
  return hr;
}

// Returns at once when nothing is registered, so the destructor can call it in any state. Setting
// the cookie to 0 lets AddToRot register the graph again.
void CDShow_Base::RemoveFromRot() {
  if (!m_rot_cookie) return;
  IRunningObjectTable* rot = NULL;
  if (SUCCEEDED(GetRunningObjectTable(0, &rot))) {
    rot->Revoke(m_rot_cookie);
    rot->Release();
  }
  m_rot_cookie = 0;
}
