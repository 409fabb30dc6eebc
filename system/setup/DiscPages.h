// The disc-player menu of the SYSTEM tab (LOADER) and its pages: the deck's
// audio and video settings, its preferences (languages, parental level)
// and the parental lock. The values are the main window's copies of the
// deck's last settings packets; a page only asks for a change.
#pragma once

#include <windows.h>

#include "SetupPage.h"
#include "TabContainer.h"

// The deck's four rows of ◀ value ▶ settings.
class CDeckValuePage : public CSetupPage {
 public:
  static RECT ValueBox(int nRow) { return RECT{224, 44 + 60 * nRow, 318, 104 + 60 * nRow}; }
  // The text row `nRow` (0-3) shows; NULL for a row not drawn.
  virtual LPCWSTR Label(int nRow) const = 0;
  // The text of row `nRow`'s value into psz, which holds kValueChars.
  static constexpr int kValueChars = 32;
  virtual void Value(int nRow, WCHAR* psz) const = 0;

 protected:
  void AddRow(int nRow);
  void OnPaintPage(HDC hdc) override;
  // The deck takes a change at a time: nothing while one is pending.
  BOOL Ready() const;
};

class CAudioSpeakerPage : public CDeckValuePage {
 public:
  void SetOldDeckLayout();
  LPCWSTR Label(int nRow) const override;
  void Value(int nRow, WCHAR* psz) const override;

 protected:
  void OnCreatePage() override;
  void OnRelease(int nIndex) override;
};

class CAudioOutputPage : public CDeckValuePage {
 public:
  LPCWSTR Label(int nRow) const override;
  void Value(int nRow, WCHAR* psz) const override;

 protected:
  void OnCreatePage() override;
  void OnRelease(int nIndex) override;
};

class CAudioSpdifPage : public CDeckValuePage {
 public:
  LPCWSTR Label(int nRow) const override;
  void Value(int nRow, WCHAR* psz) const override;

 protected:
  void OnCreatePage() override;
  void OnRelease(int nIndex) override;
};

class CAudioChannelPage : public CDeckValuePage {
 public:
  void SetOldDeckLayout();
  LPCWSTR Label(int nRow) const override;
  void Value(int nRow, WCHAR* psz) const override;
  // The highest value of row `nRow` for the deck's firmware.
  static int RowMaximum(int nRow);

 protected:
  void OnCreatePage() override;
  void OnRelease(int nIndex) override;
};

// The video format's two radios, on DVDVIDEO and INITIALIZE.
class CVideoFormatRadios {
 public:
  RECT m_rcNtsc = {};
  RECT m_rcPal = {};
  void Draw(CSetupPage* page, HDC hdc) const;
  void Touch(CSetupPage* page, POINT pt) const;
};

class CInitializePage : public CSetupPage {
 public:
  static BOOL HasVideoFormat();
  CVideoFormatRadios m_Radios;

 protected:
  void OnCreatePage() override;
  void OnPaintPage(HDC hdc) override;
  void OnTouch(POINT pt) override;
  void OnRelease(int nIndex) override;
};

class CDvdVideoPage : public CSetupPage {
 public:
  CVideoFormatRadios m_Radios;

 protected:
  void OnCreatePage() override;
  void OnPaintPage(HDC hdc) override;
  void OnTouch(POINT pt) override;
  void OnRelease(int) override {}
};

// ---- Preferences and password ------------------------------------------------------------------

// A grid of up to nine radio choices (languages, parental levels).
class CChoicePage : public CSetupPage {
 public:
  static RECT RadioRect(int i);
  virtual int Current() const = 0;
  virtual int Choices() const = 0;
  virtual LPCWSTR ChoiceText(int i) const = 0;
  virtual BOOL ChoiceShown(int) const { return TRUE; }

 protected:
  void OnPaintPage(HDC hdc) override;
  void OnTouch(POINT pt) override;
  void OnRelease(int) override {}
  virtual void Choose(int i) = 0;
};

// PREFERDISC, PREFERAUDIO, PREFERSUBTITLE: item 6, 7 or 8 of the deck.
class CPreferLanguagePage : public CChoicePage {
 public:
  explicit CPreferLanguagePage(int nItem) : m_nItem(nItem) {}
  int Current() const override;
  int Choices() const override { return m_nItem == 8 ? 9 : 8; }
  LPCWSTR ChoiceText(int i) const override;
  BOOL ChoiceShown(int i) const override;

 protected:
  void Choose(int i) override;
  int m_nItem;
};

class CPreferParentalPage : public CChoicePage {
 public:
  int Current() const override;
  int Choices() const override { return 8; }
  LPCWSTR ChoiceText(int i) const override;

 protected:
  void Choose(int i) override;
};

class CPasswordModePage : public CSetupPage {
 public:
  // A keypad digit while the page is shown: TRUE when taken.
  BOOL OnDigit(int nDigit);

  int m_nWantedMode = 0;
  int m_bEntry = 0;
  int m_nDigits = 0;
  int m_nTyped = 0;
  RECT m_rcOn = {133, 69, 175, 111};
  RECT m_rcOff = {281, 69, 323, 111};
  // The last mode change was not kept: the page says so.
  int m_bNotSaved = 0;

 protected:
  void OnPaintPage(HDC hdc) override;
  void OnTouch(POINT pt) override;
  void OnRelease(int) override {}
};

class CPasswordChangePage : public CSetupPage {
 public:
  BOOL OnDigit(int nDigit);

  int m_nTyped = 0;
  int m_nDigits = 0;
  int m_nStep = 0;
  int m_nNewPassword = 0;
  // After the confirmation: 1 "PASSWORD CHANGED", -1 "NOT SAVED", 0 none.
  int m_nOutcome = 0;

 protected:
  void OnPaintPage(HDC hdc) override;
  void OnRelease(int) override {}

 private:
  void DrawBox(HDC hdc, int k) const;
  void RedrawBoxes();
};

class CPreferencesMenu : public CTabContainer {
 public:
  CPreferencesMenu();
  CPreferLanguagePage m_Disc{6};
  CPreferLanguagePage m_Audio{7};
  CPreferLanguagePage m_Subtitle{8};
  CPreferParentalPage m_Parental;

 protected:
  int PageCount() const override { return 4; }
  const PageEntry* Pages() const override { return m_Pages; }

 private:
  PageEntry m_Pages[4] = {
      {0, &m_Disc, TEXT("PREFERDISC"), TEXT("Disc Menu")},
      {1, &m_Audio, TEXT("PREFERAUDIO"), TEXT("Audio")},
      {2, &m_Subtitle, TEXT("PREFERSUBTITLE"), TEXT("Subtitle")},
      {3, &m_Parental, TEXT("PREFERPARENTAL"), TEXT("Parental")},
  };
};

class CPasswordMenu : public CTabContainer {
 public:
  CPasswordMenu();
  CPasswordModePage m_Mode;
  CPasswordChangePage m_Change;

 protected:
  int PageCount() const override { return 2; }
  const PageEntry* Pages() const override { return m_Pages; }

 private:
  PageEntry m_Pages[2] = {
      {0, &m_Mode, TEXT("PASSWORDMODE"), TEXT("Mode")},
      {1, &m_Change, TEXT("PASSWORDCHANGE"), TEXT("Change")},
  };
};

class CDvdAudioMenu : public CTabContainer {
 public:
  CDvdAudioMenu();
  CAudioSpeakerPage m_Speaker;
  CAudioOutputPage m_Output;
  CAudioSpdifPage m_Spdif;
  CAudioChannelPage m_Channel;

 protected:
  int PageCount() const override { return 4; }
  const PageEntry* Pages() const override { return m_Pages; }
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  PageEntry m_Pages[4] = {
      {0, &m_Speaker, TEXT("AUDIOSPEAKER"), TEXT("Speaker")},
      {1, &m_Output, TEXT("AUDIOOUTPUT"), TEXT("SPK Output")},
      {2, &m_Spdif, TEXT("AUDIOSPDIF"), NULL},
      {3, &m_Channel, TEXT("AUDIOCHANNEL"), TEXT("Delay")},
  };
};

class CLoaderMenu : public CTabContainer {
 public:
  CLoaderMenu();
  CDvdAudioMenu m_Audio;
  CPreferencesMenu m_Preferences;
  CPasswordMenu m_Password;
  CInitializePage m_Initialize;
  CDvdVideoPage m_Video;

 protected:
  int PageCount() const override { return 5; }
  const PageEntry* Pages() const override { return m_Pages; }

 private:
  PageEntry m_Pages[5] = {
      {0, &m_Audio, TEXT("DVDAUDIO"), TEXT("AUDIO")},
      {1, &m_Preferences, TEXT("PREFERENCES"), TEXT("Preferences")},
      {2, &m_Password, TEXT("PASSWORD"), TEXT("Password")},
      {3, &m_Initialize, TEXT("INITIALIZE"), TEXT("Initialization")},
      {6, &m_Video, TEXT("DVDVIDEO"), NULL},
  };
};
