// What the video programs ask of the video input (videoin) and of the
// display's overlay blending, behind one object that tests replace by a
// recorder.
#pragma once

#include <windows.h>

class CLoaderVideo {
 public:
  virtual ~CLoaderVideo() = default;
  virtual BOOL Init(HWND owner, DWORD port);
  virtual BOOL DeInit();
  virtual LONG ScreenSize(int splitState);
  // The full-screen geometry (the camera's).
  virtual LONG ScreenSizeFull();
  virtual BOOL SetPort(DWORD port);
  virtual BOOL GetSync();
  virtual BOOL Start();
  virtual BOOL Stop();
  virtual int SetRenderDisplay(int idev, int enable, int splitState);
  virtual LONG HandleGraphEvent();
  // The camera's mirror image.
  virtual BOOL Flip(int on);
  // MM_CMD_SET_ALPHA_BLEND.
  virtual void SetAlphaBlend(int level);
};
