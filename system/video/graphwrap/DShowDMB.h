// CDShow_DMB: the broadcast-video graph: the board's video-input source
// (on the tuner's port), post-processor and renderer, their private
// interfaces, the start-up chain and the input checks.
#pragma once

#include <mes_filters.h>

#include "DShowBase.h"

// Start-up steps, one bit each in m_init_step.
#define DMB_STEP_GRAPH 0x01
#define DMB_STEP_INTERFACES 0x02
#define DMB_STEP_FILTERS 0x04
#define DMB_STEP_SETUP 0x08
#define DMB_STEP_CONNECT 0x10
#define DMB_STEP_WINDOW 0x20

#define DMB_SYNC_MASK 0x0E  // all three lock bits
#define DMB_PAL_BIT 0x20
#define DMB_SYNC_TRIES 100
#define DMB_SYNC_SLEEP_MS 10
#define VIDEO_SOURCE 1

class CDShow_DMB : public CDShow_Base {
 public:
  CDShow_DMB(HWND hwnd, const RECT* pos, DWORD wmsg);
  virtual ~CDShow_DMB();

  // Runs the start-up steps in order; the first failing one ends the chain.
  HRESULT Start(DWORD port);
  // Undoes the steps whose bits are set, in reverse.
  void Teardown();

  HRESULT Create_DMB_Filter();
  HRESULT Destroy_DMB_Filter();
  HRESULT Setup_DMB(DWORD port);
  HRESULT Connect_DMB_Filter();
  HRESULT Disconnect_DMB_Filter();
  HRESULT Check_Video_Sync();
  HRESULT Check_NTSC_Mode();
  HRESULT Set_Aspect_Ratio(BOOL en);
  HRESULT Set_VideoRender_Display(DWORD idev, BOOL enable);
  HRESULT Change_Dmb_Size(const RECT* pos, BOOL store);

  DWORD m_init_step;
  IBaseFilter* mp_src;
  IBaseFilter* mp_trans;
  IBaseFilter* mp_render;
  IMES_VIP_SOURCE* vip_src;
  IMES_VPP_TRANSFORM* vpp_trans;
  IMES_VID_RENDERER* vid_render;
  IMES_VID_RENDERER2* vid_render2;

 private:
  void ReleaseFilters();
};
