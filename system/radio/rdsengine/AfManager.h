// The alternative-frequency manager: follows the tuned programme across its
// alternative frequencies and switches to other networks for traffic
// announcements, on its own thread, as a state machine driven by a small
// message ring and by time-outs. It also holds the PI and programme-service
// state and the network pool.
#pragma once

#include <windows.h>

#include <atomic>

#include "AfList.h"
#include "NetworkPool.h"
#include "RdsLock.h"
#include "rdsdef.h"
#include "rdsengine.h"

struct AF_MESSAGE {
  DWORD type;
  BYTE args[AF_MSG_ARG_BYTES];
};

struct AF_START_ARGS {
  DWORD freq;
};

struct AF_EON_REQUEST {
  WORD pi;
  DWORD freqs[RDS_NETWORK_AFS];
  BYTE count;
};
static_assert(sizeof(AF_EON_REQUEST) == AF_MSG_ARG_BYTES, "EON request fills the message arguments");

// The result of a state handler, the input of the next transition.
struct AF_RESULT {
  int event;
  int kind;
  int value;
};

// A level averager: the raw value until it is full, then the mean without
// the largest and the smallest of the last five.
class CLevelAverager {
 public:
  void Clear() { m_nFill = 0; }
  BYTE Push(BYTE level);

 private:
  BYTE m_aBuf[AF_AVERAGER_SLOTS] = {};
  int m_nFill = 0;
};

class CAfManager {
 public:
  // bThread FALSE builds the manager without its thread and event: its
  // owner then runs the passes itself (RunPass).
  explicit CAfManager(BOOL bThread = TRUE);
  ~CAfManager();
  CAfManager(const CAfManager&) = delete;
  CAfManager& operator=(const CAfManager&) = delete;

  // ---- Front-end side (through the manager) ----
  void ConfigureAf(BOOL afOn, BOOL regionalOn, BYTE sensitivity, BOOL everyCycle, BOOL jumpFlag);
  BOOL Start(DWORD freq, BOOL afAllowed);
  BOOL Stop();
  BOOL IsIdle() const;
  // Waits up to ms for a pass that ends idle; whether idle now.
  BOOL WaitIdle(DWORD ms);
  BOOL PostEonRequest(WORD pi, const DWORD* freqs, BYTE count);
  BOOL QuitEon();
  BOOL IsEonListening() const { return m_bEonListening.load(); }
  BOOL Regional() const { return m_bRegionalOn.load(); }

  BOOL RegisterLevelChk(PFN_TUNER_LEVEL_CHK pfn);
  BOOL RegisterAfChk(PFN_TUNER_AF_CHK pfn);
  BOOL RegisterAfSearch(PFN_TUNER_AF_SEARCH pfn);
  BOOL RegisterAfChg(PFN_TUNER_AF_CHG pfn);
  BOOL RegisterAfChgEnd(PFN_TUNER_AF_CHG_END pfn);
  BOOL RegisterPiSearchStart(PFN_TUNER_PI_SEARCH_START pfn);

  BOOL LoadNetworkPool(BYTE bands, BYTE presets, BOOL reset);
  BOOL HasPool();
  BOOL SaveNetworkPool();
  BOOL ReleaseNetwork();
  BOOL LoadBandNetwork(DWORD index, DWORD* pFreq, char* pName);
  BOOL LoadPresetNetwork(DWORD index, DWORD* pFreq, char* pName);
  BOOL SaveBandNetwork(DWORD index);
  BOOL SavePresetNetwork(DWORD index);
  BOOL GetPresetNetworkInfo(DWORD index, DWORD* pFreq, char* pName);
  BOOL ResetPresetNetwork(DWORD index);

  BOOL GetPi(BOOL bFast, WORD* pPi);
  BOOL CheckNewPs();
  BOOL GetPs(char ps[RDS_PS_LEN]);

  // ---- Parser side ----
  void ReceivePi(WORD pi);
  void ReceivePsSegment(BYTE address, BYTE c1, BYTE c2);
  void ReceiveAfCodes(BYTE c1, BYTE c2);
  void EonAfUpdate(WORD piOn, DWORD freq);
  void ResetPiPs();
  void ClearLiveList();
  // AF_PI_WAIT_OFF, or what a retune waits for: the parser takes only the
  // PI then (AF_PI_WAIT_JUMP), or the PI, TP and TA (AF_PI_WAIT_EON).
  int PiWait();

  // ---- The thread's passes ----
  // One pass after a wait: bWoken when the message event ended the wait.
  // FALSE when a Quit thread message ends the thread.
  BOOL RunPass(BOOL bWoken);
  // The time the next wait lasts (INFINITE: until a message).
  DWORD WaitTime() const { return m_dwWaitTime; }
  BOOL HasMessage();
  int Mode() const { return m_nMode.load(); }
  int State() const { return m_nState.load(); }
  CAfList* LiveList() { return m_pList; }
  // Runs `fn` on the pool under the pool's guard; FALSE without a pool.
  template <class Fn>
  BOOL WithPool(Fn fn) {
    CRdsLock lock(m_csPool);
    return m_pPool ? fn(m_pPool) : FALSE;
  }

 private:
  static DWORD WINAPI Thrd_AfManager(LPVOID pParam);
  BOOL Post(DWORD type, const void* args, size_t size);
  BOOL TakeMessage(AF_MESSAGE* pMsg);
  void HandleMessage(const AF_MESSAGE& msg);
  void Transition(const AF_RESULT& r);
  void WaitThen(DWORD ms, int next);
  void EndRun();
  void EndEonSwitch();
  AF_RESULT RunState();
  AF_RESULT StateIdle();
  AF_RESULT StateStart();
  AF_RESULT StateAfWait();
  AF_RESULT StateAfCheck();
  AF_RESULT StateAfJump();
  AF_RESULT StateWait();
  AF_RESULT StateEon();
  AF_RESULT StateEonStep();
  BOOL Accepting() const;
  void ResetPiFlags();
  void SetPiWait(int wait);
  WORD PiSeen();
  BOOL JumpCandidate(int sensitivity, int* pIndex);
  LONG Now() const;

  HANDLE m_hThread;
  HANDLE m_hEventNewMsg;
  HANDLE m_hEventIdle;  // set after each pass that ends idle

  std::atomic<BOOL> m_bAfOn{FALSE};
  std::atomic<BOOL> m_bAfAllowed{FALSE};
  std::atomic<BOOL> m_bRegionalOn{FALSE};
  std::atomic<BYTE> m_bySensitivity{0};
  std::atomic<BOOL> m_bEveryCycle{FALSE};
  std::atomic<BYTE> m_byDivisor{1};
  std::atomic<BOOL> m_bJumpFlag{FALSE};
  int m_nAfIndex;

  CRdsCriticalSection m_csRing;
  AF_MESSAGE m_aRing[AF_MSG_SLOTS];
  int m_nWrite;
  int m_nRead;

  int m_nLastRequest;
  AF_START_ARGS m_startArgs;
  std::atomic<int> m_nMode{AF_MODE_IDLE};
  std::atomic<int> m_nState{AF_STATE_IDLE};
  DWORD m_dwWaitTime;
  BOOL m_bAbort;
  DWORD m_dwRunFreq;
  DWORD m_dwWaitDuration;
  int m_nJumpTarget;
  AF_EON_REQUEST m_eonRequest;
  CLevelAverager m_averager;
  std::atomic<BOOL> m_bAccept{FALSE};
  DWORD m_dwGoodTime;
  DWORD m_dwNoRdsTime;
  BOOL m_bEonPending;
  std::atomic<BOOL> m_bEonRequested{FALSE};
  std::atomic<BOOL> m_bEonListening{FALSE};
  AF_RESULT m_result;

  // Step variables of the states.
  int m_nEvalCounter;
  BOOL m_bWaiting;
  int m_nWaitNext;
  int m_nJumpStep;
  int m_nJumpTargetCopy;
  int m_nJumpPiWait;
  int m_nEonStep;
  int m_nEonCandidate;
  int m_nEonPiWait;

  // PI and programme-service state.
  CRdsCriticalSection m_csPiPs;
  WORD m_wPiCandidate;
  BYTE m_byPiCount;
  BOOL m_bFastPi;
  BOOL m_bPiConfirmed;
  WORD m_wPiSeen;
  int m_nPiWait;  // AF_PI_WAIT_*
  char m_aPsAssembly[RDS_PS_LEN];
  char m_aPsCandidate[RDS_PS_LEN];
  BYTE m_byPsCount;
  char m_aPsConfirmed[RDS_PS_LEN];
  BOOL m_bPsValid;
  BOOL m_bPsNew;

  CAfList* m_pList;
  CRdsCriticalSection m_csPool;  // guards the pointer: the pool can be replaced under the parser
  CNetworkPool* m_pPool;
  std::atomic<BOOL> m_bBandSelected{FALSE};
  std::atomic<BOOL> m_bPresetSelected{FALSE};
  std::atomic<DWORD> m_dwBandIndex{255};
  std::atomic<DWORD> m_dwPresetIndex{255};

  std::atomic<PFN_TUNER_LEVEL_CHK> m_pfnLevelChk;
  std::atomic<PFN_TUNER_AF_CHK> m_pfnAfChk;
  std::atomic<PFN_TUNER_AF_SEARCH> m_pfnAfSearch;
  std::atomic<PFN_TUNER_AF_CHG> m_pfnAfChg;
  std::atomic<PFN_TUNER_AF_CHG_END> m_pfnAfChgEnd;
  std::atomic<PFN_TUNER_PI_SEARCH_START> m_pfnPiSearchStart;
};
