/*
 * Passes groups from the decoder to the parser through a ring without a lock. The Store calls fill
 * the slot at the write index, and only StoreD moves that index, so a group broken off halfway
 * stays invisible and is overwritten by the next one. Equal indexes mean empty, so the parser has
 * to keep fewer than RDS_GROUP_SLOTS groups waiting.
 */
#include "RdsGroupBuffer.h"


CRdsGroupBuffer::CRdsGroupBuffer(BOOL bEvent) : m_hEventBufferNotEmpty(NULL) {
  if (bEvent) {
    m_hEventBufferNotEmpty = CreateEvent(NULL, FALSE, FALSE, NULL);
    // Without the event the buffer still works: Wait then sleeps for its full time.
    if (!m_hEventBufferNotEmpty) RETAILMSG(1, (TEXT("ERROR: Can't CreateEvent CRdsGroupBuffer::hEventBufferNotEmpty!\r\n")));
  }
}

CRdsGroupBuffer::~CRdsGroupBuffer() {
  if (m_hEventBufferNotEmpty) CloseHandle(m_hEventBufferNotEmpty);
}

void CRdsGroupBuffer::StoreD(WORD w) {
  WORD idx = m_wWrite.load(std::memory_order_relaxed);
  m_aSlots[idx][3] = w;
  // The release order makes the four words visible to a reader that sees the new index, so the
  // index must move after the last word is written.
  m_wWrite.store(static_cast<WORD>((idx + 1) % RDS_GROUP_SLOTS), std::memory_order_release);
  if (m_hEventBufferNotEmpty) SetEvent(m_hEventBufferNotEmpty);
}

BOOL CRdsGroupBuffer::HasGroup() const {
  return m_wRead.load(std::memory_order_acquire) != m_wWrite.load(std::memory_order_acquire);
}

void CRdsGroupBuffer::TakeGroup(BYTE group[RDS_GROUP_BYTES]) {
  for (;;) {
    WORD r = m_wRead.load(std::memory_order_acquire);
    if (r == m_wWrite.load(std::memory_order_acquire)) {
      // Zeros alone do not prove that the ring was empty; HasGroup tells.
      for (int i = 0; i < RDS_GROUP_BYTES; i++) group[i] = 0;
      return;
    }
    for (int i = 0; i < 4; i++) {
      // Low byte first: a block of 0x1234 becomes 0x34, 0x12.
      group[2 * i] = LOBYTE(m_aSlots[r][i]);
      group[2 * i + 1] = HIBYTE(m_aSlots[r][i]);
    }
    // A flush from another thread moves the read index meanwhile: then the
    // copy is dropped and the take starts over from the new position.
    WORD next = static_cast<WORD>((r + 1) % RDS_GROUP_SLOTS);
    if (m_wRead.compare_exchange_strong(r, next, std::memory_order_acq_rel)) return;
  }
}

// Drops the complete groups only; the one being filled lies at the write index and survives.
void CRdsGroupBuffer::Flush() { m_wRead.store(m_wWrite.load(std::memory_order_acquire), std::memory_order_release); }

// The event resets itself and merges several signals into one, and a time-out or Signal also ends
// the wait, so the caller must check HasGroup until it is FALSE.
void CRdsGroupBuffer::Wait(DWORD ms) {
  if (m_hEventBufferNotEmpty) {
    WaitForSingleObject(m_hEventBufferNotEmpty, ms);
  } else {
    Sleep(ms);
  }
}

void CRdsGroupBuffer::Signal() {
  if (m_hEventBufferNotEmpty) SetEvent(m_hEventBufferNotEmpty);
}
