// The manager behind the exports: owns the group buffer, the bit decoder,
// the parser and its confirmers and the alternative-frequency manager, and
// counts the seconds that every age check of the engine uses.
#pragma once

#include <windows.h>

#include <atomic>

#include "AfManager.h"
#include "RdsDecoder.h"
#include "RdsGroupBuffer.h"
#include "RdsParser.h"
#include "RdsTransactor.h"
#include "rdsengine.h"

class CRdsManager {
 public:
  CRdsManager();
  ~CRdsManager();
  CRdsManager(const CRdsManager&) = delete;
  CRdsManager& operator=(const CRdsManager&) = delete;

  // bThreads FALSE builds everything without threads or kernel objects:
  // the owner then drives the decoder, parser, AF manager and Tick itself.
  BOOL Init(RDS_INIT_OPTION option, BOOL bThreads = TRUE);
  BOOL DeInit();
  BOOL Start(DWORD freq, BOOL afAllowed);
  BOOL Stop();
  // The manager thread's 100 ms step.
  void Tick();

  BOOL IsInit() const { return m_bInit; }
  BOOL IsStarted() const { return m_bStarted.load(); }
  BOOL IsRunning() const { return m_bInit && m_bStarted.load(); }

  // Services for the other parts of the engine.
  BOOL NoNetworkFile() const { return m_bNoNetworkFile == 1; }
  DWORD DecoderQuality() const;
  BOOL DecoderRestart();
  BOOL DecoderStop();
  DWORD Seconds() const { return m_dwSeconds.load(); }
  BOOL TaOn() const { return m_bTaOn.load(); }
  BOOL EonOn() const { return m_bEonOn.load(); }
  void SetTaOn(BOOL on) { m_bTaOn.store(on); }
  void SetEonOn(BOOL on) { m_bEonOn.store(on); }
  BOOL SetOtherNetworks(BOOL on);
  BOOL EonRequestTaken(WORD piOn);
  BOOL ResetTpTa();
  BOOL TpTaBothSet();

  CRdsGroupBuffer* m_pGroupBuf;
  CRdsDecoder* m_pRdsDec;
  CRdsParser* m_pRdsParser;
  CAfManager* m_pAfMan;
  CRdsTransactorPty* m_pTransPty;
  CRdsTransactorFlag* m_pTransTp;
  CRdsTransactorFlag* m_pTransTa;
  CRdsTransactorFlag* m_pTransMs;
  CRdsTransactorRt* m_pTransRt;
  CRdsTransactorCt* m_pTransCt;
  CRdsTransactorEon* m_pTransEon;

 private:
  static DWORD WINAPI Thrd_RdsManager(LPVOID pParam);
  void WaitAfIdle();

  HANDLE m_hThrdRdsMan;
  HANDLE m_hEventKillThrdRdsMan;
  BOOL m_bInit;
  std::atomic<BOOL> m_bStarted;
  BOOL m_bNoNetworkFile;
  std::atomic<DWORD> m_dwTicks;
  std::atomic<DWORD> m_dwSeconds;
  std::atomic<BOOL> m_bTaOn;
  std::atomic<BOOL> m_bEonOn;
  BOOL m_bThreads;
};

extern CRdsManager* g_pRdsMan;

// The manager's services as the other parts reach them (0 without a manager).
BOOL RdsMan_NoNetworkFile();
DWORD RdsMan_DecoderQuality();
BOOL RdsMan_DecoderRestart();
BOOL RdsMan_DecoderStop();
DWORD RdsMan_Seconds();
BOOL RdsMan_TaOn();
BOOL RdsMan_EonOn();
BOOL RdsMan_SetOtherNetworks(BOOL on);
BOOL RdsMan_ResetTpTa();
BOOL RdsMan_TpTaBothSet();
BOOL RdsMan_EonRequestTaken(WORD piOn);
