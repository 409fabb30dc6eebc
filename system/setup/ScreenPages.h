// The SCREEN tab's menu pages: picture, dimmer, touch adjust, clock and rear
// zone. The picture page works only while a video shows behind setup.
#pragma once

#include "SetupPage.h"

class CPicturePage : public CSetupPage {
 public:
  // Buttons 0-7 are usable only at blending level 10.
  void RefreshPictureButtons();
  // The number shown for item `i` (0 brightness .. 3 saturation).
  int Shown(int i) const;
  int m_nValue[4] = {0, 0, 0, 64};  // brightness, contrast, hue, saturation

 protected:
  void OnCreatePage() override;
  void OnPaintPage(HDC hdc) override;
  void OnRelease(int nIndex) override;
};

class CDimmerPage : public CSetupPage {
 public:
  void Send();
  // Shows or hides the night-time row's buttons.
  void ShowNightButtons(BOOL bShow);
  int m_nDay = 6;
  int m_nNight = 6;
  int m_nAuto = 1;

 protected:
  void OnCreatePage() override;
  void OnPaintPage(HDC hdc) override;
  void OnRelease(int nIndex) override;
  void OnTouch(POINT pt) override;
};

class CTouchAdjPage : public CSetupPage {
 protected:
  void OnCreatePage() override;
  void OnPaintPage(HDC hdc) override;
  void OnRelease(int nIndex) override;
};

class CClockPage : public CSetupPage {
 public:
  // The automatic choice exists in this edition.
  BOOL SyncOffered() const;
  int m_nAuto = 0;
  int m_nHour = 0;
  int m_nMinute = 0;

 protected:
  DWORD m_dwSetStyle = BUTTON_STYLE_VISIBLE;
  void OnCreatePage() override;
  void OnPaintPage(HDC hdc) override;
  void OnRelease(int nIndex) override;
  void OnTouch(POINT pt) override;
};

class CMultiZonePage : public CSetupPage {
 public:
  // The rear source `s` cannot be chosen now.
  BOOL Refused(int s) const;
  int m_nZone = 0;
  int m_nSource = 0;
  int m_nSpeaker = 0;

 protected:
  void OnPaintPage(HDC hdc) override;
  void OnTouch(POINT pt) override;
  RECT SourceRect(int s) const;
};
