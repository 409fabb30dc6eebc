// The ring of received groups between the bit decoder (the only writer)
// and the group parser (the only reader).
#pragma once

#include <windows.h>

#include <atomic>

#include "rdsdef.h"

class CRdsGroupBuffer {
 public:
  // bEvent FALSE builds a buffer without its wake-up event, for a decoder
  // and parser driven without threads.
  explicit CRdsGroupBuffer(BOOL bEvent = TRUE);
  ~CRdsGroupBuffer();
  CRdsGroupBuffer(const CRdsGroupBuffer&) = delete;
  CRdsGroupBuffer& operator=(const CRdsGroupBuffer&) = delete;

  void StoreA(WORD w) { m_aSlots[m_wWrite.load(std::memory_order_relaxed)][0] = w; }
  void StoreB(WORD w) { m_aSlots[m_wWrite.load(std::memory_order_relaxed)][1] = w; }
  void StoreC(WORD w) { m_aSlots[m_wWrite.load(std::memory_order_relaxed)][2] = w; }
  // Stores block D and hands the group over.
  void StoreD(WORD w);

  BOOL HasGroup() const;
  // The next group as 8 bytes, blocks A, B, C, D as little-endian words;
  // 8 zero bytes when the buffer is empty.
  void TakeGroup(BYTE group[RDS_GROUP_BYTES]);
  void Flush();
  // Waits up to ms for a group to be handed over (a plain sleep without the event).
  void Wait(DWORD ms);
  void Signal();

  HANDLE m_hEventBufferNotEmpty;

 private:
  std::atomic<WORD> m_wWrite{0};
  std::atomic<WORD> m_wRead{0};
  WORD m_aSlots[RDS_GROUP_SLOTS][4] = {};
};
