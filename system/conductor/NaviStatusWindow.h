// The status pop-up: a strip with a status text, mute and volume, the
// status icons and the clock; in its tall layout also four media keys for
// the running audio/video program. It hides itself 3 s after it was shown
// or last touched, and at once when another window comes to the front.
#pragma once

#include <windows.h>

#include "buttonproc.h"
#include "twnd.h"

class NaviStatusWindow : public TWnd {
 public:
  NaviStatusWindow();
  // Layout 0 the home screen's strip, 1 over the navigation (tall when an
  // audio/video program runs), 2 the split screen's strip.
  void Show(int layout);
  void Hide();
  void HideAndClear();
  // Shown again in front: the countdown starts over.
  void Touch();
  void SetText(LPCWSTR text);
  // The bitmap of the volume bar for a volume.
  static UINT VolumeBarOf(int volume);

  CButtonProc m_MediaButtons;
  int m_nCountdown;
  int m_bPressed;
  int m_nPressX, m_nPressY;
  WCHAR m_szText[260];

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnCreate(HWND hWnd);
  void OnPaint(HWND hWnd);
  void OnMediaButton(WPARAM wParam);
};

extern NaviStatusWindow g_NaviStatusWindow;
