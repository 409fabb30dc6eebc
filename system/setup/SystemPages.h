// The SYSTEM tab's pages of the conductor's settings: photo (slide-show
// time), rear camera and ETC; and the steering-wheel key pages, whose keys
// the micom learns through the conductor.
#pragma once

#include <windows.h>

#include "SetupPage.h"

#define PHOTO_SECONDS_MIN 1
#define PHOTO_SECONDS_MAX 10
#define PHOTO_SECONDS_DEFAULT 5
#define SWC_KEYS 10
#define SWC_MODE_NONE 255
#define SWC_MODE_FIXED 3
#define SWC_LEARN_TOGGLE 254
#define SWC_LEARN_ERASE 255

class CPhotoPage : public CSetupPage {
 public:
  int m_nSeconds = PHOTO_SECONDS_DEFAULT;
  RECT m_rcValue = {332, 95, 452, 153};

 protected:
  void OnCreatePage() override;
  void OnPaintPage(HDC hdc) override;
  void OnRelease(int nIndex) override;
};

class CCameraPage : public CSetupPage {
 public:
  int m_nCamera = 1;
  int m_nMirror = 0;

 protected:
  void OnPaintPage(HDC hdc) override;
  void OnTouch(POINT pt) override;
};

// Rows: 0 beep, 1 auto close, 2 phone mute (rear-seat button lock in the
// VOXA editions), 3 TV diversity.
class CEtcPage : public CSetupPage {
 public:
  BOOL RowShown(int nRow) const;
  int m_nValue[4] = {1, 1, 1, 1};

 protected:
  void OnPaintPage(HDC hdc) override;
  void OnTouch(POINT pt) override;
};

class CSwcPage : public CSetupPage {
 public:
  // WM_SWC_LEARN (learning, 254) for 254, else (channel, nCode).
  void SendLearn(int nCode);
  static RECT KeyCell(int k);

  RECT m_rcChannel = {};
  RECT m_rcStart = {};
  RECT m_rcErase = {};
  int m_nChannel = 0;
  int m_bChannelPressed = 0;
  int m_bLearning = 0;
  int m_bErasePressed = 0;
  SWC_KEY_TABLE m_Keys = {};

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnCreatePage() override;
  void OnPaintPage(HDC hdc) override;
  void OnRelease(int nIndex) override;
  void OnTouch(POINT pt) override;
};

class CHiddenSwcPage : public CSetupPage {
 public:
  static RECT Radio(int k) { return RECT{165, 90 + 54 * k, 207, 132 + 54 * k}; }
  int m_nMode = SWC_MODE_NONE;

 protected:
  void OnPaintPage(HDC hdc) override;
  void OnTouch(POINT pt) override;
  void OnRelease(int) override {}
};
