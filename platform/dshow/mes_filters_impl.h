// The board's simulated video filters behind the vendor's class ids.
//
// VipSource: reads its port's status word from the board's video decoder;
// while paused or running it sends its port's picture (the video
// simulator's block, colour bars when none is published) at 30 frames a
// second, 25 on a 625-line input, black while the input is not locked.
// VppTransform: passes frames through when connected.
// VidRenderer: a virtual video window with no platform window of its own
// (one would cover the caller's controls): it keeps and logs the window's
// facts and draws the frames reaching its pin on the display's video planes.
#pragma once

#include <mes_filters.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "dshow/filter_base.h"
#include "hu/dshow_testing.h"
#include "hu/video_block.h"

namespace hu::dshow {

class VipSource : public BaseFilter, public IMES_VIP_SOURCE {
 public:
  VipSource();
  ~VipSource() override;
  HU_COM_OBJECT

  STDMETHODIMP GetStatus(DWORD item, DWORD* value) override;
  STDMETHODIMP SetVideoPort(VIPSRC_PORT port) override;
  STDMETHODIMP SetVideoSource(DWORD source) override;
  STDMETHODIMP SetConnectDeinterlace(BOOL on) override;
  STDMETHODIMP SetHorizontalFlip(BOOL on) override;

  // Makes the port's current frame and sends it downstream.
  void SendFrame();

 protected:
  IUnknown* Find(REFIID riid) override;
  HRESULT OnState(FILTER_STATE from, FILTER_STATE to) override;

 private:
  static DWORD WINAPI FrameThread(LPVOID self);
  FramePtr MakeFrame();

  BasePin* out_;
  std::atomic<uint32_t> port_{1};
  std::atomic<bool> flip_{false};
  DWORD source_ = 0;
  BOOL deinterlace_ = TRUE;
  std::mutex frame_lock_;  // one frame at a time (the thread, PushFrames)
  video::BlockReader reader_;
  HANDLE stop_ = nullptr;
  HANDLE thread_ = nullptr;
};

class VppTransform : public BaseFilter, public IMES_VPP_TRANSFORM {
 public:
  VppTransform();
  HU_COM_OBJECT
  STDMETHODIMP SetBypass(BOOL on) override;
  void Receive(BasePin* pin, const FramePtr& frame) override { out_->Deliver(frame); }

 protected:
  IUnknown* Find(REFIID riid) override;

 private:
  BasePin* out_;
  BOOL bypass_ = FALSE;
};

class VidRenderer : public BaseFilter,
                    public IVideoWindow,
                    public IBasicVideo,
                    public IMES_VID_RENDERER,
                    public IMES_VID_RENDERER2 {
 public:
  VidRenderer();
  ~VidRenderer() override;
  HU_COM_OBJECT

  STDMETHODIMP put_Caption(LPCWSTR caption) override { return S_OK; }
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

  STDMETHODIMP SetDestinationPosition(LONG left, LONG top, LONG width, LONG height) override;
  STDMETHODIMP GetDestinationPosition(LONG* left, LONG* top, LONG* width, LONG* height) override;
  STDMETHODIMP SetDefaultDestinationPosition() override;
  STDMETHODIMP GetVideoSize(LONG* width, LONG* height) override;

  STDMETHODIMP SetPreserveAspectRatio(BOOL on) override;
  STDMETHODIMP SetVideoRenderDisplay(DWORD idev, BOOL enable) override;
  STDMETHODIMP SetVideoRenderRect(LONG x, LONG y, LONG width, LONG height, DWORD reserved, BOOL stretch,
                                  DWORD idev) override;
  STDMETHODIMP SetVideoRenderScreen(BOOL attach) override;

  void Receive(BasePin* pin, const FramePtr& frame) override;
  test::RendererState State();
  // The size GetVideoSize answers until the first frame brings its own.
  void SetClipSize(uint32_t width, uint32_t height);

 protected:
  IUnknown* Find(REFIID riid) override;
  // A window left to show itself does so when the graph starts.
  HRESULT OnState(FILTER_STATE from, FILTER_STATE to) override;

 private:
  // Logs a change and draws the planes again.
  void Changed(const char* what);
  void Present();

  std::mutex lock_;
  // One drawing at a time, from its look at the state to its send: a
  // drawing of an older state must not land after a newer one.
  std::mutex present_lock_;
  test::RendererState s_;
  FramePtr last_;
  std::vector<uint32_t> front_sent_, rear_sent_;
  bool rear_used_ = false;
  uint32_t clip_w_ = 720, clip_h_ = 480;
};

// The picture a renderer in `s` puts on the 800x480 front plane for `frame`.
void ComposeFront(const test::RendererState& s, const Frame* frame, POINT owner_origin, std::vector<uint32_t>* out);
// Its picture on the 720x480 rear plane.
void ComposeRear(const test::RendererState& s, const Frame* frame, std::vector<uint32_t>* out);

}  // namespace hu::dshow
