// The group parser: splits the received groups by type and hands each field
// to the object that keeps it.
#pragma once

#include <windows.h>

#include <atomic>

#include "AfManager.h"
#include "RdsGroupBuffer.h"
#include "RdsTransactor.h"

class CRdsParser {
 public:
  CRdsParser(CAfManager* pAfMan, CRdsTransactorPty* pPty, CRdsTransactorFlag* pTp, CRdsTransactorFlag* pTa,
             CRdsTransactorFlag* pMs, CRdsTransactorRt* pRt, CRdsTransactorCt* pCt, CRdsTransactorEon* pEon);
  ~CRdsParser();
  CRdsParser(const CRdsParser&) = delete;
  CRdsParser& operator=(const CRdsParser&) = delete;

  // bThread FALSE sets the parser up without its thread: the owner then
  // calls Drain itself.
  BOOL Init(CRdsGroupBuffer* pGroupBuf, BOOL bThread = TRUE);
  BOOL Start();
  BOOL Stop();
  // FALSE when the thread did not end in time (the object must then stay).
  BOOL DeInit();

  // Takes and dispatches every group in the buffer; how many there were.
  int Drain();
  // One group: 8 bytes, blocks A, B, C, D as little-endian words.
  void Dispatch(const BYTE group[RDS_GROUP_BYTES]);

 private:
  static DWORD WINAPI Thrd_RdsParser(LPVOID pParam);
  void Run();
  void Common(WORD pi, WORD b);
  void Common15(WORD pi, WORD b);

  CRdsGroupBuffer* m_pGroupBuf;
  CAfManager* m_pAfMan;
  CRdsTransactorPty* m_pPty;
  CRdsTransactorFlag* m_pTp;
  CRdsTransactorFlag* m_pTa;
  CRdsTransactorFlag* m_pMs;
  CRdsTransactorRt* m_pRt;
  CRdsTransactorCt* m_pCt;
  CRdsTransactorEon* m_pEon;
  HANDLE m_hThread;
  std::atomic<BOOL> m_bKill;
  BOOL m_bInit;
  std::atomic<BOOL> m_bStarted;
};
