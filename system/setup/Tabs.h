// The tabs of setup: AUDIO, SCREEN and SYSTEM with their pages. The main
// window reaches the SYSTEM tab through a small set of operations, so that
// tests can put a recording tab in its place. The VERSION tab is a page of
// its own (VersionPage.h).
#pragma once

#include "AudioPages.h"
#include "BluetoothPage.h"
#include "DiscPages.h"
#include "HiddenPages.h"
#include "ScreenPages.h"
#include "SystemPages.h"
#include "TabContainer.h"
#include "VersionPage.h"

class CAudioTab : public CTabContainer {
 public:
  CSpkCtrlPage m_SpkCtrl;
  CSubSpkPage m_SubSpk;
  CEqSelectPage m_EqSelect;
  CMyEqPage m_MyEq;
  CSrcOffsetPage m_SrcOffset;
  CVoicePage m_Voice;
  CSoundHiddenPage m_SoundHidden;

 protected:
  int PageCount() const override { return 7; }
  const PageEntry* Pages() const override;
  UINT MenuBitmap() const override;
  void OnPageChange(int nOld, int nNew) override;

 private:
  PageEntry m_Pages[7] = {
      {0, &m_SpkCtrl, TEXT("SPKCTRL"), TEXT("SPK Ctrl")},
      {1, &m_SubSpk, TEXT("CENTER/WOOFER"), TEXT("Sub SPK")},
      {2, &m_EqSelect, TEXT("EQSELECT"), TEXT("EQ Select")},
      {3, &m_MyEq, TEXT("MYEQ"), TEXT("My EQ")},
      {4, &m_SrcOffset, TEXT("SRCOFFSET"), TEXT("Src Offset")},
      {5, &m_Voice, TEXT("VOICE"), TEXT("Voice")},
      {6, &m_SoundHidden, TEXT("SOUND HIDDEN"), NULL},
  };
};

class CScreenTab : public CTabContainer {
 public:
  // Four menu items in the VOXA editions (no zone item), five in the others.
  void SetMenuItems(int nItems);

  CPicturePage m_Picture;
  CDimmerPage m_Dimmer;
  CTouchAdjPage m_TouchAdj;
  CClockPage m_Clock;
  CMultiZonePage m_MultiZone;
  CLedColourPage m_LedColour;
  CFactoryPage m_Factory;

 protected:
  int PageCount() const override { return 7; }
  const PageEntry* Pages() const override;
  UINT MenuBitmap() const override;
  void OnPageChange(int nOld, int nNew) override;

 private:
  PageEntry m_Pages[7] = {
      {0, &m_Picture, TEXT("SCREEN"), TEXT("Screen")},
      {1, &m_Dimmer, TEXT("DIMMER"), TEXT("Dimmer")},
      {2, &m_TouchAdj, TEXT("TOUCHADJ"), TEXT("Touch Adj.")},
      {3, &m_Clock, TEXT("CLOCK"), TEXT("Clock")},
      {4, &m_MultiZone, TEXT("MULTIZONE"), TEXT("Zone")},
      {6, &m_LedColour, TEXT(""), NULL},
      {7, &m_Factory, TEXT("FACTORY"), NULL},
  };
};

// The disc pages that show the deck's settings.
enum DeckPage {
  DECK_PAGE_VIDEO,
  DECK_PAGE_INITIALISE,
  DECK_PAGE_SPDIF,
  DECK_PAGE_SPEAKER,
  DECK_PAGE_OUTPUT,
  DECK_PAGE_CHANNEL,
  DECK_PAGE_MENU_LANGUAGE,
  DECK_PAGE_AUDIO_LANGUAGE,
  DECK_PAGE_SUBTITLE_LANGUAGE,
  DECK_PAGE_PARENTAL,
};

// What the main window asks of the SYSTEM tab.
class CSystemTabBase : public CTabContainer {
 public:
  // A keypad digit for the password pages; TRUE when one of them is shown
  // and took it.
  virtual BOOL OnDigit(int) { return FALSE; }
  // The deck is older than firmware 300: the disc pages lay out for it.
  virtual void SetOldDeckLayout() {}
  // A deck setting a disc page shows has changed.
  virtual void InvalidateDeckPage(DeckPage) {}
  // Steering-key learning: switch it off when on (reported to the
  // conductor). TRUE when it was on.
  virtual BOOL EndLearning() { return FALSE; }
  // The hidden code on the SYSTEM tab: TRUE when it opened a page.
  virtual BOOL OpenHiddenPage() { return FALSE; }
  // Values of the configuration record for the photo, camera, ETC and
  // Bluetooth pages.
  virtual void SetMainSetting(const MAIN_SETTING&) {}
  virtual void SetSwcKeys(const SWC_KEY_TABLE&) {}
  virtual void SetSwcMode(int) {}
  virtual void SetTvDiversity(int) {}
  virtual void SetBtStatus(const BT_STATUS&) {}
  // Setup is closing: the Bluetooth page tidies its timers.
  virtual void DestroyPhonePage() {}
  ~CSystemTabBase() override = default;

 protected:
  int PageCount() const override { return 0; }
  const PageEntry* Pages() const override { return NULL; }
};

// The SYSTEM tab: the disc-player menu, Bluetooth, photo, rear camera, ETC
// and the steering-wheel key pages. Which of them have a menu item (and
// their page numbers) depends on the edition.
class CSystemTab : public CSystemTabBase {
 public:
  BOOL OnDigit(int nDigit) override;
  void SetOldDeckLayout() override;
  void InvalidateDeckPage(DeckPage page) override;
  BOOL EndLearning() override;
  BOOL OpenHiddenPage() override;
  void SetMainSetting(const MAIN_SETTING& ms) override;
  void SetSwcKeys(const SWC_KEY_TABLE& keys) override;
  void SetSwcMode(int nMode) override;
  void SetTvDiversity(int nValue) override;
  void SetBtStatus(const BT_STATUS& status) override;
  void DestroyPhonePage() override;

  CPhoneSetPage m_Phone;
  CLoaderMenu m_Loader;
  CCameraPage m_Camera;
  CEtcPage m_Etc;
  CPhotoPage m_Photo;
  CSwcPage m_Swc;
  CHiddenSwcPage m_HiddenSwc;
  int m_bSwcHidden = 0;

 protected:
  int PageCount() const override { return 7; }
  const PageEntry* Pages() const override { return m_Pages; }
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  // Filled at creation for the edition, in the order the pages are made.
  PageEntry m_Pages[7] = {};
};
