// backstage's hidden main window KVO_Backstage: the key beep of every
// program, the iPod USB over-current and reverse-gear detectors, power and
// ACC follow-up, and the rear-zone audio control from the conductor's
// status record.
#pragma once

#include <windows.h>

#include <atomic>

#include "twnd.h"

class CMainFrm : public TWnd {
 public:
  CMainFrm();
  ~CMainFrm() override;

  // The interrupt threads wait on board events; they end when asked (at
  // WM_DESTROY) rather than being cut off.
  void StopInterruptThreads();

  DWORD Flags() const { return m_dwFlags.load(); }
  BYTE LaunchState() const { return m_byLaunchState.load(); }
  BOOL Rearm() const { return m_bRearm.load(); }
  BOOL IsVoxaEdition() const { return (m_dwEditionCode & 0x20) != 0; }
  BYTE TvKind() const;

  // Set by the Bluetooth window when the module reports streaming up.
  void SetBtPlayHoldOff(BYTE value) { m_byBtHoldOff = value; }
  void SetBtStreamSeen(BOOL value) { m_bBtStreamSeen = value; }
  BYTE BtPlayHoldOff() const { return m_byBtHoldOff; }

  static BOOL WriteRegKey(LPCWSTR pszKey, LPCWSTR pszValue, DWORD dwValue);

 protected:
  LRESULT ProcessMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  LRESULT OnCreate();
  LRESULT OnKeyBeep(WPARAM pattern);
  void OnBeepTick();
  static void CALLBACK BeepTimerProc(UINT uTimerID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1, DWORD_PTR dw2);
  LRESULT OnPowerState(WPARAM on);
  void OnAccTimer();
  LRESULT OnCopyData(const COPYDATASTRUCT* cds);
  void OnReverseTimer();
  void OnIpodPowerTimer();
  BOOL LaunchBackview();
  BOOL VideoProgramRuns() const;
  void SetReverseTimer(UINT ms);

  BOOL InitIntrForIpod();
  BOOL InitIntrForBackview();
  void DeInitIntr();
  static DWORD WINAPI ThreadiPodUsbPowerDet(LPVOID param);
  static DWORD WINAPI ThreadBackviewDet(LPVOID param);

  HANDLE m_hPowerThread = NULL;
  DWORD m_dwPowerSysIntr = 0;
  DWORD m_dwAccActions = 0;
  BOOL m_bAccOff = FALSE;
  DWORD m_dwPowerRetry = 0;
  BOOL m_bIpodPowerOn = TRUE;
  HANDLE m_hCameraThread = NULL;
  DWORD m_dwCameraSysIntr = 0;
  std::atomic<DWORD> m_dwCameraEdge{GPIO_EDGE_RISING_VALUE};
  DWORD m_dwLastCameraTick = 0;
  BOOL m_bReverseActive = FALSE;
  std::atomic<BYTE> m_byLaunchState{0};
  std::atomic<BOOL> m_bRearm{TRUE};
  DWORD m_dwEditionCode = 0;
  DWORD m_dwEditionIndex = 0;
  BYTE m_byBtHoldOff = 0;
  DWORD m_dwLastBtRequest = 0;
  BOOL m_bBtStreamSeen = FALSE;
  BOOL m_bPowerOn = TRUE;
  std::atomic<BOOL> m_bCameraInhibit{FALSE};
  // The beep fields are shared with the multimedia-timer thread.
  CRITICAL_SECTION m_csBeep;
  DWORD m_dwBeepStep = 0;
  DWORD m_dwBeepStart = 0;
  BOOL m_bBeeping = FALSE;
  BYTE m_byBeepPattern = 0;
  UINT m_uBeepTimer = 0;
  std::atomic<DWORD> m_dwFlags{0x03};
  HANDLE m_hPowerEvent = NULL;
  HANDLE m_hCameraEvent = NULL;
  std::atomic<BOOL> m_bStopThreads{FALSE};
  std::atomic<BOOL> m_bLineLowSeen{TRUE};
  WCHAR m_szLaunchParams[1] = {0};

 public:
  static constexpr DWORD GPIO_EDGE_RISING_VALUE = 3;
};

extern CMainFrm g_MainFrm;
