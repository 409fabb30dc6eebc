// The SCREEN tab's two hidden pages: the key-light colour (page 6) and the
// factory page with the service tests (page 7).
#pragma once

#include "SetupPage.h"

class CLedColourPage : public CSetupPage {
 public:
  // The conductor's colour at start: both current and saved.
  void SetColour(const LED_COLOUR& colour);
  // Another page opened or setup closing: the unsaved colour goes back.
  void Restore();
  void SendColour();
  int m_nCurrent[3] = {0, 0, 0};  // red, green, blue: 0-144 in steps of 16
  int m_nSaved[3] = {0, 0, 0};

 protected:
  void OnCreatePage() override;
  void OnPaintPage(HDC hdc) override;
  void OnRelease(int nIndex) override;
};

class CFactoryPage : public CSetupPage {
 public:
  // WM_EJECT_TEST from the conductor: 0 request, 3 cycle done, 255 error.
  void OnEjectEvent(int nEvent);
  // WM_VOXA_REPORT kind 6: the last steering-wheel key.
  void SetSwcKey(int nKey);
  int m_nSelected = 0;
  int m_nCount = 0;
  int m_nSwcKey = -1;
  int m_bTiltRunning = 0;
  int m_bTest[4] = {0, 0, 0, 0};  // tests 1-3 (index 0 unused)
  int m_bTiltError = 0;
  BYTE m_LoaderDigits[3] = {0, 0, 0};

 protected:
  void OnCreatePage() override;
  void OnPaintPage(HDC hdc) override;
  void OnRelease(int nIndex) override;
  void OnTouch(POINT pt) override;
};
