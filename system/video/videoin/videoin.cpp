/*
 * Runs one DirectShow graph, held in globals, that shows a video input port in the caller's
 * window. VideoinInit claims the mutex VIDEC_MANAGER, starts COM and builds the graph;
 * VideoinDeInit undoes this. Exports that go through Guard need a finished VideoinInit and leave
 * the calling thread owning the mutex. VidDecGetVideoSync is meant to be polled: it compares the
 * signal's standard with the one the graph was built for and, when they differ, rebuilds the graph
 * one step per poll. Meanwhile interface pointers can be NULL although g_init is set.
 */
#include "videoin.h"

#include <mes_filters.h>

#include <vector>

#include "kvo_messages.h"

namespace {

BOOL g_init = FALSE;
HWND g_owner = NULL;
DWORD g_port = 0;
DWORD g_mode = VIDDEC_MODE_UNKNOWN;
DWORD g_restart = 0;  // 0 none pending, 1-3 the next restart step
DWORD g_started = 0;
HANDLE g_mutex = NULL;

// From here on each pointer is NULL or owns one reference. Build fills them and Teardown empties
// them, so Build must not run over a graph that is still there.
IGraphBuilder* g_graph = NULL;
IBaseFilter* g_src = NULL;
IBaseFilter* g_vpp = NULL;
IBaseFilter* g_render = NULL;
IMediaControl* g_control = NULL;
IMediaEventEx* g_event = NULL;
IVideoWindow* g_window = NULL;
IBasicVideo* g_video = NULL;
IMES_VIP_SOURCE* g_vip = NULL;
IMES_VPP_TRANSFORM* g_vpp_if = NULL;
IMES_VID_RENDERER* g_render_if = NULL;
IMES_VID_RENDERER2* g_render2_if = NULL;

template <class T>
void Release(T*& p) {
  if (p) p->Release();
  p = NULL;
}

// Geometry of VidDecScreenSize, {left, top, width, height}.
struct Geometry {
  RECT window, destination;
};
const Geometry kFull = {{-24, -8, 838, 494}, {-24, -8, 836, 492}};
const Geometry kMode1 = {{-12, -8, 419, 494}, {388, -8, 418, 492}};
const Geometry kMode2 = {{-18, -8, 628, 494}, {182, -8, 628, 492}};

// The wait every guarded export starts with; its ownership is kept.
BOOL Guard() {
  if (!g_init) return FALSE;
  // The guarded exports do not release the mutex after use: the owning thread passes this wait at
  // once on later calls, while another thread or process runs into the 4000 ms limit.
  DWORD r = WaitForSingleObject(g_mutex, 4000);
  if (r != WAIT_OBJECT_0) {
    RETAILMSG(1, (TEXT("::VIDDEC:Mutex Error:rRet=0x%x:LOC=%d \r\n"), r, 1));
    return FALSE;
  }
  return TRUE;
}

HRESULT AddVendorFilter(REFCLSID clsid, LPCWSTR name, REFIID iid, IBaseFilter** filter, void** iface) {
  HRESULT hr = CoCreateInstance(clsid, NULL, CLSCTX_INPROC_SERVER, IID_IBaseFilter, (void**)filter);
  if (FAILED(hr)) return hr;
  hr = g_graph->AddFilter(*filter, name);
  if (FAILED(hr)) return hr;
  return (*filter)->QueryInterface(iid, iface);
}

void ReadMode() {
  DWORD v = 0;
  // On a failed read or an incomplete lock g_mode keeps its value, so a caller that wants a fresh
  // answer sets it to UNKNOWN first.
  if (!g_vip || FAILED(g_vip->GetStatus(0x3A, &v))) return;
  v &= 0xFF;
  if ((v & VIDDEC_LOCK_MASK) == VIDDEC_LOCK_MASK) g_mode = (v & VIDDEC_PAL_BIT) ? VIDDEC_MODE_PAL : VIDDEC_MODE_NTSC;
}

bool Unconnected(IPin* p) {
  IPin* peer = NULL;
  bool free = FAILED(p->ConnectedTo(&peer));
  Release(peer);
  return free;
}

// The pins of `f` in direction `dir`, each held.
std::vector<IPin*> PinsOf(IBaseFilter* f, PIN_DIRECTION dir) {
  std::vector<IPin*> out;
  IEnumPins* pins = NULL;
  if (FAILED(f->EnumPins(&pins))) return out;
  IPin* p = NULL;
  while (pins->Next(1, &p, NULL) == S_OK) {
    PIN_DIRECTION d;
    if (SUCCEEDED(p->QueryDirection(&d)) && d == dir)
      out.push_back(p);
    else
      p->Release();
  }
  pins->Release();
  return out;
}

// Every source output that is not connected, tried against every renderer
// input that is not connected at the time.
HRESULT ConnectSourceToRenderer() {
  std::vector<IPin*> outs = PinsOf(g_src, PINDIR_OUTPUT);
  std::vector<IPin*> ins = PinsOf(g_render, PINDIR_INPUT);
  int attempts = 0;
  bool any = false;
  for (IPin* out : outs) {
    if (!Unconnected(out)) continue;
    for (IPin* in : ins) {
      if (attempts >= 100) break;
      // Asked again each time, since an earlier output may have taken this input. With three free
      // outputs and three inputs that accept them, the second output skips input 1 and takes input
      // 2, and the third takes input 3.
      if (!Unconnected(in)) continue;
      attempts++;
      if (SUCCEEDED(g_graph->Connect(out, in))) {
        any = true;
        break;  // this output is taken now
      }
    }
  }
  for (IPin* p : outs) p->Release();
  for (IPin* p : ins) p->Release();
  return any ? S_OK : E_FAIL;
}

// Returns at the first failing step that matters and leaves what it has made in the globals, so
// the caller has to see that Teardown runs. The graph is not started here.
HRESULT Build(HWND owner, DWORD port) {
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, (void**)&g_graph);
  if (FAILED(hr)) return hr;
  hr = AddVendorFilter(CLSID_MP2530F_VIPSRCFILTER, TEXT("MES_VIP_Source"), IID_IMES_VIP_SOURCE, &g_src,
                       (void**)&g_vip);
  if (FAILED(hr)) return hr;
  // No pin of this filter is connected by name; IGraphBuilder::Connect may place filters already
  // in the graph between the two pins it is given.
  hr = AddVendorFilter(CLSID_MP2530F_VPPTRANSFILTER, TEXT("MES_VPP_Transform"), IID_IMES_VPP_TRANSFORM, &g_vpp,
                       (void**)&g_vpp_if);
  if (FAILED(hr)) return hr;
  hr = AddVendorFilter(CLSID_MP2530F_MES_VID_RENDERER, TEXT("MES_VID_Renderer"), IID_IMES_VID_RENDERER, &g_render,
                       (void**)&g_render_if);
  if (FAILED(hr)) return hr;
  hr = g_render->QueryInterface(IID_IMES_VID_RENDERER2, (void**)&g_render2_if);
  if (FAILED(hr)) return hr;
  // The port is set before ReadMode so that the status is that of the chosen input. A failure here
  // is only logged.
  if (FAILED(g_vip->SetVideoPort((VIPSRC_PORT)port))) RETAILMSG(1, (TEXT("::VIDDEC:Fail!:<Interface:VIP> SetVideoPort \r\n")));
  ReadMode();
  if (FAILED(g_vip->SetConnectDeinterlace(0)))
    RETAILMSG(1, (TEXT("::VIDDEC:Fail!:<Interface:VIP> SetConnectDeinterlace \r\n")));
  hr = ConnectSourceToRenderer();
  if (FAILED(hr)) return hr;
  if (FAILED(hr = g_graph->QueryInterface(IID_IMediaControl, (void**)&g_control))) return hr;
  if (FAILED(hr = g_graph->QueryInterface(IID_IMediaEventEx, (void**)&g_event))) return hr;
  if (FAILED(hr = g_graph->QueryInterface(IID_IVideoWindow, (void**)&g_window))) return hr;
  if (FAILED(hr = g_graph->QueryInterface(IID_IBasicVideo, (void**)&g_video))) return hr;
  if (FAILED(hr = g_window->put_Owner((OAHWND)owner))) return hr;
  if (FAILED(hr = g_window->put_WindowStyle(0x46000000))) return hr;
  if (FAILED(hr = g_window->put_MessageDrain((OAHWND)owner))) return hr;
  return g_event->SetNotifyWindow((OAHWND)owner, WM_GRAPH_EVENT, 0);
}

// Works on a half-built graph too, as each pointer is checked. Owner, port and restart state stay,
// because the restart rebuilds from them. The window is hidden and detached while its interface is
// still held.
void Teardown() {
  if (g_control) g_control->Stop();
  if (g_window) {
    g_window->put_Visible(OAFALSE);
    g_window->put_Owner((OAHWND)NULL);
  }
  Release(g_render);
  Release(g_vpp_if);
  Release(g_vpp);
  Release(g_vip);
  Release(g_src);
  Release(g_control);
  Release(g_event);
  Release(g_video);
  Release(g_window);
  Release(g_graph);
  Release(g_render_if);
  Release(g_render2_if);
}

// Device `idev`'s output, told twice as the renderer wants it.
void RenderDisplay(int idev, int enable) {
  if (!g_render2_if) return;
  g_render2_if->SetVideoRenderDisplay((DWORD)idev, enable);
  Sleep(1);
  g_render2_if->SetVideoRenderDisplay((DWORD)idev, enable);
}

// After a change of standard, poll 1 sets step 1, poll 2 tears down, poll 3 builds, poll 4 reads
// the mode, and poll 5 can answer 1.
void RestartStep() {
  switch (g_restart) {
    case 1:
      Teardown();
      g_restart = 2;
      break;
    case 2:
      if (SUCCEEDED(Build(g_owner, g_port))) {
        g_restart = 3;
      } else {
        RETAILMSG(1, (TEXT("::VIDDEC:Fail!:Recreate Filters \r\n")));
        // Back to step 1, not 2: the half-built graph must be released before Build overwrites its
        // pointers.
        g_restart = 1;
      }
      break;
    case 3:
      g_started = 0;
      g_mode = VIDDEC_MODE_UNKNOWN;
      ReadMode();
      // Cleared before SendMessage, which does not return until the owner has handled WM_SIZE; a
      // poll made from that handler would otherwise repeat this step.
      g_restart = 0;
      SendMessage(g_owner, WM_SIZE, 0, 0);
      break;
  }
}

LONG ApplyGeometry(const Geometry& g) {
  if (!g_graph) return E_FAIL;
  IBaseFilter* renderer = NULL;
  if (FAILED(g_graph->FindFilterByName(TEXT("MES_VID_Renderer"), &renderer))) return E_FAIL;
  HRESULT hr = SetRendererMode(renderer, 0);
  if (g_window) g_window->SetWindowPosition(g.window.left, g.window.top, g.window.right, g.window.bottom);
  if (g_video)
    g_video->SetDestinationPosition(g.destination.left, g.destination.top, g.destination.right, g.destination.bottom);
  renderer->Release();
  return hr;
}

}  // namespace

HRESULT SetRendererMode(IBaseFilter* renderer, BOOL value) {
  if (!renderer) return E_FAIL;
  IMES_VID_RENDERER* r = NULL;
  if (FAILED(renderer->QueryInterface(IID_IMES_VID_RENDERER, (void**)&r))) return E_FAIL;
  HRESULT hr = r->SetPreserveAspectRatio(value);
  r->Release();
  return hr;
}

BOOL VideoinInit(HWND owner, DWORD port) {
  HANDLE m = CreateMutex(NULL, TRUE, TEXT("VIDEC_MANAGER"));
  // The last error has to be read right after CreateMutex. An existing name refuses the call
  // whether another process or an earlier VideoinInit here holds it, and so does a restart still
  // pending.
  if (!m || GetLastError() == ERROR_ALREADY_EXISTS || g_restart != 0) {
    RETAILMSG(1, (TEXT("::VIDDEC:Fail!:###### CreateMutex #####  \r\n")));
    if (m) CloseHandle(m);
    // A graph this process already runs stays as it is, so that its
    // VideoinDeInit can still end it and give VIDEC_MANAGER back.
    return 0;
  }
  g_mode = VIDDEC_MODE_UNKNOWN;
  g_started = 0;
  g_init = FALSE;
  g_owner = NULL;
  g_port = 0;
  g_mutex = m;
  // Ownership is dropped but the handle stays open: the name's existence is what refuses a second
  // VideoinInit.
  ReleaseMutex(g_mutex);
  g_restart = 0;
  if (FAILED(CoInitializeEx(NULL, COINIT_MULTITHREADED))) {
    RETAILMSG(1, (TEXT("::VIDDEC:Error!: CoInitializeEx failed! \r\n")));
    CloseHandle(g_mutex);
    g_mutex = NULL;
    return 0;
  }
  if (FAILED(Build(owner, port))) {
    RETAILMSG(1, (TEXT("::VIDDEC:Fail!:Create Filters \r\n")));
    // The interfaces have to be released before COM is shut down.
    Teardown();
    CoUninitialize();
    CloseHandle(g_mutex);
    g_mutex = NULL;
    return 0;
  }
  g_owner = owner;
  g_port = port;
  g_init = TRUE;
  return 1;
}

BOOL VideoinDeInit(void) {
  if (!Guard()) return 0;
  Teardown();
  CoUninitialize();
  // Closed while still owned. Once the last handle is gone the name is free for the next
  // CreateMutex.
  CloseHandle(g_mutex);
  g_mutex = NULL;
  g_restart = 0;
  g_init = FALSE;
  return 1;
}

LONG VidDecScreenSize(RECT*) {
  if (!Guard()) return 0;
  return ApplyGeometry(kFull);
}

LONG VidDecScreenSize(int mode) {
  if (!Guard()) return 0;
  return ApplyGeometry(mode == 1 ? kMode1 : mode == 2 ? kMode2 : kFull);
}

BOOL VidDecSetVideoPort(DWORD) { return 1; }

BOOL VidDecGetVideoSync(void) {
  if (!Guard()) return 0;
  // Checked before an interface is used: after step 1 g_vip is NULL.
  if (g_restart != 0) {
    RestartStep();
    return 0;
  }
  DWORD v = 0;
  if (!g_vip || FAILED(g_vip->GetStatus(0x3A, &v))) return 0;
  v &= 0xFF;
  // Losing the signal does not restart anything; the graph stays as it is until a lock is seen.
  if ((v & VIDDEC_LOCK_MASK) != VIDDEC_LOCK_MASK) return 0;
  const WCHAR* why = NULL;
  if (g_mode == VIDDEC_MODE_UNKNOWN)
    why = TEXT("::VIDDEC:Sync Detect - UNKNOWN : Restart Filter \r\n");
  else if (g_mode == VIDDEC_MODE_NTSC && (v & VIDDEC_PAL_BIT))
    why = TEXT("::VIDDEC:Video Decoder Mode is mismatched! - NTSC->PAL? : Restart Filter \r\n");
  else if (g_mode == VIDDEC_MODE_PAL && !(v & VIDDEC_PAL_BIT))
    why = TEXT("::VIDDEC:Video Decoder Mode is mismatched! - PAL->NTSC? : Restart Filter \r\n");
  if (!why) return 1;
  RETAILMSG(1, (why));
  RenderDisplay(1, 0);
  g_restart = 1;
  return 0;
}

BOOL VidDecVideoStart(void) {
  if (!Guard()) return 0;
  g_started = 1;
  if (!g_control) return 0;
  g_control->Run();
  return 1;
}

BOOL VidDecVideoStop(void) {
  if (!Guard()) return 0;
  if (!g_control) return 0;
  g_control->Stop();
  return 1;
}

// The type matters only when switching off: (1, 0, 2) returns before Guard and changes nothing,
// (1, 0, 3) switches device 1 off, and (1, 1, 2) switches it on.
int VidDecSetVideoRenderDisplay(int idev, int enable, int type) {
  // Screens of types 1 and 2 keep their picture when asked to switch it off.
  if (enable == 0 && (type == 1 || type == 2)) return 0;
  if (!Guard()) return 0;
  RenderDisplay(idev, enable);
  return 0;
}

// Pauses the graph and leaves it paused; VidDecVideoStart sets it running again.
BOOL VidDecVIPImgHorFlip(int on) {
  if (!Guard()) return 0;
  if (g_control) g_control->Pause();
  if (!g_vip) return 0;
  if (FAILED(g_vip->SetHorizontalFlip(on))) {
    RETAILMSG(1, (TEXT("::VIDDEC:Fail!:<Interface:VIP> SetHorizontalFlip \r\n")));
    return 0;
  }
  return 1;
}

LONG VidDecHandleGraphEvent(void) {
  if (!g_event) return 0;
  LONG code;
  LONG_PTR p1, p2;
  // With a timeout of 0 GetEvent fails once the queue is empty, which ends the loop. The result is
  // that of the last FreeEventParams, or 0 when there was no event.
  LONG result = 0;
  while (SUCCEEDED(g_event->GetEvent(&code, &p1, &p2, 0))) result = g_event->FreeEventParams(code, p1, p2);
  return result;
}
