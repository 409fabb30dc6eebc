/*
 * Turns the hardware's ring of received words into RDS groups. The thread wakes on an event or a
 * time-out and makes one DecodePass, which feeds the new words bit by bit through a state machine;
 * that machine finds the 26-bit blocks by their checkwords and stores them in the group buffer.
 * Start and Stop only set atomic flags, a counter and the history, while the ring position and the
 * synchronisation state belong to the side that runs the passes. Init must come before Start, and
 * DeInit ends the thread.
 */
#include "RdsDecoder.h"

#include <array>
#include <bit>

#include <ceddk.h>

#include "RdsIst.h"

namespace {

// Checkword of an information word placed at bits 15-0: the remainder of
// info * x^10 divided by the generator.
constexpr WORD Checkword(DWORD info) {
  // The word sits in bits 25-10. Each step clears the highest remaining bit by XORing the
  // generator shifted under it, until only the 10-bit remainder is left. For info 1, reg is 0x400,
  // just bit 10 is set, and one XOR leaves 0x1B9.
  DWORD reg = info << 10;
  for (int bit = 25; bit >= 10; bit--) {
    if (reg & (1u << bit)) reg ^= static_cast<DWORD>(RDS_CHECK_POLY) << (bit - 10);
  }
  return static_cast<WORD>(reg & 0x3FF);
}

// The code is linear, so the checkword of a word is the XOR of the
// checkwords of its two bytes.
constexpr std::array<WORD, 256> MakeTable(int shift) {
  std::array<WORD, 256> t{};
  for (DWORD b = 0; b < 256; b++) t[b] = Checkword(b << shift);
  return t;
}

constexpr std::array<WORD, 256> kCheckHigh = MakeTable(8);
constexpr std::array<WORD, 256> kCheckLow = MakeTable(0);

// Checks the polynomial and the division at compile time with the lowest bit, the highest bit and
// a mixed word.
static_assert(Checkword(0x0001) == 0x1B9 && Checkword(0x8000) == 0x077 && Checkword(0x1234) == 0x096);

}  // namespace

WORD RdsCheckword(WORD info) { return kCheckHigh[info >> 8] ^ kCheckLow[info & 0xFF]; }

// The sender XORs an offset word into the checkword to mark the block's place in the group. XORing
// the computed checkword out again leaves that offset if the block arrived intact, so the syndrome
// itself names the type. Zero means a matching checkword without an offset.
BYTE RdsBlockType(DWORD block) {
  WORD info = static_cast<WORD>((block >> 10) & 0xFFFF);
  WORD syndrome = static_cast<WORD>((block & 0x3FF) ^ RdsCheckword(info));
  switch (syndrome) {
    case RDS_OFFSET_A:
      return RDS_BLOCK_A;
    case RDS_OFFSET_B:
      return RDS_BLOCK_B;
    case RDS_OFFSET_C:
      return RDS_BLOCK_C;
    case RDS_OFFSET_CP:
      return RDS_BLOCK_CP;
    case RDS_OFFSET_D:
      return RDS_BLOCK_D;
    case 0:
      return RDS_BLOCK_ZERO;
    default:
      return RDS_BLOCK_ERROR;
  }
}

CRdsDecoder::CRdsDecoder()
    : m_pGroupBuf(NULL),
      m_wReadIdx(0),
      m_wWriteIdxSeen(0),
      m_hThread(NULL),
      m_bKill(FALSE),
      m_bInit(FALSE),
      m_bStarted(FALSE),
      m_dwSyncHistory(0),
      m_nBitCount(0),
      m_dwShift(0),
      m_rdsDecState(RDS_DEC_RESET),
      m_byExpected(RDS_BLOCK_A),
      m_bySyncStatus(RDS_SYNC_NONE),
      m_nSampleWords(0),
      m_dwStartCount(0),
      m_dwStartCountSeen(0),
      m_bStartedSeen(FALSE),
      m_bResetSync(FALSE),
      m_bBadWriteIdx(FALSE) {}

CRdsDecoder::~CRdsDecoder() { DeInit(); }

BOOL CRdsDecoder::Init(CRdsGroupBuffer* pGroupBuf, BOOL bThread) {
  // A second Init succeeds but keeps the first group buffer.
  if (m_bInit) return TRUE;
  if (!pGroupBuf) return FALSE;
  m_pGroupBuf = pGroupBuf;
  if (bThread) {
    m_bKill.store(FALSE);
    m_hThread = CreateThread(NULL, 0, Thrd_RdsDecoder, this, 0, NULL);
    if (!m_hThread) {
      RETAILMSG(1, (TEXT("Error: Can't CreateThread Thrd_RdsDecoder! \r\n")));
      return FALSE;
    }
  }
  m_bInit = TRUE;
  return TRUE;
}

BOOL CRdsDecoder::Start() {
  if (!m_bInit) return FALSE;
  m_dwSyncHistory.store(0);
  m_bResetSync.store(TRUE);
  // The counter reveals a Stop and Start that both fall between two passes, when m_bStarted reads
  // TRUE before and after. It goes up before the flag is set, so a pass that sees the flag newly
  // set also sees the new count.
  m_dwStartCount.fetch_add(1);
  m_bStarted.store(TRUE);
  return TRUE;
}

BOOL CRdsDecoder::Stop() {
  if (!m_bInit) return FALSE;
  m_bStarted.store(FALSE);
  m_dwSyncHistory.store(0);
  return TRUE;
}

BOOL CRdsDecoder::DeInit() {
  if (!m_bInit) return TRUE;
  BOOL result = TRUE;
  if (m_hThread) {
    // Set before the event, so that the woken thread finds it and leaves its loop. Without the
    // event the thread notices it after its poll time.
    m_bKill.store(TRUE);
    if (g_hEventRdsBitBufferNotEmpty) SetEvent(g_hEventRdsBitBufferNotEmpty);
    if (WaitForSingleObject(m_hThread, RDS_THREAD_END_WAIT) != WAIT_OBJECT_0) {
      RETAILMSG(1, (TEXT("ERROR: RdsIST_DeInit: Can't kill the thread RdsDec!\r\n")));
      result = FALSE;
    }
    CloseHandle(m_hThread);
    m_hThread = NULL;
  }
  m_bInit = FALSE;
  return result;
}

// Counts the good samples among the last 32, so the range is 0 to 32; a history of 0x7 gives 3.
DWORD CRdsDecoder::Quality() const { return static_cast<DWORD>(std::popcount(m_dwSyncHistory.load())); }

DWORD WINAPI CRdsDecoder::Thrd_RdsDecoder(LPVOID pParam) {
  static_cast<CRdsDecoder*>(pParam)->Run();
  return 0;
}

void CRdsDecoder::Run() {
  PHYSICAL_ADDRESS pa;
  pa.QuadPart = PHYADDR_RDSBUFFER;
  volatile WORD* buffer = static_cast<volatile WORD*>(MmMapIoSpace(pa, RDSBUFFER_MAP_SIZE, FALSE));
  if (!buffer) {
    RETAILMSG(1, (TEXT("Error: MmMapIoSpace - PHYADDR_RDSBUFFER Fail!\r\n")));
    return;
  }
  for (;;) {
    if (g_hEventRdsBitBufferNotEmpty) {
      WaitForSingleObject(g_hEventRdsBitBufferNotEmpty, RDS_DECODER_POLL_MS);
    } else {
      Sleep(RDS_DECODER_POLL_MS);
    }
    // Tested between the wait and the pass, so that a wake-up from DeInit decodes nothing more.
    if (m_bKill.load()) break;
    DecodePass(buffer);
  }
  MmUnmapIoSpace(const_cast<WORD*>(buffer), RDSBUFFER_MAP_SIZE);
}

void CRdsDecoder::DecodePass(const volatile WORD* buffer) {
  // The hardware writes the words before it moves the index: what the
  // index covers is complete once the index is read.
  WORD write = __atomic_load_n(const_cast<const WORD*>(buffer), __ATOMIC_ACQUIRE);
  if (write >= RDSBUFFER_RING_WORDS) {
    // Not a ring position: nothing is read until the hardware writes a
    // valid index again.
    if (!m_bBadWriteIdx) RETAILMSG(1, (TEXT("ERROR: CRdsDecoder: write index out of range = %u\r\n"), write));
    m_bBadWriteIdx = TRUE;
    write = m_wWriteIdxSeen;
  } else {
    m_bBadWriteIdx = FALSE;
  }
  m_wWriteIdxSeen = write;

  BOOL started = m_bStarted.load();
  DWORD startCount = m_dwStartCount.load();
  if (started != m_bStartedSeen || startCount != m_dwStartCountSeen) {
    // Words that arrived while stopped, or before a restart, are never decoded.
    m_wReadIdx.store(write, std::memory_order_relaxed);
    m_bStartedSeen = started;
    m_dwStartCountSeen = startCount;
  }
  if (!started) return;
  WORD idx = m_wReadIdx.load(std::memory_order_relaxed);
  // Equal indexes mean nothing new. With the 800-word ring, read 798 and write 2 decode positions
  // 798, 799, 0 and 1; the 1 added to the address skips the index word at the front of the buffer.
  while (idx != write) {
    DecodeWord(__atomic_load_n(const_cast<const WORD*>(buffer) + 1 + idx, __ATOMIC_RELAXED));
    idx = static_cast<WORD>((idx + 1) % RDSBUFFER_RING_WORDS);
    m_wReadIdx.store(idx, std::memory_order_relaxed);
  }
}

BYTE CRdsDecoder::DecodeWord(WORD w) {
  // The exchange consumes the request, so one Start resets the machine once, on the decoding side,
  // where no other thread changes its state.
  if (m_bResetSync.exchange(FALSE)) m_rdsDecState = RDS_DEC_RESET;
  for (int i = 0; i < 16; i++) ProcessBit((w >> i) & 1);
  // The status is sampled once every RDS_QUALITY_SAMPLE_WORDS words. Only full groups (1) or lost
  // synchronisation (0) enter the history; the states in between leave it as it is.
  if (++m_nSampleWords == RDS_QUALITY_SAMPLE_WORDS) {
    m_nSampleWords = 0;
    if (m_bySyncStatus == RDS_SYNC_GROUPS) {
      ShiftHistory(1);
    } else if (m_bySyncStatus == RDS_SYNC_LOST) {
      ShiftHistory(0);
    }
  }
  return m_bySyncStatus;
}

void CRdsDecoder::ShiftHistory(DWORD bit) {
  // A Start or Stop that clears the history meanwhile wins over this sample.
  DWORD h = m_dwSyncHistory.load();
  m_dwSyncHistory.compare_exchange_strong(h, (h << 1) | bit);
}

void CRdsDecoder::ProcessBit(DWORD bit) {
  m_dwShift = (m_dwShift << 1) | bit;
  // The count stops at RDS_BLOCK_BITS, so during a search each further bit leads straight to
  // another check.
  if (m_nBitCount < RDS_BLOCK_BITS) m_nBitCount++;

  switch (m_rdsDecState) {
    case RDS_DEC_RESET:
      m_nBitCount = 0;
      m_byExpected = RDS_BLOCK_A;
      m_bySyncStatus = RDS_SYNC_NONE;
      [[fallthrough]];
    case RDS_DEC_ACCEPTED:
      // The bit just shifted in is already the first of the next block, so the count starts at 1
      // and the next check comes exactly one block after the last.
      m_nBitCount = 1;
      m_rdsDecState = RDS_DEC_GATHER;
      return;
    case RDS_DEC_GATHER:
      if (m_nBitCount < RDS_BLOCK_BITS) return;
      [[fallthrough]];
    case RDS_DEC_CHECK:
      break;
    default:
      RETAILMSG(1, (TEXT("ERROR: RdsIsr: Undefined rdsDecState = 0x%x\r\n"), m_rdsDecState));
      m_rdsDecState = RDS_DEC_RESET;
      return;
  }

  DWORD block = m_dwShift & 0x3FFFFFF;
  BYTE type = RdsBlockType(block);
  BOOL accepted = type == m_byExpected || (m_byExpected == RDS_BLOCK_C && type == RDS_BLOCK_CP);
  if (!accepted) {
    // The count stays full here, so the 26-bit window slides on by one bit at a time until a block
    // A appears. A single bad block therefore drops the rest of its group.
    m_byExpected = RDS_BLOCK_A;
    m_rdsDecState = RDS_DEC_GATHER;
    m_bySyncStatus = RDS_SYNC_LOST;
    return;
  }
  m_rdsDecState = RDS_DEC_ACCEPTED;
  if (type != RDS_BLOCK_A && type != RDS_BLOCK_D) {
    if (m_bySyncStatus == RDS_SYNC_NONE || m_bySyncStatus == RDS_SYNC_LOST) m_bySyncStatus = RDS_SYNC_BLOCKS;
  } else if (type == RDS_BLOCK_D) {
    // D is expected only after A, B and C have been accepted in turn, so reaching it means a whole
    // group has arrived. The status then holds until a block fails.
    m_bySyncStatus = RDS_SYNC_GROUPS;
  }
  WORD info = static_cast<WORD>(block >> 10);
  // A Stop can come in the middle of a pass: the remaining bits still run through the machine, but
  // their blocks are no longer stored.
  BOOL store = m_bStarted.load(std::memory_order_relaxed) && m_pGroupBuf;
  switch (type) {
    case RDS_BLOCK_A:
      m_byExpected = RDS_BLOCK_B;
      if (store) m_pGroupBuf->StoreA(info);
      break;
    case RDS_BLOCK_B:
      m_byExpected = RDS_BLOCK_C;
      if (store) m_pGroupBuf->StoreB(info);
      break;
    case RDS_BLOCK_C:
    case RDS_BLOCK_CP:
      m_byExpected = RDS_BLOCK_D;
      if (store) m_pGroupBuf->StoreC(info);
      break;
    default:
      m_byExpected = RDS_BLOCK_A;
      if (store) m_pGroupBuf->StoreD(info);
      break;
  }
}
