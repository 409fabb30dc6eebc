/*
 * Passes each request straight to the video input library and hands back its result, keeping no
 * state of its own. Screen size goes through one overloaded call, by split state or by an explicit
 * 800 x 480 rectangle. Alpha blending goes out as a multimedia command instead, and its output
 * value is dropped.
 */
#include "LoaderVideo.h"

#include "sysapi.h"
#include "videoin.h"

BOOL CLoaderVideo::Init(HWND owner, DWORD port) { return VideoinInit(owner, port); }
BOOL CLoaderVideo::DeInit() { return VideoinDeInit(); }
LONG CLoaderVideo::ScreenSize(int splitState) { return VidDecScreenSize(splitState); }
LONG CLoaderVideo::ScreenSizeFull() {
  RECT r = {0, 0, 800, 480};
  return VidDecScreenSize(&r);
}
BOOL CLoaderVideo::Flip(int on) { return VidDecVIPImgHorFlip(on); }
BOOL CLoaderVideo::SetPort(DWORD port) { return VidDecSetVideoPort(port); }
BOOL CLoaderVideo::GetSync() { return VidDecGetVideoSync(); }
BOOL CLoaderVideo::Start() { return VidDecVideoStart(); }
BOOL CLoaderVideo::Stop() { return VidDecVideoStop(); }
int CLoaderVideo::SetRenderDisplay(int idev, int enable, int splitState) {
  return VidDecSetVideoRenderDisplay(idev, enable, splitState);
}
LONG CLoaderVideo::HandleGraphEvent() { return VidDecHandleGraphEvent(); }
void CLoaderVideo::SetAlphaBlend(int level) {
  int out = 0;
  CmdIssueMM(MM_CMD_SET_ALPHA_BLEND, level, &out);
}
