// CMainFrm: the conductor's main window KVO_Conductor (the home screen) and
// the state of the shell. Every message of the main window goes through one
// dispatch; the window procedure answers every message with 1.
//
// Fields that the link threads write or read (the micom link's reports,
// the power state, the busy flag) are atomic: the reader threads reach the
// main window directly, as the window thread does.
#pragma once

#include <windows.h>

#include <atomic>
#include <map>
#include <mutex>

#include "ConductorDef.h"
#include "buttonproc.h"
#include "kvo_records.h"
#include "twnd.h"

// The return-to-radio record.
struct RETURN_RADIO {
  int nLaterFront;  // source to bring to the front later (timer 113)
  int nVolume;      // volume before
  int nMute;        // mute before
  int nForeSrc;     // foreground source before
  int nAudioSrc;    // audio source before; -2 no source played
};

class CMainFrm : public TWnd {
 public:
  CMainFrm();
  ~CMainFrm() override;

  // --- Sources and program launching ---------------------------------------------
  // The window of source s: its background window, or with `front` the one
  // brought to the front (they differ for 4, 5 and 12 only).
  HWND FindSourceWindow(int s, BOOL front);
  // The program file of source s into path (MAX_PATH); empty when none.
  void GetProgramPath(LPWSTR path, int s);
  // Starts source s, or brings its running window to the front. 1 when the
  // source was started or brought up.
  int ExecuteApp(HWND hwnd, LPCWSTR params, int s, int user);
  // The user chose a program (a key, a touch of the bar, HOME from home);
  // ExecuteUserChoice starts or brings it as ExecuteApp does.
  void UserChose();
  int ExecuteUserChoice(int s);
  void BringToFront(HWND w);
  // Closes the audio/video programs but the one of source `keep`.
  void CloseAVPrograms(int keep = -1);
  static BOOL IsAVSource(int s);
  void CloseOutlivedPlayer(int s);
  void StartRearPlayer(int kind);
  void StopRearPlayer(int kind);
  void LookForMediaplay(HWND hWnd);
  void RefreshSourceButtons();
  void EmergencyKillApp(LPCWSTR name);
  // The source whose window is in front; -1 none.
  int GetForegroundSource();
  void ShowLoading(int s);
  void HideLoading();
  // A source this edition has (a button of its home screen).
  BOOL EditionHasSource(int s) const;

  // --- Programs the shell started, watched until their processes end -----------
  // Starts the program that reports as source s (a background start: the
  // radio, vidframe, sathub) and watches it.
  void StartSourceProgram(LPCWSTR path, int s);
  // Keeps the process of the program started for source s.
  void WatchProgram(int s, HANDLE process);
  // Timer 100: the programs that ended, and the micom line's borrower.
  void ProgramWatch();
  // The end of source s's program, if it ended since the last tick.
  void TakeProgramEnd(int s);
  void ProgramEnded(int s);
  // A start that closed the audio/video programs and never came: the sound
  // goes where the running marks say.
  void SourceStartLost(int s);
  void OnMicomPortRelease(BOOL release);
  // The programs the shell keeps running for the unit's life (backstage,
  // mediaplay, layerctl, vidframe, the edition's TV shell): one that dies
  // without being asked to end is started again, and what it held is told
  // again once its window is there.
  void ResidentWatch();
  void StartResident(int i);
  void TellResident(int i, HWND w);
  // Whether a program started for source s runs (or still starts).
  BOOL SourceProgramStarted(int s) const;
  // Whether resident i runs, or a start of it is on its way.
  BOOL ResidentThere(int i) const;
  // Power-on: the resident programs lost while the unit was off, or
  // started again too often in the last minute, start once more.
  void StartLostResidents();

  // --- Keys -------------------------------------------------------------------------
  void KeyToWindow(HWND w, int code, int event);
  int RearZoneKey(int code, int event);
  // TRUE when a player beside the navigation took the request.
  BOOL RequestSplitScreen(int state);
  // Region 1: the first player window that takes a split-screen request.
  HWND SplitPlayerWindow();
  // The virtual key a key code is handed on as; 0 none.
  BYTE VirtualKeyOf(int code);
  // A source button this edition has and that is not disabled.
  BOOL IsButtonEnabled(int s);
  int NextSourceStep(int n);
  int VoxaRearSourceStep(int n);

  // --- Shared with the links ----------------------------------------------------------
  // SendMessage to the window of every running source 1-12, then to the
  // background windows that show a status bar.
  void BroadcastToShells(UINT msg, WPARAM wParam, LPARAM lParam);
  void ApplyDimmer();
  void SendPowerState(int state, int acc);
  // --- Power states, restore and settings files --------------------------------------
  void AccRelay(int off);
  void PowerOn();
  void PowerOff(int acc);
  // Power-off: the timers that would start or play something end unfired.
  void CancelPendingStarts();
  // A next-source choice not yet switched to is dropped, with its pop-up.
  void CancelNextSource();
  // An accessory drop cancels the display's turn-on (timers 102 and 130):
  // the unit on, the accessory back or the power-on repeated turn it on.
  void ResumeDisplay();
  // 1 when the video (0) or audio (1) playlist names a file on \MUL_USB.
  int PlaylistCheck(int audio);
  void RestoreStart();
  void RestoreStep();
  // 1 launched, 0 not yet, -1 never: its program is not there.
  int RestoreLaunch(int s);
  void RestoreEnd();
  void TellNaviVoice(HWND navi);
  LRESULT OnReturnLastSource(WPARAM start, LPARAM minVolume);
  // The volume and mute from before the switch to the radio come back; -1
  // leaves one as it is.
  void GiveBackVolume(int volume, int mute);
  void ReadSettings();
  void WriteSettings();
  void AudioStart();
  void StartNandWatch();
  void StopNandWatch();
  void DeckPoll();
  // Timer 117: one look for the internet program's USB modem.
  void ModemCheck();
  BOOL ModemAttached();
  // Timer 105: the rear zone's player, once its volumes are there.
  void RearZoneStart();
  // Timer 100, while the rear player is busy: a rear player whose program
  // went away no longer holds the sources it blocks.
  void RearPlayWatch();
  // The shell takes keys (no restore runs): told to the unit's tools by the
  // named event CONDUCTOR_READY_EVENT, set while it holds.
  void TellReady(BOOL ready);
  HANDLE m_hReadyEvent = NULL;
  // Volume or mute changed (which 1 volume, 0 mute); show the status pop-up.
  void ApplyVolume(int which, int show);
  void SetAudioSource(int s, int on);
  // The deck's audio mode and parameter to the audio manager (CTL_MultiZone).
  void SetMultiZoneMode(BYTE mode, BYTE param);
  BYTE AudioInputOf(int s);
  void SendStatusRecord();
  void RedrawStatusIcons(HDC hdc);
  // The first data byte of the micom link check.
  BYTE LinkCheckEditionByte() const;
  void LinkCheck();

  BOOL IsVoxa() const { return (m_dwBuyerCode & 0x20) != 0; }
  BOOL IsRegion0or21() const { return m_nRegion == 0 || m_nRegion == 21; }
  int TvKind() const;
  int PartnerApp() const;
  // Where source button n sits.
  RECT ButtonRect(int n) const;

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  LRESULT WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  LRESULT OnCreate(HWND hWnd);
  LRESULT OnDestroy(HWND hWnd);
  LRESULT OnActivate(WPARAM wParam);
  LRESULT OnPaint(HWND hWnd);
  LRESULT OnTimer(HWND hWnd, UINT id);
  LRESULT OnCopyData(const COPYDATASTRUCT* cds);
  LRESULT OnLButtonDown(int x, int y);
  LRESULT OnLButtonUp(int x, int y);
  LRESULT OnButtonNotify(WPARAM wParam, LPARAM lParam);
  LRESULT OnSourceState(WPARAM wParam, LPARAM lParam);
  LRESULT OnShellKey(WPARAM wParam);
  LRESULT OnSourceOffset(WPARAM wParam, LPARAM lParam);
  static void CALLBACK NandWatch(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR dw1, DWORD_PTR dw2);
  // The audio input that volume offset `index` (0-7) of the settings is for.
  BYTE OffsetInputOf(int index);
  LRESULT OnLaterPart(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  void SetDefaultSettings();
  void AddSourceButtons();
  void StartBackgroundPrograms();
  void RegisterNavigationMessages();
  int MoveNextSrcExe();
  int NavigationKey(HWND f, int event);
  int HomeKey(HWND f, int event);
  void ScreenOn();
  void ScreenOff();
  void ShowStatusPopup();
  int ActivateSatRadio();
  int ActivateVoxaMedia();
  int ActivateVoxaRearMedia();
  // --- Messages of other programs: settings, phone, navigation, VOXA ---------------
 public:
  BOOL BindNaviLibrary();
  LRESULT OnStateMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
  void SendBackstageFlags();
  void SetClock(int hour, int minute);
  void OnSdarsState(int state, int kind);
  void OnMapCardState(int gone);
  void NaviEnded();
  // Region 1: the players take the whole screen again, the navigation gone.
  void SplitScreenOff();
  // Timer 100: a navigation that ended without a word (a crash, a kill).
  void NaviWatch();
  void OnClockSet(int time, int automatic);
  void OnSpeakerSet(int wp, int lp);
  void OnPictureSet(int item, int value);
  void OnEqPreset(int entry);
  void OnEqBand(int band, int value);
  void OnFactoryCmd(int command, int on);
  void OnAvPortInfo(BYTE port);
  void ShowPhoneMute();
  void PhoneMuteInput(int active);
  void OnRearCamInfo(int engaged);
  // Phone, Bluetooth, multizone and voice mixing.
  void OnBtCall(int state);
  // The shell's side of a Bluetooth call ends: the phone interruption, and
  // the volume the user had before it (show: with the status pop-up).
  void EndBtCall(int show);
  // Timer 100: a call whose teller, backstage, is gone (a crash, a kill)
  // can no longer be ended by it: it ends here.
  void BtCallWatch();
  // Power-off: the calls and the navigation voice that the audio manager
  // mixes in end before it closes, the user's volume back first. The audio
  // manager keeps the volume it closes with, and a call state left over
  // would keep the next call from saving the user's volume.
  void EndInterruptions();
  void OnBtState(int state);
  void OnIpodState(int state);
  void OnDvbtModuleState(int connected);
  void OnMultiZoneSet(WPARAM wParam, LPARAM lParam);
  void MediaVoiceMute(int on, int chime);
  // Navigation.
  void OnNaviMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
  void OnNaviBroadcast(int code, LPARAM lParam);
  void GuidanceStart();
  void GuidanceEnd(UINT ms);
  void NaviRunning(int running);
  // Tracking editions: the shell reads the GPS receiver again, the
  // navigation having stopped.
  void GpsPortBack();
  void OnSplitScreen(int layout);
  void OnVoiceSet(int callVolume, int voice);
  void TellNavigation(int voice);
  // A WM_COPYDATA code without data to the navigation window `navi`.
  void SendNaviCode(HWND navi, ULONG_PTR code);
  void ConfigureEdition();
  void CheckTaskBarMode(int code);
  // VOXA.
  void OnVoxaReport(int kind, int value);
  void OnVoxaFeatures(int kind, DWORD word);
  void VoxaSourceStart(int on, BOOL callWaited = FALSE);
  // vidframe, which tells the phone system's calls, ended without a word
  // (a crash, a kill): the call it told can no longer be ended by it.
  void EndVoxaCall();
  // The camera by the reverse-gear report: backview started in reverse,
  // closed out of it.
  void VoxaCamera();
  // What plays and what is in front, to come back when the VOXA call ends.
  void VoxaNoteLastSource();
  // The camera ended (a VOXA edition): the call still on is shown, or what
  // a call that ended meanwhile gives back comes.
  void VoxaCameraEnded();
  // The VOXA call's source: started (or brought up), the audio on its
  // input; the popups and setup close first.
  void StartVoxaCallSource();
  // A VOXA call ended while the camera showed: what it gives back waits
  // for the camera's end (nothing takes the front from the camera).
  BOOL m_bVoxaGiveBack = FALSE;
  void OnShellTimer(UINT id);
  // The running source whose slot of the status strip holds (x, y); -1 none.
  int StripSourceAt(int x, int y) const;
  // The navigation library's status record and entry points.
  BYTE m_NaviStatus[NAVI_STATUS_SIZE] = {};
  UINT m_uNaviStatusMsg = 0;
  int m_nNaviVoiceCount = 0;
  int m_nTaskKeyStep = 0;
  int m_nVoxaFeatureCount = 0;
  int m_nBtSavedVolume = 0;

 private:
  HWND DeliveryTarget(int code, int event);
  void DeliverKey(int code, int event);
  // The window each key's press was handed to, until its release: the
  // release goes there too.
  std::map<int, HWND> m_KeyPressedTo;

 public:
  // The members of the shell, in the order its other parts know them.
  BYTE m_VoxaReport[6];
  int nLastSrc;
  int nForeSrc;
  int m_bVoxaMediaPending;
  int m_bVoxaFactory;
  int m_nRearAuxSelect;
  DWORD m_dwVoxaFeatures;
  std::atomic<int> m_nDeckVersion;
  int m_nModemCheck;
  int m_nTvDiversity;
  CAN_BLOCK m_CanBlock;
  RETURN_RADIO m_ReturnRadio;
  int m_nMoveNextSrc;
  int m_nPrevMoveNextSrc;
  int m_bNextSrcPending;
  std::atomic<int> m_bScreenOff;
  int m_nModemState;
  int m_nGpsIcon;
  int m_bDmbTuned;
  int m_bKeyEscMode;
  int m_bRearPlayBusy;
  MAIN_SETTING m_MainSetting;
  int m_bLaunchGuard;
  int m_bRadioReady;
  std::atomic<BYTE> m_bLinkCheckBits;
  int m_nLinkCheckState;
  std::atomic<BYTE> m_bAvPort;
  int m_bPhoneMute;
  int m_bMutedBeforePhoneMute;
  int m_nLastSrcExec;
  // The source the restore launched, until it reports up or another source
  // is launched: the restore's record stands for it until then.
  int m_nRestoreLaunched;
  // The source whose start closed the audio/video programs, until its
  // program reports up, another start comes or the power goes: the sound of
  // what it closed plays on until then.
  int m_nSourceStarting;
  int m_bRearCamera;
  int m_nDeckWatchCount;
  int m_bDeckWatch;
  int m_bPopupOpen;
  int m_nPopupOwner;
  LAST_SOURCE m_LastSource;
  std::atomic<int> m_nPowerState;
  int m_bSdCardSeen, m_bUsbSeen, m_bMediaSdSeen, m_bMulUSBFileExist, m_nCntNavi;
  std::atomic<int> m_bBusy;
  std::atomic<int> m_bMute;
  std::atomic<int> m_nVolume;
  BYTE m_bMicomCheckByte;
  int m_nVoxaSavedVolume;
  std::atomic<int> m_nHour, m_nMinute;
  int m_nBroadcastHour, m_nBroadcastMinute;
  int m_nDrawnHour, m_nDrawnMinute;
  CButtonProc m_SourceButtons;
  int m_bBarReady;
  BYTE m_bGuidanceState;
  // The navigation voice's mix was started (CTL_NaviIntStartOpt) and not
  // ended yet.
  BOOL m_bNaviMixed = FALSE;
  // Timer 102 was started and has not turned the display on yet (set by
  // the power-on on the micom's reader thread).
  std::atomic<BOOL> m_bDisplayDue{FALSE};
  // The navigation window was there since the navigation was last marked
  // running or speaking: gone now, the navigation has ended.
  BOOL m_bNaviSeen = FALSE;
  int m_nNaviStatus;
  RECT m_rcBottomBar;
  // Read by the micom link's reader thread too (the broadcasts it sends).
  std::atomic<int> m_bRunning[SRC_COUNT];
  // A rear-player start that waits for a mediaplay still starting: its kind
  // (0 none) and the looks left before it is given up.
  int m_nRearPlayPending = 0;
  int m_nRearPlayLooks = 0;
  // The process of each program the shell started, by the source it
  // reports; NULL none. The navigation is not among them: its maker's
  // program may start another and end (NaviWatch follows its window).
  HANDLE m_hProgram[SRC_COUNT] = {};
  // The program that borrowed the micom line (WM_MICOM_PORT_RELEASE 1),
  // until it gives it back; NULL none known.
  HANDLE m_hPortHolder = NULL;
  // The resident programs (ProgramWatch.cpp's table): the process of each,
  // once its window was found; a death that waits to be acted on; one not
  // started again (yet); a new start not told yet; the new starts since the
  // tick count that begins their minute.
  static constexpr int kResidents = 7;
  HANDLE m_hResident[kResidents] = {};
  BOOL m_bResidentDue[kResidents] = {};
  BOOL m_bResidentLost[kResidents] = {};
  BOOL m_bResidentNew[kResidents] = {};
  int m_nResidentStarts[kResidents] = {};
  DWORD m_dwResidentSince[kResidents] = {};
  int m_nBtState;
  std::atomic<int> m_bDiscState;
  std::atomic<int> m_nDeckPlayState;
  // Set on the micom's reader thread at a power change, read by the window
  // thread for the satellite source.
  std::atomic<int> m_nSdarsType;
  int m_nIpodVideo;
  int m_nIpodState;
  int m_nDvbtModule;
  DWORD m_TaskExecMode;
  int m_EqMemory[7][3];
  int m_EqBands[3];
  HMODULE m_hNaviLib;
  WCHAR m_szNaviPath[MAX_PATH];
  int m_nRegion;
  DWORD m_dwBuyerCode;
  int m_nBuyerIndex;
  WCHAR m_szMapWndName[MAX_PATH];
  WCHAR m_szMapAppFolder[MAX_PATH];
  std::atomic<int> m_bClockValid;
  HWND m_hInterNet;
  int m_bLastKill;
  int m_nWpLowCount;
  int m_bBtCall;
  int m_nBtCallState;
  // A ring's call ended before the phone's program it started had its
  // window: the program is closed as it reports up.
  int m_bBtCloseWhenUp;
  BYTE m_ZoneRouting[5];
  int m_nSplitScreen;
  // The 1 ms write-protect watch: its multimedia timer and low readings.
  std::atomic<UINT> m_uNandTimer;
  std::atomic<int> m_nNandLowCount;
  int m_nLastDeckCommand;

  // Source buttons that this edition has (the others count as disabled).
  BOOL m_bButtonAdded[SRC_COUNT];
  // Registered navigation messages; 0 until registered.
  UINT m_uNaviBroadcast, m_uSystemMute, m_uNaviVoiceGuidance, m_uNaviRunning, m_uNaviMouseClicked;
  UINT m_uMp3Pause, m_uMp3Play, m_uNaviCreate, m_uNaviDestroy;

  // The key-light colour, always whole: the micom's reader thread stores
  // the colour it reports while the window thread changes it and sends it
  // on, and a colour half of one and half of the other must not go out.
  LED_COLOUR LedColour() const;
  void SetLedColour(const LED_COLOUR& colour);

  // The version bytes of m_MainSetting, always whole: the micom's and the
  // deck's reader threads store what their peers report while the window
  // thread saves the record and sends it to setup, and a version half of
  // one report and half of the next must not be saved or shown. The record
  // is copied or replaced whole, and the versions stored, under one lock.
  MAIN_SETTING SettingsRecord() const;
  void SetMicomVersion(const BYTE* version);  // 5 bytes
  void SetDeckVersion(const BYTE* version);   // 4 bytes

 private:
  mutable std::mutex m_LedLock;
  LED_COLOUR m_LedColour = {};
  mutable std::mutex m_VersionLock;
};

// The home-key pending source: the source that was in front when the home
// key left it; -1 none.
extern int g_nHomePendingSrc;

// One of the five Roamwise navigation window names.
BOOL IsRoamwiseName(LPCWSTR name);

extern CMainFrm g_MainFrm;
