// CBackviewFrm: the rear-view camera's window KVO_Backview. Backstage starts
// it when reverse gear is engaged. It takes the video decoder from every
// other video program, shows port 2 full screen (mirrored when backstage's
// settings say so), closes itself once the camera's signal stays lost and
// gives the decoder back.
#pragma once

#include "AuxVideoFrm.h"
#include "BackviewControlWnd.h"

#define BACKSTAGE_WND TEXT("KVO_Backstage")
#define BACKVIEW_SOURCE 14  // what the conductor's status strip knows it by
#define BACKVIEW_VIDEO_PORT 2
#define CAMERA_MIRROR 0x04  // bit of backstage's camera settings
#define BACKVIEW_REVERSE_LINE 49  // high while reverse gear is engaged
// How long one video program may take to let the decoder go: a hung one
// must not keep the driver from the camera's picture.
#define CAMERA_INFO_TIMEOUT_MS 1000

class CBackviewFrm : public CAuxVideoFrm {
 public:
  CBackviewFrm();

  CBackviewControlWnd& Control() { return m_Control; }

  HFONT m_hTextFont = NULL;  // the region-9 message, 24 pixels
  BOOL m_bVideoOk = FALSE;
  BOOL m_bHadSync = FALSE;
  DWORD m_dwCameraSettings = 0;
  DWORD m_dwEditionIndex = 0;
  WCHAR m_szMessage[260] = {};

 protected:
  void OnCreate() override;
  void OnDestroy() override;
  void OnClose() override;
  void OnSize() override;
  void OnPoll() override;
  void OnRenderCheck() override;
  void OnHomeButton() override;
  LRESULT OnOther(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  // WM_REAR_CAM_INFO to the conductor and every video program, or only to
  // the conductor and the programs that answered the start late.
  void CameraInfo(WPARAM on, BOOL conductorOnly);
  // VideoinInit on the camera's port and, when it succeeds, its geometry.
  BOOL TakeDecoder();
  static BOOL DecoderHeld();
  void SetText(LPCWSTR text);

  DWORD m_dwLateTargets = 0;  // bits of the programs that answered the start late
  BOOL m_bWaitLogged = FALSE;

  CBackviewControlWnd m_Control;
};

// Program entry.
int BackviewMain(HINSTANCE hInst);
