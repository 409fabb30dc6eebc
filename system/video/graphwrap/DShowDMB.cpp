/*
 * Builds and takes down the broadcast-video graph on top of CDShow_Base. Start goes through graph,
 * interfaces, filters, input setup, connection and window, and records finished steps as bits in
 * m_init_step, from which Teardown knows what to undo. Setup_DMB lets the start go on only when
 * the input is locked and not PAL. The filters and their private interfaces are held from
 * Create_DMB_Filter until ReleaseFilters.
 */
#include "DShowDMB.h"

#define DMB "CDShow_DMB"

CDShow_DMB::CDShow_DMB(HWND hwnd, const RECT* pos, DWORD wmsg)
    : CDShow_Base(hwnd, pos, wmsg),
      m_init_step(0),
      mp_src(NULL),
      mp_trans(NULL),
      mp_render(NULL),
      vip_src(NULL),
      vpp_trans(NULL),
      vid_render(NULL),
      vid_render2(NULL) {}

CDShow_DMB::~CDShow_DMB() { ReleaseFilters(); }

// DShowRelease sets each pointer to NULL, so the destructor may run this again after
// Destroy_DMB_Filter.
void CDShow_DMB::ReleaseFilters() {
  DShowRelease(vip_src);
  DShowRelease(vpp_trans);
  DShowRelease(vid_render);
  DShowRelease(vid_render2);
  DShowRelease(mp_src);
  DShowRelease(mp_trans);
  DShowRelease(mp_render);
}

// A failing step returns with its own bit clear, and the caller then has to run Teardown. If
// Setup_DMB fails, m_init_step is 0x01 | 0x02 | 0x04 = 0x07, so filters, interfaces and graph are
// undone, but neither connection nor window.
HRESULT CDShow_DMB::Start(DWORD port) {
  HRESULT hr = Create_FilterGraph();
  if (FAILED(hr)) return hr;
  m_init_step |= DMB_STEP_GRAPH;
  hr = Create_GBInterface();
  if (FAILED(hr)) return hr;
  m_init_step |= DMB_STEP_INTERFACES;
  hr = Create_DMB_Filter();
  if (FAILED(hr)) return hr;
  m_init_step |= DMB_STEP_FILTERS;
  hr = Setup_DMB(port);
  if (FAILED(hr)) return hr;
  m_init_step |= DMB_STEP_SETUP;
  hr = Connect_DMB_Filter();
  if (FAILED(hr)) return hr;
  m_init_step |= DMB_STEP_CONNECT;
  hr = Create_Display_Window(FALSE);
  if (FAILED(hr)) return hr;
  m_init_step |= DMB_STEP_WINDOW;
  // These need the renderer interfaces from Create_DMB_Filter; their results do not change that of
  // Start.
  Set_Aspect_Ratio(FALSE);
  Set_VideoRender_Display(1, TRUE);
  return S_OK;
}

// Bits are cleared as their steps are undone, so a second call does nothing.
void CDShow_DMB::Teardown() {
  if (m_init_step & DMB_STEP_WINDOW) {
    Destroy_Display_Window();
    m_init_step &= ~DMB_STEP_WINDOW;
  }
  if (m_init_step & DMB_STEP_CONNECT) {
    Disconnect_DMB_Filter();
    m_init_step &= ~DMB_STEP_CONNECT;
  }
  // Filters of a step that failed half way go with the graph.
  if (m_init_step & DMB_STEP_FILTERS) {
    Destroy_DMB_Filter();
    m_init_step &= ~DMB_STEP_FILTERS;
  }
  if (m_init_step & DMB_STEP_INTERFACES) {
    Release_GBInterface();
    m_init_step &= ~DMB_STEP_INTERFACES;
  }
  if (m_init_step & DMB_STEP_GRAPH) {
    Release_FilterGraph();
    m_init_step &= ~DMB_STEP_GRAPH;
  }
}

// A failure returns with the earlier pointers still set; the destructor's ReleaseFilters drops
// them.
HRESULT CDShow_DMB::Create_DMB_Filter() {
  HRESULT hr;
  DSHOW_CHECK(DMB, "Create_DMB_Filter",
              AddFilter_GetInterface(CLSID_MP2530F_VIPSRCFILTER, IID_IMES_VIP_SOURCE, TEXT("MES_VIP_Source"), &mp_src,
                                     (void**)&vip_src));
  DSHOW_CHECK(DMB, "Create_DMB_Filter",
              AddFilter_GetInterface(CLSID_MP2530F_VPPTRANSFILTER, IID_IMES_VPP_TRANSFORM, TEXT("MES_VPP_Transform"),
                                     &mp_trans, (void**)&vpp_trans));
  DSHOW_CHECK(DMB, "Create_DMB_Filter",
              AddFilter_GetInterface(CLSID_MP2530F_MES_VID_RENDERER, IID_IMES_VID_RENDERER, TEXT("MES_VID_Renderer"),
                                     &mp_render, (void**)&vid_render));
  DSHOW_CHECK(DMB, "Create_DMB_Filter", mp_render->QueryInterface(IID_IMES_VID_RENDERER2, (void**)&vid_render2));
  return hr;
}

HRESULT CDShow_DMB::Destroy_DMB_Filter() {
  HRESULT hr = S_OK;
  IBaseFilter* filters[3] = {mp_src, mp_trans, mp_render};
  static const char* const kCalls[3] = {"Delete_Filter(mp_src)", "Delete_Filter(mp_trans)",
                                        "Delete_Filter(mp_render)"};
  // A failure does not stop the loop, and the result is that of the last filter tried. The
  // references are dropped only afterwards, since Delete_Filter needs the pointers.
  for (int i = 0; i < 3; i++) {
    if (!filters[i]) continue;
    hr = Delete_Filter(filters[i]);
    if (FAILED(hr))
      RETAILMSG(1, (TEXT("Err -> CDShow_DMB::Destroy_DMB_Filter - %hs:0x%x\r\n"), kCalls[i], (unsigned)hr));
  }
  ReleaseFilters();
  return hr;
}

HRESULT CDShow_DMB::Setup_DMB(DWORD port) {
  HRESULT hr;
  if (!vip_src) return E_POINTER;
  // The port is set before the sync check, so that the check judges the chosen input.
  hr = vip_src->SetVideoPort((VIPSRC_PORT)port);
  if (FAILED(hr))
    RETAILMSG(1, (TEXT("Err -> CDShow_DMB::Setup_DMB - vip_src->SetVideoPort((VIPSRC_PORT)port) HRESULT:0x%x\r\n"),
                  (unsigned)hr));
  hr = Check_NTSC_Mode();
  if (FAILED(hr)) return hr;
  hr = vip_src->SetVideoSource(VIDEO_SOURCE);
  if (FAILED(hr))
    RETAILMSG(1, (TEXT("Err -> CDShow_DMB::Setup_DMB - vip_src->SetVideoSource(VIDEO_SOURCE) HRESULT:0x%x\r\n"),
                  (unsigned)hr));
  return hr;
}

HRESULT CDShow_DMB::Connect_DMB_Filter() {
  HRESULT hr;
  DSHOW_CHECK(DMB, "Connect_DMB_Filter", ConnectFilter_Src2Dest(mp_src, mp_render));
  return hr;
}

// Needs mp_src and mp_render, so Teardown calls it before Destroy_DMB_Filter.
HRESULT CDShow_DMB::Disconnect_DMB_Filter() {
  HRESULT hr;
  DSHOW_CHECK(DMB, "Disconnect_DMB_Filter", DisconnectFilter_Src2Dest(mp_src, mp_render));
  return hr;
}

// Makes up to 101 status reads with 100 sleeps of 10 ms between them, so an input without lock
// blocks the caller for about a second. All bits of 0x0E must be set: 0x2E passes, 0x0A keeps
// waiting.
HRESULT CDShow_DMB::Check_Video_Sync() {
  if (!vip_src) return E_POINTER;
  DWORD state = 0;
  int tries = DMB_SYNC_TRIES;
  while (true) {
    HRESULT hr = vip_src->GetStatus(0x3A, &state);
    if (FAILED(hr))
      RETAILMSG(1, (TEXT("Err -> CDShow_DMB::Check_Video_Sync - vip_src->GetStatus(0x3A, &state) HRESULT:0x%x\r\n"),
                    (unsigned)hr));
    if ((state & DMB_SYNC_MASK) == DMB_SYNC_MASK || tries == 0) break;
    Sleep(DMB_SYNC_SLEEP_MS);
    tries--;
  }
  if ((state & DMB_SYNC_MASK) == DMB_SYNC_MASK) return S_OK;
  RETAILMSG(1, (TEXT("Err -> CDShow_DMB::Check_Video_Sync - Sync Error - state = 0x%x\r\n"), state));
  return E_FAIL;
}

// Waits for sync first, so it can block as long as Check_Video_Sync. A locked state of 0x2E
// contains DMB_PAL_BIT (0x20) and is refused; 0x0E is accepted.
HRESULT CDShow_DMB::Check_NTSC_Mode() {
  HRESULT hr = Check_Video_Sync();
  if (FAILED(hr)) return hr;
  DWORD state = 0;
  if (FAILED(vip_src->GetStatus(0x3A, &state))) state = 0;
  if (state & DMB_PAL_BIT) {
    RETAILMSG(1, (TEXT("Err -> CDShow_DMB::Check_NTSC_Mode - PAL Detected\r\n")));
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CDShow_DMB::Set_Aspect_Ratio(BOOL en) {
  HRESULT hr;
  if (!vid_render) return E_POINTER;
  DSHOW_CHECK(DMB, "Set_Aspect_Ratio", vid_render->SetPreserveAspectRatio(en));
  return hr;
}

HRESULT CDShow_DMB::Set_VideoRender_Display(DWORD idev, BOOL enable) {
  HRESULT hr;
  if (!vid_render2) return E_POINTER;
  // The renderer takes the switch reliably only when told twice.
  hr = vid_render2->SetVideoRenderDisplay(idev, enable);
  Sleep(1);
  DSHOW_CHECK(DMB, "Set_VideoRender_Display", vid_render2->SetVideoRenderDisplay(idev, enable));
  return hr;
}

HRESULT CDShow_DMB::Change_Dmb_Size(const RECT* pos, BOOL store) {
  if (!pos) return E_POINTER;
  if (pos->left == m_pos.left && pos->top == m_pos.top && pos->right == m_pos.right && pos->bottom == m_pos.bottom)
    return S_OK;
  // right and bottom carry width and height, so top stays and only the height doubles: {0, 0, 800,
  // 240} becomes {0, 0, 800, 480}.
  RECT doubled = {pos->left, pos->top, pos->right, pos->bottom * 2};
  Set_Aspect_Ratio(FALSE);
  if (!vid_render) return E_POINTER;
  return Win_Size_Ctrl(&doubled, store);
}
