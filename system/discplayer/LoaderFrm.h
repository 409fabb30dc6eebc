// CLoaderFrm: discplayer's main window KVO_Loader. It commands the deck
// through the conductor's deck link, follows every deck status the link
// relays, shows the deck's video (port 3) under the overlay colour key and
// keeps the disc's item names, fetched by a thread of its own.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "DeckRecord.h"
#include "LoaderDef.h"
#include "LoaderScreens.h"
#include "LoaderVideo.h"
#include "NameList.h"
#include "PopupError.h"
#include "twnd.h"

class CLoaderFrm : public TWnd {
 public:
  CLoaderFrm();
  ~CLoaderFrm() override;

  // Tests replace the video input and the screens before Create.
  void SetVideo(std::unique_ptr<CLoaderVideo> video) { m_pVideo = std::move(video); }
  void SetScreens(std::unique_ptr<CLoaderScreens> screens) { m_pScreens = std::move(screens); }
  CLoaderScreens& Screens() { return *m_pScreens; }
  CPopupErrorWnd& Popup() { return m_PopupWnd; }
  CNameList& NameList() { return m_NameList; }

  // --- Deck commands (LoaderCommands.cpp) ---
  // Sends `command` with `count` parameter bytes, each send with its own
  // zeroed block; nothing when KVO_Ghost_Loader does not exist.
  void SendDeckCommand(BYTE command, const BYTE* params = NULL, int count = 0);
  void TimeSearch(int seconds);
  void SelectNumber(int n);
  void PlayListItem(int n);
  void Play();
  void Stop();
  void OnButton(int id, int event);
  // A hold of next or previous that the touch left before its release: the
  // search it started ends, and nothing is skipped, as nothing was released.
  void EndSearchHold();

  // --- Screens (LoaderFrm.cpp) ---
  void ShowControls(BOOL show);
  void ScreenMode(int mode);  // 0 loading, 1 player, 2 menu pad
  void CloseAllPanels();
  void RenderRule(BOOL on);
  void Blend(BOOL on);
  void StatusText(BOOL show);
  BOOL WithoutPicture() const { return m_nDiscKind == 0 || m_nDiscKind == 2 || m_nDiscKind == 4; }
  BOOL InFront() const { return GetForegroundWindow() == m_hWnd; }

  // --- Player model, read by the screens and the tests ---
  std::atomic<int> m_nDeckVersion{300};
  BYTE m_LastDaFlags = 255;
  int m_nLanguage = 0;
  WCHAR m_szNaviTitle[260] = {};
  BOOL m_bDeckAbove600 = FALSE;
  int m_nResumeItem = 0, m_nResumeSeconds = 0;
  BOOL m_bResumePending = FALSE;
  BOOL m_bNaviExitWhileSplit = FALSE;
  BOOL m_bClosing = FALSE;
  BOOL m_bCameraActive = FALSE;
  BOOL m_bInfoRequestPending = FALSE;
  std::u16string m_FolderName;
  int m_nLastSync = 0;
  BOOL m_bActive = FALSE;
  int m_nLostSyncCount = 0;
  BOOL m_bForceVideoRefresh = TRUE;
  int m_nAvPortByte = 0;
  BOOL m_bVideoAllowed = TRUE;
  int m_nSearchState = 0;
  BOOL m_CategoryAvailable[3] = {};
  COLORREF m_KeyColour = RGB(9, 9, 9);
  HFONT m_hFonts[4] = {};
  DECK_STATE m_DeckState = {};

  std::atomic<int> m_nDiscKind{0};
  int m_nPlayState = 1;
  int m_nPlayMode = 0;
  int m_nTrayState = 0;
  int m_nTitleNumber = 0, m_nTitleCount = 0;
  int m_nCurrentItem = 0;
  std::atomic<int> m_nItemCount{0};
  int m_nCurHours = 0, m_nCurMinutes = 0, m_nCurSeconds = 0, m_nCurTime = 0;
  int m_nTotalHours = 0, m_nTotalMinutes = 0, m_nTotalSeconds = 0, m_nTotalTime = 0;
  std::atomic<int> m_nListPosition{0};
  std::atomic<int> m_nFolderNumber{-1};
  std::atomic<int> m_bNewFileDisc{0};
  BOOL m_bNamesInCodePage = FALSE;
  BYTE m_PopupCode = 255;
  std::u16string m_Id3Title, m_Id3Artist, m_Id3Album, m_Id3Genre;

  BOOL m_bPlayingShown = FALSE;
  BOOL m_bSeekGuard = FALSE;
  int m_nOpenPanel = -1;
  int m_nModeBlockTicks = 0, m_nListBlockTicks = 0;
  BOOL m_bControlsShown = FALSE, m_bMenuPadShown = FALSE, m_bLoadingShown = FALSE, m_bSetupOver = FALSE,
       m_bRenderOn = FALSE;
  BOOL m_bIgnoreDiscKind = TRUE;
  int m_nMute = 0, m_nVolume = 0;
  UBAR_DATA m_Ubar = {};
  int m_nSplitState = 3;
  int m_nDragTime = 0;

  // The name thread's shared flags.
  std::atomic<int> m_bNameRequestPending{0};
  std::atomic<int> m_nUbarDiscState{0};
  std::atomic<int> m_bNameThreadRun{0};

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  LRESULT WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  // LoaderFrm.cpp
  void OnCreate();
  void OnDestroy();
  void OnVideoPoll();
  void OnRenderCheck();
  void OnActivate(BOOL active);
  void OnAvPort(int byte);
  void OnTouch();
  void OnCameraInfo(BOOL active);
  LRESULT OnPipChange(int type);
  void OnNaviSplit(int answer);
  void OnUbarData(const UBAR_DATA& d);
  HWND NaviWindow();
  COLORREF ReadKeyColor();

  // LoaderStatus.cpp
  void OnDeckState();
  void ResetModel();
  void OnTray(const BYTE* d);
  void OnPlayState(const BYTE* d);
  void OnDiscKind(const BYTE* d);
  void OnTime(const BYTE* d);
  void OnItem(const BYTE* d);
  void OnModePopup(const BYTE* d);
  void AlignPlayMode(int deckMode);
  void OnFileInfo(const BYTE* d);
  void OnCategories(const BYTE* d);
  void ShowPopup(BYTE code);
  NAME_FORM NameForm() const;

  // LoaderCommands.cpp
  void OnTimer(UINT id);
  void OnKeyDown(int key);
  void OnKeyUp(int key);
  void OnResumeTimer();
  BOOL ItemIsVideo(int item);
  BOOL ItemIsFolder(int item, std::u16string* name = NULL);

  // LoaderNames.cpp
  static DWORD WINAPI NameThread(LPVOID self);
  void NameLoop();
  // Sleeps up to `ms`, in short steps that watch the run flag; FALSE when
  // the thread is to end.
  BOOL NameSleep(DWORD ms);
  BOOL RequestName(int item, DWORD firstWaitMs, DWORD retryMs, const std::function<BOOL()>& abandon);
  void StartNameThread();
  void StopNameThread();

  std::unique_ptr<CLoaderVideo> m_pVideo;
  std::unique_ptr<CLoaderScreens> m_pScreens;
  CPopupErrorWnd m_PopupWnd;
  CNameList m_NameList;
  HANDLE m_hNameThread = NULL;
  HANDLE m_hNameStop = NULL;  // set when the name thread is to end
  UINT m_uBroadcast = 0;
  BOOL m_bBackviewAtStart = FALSE;
  BOOL m_bDestroyed = FALSE;
  BOOL m_bStarted = FALSE;  // the creation steps are done
};

// Program entry: single instance, the main window, the message loop.
int LoaderMain(HINSTANCE hInst);
