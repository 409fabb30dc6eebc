/*
 * Builds the chain from bit decoder through group buffer to parser, confirmers and AF manager, and
 * runs it as one unit. Init creates and connects the objects, Start and Stop switch the finished
 * chain on and off, and DeInit ends the threads and then frees the objects. A thread of its own
 * calls Tick, which counts the seconds that other parts read. Those parts come in through the
 * RdsMan_ functions, which answer 0 or FALSE while g_pRdsMan is NULL.
 */
#include "RdsManager.h"

#include <new>


CRdsManager* g_pRdsMan = NULL;

namespace {

// Clears the pointer as well, since Init and DeInit take a non-NULL pointer as a sign that the
// object exists.
template <class T>
void Release(T*& p) {
  delete p;
  p = NULL;
}

}  // namespace

CRdsManager::CRdsManager()
    : m_pGroupBuf(NULL),
      m_pRdsDec(NULL),
      m_pRdsParser(NULL),
      m_pAfMan(NULL),
      m_pTransPty(NULL),
      m_pTransTp(NULL),
      m_pTransTa(NULL),
      m_pTransMs(NULL),
      m_pTransRt(NULL),
      m_pTransCt(NULL),
      m_pTransEon(NULL),
      m_hThrdRdsMan(NULL),
      m_hEventKillThrdRdsMan(NULL),
      m_bInit(FALSE),
      m_bStarted(FALSE),
      m_bNoNetworkFile(FALSE),
      m_dwTicks(0),
      m_dwSeconds(0),
      m_bTaOn(FALSE),
      m_bEonOn(FALSE),
      m_bThreads(TRUE) {}

// The kill event is closed only here: DeInit leaves it open, and a later Init uses it again.
CRdsManager::~CRdsManager() {
  DeInit();
  if (m_hEventKillThrdRdsMan) CloseHandle(m_hEventKillThrdRdsMan);
}

// Each step creates only what is still missing, so a call after a failed one carries on with the
// objects already built. The order follows the dependencies: the decoder is given the group
// buffer, the EON confirmer the AF manager, and the parser all of them. m_bInit is set only when
// every step has succeeded.
BOOL CRdsManager::Init(RDS_INIT_OPTION option, BOOL bThreads) {
  if (m_bInit) return TRUE;
  m_bThreads = bThreads;
  m_bNoNetworkFile = option == RDS_INIT_NO_NETWORK_FILE;
  if (bThreads && !m_hEventKillThrdRdsMan) {
    m_hEventKillThrdRdsMan = CreateEvent(NULL, FALSE, FALSE, NULL);
    if (!m_hEventKillThrdRdsMan) RETAILMSG(1, (TEXT("ERROR: Can't CreateEvent CRdsManager::m_hEventKillThrdRdsMan!\r\n")));
  }

  if (!m_pGroupBuf) m_pGroupBuf = new (std::nothrow) CRdsGroupBuffer(bThreads);
  if (!m_pGroupBuf) {
    RETAILMSG(1, (TEXT("ERROR: Can't allocate RdsGroupBuffer!\r\n")));
    return FALSE;
  }
  if (!m_pRdsDec) m_pRdsDec = new (std::nothrow) CRdsDecoder();
  if (!m_pRdsDec) {
    RETAILMSG(1, (TEXT("ERROR: Can't allocate RdsDecoder!\r\n")));
    return FALSE;
  }
  if (!m_pRdsDec->Init(m_pGroupBuf, bThreads)) return FALSE;
  if (!m_pAfMan) m_pAfMan = new (std::nothrow) CAfManager(bThreads);
  if (!m_pAfMan) {
    RETAILMSG(1, (TEXT("ERROR: Can't create Manager Af!\r\n")));
    return FALSE;
  }
  if (!m_pTransPty && !(m_pTransPty = new (std::nothrow) CRdsTransactorPty())) {
    RETAILMSG(1, (TEXT("ERROR: Can't create Transactor Pty!\r\n")));
    return FALSE;
  }
  if (!m_pTransTp && !(m_pTransTp = new (std::nothrow) CRdsTransactorFlag(RDS_CONFIRM_FAST, RDS_CONFIRM_NORMAL))) {
    RETAILMSG(1, (TEXT("ERROR: Can't create Transactor Tp!\r\n")));
    return FALSE;
  }
  if (!m_pTransTa && !(m_pTransTa = new (std::nothrow) CRdsTransactorFlag(RDS_CONFIRM_FAST, RDS_CONFIRM_NORMAL))) {
    RETAILMSG(1, (TEXT("ERROR: Can't create Transactor Ta!\r\n")));
    return FALSE;
  }
  if (!m_pTransMs && !(m_pTransMs = new (std::nothrow) CRdsTransactorFlag(RDS_CONFIRM_FAST, RDS_CONFIRM_NORMAL))) {
    RETAILMSG(1, (TEXT("ERROR: Can't create Transactor MS!\r\n")));
    return FALSE;
  }
  if (!m_pTransRt && !(m_pTransRt = new (std::nothrow) CRdsTransactorRt())) {
    RETAILMSG(1, (TEXT("ERROR: Can't create Transactor Rt!\r\n")));
    return FALSE;
  }
  if (!m_pTransCt && !(m_pTransCt = new (std::nothrow) CRdsTransactorCt())) {
    RETAILMSG(1, (TEXT("ERROR: Can't create Transactor Ct!\r\n")));
    return FALSE;
  }
  if (!m_pTransEon && !(m_pTransEon = new (std::nothrow) CRdsTransactorEon(m_pAfMan))) {
    RETAILMSG(1, (TEXT("ERROR: Can't create Transactor Eon!\r\n")));
    return FALSE;
  }
  // The parser keeps these pointers, so it is built after everything they point to; its thread
  // starts in the Init call below.
  if (!m_pRdsParser) {
    m_pRdsParser = new (std::nothrow)
        CRdsParser(m_pAfMan, m_pTransPty, m_pTransTp, m_pTransTa, m_pTransMs, m_pTransRt, m_pTransCt, m_pTransEon);
  }
  if (!m_pRdsParser) {
    RETAILMSG(1, (TEXT("ERROR: Can't allocate RdsParser!\r\n")));
    return FALSE;
  }
  if (!m_pRdsParser->Init(m_pGroupBuf, bThreads)) return FALSE;
  if (bThreads && !m_hThrdRdsMan) {
    m_hThrdRdsMan = CreateThread(NULL, 0, Thrd_RdsManager, this, 0, NULL);
    if (!m_hThrdRdsMan) {
      RETAILMSG(1, (TEXT("Error: Can't CreateThread Thrd_RdsManager! \r\n")));
      return FALSE;
    }
  }
  m_bInit = TRUE;
  return TRUE;
}

DWORD WINAPI CRdsManager::Thrd_RdsManager(LPVOID pParam) {
  CRdsManager* self = static_cast<CRdsManager*>(pParam);
  for (;;) {
    if (self->m_hEventKillThrdRdsMan) {
      // The wait is also the clock: a timeout means one more tick, a signal means the end. The
      // time spent in Tick adds to the period.
      if (WaitForSingleObject(self->m_hEventKillThrdRdsMan, RDS_MANAGER_TICK_MS) == WAIT_OBJECT_0) break;
    } else {
      Sleep(RDS_MANAGER_TICK_MS);
    }
    self->Tick();
  }
  return 0;
}

// Counts only while the engine is started. fetch_add returns the old value, so the first tick is
// number 1; with 10 ticks to a second, ticks 10 and 20 each add a second. Start sets the ticks
// back to 0 but not the seconds, so times already stored from them stay comparable after a
// restart.
void CRdsManager::Tick() {
  if (!m_bStarted.load()) return;
  DWORD ticks = m_dwTicks.fetch_add(1) + 1;
  if (ticks % RDS_MANAGER_TICKS_PER_SECOND == 0) {
    m_dwSeconds.fetch_add(1);
    if (m_pTransRt) m_pTransRt->Tick();
  }
}

// While the engine is already started this returns TRUE and ignores both arguments. The parser and
// the AF manager start before the decoder, so that they are ready for its first group. m_bStarted
// is set last, which keeps Tick and the decoder services out until then.
BOOL CRdsManager::Start(DWORD freq, BOOL afAllowed) {
  if (!m_bInit) return FALSE;
  if (m_bStarted.load()) return TRUE;
  m_pGroupBuf->Flush();
  if (!m_pRdsParser->Start()) {
    RETAILMSG(1, (TEXT("ERROR: CRdsManager::Start: m_pRdsParser->Start Failed!\r\n")));
    return FALSE;
  }
  if (!m_pAfMan->Start(freq, afAllowed)) {
    RETAILMSG(1, (TEXT("ERROR: CRdsManager::Start: m_pAfMan->Start Failed!\r\n")));
    return FALSE;
  }
  if (!m_pRdsDec->Start()) {
    RETAILMSG(1, (TEXT("ERROR: CRdsManager::Start: m_pRdsDec->Start Failed!\r\n")));
    return FALSE;
  }
  m_dwTicks.store(0);
  m_bStarted.store(TRUE);
  return TRUE;
}

// The parser stops first and from then on drops whatever the decoder still delivers. If a step
// fails, m_bStarted stays TRUE, so that Stop can be called again.
BOOL CRdsManager::Stop() {
  if (!m_bInit) return FALSE;
  if (!m_bStarted.load()) return TRUE;
  if (!m_pRdsParser->Stop()) {
    RETAILMSG(1, (TEXT("ERROR: CRdsManager::Stop: m_pRdsParser->Stop Failed!\r\n")));
    return FALSE;
  }
  if (!m_pAfMan->Stop()) {
    RETAILMSG(1, (TEXT("ERROR: CRdsManager::Stop: m_pAfMan->Stop Failed!\r\n")));
    return FALSE;
  }
  if (!m_pRdsDec->Stop()) {
    RETAILMSG(1, (TEXT("ERROR: CRdsManager::Stop: m_pRdsDec->Stop Failed!\r\n")));
    return FALSE;
  }
  // Only after the decoder has stopped does the flush leave the buffer empty for the next Start.
  m_pGroupBuf->Flush();
  m_bStarted.store(FALSE);
  m_dwTicks.store(0);
  // Without threads the owner drives the AF manager and could not do so while blocked here.
  if (m_bThreads) WaitAfIdle();
  return TRUE;
}

// The wait is bounded by AF_IDLE_CHECKS times AF_IDLE_CHECK_MS. Running out of time is only
// logged, and Stop still returns TRUE.
void CRdsManager::WaitAfIdle() {
  for (int i = 0; i < AF_IDLE_CHECKS; i++) {
    if (m_pAfMan->WaitIdle(AF_IDLE_CHECK_MS)) return;
  }
  RETAILMSG(1, (TEXT("CRdsManager::Stop NG!: i=%d\r\n"), AF_IDLE_CHECKS));
}

BOOL CRdsManager::DeInit() {
  if (!m_bInit) {
    // A partial Init leaves objects behind: they go now.
    if (m_hThrdRdsMan || m_pGroupBuf || m_pRdsDec || m_pAfMan || m_pRdsParser) {
      m_bInit = TRUE;
    } else {
      return TRUE;
    }
  }
  BOOL result = TRUE;
  // Stop needs m_bInit, which is why the branch above sets it for a partial Init.
  if (m_bStarted.load()) Stop();
  BOOL threadsEnded = TRUE;
  if (m_hThrdRdsMan) {
    if (m_hEventKillThrdRdsMan) SetEvent(m_hEventKillThrdRdsMan);
    if (WaitForSingleObject(m_hThrdRdsMan, RDS_THREAD_END_WAIT) != WAIT_OBJECT_0) {
      RETAILMSG(1, (TEXT("ERROR: CRdsManager::DeInit: Can't kill the thread RdsManager!\r\n")));
      result = FALSE;
      threadsEnded = FALSE;
    }
    CloseHandle(m_hThrdRdsMan);
    m_hThrdRdsMan = NULL;
  }
  // The parser thread calls into the AF manager and the AF manager's thread
  // calls the decoder: every thread ends before any object goes.
  if (m_pRdsParser && !m_pRdsParser->DeInit()) threadsEnded = FALSE;
  if (m_pRdsDec && !m_pRdsDec->DeInit()) threadsEnded = FALSE;
  if (!threadsEnded) {
    // A thread that did not end may still use any of them: they stay.
    m_bInit = FALSE;
    return FALSE;
  }
  Release(m_pAfMan);  // ends Thrd_AfManager
  Release(m_pRdsParser);
  Release(m_pRdsDec);
  Release(m_pGroupBuf);
  Release(m_pTransPty);
  Release(m_pTransTp);
  Release(m_pTransTa);
  Release(m_pTransMs);
  Release(m_pTransRt);
  Release(m_pTransCt);
  Release(m_pTransEon);
  m_bInit = FALSE;
  return result;
}

DWORD CRdsManager::DecoderQuality() const { return m_pRdsDec ? m_pRdsDec->Quality() : 0; }

// Restarts the bit decoding alone; the parser and the AF manager keep running and keep their
// values. The flush comes first, so that groups queued before the restart are not parsed after it.
BOOL CRdsManager::DecoderRestart() {
  if (!m_bStarted.load()) return FALSE;
  m_pGroupBuf->Flush();
  if (!m_pRdsDec || !m_pRdsDec->Start()) {
    RETAILMSG(1, (TEXT("ERROR: CRdsManager::Start: m_pRdsDec->Start Failed!\r\n")));
    return FALSE;
  }
  return TRUE;
}

// Here the flush comes after the stop, or the decoder could fill the buffer again. The engine
// still counts as started, so DecoderRestart can follow.
BOOL CRdsManager::DecoderStop() {
  if (!m_bStarted.load()) return FALSE;
  if (!m_pRdsDec || !m_pRdsDec->Stop()) {
    RETAILMSG(1, (TEXT("ERROR: CRdsManager::Stop: m_pRdsDec->Stop Failed!\r\n")));
    return FALSE;
  }
  m_pGroupBuf->Flush();
  return TRUE;
}

BOOL CRdsManager::SetOtherNetworks(BOOL on) {
  if (!m_pTransEon) return FALSE;
  m_pTransEon->SetEnabled(on);
  return TRUE;
}

// TRUE says only that the confirmer exists: HoldOff ignores a PI that is not in its table.
BOOL CRdsManager::EonRequestTaken(WORD piOn) {
  if (!m_pTransEon) return FALSE;
  m_pTransEon->HoldOff(piOn);
  return TRUE;
}

BOOL CRdsManager::ResetTpTa() {
  if (!m_pTransTp || !m_pTransTa) return FALSE;
  m_pTransTp->Reset();
  m_pTransTa->Reset();
  return TRUE;
}

// Both values are fetched before the test, so a TA that is too old is cleared even when there is
// no TP.
BOOL CRdsManager::TpTaBothSet() {
  if (!m_pTransTp || !m_pTransTa) return FALSE;
  DWORD tp = 0, ta = 0;
  BOOL haveTp = m_pTransTp->Get(TRUE, &tp);
  BOOL haveTa = m_pTransTa->Get(TRUE, &ta);
  return haveTp && haveTa && tp && ta;
}

BOOL RdsMan_NoNetworkFile() { return g_pRdsMan ? g_pRdsMan->NoNetworkFile() : FALSE; }
DWORD RdsMan_DecoderQuality() { return g_pRdsMan ? g_pRdsMan->DecoderQuality() : 0; }
BOOL RdsMan_DecoderRestart() { return g_pRdsMan ? g_pRdsMan->DecoderRestart() : FALSE; }
BOOL RdsMan_DecoderStop() { return g_pRdsMan ? g_pRdsMan->DecoderStop() : FALSE; }
DWORD RdsMan_Seconds() { return g_pRdsMan ? g_pRdsMan->Seconds() : 0; }
BOOL RdsMan_TaOn() { return g_pRdsMan ? g_pRdsMan->TaOn() : FALSE; }
BOOL RdsMan_EonOn() { return g_pRdsMan ? g_pRdsMan->EonOn() : FALSE; }
BOOL RdsMan_SetOtherNetworks(BOOL on) { return g_pRdsMan ? g_pRdsMan->SetOtherNetworks(on) : FALSE; }
BOOL RdsMan_ResetTpTa() { return g_pRdsMan ? g_pRdsMan->ResetTpTa() : FALSE; }
BOOL RdsMan_TpTaBothSet() { return g_pRdsMan ? g_pRdsMan->TpTaBothSet() : FALSE; }
BOOL RdsMan_EonRequestTaken(WORD piOn) { return g_pRdsMan ? g_pRdsMan->EonRequestTaken(piOn) : FALSE; }
