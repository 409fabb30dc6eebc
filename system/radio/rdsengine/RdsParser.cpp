/*
 * Takes received groups out of the group buffer and hands their bit fields to the confirmers and
 * the AF manager. The thread waits on the buffer, Drain empties it and Dispatch decodes one group
 * at a time by its type and version bits. Groups that arrive while the parser is stopped are taken
 * out and dropped. While the AF manager waits for a PI after a retune, Dispatch passes on only the
 * PI, and for an other-network switch also TP and TA.
 */
#include "RdsParser.h"


namespace {

// The low byte comes first: bytes 0x34, 0x12 give 0x1234.
WORD Word(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

}  // namespace

CRdsParser::CRdsParser(CAfManager* pAfMan, CRdsTransactorPty* pPty, CRdsTransactorFlag* pTp, CRdsTransactorFlag* pTa,
                       CRdsTransactorFlag* pMs, CRdsTransactorRt* pRt, CRdsTransactorCt* pCt, CRdsTransactorEon* pEon)
    : m_pGroupBuf(NULL),
      m_pAfMan(pAfMan),
      m_pPty(pPty),
      m_pTp(pTp),
      m_pTa(pTa),
      m_pMs(pMs),
      m_pRt(pRt),
      m_pCt(pCt),
      m_pEon(pEon),
      m_hThread(NULL),
      m_bKill(FALSE),
      m_bInit(FALSE),
      m_bStarted(FALSE) {}

CRdsParser::~CRdsParser() { DeInit(); }

BOOL CRdsParser::Init(CRdsGroupBuffer* pGroupBuf, BOOL bThread) {
  if (m_bInit) return TRUE;
  if (!pGroupBuf) return FALSE;
  m_pGroupBuf = pGroupBuf;
  if (bThread) {
    m_bKill.store(FALSE);
    m_hThread = CreateThread(NULL, 0, Thrd_RdsParser, this, 0, NULL);
    if (!m_hThread) {
      RETAILMSG(1, (TEXT("Error: Can't CreateThread Thrd_RdsParser! \r\n")));
      return FALSE;
    }
  }
  m_bInit = TRUE;
  return TRUE;
}

// m_bStarted is set last: until then the thread drops its groups, so no old one can refill a value
// that was just reset.
BOOL CRdsParser::Start() {
  if (!m_bInit) return FALSE;
  m_pAfMan->ResetPiPs();
  m_pAfMan->ClearLiveList();
  m_pTp->Reset();
  m_pTa->Reset();
  m_pMs->Reset();
  m_pPty->Reset();
  m_pRt->Reset();
  m_pCt->ResetValid();
  m_pEon->Reset();
  m_pGroupBuf->Flush();
  m_bStarted.store(TRUE);
  return TRUE;
}

BOOL CRdsParser::Stop() {
  if (!m_bInit) return FALSE;
  m_bStarted.store(FALSE);
  return TRUE;
}

BOOL CRdsParser::DeInit() {
  if (!m_bInit) return TRUE;
  BOOL result = TRUE;
  if (m_hThread) {
    m_bKill.store(TRUE);
    // Wakes the thread from its wait; the kill flag must be set before, as Run tests it right
    // after waking.
    m_pGroupBuf->Signal();
    if (WaitForSingleObject(m_hThread, RDS_THREAD_END_WAIT) != WAIT_OBJECT_0) {
      RETAILMSG(1, (TEXT("ERROR: CRdsParser::DeInit: Can't kill the thread RdsParser!\r\n")));
      result = FALSE;
    }
    CloseHandle(m_hThread);
    m_hThread = NULL;
  }
  m_bInit = FALSE;
  return result;
}

DWORD WINAPI CRdsParser::Thrd_RdsParser(LPVOID pParam) {
  static_cast<CRdsParser*>(pParam)->Run();
  return 0;
}

void CRdsParser::Run() {
  for (;;) {
    if (!m_pGroupBuf) {
      Sleep(100);
      continue;
    }
    // The timeout limits how long a missed signal can delay the groups or the end of the thread.
    m_pGroupBuf->Wait(RDS_PARSER_WAIT_MS);
    if (m_bKill.load()) return;
    Drain();
  }
}

int CRdsParser::Drain() {
  BYTE group[RDS_GROUP_BYTES];
  int n = 0;
  while (m_pGroupBuf->HasGroup()) {
    m_pGroupBuf->TakeGroup(group);
    Dispatch(group);
    n++;
  }
  return n;
}

// Block B has the same layout in each group type up to here: TP in bit 10, PTY in bits 9 to 5.
void CRdsParser::Common(WORD pi, WORD b) {
  m_pAfMan->ReceivePi(pi);
  m_pTp->Receive((b >> 10) & 1);
  m_pPty->Receive((b >> 5) & 0x1F);
}

void CRdsParser::Common15(WORD pi, WORD b) {
  m_pAfMan->ReceivePi(pi);
  m_pTp->Receive((b >> 10) & 1);
  m_pTa->Receive((b >> 4) & 1);
  m_pMs->Receive((b >> 3) & 1);
  m_pPty->Receive((b >> 5) & 0x1F);
}

void CRdsParser::Dispatch(const BYTE group[RDS_GROUP_BYTES]) {
  if (!m_bStarted.load()) return;
  WORD a = Word(group), b = Word(group + 2), c = Word(group + 4), d = Word(group + 6);
  int type = b >> 12;
  BOOL versionB = (b >> 11) & 1;

  if (type == 15 && !versionB) return;  // 15A carries nothing the engine reads
  const int wait = m_pAfMan->PiWait();
  if (wait != AF_PI_WAIT_OFF) {
    // A retune waits for the new frequency's PI: until it matches, that
    // station is not the tuned programme, and none of its values may pass
    // for the programme's (its radiotext, type, flags, name). An
    // other-network switch also needs its TP and TA to decide.
    const BOOL flags = wait == AF_PI_WAIT_EON;
    m_pAfMan->ReceivePi(a);
    if (flags) m_pTp->Receive((b >> 10) & 1);
    if (flags && (type == 0 || type == 15)) m_pTa->Receive((b >> 4) & 1);
    if (versionB) m_pAfMan->ReceivePi(c);
    if (flags && type == 15) {
      m_pTp->Receive((d >> 10) & 1);
      m_pTa->Receive((d >> 4) & 1);
    }
    return;
  }
  if (type == 15) {
    // 15B repeats the flags in B and D.
    Common15(a, b);
    // Blocks C and D hold the same PI and flags again, so one 15B group counts as two receptions
    // for the confirmers.
    Common15(c, d);
    return;
  }
  Common(a, b);
  // Version B groups repeat the PI in block C, where version A carries data.
  if (versionB) m_pAfMan->ReceivePi(c);

  switch (type) {
    case 0:
      m_pTa->Receive((b >> 4) & 1);
      m_pMs->Receive((b >> 3) & 1);
      if (!versionB) m_pAfMan->ReceiveAfCodes(HIBYTE(c), LOBYTE(c));
      // Each type 0 group brings two of the eight name characters; the low two bits of B say which
      // pair.
      m_pAfMan->ReceivePsSegment(b & 3, HIBYTE(d), LOBYTE(d));
      break;
    case 2:
      if (versionB) {
        m_pRt->SegmentB((b >> 4) & 1, b & 0x0F, d);
      } else {
        m_pRt->SegmentA((b >> 4) & 1, b & 0x0F, c, d);
      }
      break;
    case 4:
      if (!versionB) {
        // The day number has 17 bits, two from B and 15 from C, and the hour has five, one from C
        // and four from D. With the low bits of B at 1, C = 0xD4C1 and D = 0x1780, the result is
        // MJD 32768 + 27232 = 60000, hour 16 + 1 = 17 and minute 30.
        DWORD mjd = (static_cast<DWORD>(b & 3) << 15) | (c >> 1);
        int hour = ((c & 1) << 4) | (d >> 12);
        int minute = (d >> 6) & 0x3F;
        m_pCt->Receive(mjd, hour, minute, static_cast<BYTE>(d & 0x3F));
      }
      break;
    case 14:
      if (versionB) {
        m_pEon->Receive14B(d, (b >> 4) & 1, (b >> 3) & 1);
      } else {
        m_pEon->Receive14A(d, (b >> 4) & 1, b & 0x0F, c);
      }
      break;
    default:
      break;
  }
}
