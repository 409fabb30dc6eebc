// The bit decoder: reads the radio bit buffer, finds block synchronisation
// with the checkword and offset words, keeps the reception-quality history
// and stores the groups it receives in the group buffer.
#pragma once

#include <windows.h>

#include <atomic>

#include "RdsGroupBuffer.h"
#include "rdsdef.h"

// The block type (RDS_BLOCK_A ... RDS_BLOCK_ZERO, or RDS_BLOCK_ERROR) of the
// low 26 bits of `block`.
BYTE RdsBlockType(DWORD block);
// The checkword of a 16-bit information word.
WORD RdsCheckword(WORD info);

class CRdsDecoder {
 public:
  CRdsDecoder();
  ~CRdsDecoder();
  CRdsDecoder(const CRdsDecoder&) = delete;
  CRdsDecoder& operator=(const CRdsDecoder&) = delete;

  // bThread FALSE sets the decoder up without its thread: the owner then
  // calls DecodePass itself.
  BOOL Init(CRdsGroupBuffer* pGroupBuf, BOOL bThread = TRUE);
  BOOL Start();
  BOOL Stop();
  // FALSE when the thread did not end in time (the object must then stay).
  BOOL DeInit();
  DWORD Quality() const;

  // One pass over the bit buffer (word 0 the write index, words 1-800 the
  // ring), as the thread makes after each wake-up.
  void DecodePass(const volatile WORD* buffer);
  // One received word, bit 0 first: synchronisation, stores and the quality
  // sample; returns the sync status after its last bit.
  BYTE DecodeWord(WORD w);
  BYTE SyncStatus() const { return m_bySyncStatus; }
  // The next ring position to decode.
  WORD ReadIndex() const { return m_wReadIdx.load(std::memory_order_relaxed); }

 private:
  static DWORD WINAPI Thrd_RdsDecoder(LPVOID pParam);
  void Run();
  void ProcessBit(DWORD bit);
  void ShiftHistory(DWORD bit);

  CRdsGroupBuffer* m_pGroupBuf;
  std::atomic<WORD> m_wReadIdx;
  WORD m_wWriteIdxSeen;
  HANDLE m_hThread;
  std::atomic<BOOL> m_bKill;
  BOOL m_bInit;
  std::atomic<BOOL> m_bStarted;
  std::atomic<DWORD> m_dwSyncHistory;
  int m_nBitCount;
  DWORD m_dwShift;
  int m_rdsDecState;
  BYTE m_byExpected;
  BYTE m_bySyncStatus;
  int m_nSampleWords;
  // Start and Stop run on other threads; the decoder thread applies what
  // they ask for at its next pass, so that no restart goes unnoticed.
  std::atomic<DWORD> m_dwStartCount;
  DWORD m_dwStartCountSeen;
  BOOL m_bStartedSeen;
  std::atomic<BOOL> m_bResetSync;
  BOOL m_bBadWriteIdx;
};
