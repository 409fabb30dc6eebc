// CSetupFrm: setup's one main window, KVO_Setup: the tab bar over four tab
// areas and the status bar. It keeps no setting of its own: each page sends
// its change at once, and the values come back in the conductor's records
// during the window's creation.
#pragma once

#include <windows.h>

#include <optional>

#include "SetupDef.h"
#include "Tabs.h"
#include "parentalpw.h"
#include "tabbutton.h"
#include "twnd.h"

#define SETUP_TAB_BUTTONS 6
#define TAB_BUTTON_CLOSE 0
#define TAB_BUTTON_HOME 1
#define TAB_BUTTON_FIRST_TAB 2

class CSetupFrm : public TWnd {
 public:
  CSetupFrm();
  ~CSetupFrm() override;

  // The start tab named by the command line (exact names; anything else is
  // SCREEN).
  void SelectStartTab(LPCWSTR pszCmdLine);
  // Tells the video programs that setup lies over them (or not) and sets the
  // interface layer's blending.
  void SetVideoBehind(int bShow);
  // Switches the current tab as a release of its tab button does.
  void SwitchTab(int nTab);

  // The deck settings exchange: setup keeps the deck's last packet of each
  // group (C3, C4, C6) and changes single fields of it.
  void RequestDeckSettings(int nGroup);
  void SetDeckSetting(int nItem, BYTE value, BYTE a, BYTE b, BYTE c);
  void OnDeckPacket(const DECK_SETTINGS_PACKET& packet);
  // The deck back to its defaults at the stored parental level.
  void InitialiseDeck();
  // A change sent to the deck is not read back yet: the disc pages ignore
  // touches meanwhile.
  BOOL DeckChangePending() const { return m_nReRequestCountdown != 0; }

  // Edition tests.
  BOOL IsServiceEdition() const;
  BOOL IsVoxa() const { return (m_dwBuyerCode & EDITION_BIT_VOXA) != 0; }
  int TvKind() const;
  int DefaultSelector() const;
  LPCWSTR TvLabel() const;
  LPCWSTR SatelliteLabel() const;

  // The tabs. SYSTEM and VERSION are reached through the pointers, which
  // name the members unless a test put its own in place before Create.
  CScreenTab m_ScreenTab;
  CAudioTab m_AudioTab;
  CSystemTab m_SystemTab;
  CVersionPage m_VersionTab;
  CSystemTabBase* m_pSystem;
  CVersionPage* m_pVersion;

  int m_nDeckVersion;
  DWORD m_nRegion;
  DWORD m_dwBuyerCode;
  DWORD m_nBuyerIndex;
  WCHAR m_szNaviTitle[260];
  int m_nFactoryKeyCount;
  int m_nRearPlayBusy;
  BYTE m_byAvPort;
  int m_bVideoAllowed;
  DWORD m_dwAccumulator;
  HFONT m_hValueFont;
  HFONT m_hLabelFont;
  CTabButton m_TabButtons[SETUP_TAB_BUTTONS];
  int m_nSelectedButton;
  int m_nCurrentTab;
  RECT m_rcStatusBar;
  int m_nBlendLevel;
  int m_nReRequestGroup;
  DECK_SETTINGS_PACKET m_DeckCache[3];
  int m_bDiscVideo;
  int m_bDmbTuned;
  int m_bIpodVideo;
  BYTE m_nReRequestCountdown;
  int m_nVideoFormat;  // decoded from the C3 settings: 1 NTSC, 2 PAL
  // Decoded from the C3, C4 and C6 settings.
  BYTE m_byC3Data1;
  BYTE m_byC4Data1;
  BYTE m_byC4Data0;
  BYTE m_byC4Data2;
  BYTE m_byChannelDelay[4];  // C4 data 5..8
  int m_nMenuLanguage;       // language indexes 0..8
  int m_nAudioLanguage;
  int m_nSubtitleLanguage;
  int m_nParentalLevel;      // 0..7: the deck's level minus one
  UBAR_DATA m_UbarData;
  int m_bUbarReceived;
  // Read at creation: the global object is built before the unit is
  // reachable.
  std::optional<CLoaderPassword> m_LoaderPassword;
  int m_nEscMode;

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  LRESULT OnCreate(HWND hWnd);
  void OnDestroy(HWND hWnd);
  void OnPaint(HWND hWnd);
  void OnClose(HWND hWnd);
  void OnTimer(HWND hWnd, UINT id);
  void OnDeckC3(const DECK_SETTINGS_PACKET& packet);
  void OnDeckC4(const DECK_SETTINGS_PACKET& packet);
  void OnDeckC6(const DECK_SETTINGS_PACKET& packet);
  void OnKeyUp(HWND hWnd, UINT key);
  void OnButtonEvent(HWND hWnd, int id, int event);
  void OnStatusTouch(int x, int y);
  void OnCopyData(const COPYDATASTRUCT* cds);
  void OnUbarData(HWND hWnd, const UBAR_DATA& data);
  void OnMainSetting(const MAIN_SETTING& ms);
  void OnVideoState(WPARAM value, LPARAM kind);
  void OnAvPortInfo(WPARAM wParam);
  void OnTouchCal();
  BOOL OpenHiddenPage();
  void SelectTabButton(int id, BOOL bOn);
  // Leaving a tab while a press moves the selection.
  void TidyTab(int nTab);
  void ShowTabWindow(int nTab);
  BOOL AnyVideoWindow() const;
  BOOL BlendConditions() const;
  void SetBlendLevel(int nLevel);
  TWnd* TabWindow(int nTab);
};

extern CSetupFrm g_SetupFrm;

// The deck's language pairs ("en", "fr", ... and two zero bytes for none)
// and the indexes the language pages use: -1 for a pair setup does not
// know; an index outside 1..8 gives "en".
int LangCodeToIndex(BYTE first, BYTE second);
void LangIndexToCode(int index, BYTE* pair);

// The program's start: the single-instance check and the main window.
// 1 when the window runs (the caller runs the message loop and then closes
// *mutex); otherwise the program's exit code.
int StartSetup(HINSTANCE hInstance, LPCWSTR pszCmdLine, HANDLE* mutex);
