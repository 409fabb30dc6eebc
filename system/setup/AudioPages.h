// The AUDIO tab's pages: speaker, centre/woofer, equaliser preset, user
// equaliser, source offsets, voice, and the hidden sound page. Each sends
// its message with all its values to the conductor after every change.
#pragma once

#include "SetupPage.h"

// The edition's default audio record (AudiomgrGet 160), as the Default
// buttons read it; FALSE when the library gives nothing.
BOOL ReadDefaultAudio(BYTE record[60]);

class CSpkCtrlPage : public CSetupPage {
 public:
  void Send();
  int m_nBalance = 0;
  int m_nFader = 0;
  int m_nMaxVolume = 10;
  int m_nLoudness = 0;
  int m_nBassExt = 0;

 protected:
  void OnCreatePage() override;
  void OnPaintPage(HDC hdc) override;
  void OnRelease(int nIndex) override;
  void OnTouch(POINT pt) override;
  void DrawGraph(HDC hdc);
};

class CSubSpkPage : public CSetupPage {
 public:
  void Send();
  int m_nCentre = 0;
  int m_nWoofer = 0;
  int m_nVirtualWoofer = 0;

 protected:
  void OnCreatePage() override;
  void OnPaintPage(HDC hdc) override;
  void OnRelease(int nIndex) override;
  void OnTouch(POINT pt) override;
};

class CEqSelectPage : public CSetupPage {
 public:
  void Send();
  int m_nPreset = 0;  // 0 none, 1 POP, 2 Classic, 3 Rock, 4-6 user memories

 protected:
  void OnCreatePage() override;
  void OnPaintPage(HDC hdc) override;
  void OnRelease(int nIndex) override;
  void OnTouch(POINT pt) override;
};

class CMyEqPage : public CSetupPage {
 public:
  // Opening the page: the working bands become the saved ones.
  void Snapshot();
  // Leaving the page: unsaved bands go back, and the conductor is told.
  void Revert();
  // WM_EQ_BAND from the conductor.
  void SetBand(int nBand, int nValue);
  int m_nWork[3] = {0, 0, 0};
  int m_nSaved[3] = {0, 0, 0};
  int m_nMemory = -1;

 protected:
  void OnCreatePage() override;
  void OnPaintPage(HDC hdc) override;
  void OnRelease(int nIndex) override;
  void OnTouch(POINT pt) override;
};

class CSrcOffsetPage : public CSetupPage {
 public:
  int Columns() const;
  int m_nOffset[8] = {0, 0, 0, 0, 0, 0, 0, 0};

 protected:
  void OnCreatePage() override;
  void OnPaintPage(HDC hdc) override;
  void OnRelease(int nIndex) override;
  int OffsetIndex(int nColumn) const;
};

class CVoicePage : public CSetupPage {
 public:
  void Send();
  int m_nNaviVoice = 1;
  int m_nCallVoice = 16;

 protected:
  void OnCreatePage() override;
  void OnPaintPage(HDC hdc) override;
  void OnRelease(int nIndex) override;
  void OnTouch(POINT pt) override;
};

class CSoundHiddenPage : public CSetupPage {
 public:
  int m_nLineDrive = 0;

 protected:
  void OnPaintPage(HDC hdc) override;
  void OnTouch(POINT pt) override;
};
