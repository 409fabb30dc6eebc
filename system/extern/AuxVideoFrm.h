// CAuxVideoFrm: the main window Extern and backview share. Both show one
// video input full screen under the renderer's colour key, with the
// four-button screen CONTROL over it that hides itself 3 s after the last
// touch; volume and status strip as the other source programs. What
// differs (start and end, the poll, the home button) is each program's.
#pragma once

#include <windows.h>

#include <memory>

#include "ExternDef.h"
#include "LoaderVideo.h"
#include "twnd.h"

class CFourButtonWnd;

class CAuxVideoFrm : public TWnd {
 public:
  CAuxVideoFrm();
  ~CAuxVideoFrm() override;

  // Tests replace the video input before Create.
  void SetVideo(std::unique_ptr<CLoaderVideo> video) { m_pVideo = std::move(video); }
  CLoaderVideo& Video() { return *m_pVideo; }

  virtual void ShowControls(BOOL show);
  virtual void RenderRule(BOOL on);
  void Blend(BOOL on);
  // The window or its screen is in front.
  BOOL InFront() const;
  BOOL Split() const { return m_nSplitState == 1 || m_nSplitState == 2; }
  HWND ControlHwnd() const;

  // --- State, read by the screen and the tests ---
  int m_nLanguage = 0;
  HFONT m_hFont = NULL;  // 24 pixels
  BOOL m_bVideoAllowed = TRUE;
  int m_nVolume = 0, m_nMute = 0;
  int m_nLastSync = 0;
  BOOL m_bControlsShown = FALSE;
  int m_nLostSyncCount = 0;
  BOOL m_bActive = TRUE;
  BOOL m_bClosing = FALSE;
  BOOL m_bDestroyed = FALSE;
  BOOL m_bSetupOver = FALSE;
  BOOL m_bRenderOn = FALSE;
  COLORREF m_KeyColour = RGB(9, 9, 9);
  UBAR_DATA m_Ubar = {};
  BOOL m_bHasStatusRecord = FALSE;
  BOOL m_bVolumePainted = FALSE;
  int m_nSplitState = 3;
  // The status strip's drawing flag: Extern draws it shifted (0), backview
  // as it stands (1).
  int m_nStripNoShift = 0;

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  virtual void OnCreate() = 0;
  virtual void OnDestroy() = 0;
  virtual void OnClose() = 0;
  virtual void OnSize() = 0;
  virtual void OnPoll() = 0;
  virtual void OnRenderCheck() = 0;
  // The auto-hide timer: hides the controls when the picture shows and
  // the program is in front.
  virtual void OnAutoHide();
  // Button 1: Extern brings the home screen, backview asks the shell.
  virtual void OnHomeButton() = 0;
  virtual LRESULT OnOther(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

  void OnButton(int id, int event);
  void OnBareTouch();
  void OnUbarData(const UBAR_DATA& d);
  void SendToConductor(UINT msg, WPARAM w, LPARAM l);
  static HWND Conductor();

  std::unique_ptr<CLoaderVideo> m_pVideo;
  CFourButtonWnd* m_pControl = nullptr;  // the program's screen object
  const TCHAR* m_pszLogPrefix = TEXT("");
  BOOL m_bEnded = FALSE;  // the end's steps have run
};
