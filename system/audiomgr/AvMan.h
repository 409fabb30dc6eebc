// CAvMan: the audio manager of one process. It holds what is the process's
// own (the driver handle, the chip and channel objects, the mutex handle,
// the source-change queue and the amplifier thread) and works on the one
// audio state that every process shares.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>

#include "AMP_TDA8595.h"
#include "AP_Base.h"
#include "ASW_CXA2069Q.h"
#include "AvManShared.h"
#include "Channel.h"
#include "ThreadwithMsgQ.h"
#include "Worker.h"

// Holds MUTEX_AM_CONTROL for a scope: taken (or failed, logged) at the
// start, released on every path, as the release after a failed wait is a
// harmless error.
class CAmLock {
 public:
  CAmLock(BOOL bTaken, HANDLE hMutex) : m_bTaken(bTaken), m_hMutex(hMutex) {}
  ~CAmLock() { ReleaseMutex(m_hMutex); }
  CAmLock(const CAmLock&) = delete;
  CAmLock& operator=(const CAmLock&) = delete;
  BOOL Taken() const { return m_bTaken; }

 private:
  BOOL m_bTaken;
  HANDLE m_hMutex;
};
#define AM_LOCK(guard) CAmLock guard(Lock(), m_hMutexAmControl)

// What an interruption step works on: the stored sources converted per
// channel, the auxiliary output's source during the interruption, whether
// the amplifier runs, the main source byte.
struct AM_INT_STEP {
  BYTE ch[AM_CHANNELS];
  BYTE auxSrc;
  BOOL amp;
  BYTE main;
};

class CAvMan {
 public:
  static CAvMan& Instance();

  // Maps the shared state (once per unit); FALSE when it cannot be had.
  BOOL Attach();
  // At unload.
  void Detach();

  int ControlOpen();
  int ControlClose();
  int Set(DWORD dwCode, void* pIn, DWORD nInSize);
  int Get(DWORD dwCode, void* pOut, DWORD nOutSize);

  // Settings record and file (AvManConfig.cpp).
  static void BuildDefaults(AVMAN_SETTINGS* pSettings, BYTE variant);
  static BOOL CheckCfgFileValidity(const BYTE* pFile, DWORD nSize, AVMAN_SETTINGS* pSettings);
  static void BuildCfgFile(const AVMAN_SETTINGS* pSettings, AVMAN_CFG_FILE* pFile);

 private:
  CAvMan() = default;
  ~CAvMan() = default;

  // Gates of the codes that drive chips.
  BOOL Connected() const { return m_hDev != INVALID_HANDLE_VALUE; }
  BOOL Initialized() const { return AmLoad(m_pShared->control.initialized) != 0; }
  BOOL Ready();
  BOOL Lock();
  CChannel* Channel(int index) const { return m_pCh[index]; }
  void CloseObjects();

  // Life of audio (AvMan.cpp).
  int Init(const void* pRecord);
  int DeInit();
  int AudioReset();
  int RefreshRegs();
  void ResetState();

  // Settings (AvManConfig.cpp).
  BOOL LoadConfig();
  BOOL SaveConfig();
  BOOL ApplySettings(const AVMAN_SETTINGS* pSettings);

  // Sources, zones and mute (AvManRouting.cpp).
  BOOL ConvertUserSrc2ChSrc(BYTE main, BYTE second, BYTE zone, BYTE mzByte, BYTE out[AM_CHANNELS]);
  BOOL ConvertStored(BYTE out[AM_CHANNELS]);
  BOOL ApplySource(const BYTE src[5], BOOL bFadeWish, BOOL bKeepSwitch);
  BOOL ApplyStoredSource(BOOL bFadeWish, BOOL bKeepSwitch);
  int SetAudioSrc(const BYTE src[5]);
  int SetAudioSrcMain(BYTE main);
  int SetSrcMute(BYTE source, BYTE on);
  int SetMultiZone(BYTE mode, BYTE param);
  int SetSubSpk(BYTE on, BYTE mode);
  int SetUserMute(BYTE on);
  BOOL RunIntStep(BYTE kind, const std::function<BOOL(const AM_INT_STEP&)>& step);
  BOOL IntStartWithOption(BYTE kind, BYTE option);
  BOOL IntStartWithoutOption(BYTE kind);
  BOOL IntMix(BYTE kind, BYTE option);
  BOOL IntEnd(BYTE kind, BOOL bFade);
  int NaviIntStartOpt(BYTE option);
  int NaviIntStart();
  int NaviIntMix(BYTE option);
  int NaviIntEnd();
  int SrcIntStart(BYTE kind, BYTE option);
  int SrcIntEnd(BYTE kind);

  // Volume and sound (AvManSound.cpp).
  int SetVolumeStep(BYTE step);
  int SetSrcVolOffset(BYTE source, signed char offset);
  int SetLoudness(DWORD dwCode, BYTE value);
  int SetToneCode(DWORD dwCode, const signed char* pValues);
  BOOL SendTone();
  BOOL SendLoudness();
  int SetBalanceFader(DWORD dwCode, signed char value);
  BOOL SendBalanceFader();
  int SetSubSpkLevel(DWORD dwCode, signed char value);
  int SetEqMem(const BYTE* pItem);
  int SetEqActiveItem(BYTE item);
  int GetEqMem(BYTE* pItem);

  // Threads (AvManThreads.cpp).
  static DWORD Thrd_SrcSetCmdFilter(void* pArg, HANDLE hStop);
  static DWORD Thrd_AmpStart(void* pArg, HANDLE hStop);
  BOOL PostSrcMsg(BYTE kind, const BYTE src[5]);
  BOOL StartAmpThread();
  BOOL StopAmpThread(BOOL bEveryProcess);
  BOOL AmpStop();
  void RunAmpThread(HANDLE hStop);

  // THX amplifier (AvManThx.cpp).
  int SetThxOption(DWORD word);
  void ThxRearMute(BOOL bMute);

  AM_SHARED* m_pShared = NULL;
  CChannel* m_pCh[AM_CHANNELS] = {};
  CASW_Base* m_pSwitch = NULL;
  CAMP_Base* m_pAmp = NULL;
  CAP_Base* m_pProc[AM_CHANNELS] = {};
  BYTE m_lastSrcMuted = AUDIOSRC_NONE;
  // Cleared by the closer while the queue's own thread may be reading it.
  std::atomic<CThreadwithMsgQ*> m_pCmdFilter{NULL};
  CWorker m_ampThread;
  BYTE m_ampAttempts = 0;
  LONG m_ampGeneration = 0;
  HANDLE m_hMutexAmControl = NULL;
  HANDLE m_hDev = INVALID_HANDLE_VALUE;
  CRITICAL_SECTION m_csAmp;
  BOOL m_bCsReady = FALSE;
};
