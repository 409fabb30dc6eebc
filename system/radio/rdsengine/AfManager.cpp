/*
 * Moves the tuner to a stronger transmitter of the same programme when reception gets poor, and to
 * another network for the length of an announcement. A worker thread runs a state machine: each
 * pass takes at most one message, applies the result of the previous pass in Transition, then runs
 * one step of the current state, which also sets the wait before the next pass. Control requests
 * travel through a message ring, while received PI codes, names and frequencies come in by direct
 * calls under their own locks. Both kinds of retuning divert incoming PI codes with SetPiWait to
 * find out which station was reached.
 */
#include "AfManager.h"

#include <string.h>

#include <new>

#include "RdsManager.h"

namespace {

// Before the front-end registers its tuner functions nothing can be
// measured and no jump happens.
int StubLevelChk(BYTE* level) {
  // The zero return counts as a failed measurement, so StateAfCheck ends each cycle here until a
  // real function is registered.
  if (level) *level = 0;
  return 0;
}
int StubAfChk(DWORD, BYTE* level) {
  if (level) *level = 0;
  return 0;
}
int StubAfSearch(DWORD*, BYTE count, BYTE* levels, int) {
  if (levels) memset(levels, 0, count);
  return 0;
}
int StubAfChg(DWORD, int) { return 0; }
int StubAfChgEnd(int) { return 0; }
int StubPiSearchStart(WORD) { return 0; }

constexpr AF_RESULT Result(int event, int kind = 0, int value = 0) { return AF_RESULT{event, kind, value}; }

// Sorts frequencies by level, highest first; equal levels keep their order.
void SortByLevel(DWORD* freqs, BYTE* levels, int n) {
  for (int i = 0; i < n - 1; i++) {
    int best = i;
    for (int j = i + 1; j < n; j++) {
      if (levels[j] > levels[best]) best = j;
    }
    DWORD f = freqs[best];
    BYTE l = levels[best];
    // Both arrays shift together, so that each level stays with its frequency.
    for (int k = best; k > i; k--) {
      freqs[k] = freqs[k - 1];
      levels[k] = levels[k - 1];
    }
    freqs[i] = f;
    levels[i] = l;
  }
}

}  // namespace

// Until the buffer is full the raw level is returned. After that the result is the mean of the
// last levels without the highest and the lowest, so a single outlier does not set off a jump.
BYTE CLevelAverager::Push(BYTE level) {
  if (m_nFill < AF_AVERAGER_SLOTS) {
    m_aBuf[m_nFill++] = level;
    return level;
  }
  memmove(&m_aBuf[0], &m_aBuf[1], AF_AVERAGER_SLOTS - 1);
  m_aBuf[AF_AVERAGER_SLOTS - 1] = level;
  int sum = 0, hi = 0, lo = 255;
  for (BYTE b : m_aBuf) {
    sum += b;
    if (b > hi) hi = b;
    if (b < lo) lo = b;
  }
  return static_cast<BYTE>((sum - hi - lo) / (AF_AVERAGER_SLOTS - 2));
}

// Without bThread no events are made: Post only fills the ring, WaitIdle does not block, and
// nothing here calls RunPass.
CAfManager::CAfManager(BOOL bThread)
    : m_hThread(NULL),
      m_hEventNewMsg(NULL),
      m_hEventIdle(NULL),
      m_nAfIndex(0),
      m_nWrite(0),
      m_nRead(0),
      m_nLastRequest(AF_REQUEST_NONE),
      m_startArgs{},
      m_dwWaitTime(INFINITE),
      m_bAbort(FALSE),
      m_dwRunFreq(0),
      m_dwWaitDuration(0),
      m_nJumpTarget(0),
      m_eonRequest{},
      m_dwGoodTime(0),
      m_dwNoRdsTime(0),
      m_bEonPending(FALSE),
      m_result(Result(AF_EVENT_DONE)),
      m_nEvalCounter(0),
      m_bWaiting(FALSE),
      m_nWaitNext(0),
      m_nJumpStep(0),
      m_nJumpTargetCopy(0),
      m_nJumpPiWait(0),
      m_nEonStep(0),
      m_nEonCandidate(0),
      m_nEonPiWait(0),
      m_pList(new CAfList()),
      m_pPool(NULL),
      m_pfnLevelChk(StubLevelChk),
      m_pfnAfChk(StubAfChk),
      m_pfnAfSearch(StubAfSearch),
      m_pfnAfChg(StubAfChg),
      m_pfnAfChgEnd(StubAfChgEnd),
      m_pfnPiSearchStart(StubPiSearchStart) {
  memset(m_aRing, 0, sizeof(m_aRing));
  m_aRing[0].type = AF_MSG_NONE;
  ResetPiPs();
  if (!bThread) return;
  // The event resets itself when a wait ends, and several posts before that wait count as one
  // signal. TakeMessage makes up for this.
  m_hEventNewMsg = CreateEvent(NULL, FALSE, FALSE, NULL);
  if (!m_hEventNewMsg) {
    RETAILMSG(1, (TEXT("ERROR: Can't CreateEvent CAfManager::m_hEventNewMsg!\r\n")));
    return;
  }
  m_hEventIdle = CreateEvent(NULL, FALSE, FALSE, NULL);
  m_hThread = CreateThread(NULL, 0, Thrd_AfManager, this, 0, NULL);
  if (!m_hThread) RETAILMSG(1, (TEXT("Error: Can't CreateThread Thrd_AfManager! \r\n")));
}

CAfManager::~CAfManager() {
  if (m_hThread) {
    // A pass uses the events, the list and the pool, so the thread is asked to end before they are
    // released.
    Post(AF_MSG_QUIT_THREAD, NULL, 0);
    if (WaitForSingleObject(m_hThread, RDS_THREAD_END_WAIT) != WAIT_OBJECT_0) {
      RETAILMSG(1, (TEXT("ERROR: CAfManager::~CAfManager: Can't kill the thread AfManager!\r\n")));
    }
    CloseHandle(m_hThread);
  }
  if (m_hEventNewMsg) CloseHandle(m_hEventNewMsg);
  if (m_hEventIdle) CloseHandle(m_hEventIdle);
  delete m_pList;
  delete m_pPool;
}

LONG CAfManager::Now() const { return static_cast<LONG>(RdsMan_Seconds()); }

// ---- Settings, requests and callbacks ------------------------------------

void CAfManager::ConfigureAf(BOOL afOn, BOOL regionalOn, BYTE sensitivity, BOOL everyCycle, BOOL jumpFlag) {
  m_bAfOn.store(afOn);
  m_bRegionalOn.store(regionalOn);
  m_bySensitivity.store(sensitivity);
  m_bEveryCycle.store(everyCycle);
  // StateAfCheck judges reception once per this many check cycles: in each cycle, or in one of
  // four.
  m_byDivisor.store(everyCycle ? 1 : 4);
  m_bJumpFlag.store(jumpFlag);
}

BOOL CAfManager::Start(DWORD freq, BOOL afAllowed) {
  // The permission takes effect at once, not when the message is read. A repeated Start for the
  // same frequency, which HandleMessage drops, can therefore still switch it.
  m_bAfAllowed.store(afAllowed);
  AF_START_ARGS args = {freq};
  return Post(AF_MSG_START, &args, sizeof(args));
}

BOOL CAfManager::Stop() { return Post(AF_MSG_STOP, NULL, 0); }

BOOL CAfManager::IsIdle() const { return m_nMode.load() == AF_MODE_IDLE && m_nState.load() == AF_STATE_IDLE; }

BOOL CAfManager::WaitIdle(DWORD ms) {
  // The event may still be set from an earlier idle pass, so the answer is read from mode and
  // state, not from the wait.
  if (!IsIdle() && m_hEventIdle) WaitForSingleObject(m_hEventIdle, ms);
  return IsIdle();
}

BOOL CAfManager::PostEonRequest(WORD pi, const DWORD* freqs, BYTE count) {
  AF_EON_REQUEST req = {};
  req.pi = pi;
  // The cap keeps the copy inside the request's frequency array.
  req.count = count > RDS_NETWORK_AFS ? RDS_NETWORK_AFS : count;
  memcpy(req.freqs, freqs, req.count * sizeof(DWORD));
  return Post(AF_MSG_EON_REQUEST, &req, sizeof(req));
}

BOOL CAfManager::QuitEon() { return Post(AF_MSG_QUIT_EON, NULL, 0); }

// A null pointer is refused here and the constructor installs stubs, so the thread can call the
// stored function without a check.
BOOL CAfManager::RegisterLevelChk(PFN_TUNER_LEVEL_CHK pfn) { return pfn ? (m_pfnLevelChk.store(pfn), TRUE) : FALSE; }
BOOL CAfManager::RegisterAfChk(PFN_TUNER_AF_CHK pfn) { return pfn ? (m_pfnAfChk.store(pfn), TRUE) : FALSE; }
BOOL CAfManager::RegisterAfSearch(PFN_TUNER_AF_SEARCH pfn) { return pfn ? (m_pfnAfSearch.store(pfn), TRUE) : FALSE; }
BOOL CAfManager::RegisterAfChg(PFN_TUNER_AF_CHG pfn) { return pfn ? (m_pfnAfChg.store(pfn), TRUE) : FALSE; }
BOOL CAfManager::RegisterAfChgEnd(PFN_TUNER_AF_CHG_END pfn) { return pfn ? (m_pfnAfChgEnd.store(pfn), TRUE) : FALSE; }
BOOL CAfManager::RegisterPiSearchStart(PFN_TUNER_PI_SEARCH_START pfn) {
  return pfn ? (m_pfnPiSearchStart.store(pfn), TRUE) : FALSE;
}

// ---- Message ring ---------------------------------------------------------

BOOL CAfManager::Post(DWORD type, const void* args, size_t size) {
  {
    // Several threads post (the front-end, the parser, the destructor); a
    // full ring refuses rather than overwrite an unread request.
    CRdsLock lock(m_csRing);
    // One slot stays unused: if all were filled, the read and write positions would be equal,
    // which means empty.
    if ((m_nWrite + 1) % AF_MSG_SLOTS == m_nRead) {
      RETAILMSG(1, (TEXT("ERROR: CAfManager::Post: message ring full! type=%u\r\n"), type));
      return FALSE;
    }
    AF_MESSAGE& slot = m_aRing[m_nWrite];
    slot.type = type;
    // Clearing first keeps remains of an older, longer message out of a shorter one. The given
    // size has to fit the slot's args.
    memset(slot.args, 0, sizeof(slot.args));
    if (args) memcpy(slot.args, args, size);
    m_nWrite = (m_nWrite + 1) % AF_MSG_SLOTS;
  }
  if (m_hEventNewMsg) SetEvent(m_hEventNewMsg);
  return TRUE;
}

BOOL CAfManager::TakeMessage(AF_MESSAGE* pMsg) {
  BOOL more;
  {
    CRdsLock lock(m_csRing);
    if (m_nRead == m_nWrite) return FALSE;
    *pMsg = m_aRing[m_nRead];
    m_nRead = (m_nRead + 1) % AF_MSG_SLOTS;
    more = m_nRead != m_nWrite;
  }
  // One signal may stand for several posts, and RunPass reads the ring only when woken by the
  // event. Without this new signal the remaining messages would lie there until the next post.
  if (more && m_hEventNewMsg) SetEvent(m_hEventNewMsg);
  return TRUE;
}

BOOL CAfManager::HasMessage() {
  CRdsLock lock(m_csRing);
  return m_nRead != m_nWrite;
}

// ---- The thread -----------------------------------------------------------

DWORD WINAPI CAfManager::Thrd_AfManager(LPVOID pParam) {
  CAfManager* self = static_cast<CAfManager*>(pParam);
  for (;;) {
    // A timeout is the normal way to the next step of a state; it runs a pass without reading a
    // message.
    BOOL woken = WaitForSingleObject(self->m_hEventNewMsg, self->m_dwWaitTime) == WAIT_OBJECT_0;
    if (!self->RunPass(woken)) break;
  }
  return 0;
}

// The order matters. The message comes first, so that a request can influence the transition; then
// the previous result moves the state; the new state runs last. A Stop during a run takes several
// passes: the state answers with ABORTED, Transition goes to the idle state with the stopping
// mode, and a later pass sets the idle mode.
BOOL CAfManager::RunPass(BOOL bWoken) {
  AF_MESSAGE msg;
  if (bWoken && TakeMessage(&msg)) {
    if (msg.type == AF_MSG_QUIT_THREAD) return FALSE;
    HandleMessage(msg);
  }
  if (m_nMode.load() == AF_MODE_RUNNING) {
    Transition(m_result);
  } else if (m_nMode.load() == AF_MODE_STOPPING) {
    if (m_nState.load() != AF_STATE_IDLE) {
      m_bAbort = TRUE;
    } else {
      m_nMode.store(AF_MODE_IDLE);
    }
  }
  // Zero is the default, so multi-step work goes on without a pause unless the state sets a wait.
  m_dwWaitTime = 0;
  // Levels from before a jump or a pause belong to other conditions and must not enter the new
  // average.
  if (m_nState.load() != AF_STATE_AF_CHECK) m_averager.Clear();
  m_result = RunState();
  // The abort is seen by one pass only; its ABORTED result carries it into the next transition.
  m_bAbort = FALSE;
  if (IsIdle() && m_hEventIdle) SetEvent(m_hEventIdle);
  return TRUE;
}

void CAfManager::HandleMessage(const AF_MESSAGE& msg) {
  switch (msg.type) {
    case AF_MSG_START: {
      AF_START_ARGS args;
      memcpy(&args, msg.args, sizeof(args));
      // A repeat of the last Start leaves the run alone. After a Stop the same frequency is
      // accepted again.
      if (m_nLastRequest == AF_REQUEST_START && args.freq == m_startArgs.freq) break;
      m_nLastRequest = AF_REQUEST_START;
      m_startArgs = args;
      if (m_nState.load() != AF_STATE_IDLE) {
        m_bAbort = TRUE;
      } else {
        m_nMode.store(AF_MODE_RUNNING);
      }
      break;
    }
    case AF_MSG_STOP:
      m_nLastRequest = AF_REQUEST_STOP;
      if (m_nState.load() != AF_STATE_IDLE) {
        m_bAbort = TRUE;
      } else {
        m_nMode.store(AF_MODE_STOPPING);
      }
      break;
    case AF_MSG_EON_REQUEST: {
      int state = m_nState.load();
      // One switch at a time, and only from the two states in which Transition looks at the
      // request; otherwise the request is dropped. The pending flag stays set until EndEonSwitch,
      // even if the request is withdrawn before.
      if (!m_bEonPending && m_nMode.load() == AF_MODE_RUNNING &&
          (state == AF_STATE_AF_WAIT || state == AF_STATE_AF_CHECK)) {
        m_bEonPending = TRUE;
        m_bEonRequested.store(TRUE);
        memcpy(&m_eonRequest, msg.args, sizeof(m_eonRequest));
        RdsMan_EonRequestTaken(m_eonRequest.pi);
      }
      break;
    }
    case AF_MSG_QUIT_EON:
      // Only the flag is cleared. StateEon sees that on its next run and tunes back to the main
      // frequency.
      m_bEonRequested.store(FALSE);
      break;
    default:
      break;
  }
}

// Nothing sleeps here. StateWait turns the duration into the thread's wait time and the state
// named by next follows it.
void CAfManager::WaitThen(DWORD ms, int next) {
  m_nState.store(AF_STATE_WAIT);
  m_dwWaitDuration = ms;
  m_nWaitNext = next;
}

void CAfManager::Transition(const AF_RESULT& r) {
  if (r.event == AF_EVENT_ABORTED) {
    m_nState.store(AF_STATE_IDLE);
    // The last request becomes the mode, so the request values have to agree with the mode values.
    // After a Start with a new frequency the run thus begins again from idle, and after a Stop it
    // winds down.
    m_nMode.store(m_nLastRequest);
    return;
  }
  BOOL finished = r.event == AF_EVENT_DONE || r.event == AF_EVENT_FAILED;
  switch (m_nState.load()) {
    case AF_STATE_IDLE:
      m_nState.store(AF_STATE_START);
      m_dwRunFreq = m_startArgs.freq;
      break;
    // Both end on the main frequency and go on the same way. A failure here means that there is no
    // run to continue, for example when the tuner did not come back from the other network.
    case AF_STATE_START:
    case AF_STATE_EON:
      if (r.event == AF_EVENT_DONE) {
        WaitThen(AF_WAIT_START_MS, AF_STATE_AF_WAIT);
      } else if (r.event == AF_EVENT_FAILED) {
        EndRun();
      }
      break;
    case AF_STATE_AF_WAIT:
      if (m_bEonRequested.load()) {
        m_nState.store(AF_STATE_EON);
      } else if (r.event == AF_EVENT_DONE) {
        m_nState.store(AF_STATE_AF_CHECK);
      }
      break;
    case AF_STATE_AF_CHECK:
      if (m_bEonRequested.load()) {
        m_nState.store(AF_STATE_EON);
      } else if (finished) {
        // A check that ends because AF is off returns to waiting for it. A PI search gets a pause
        // and then the check resumes; other kinds end the run.
        if (r.kind == AF_KIND_OFF) {
          m_nState.store(AF_STATE_AF_WAIT);
        } else if (r.kind == AF_KIND_JUMP) {
          m_nState.store(AF_STATE_AF_JUMP);
          m_nJumpTarget = r.value;
        } else if (r.kind == AF_KIND_PI_SEARCH) {
          WaitThen(AF_WAIT_START_MS, AF_STATE_AF_CHECK);
        } else {
          EndRun();
        }
      }
      break;
    case AF_STATE_AF_JUMP:
      // A failed jump has already tried to tune back to the main frequency, so checking goes on
      // either way.
      if (finished) WaitThen(AF_WAIT_JUMP_MS, AF_STATE_AF_CHECK);
      break;
    case AF_STATE_WAIT:
      if (r.event == AF_EVENT_DONE) m_nState.store(m_nWaitNext);
      break;
    default:
      EndRun();
      break;
  }
}

void CAfManager::EndRun() {
  m_nState.store(AF_STATE_IDLE);
  m_nMode.store(AF_MODE_IDLE);
}

AF_RESULT CAfManager::RunState() {
  switch (m_nState.load()) {
    case AF_STATE_IDLE:
      return StateIdle();
    case AF_STATE_START:
      return StateStart();
    case AF_STATE_AF_WAIT:
      return StateAfWait();
    case AF_STATE_AF_CHECK:
      return StateAfCheck();
    case AF_STATE_AF_JUMP:
      return StateAfJump();
    case AF_STATE_WAIT:
      return StateWait();
    case AF_STATE_EON:
      return StateEon();
    default:
      return Result(AF_EVENT_NONE);
  }
}

AF_RESULT CAfManager::StateIdle() {
  if (m_bAbort) return Result(AF_EVENT_ABORTED);
  // Only the idle mode sleeps until a message. In the running or stopping mode the wait stays 0,
  // so the next pass moves on at once.
  if (m_nMode.load() == AF_MODE_IDLE) m_dwWaitTime = INFINITE;
  return Result(AF_EVENT_NONE);
}

AF_RESULT CAfManager::StateStart() {
  if (m_bAbort) return Result(AF_EVENT_ABORTED);
  // Data still arriving from the previous station must not enter the list while it is rebuilt.
  m_bAccept.store(FALSE);
  ResetPiPs();
  m_nAfIndex = 0;
  m_pList->Clear();
  m_pList->SetMain(m_dwRunFreq, Now());
  // A stored network fills the list with known alternatives before the station has announced them.
  // If both flags are set, the band entry wins.
  if (m_bBandSelected.load() || m_bPresetSelected.load()) {
    BOOL band = m_bBandSelected.load();
    DWORD index = band ? m_dwBandIndex.load() : m_dwPresetIndex.load();
    BOOL copied = WithPool([&](CNetworkPool* pool) {
      return band ? pool->BandToLive(index, m_pList, NULL, NULL) : pool->PresetToLive(index, m_pList, NULL, NULL);
    });
    // The stored record may have another main frequency, but the one asked for has to be entry 0.
    // If it is there already, its entry with the stored PI is left alone.
    if (copied && m_pList->MainFreq() != m_dwRunFreq) m_pList->SetMain(m_dwRunFreq, Now());
  }
  m_bAccept.store(TRUE);
  m_dwGoodTime = 0;
  m_dwNoRdsTime = 0;
  return Result(AF_EVENT_DONE);
}

AF_RESULT CAfManager::StateAfWait() {
  if (m_bAbort) return Result(AF_EVENT_ABORTED);
  m_bAccept.store(TRUE);
  if (m_bAfOn.load() && m_bAfAllowed.load()) return Result(AF_EVENT_DONE);
  // Looks again after this time, as a change of the two switches sends no message.
  m_dwWaitTime = AF_WAIT_START_MS;
  return Result(AF_EVENT_NONE);
}

BOOL CAfManager::JumpCandidate(int sensitivity, int* pIndex) {
  // With a sensitivity of 30 the level has to be above 56 when checking every cycle, else above
  // 50. PickCandidate sorts the list, so the index holds for the new order only.
  int threshold = sensitivity + (m_bEveryCycle.load() ? 26 : 20);
  return m_pList->PickCandidate(m_bRegionalOn.load(), Now(), pIndex) && m_pList->Level(*pIndex) > threshold;
}

// Sorts reception into three grades. Very weak: measure the whole list at once and jump to the
// best. Middling: measure one alternative per evaluation and decide after a full round. Good:
// measure nothing, and now and then drop an alternative from a long list.
AF_RESULT CAfManager::StateAfCheck() {
  if (m_bAbort) return Result(AF_EVENT_ABORTED);
  int sens = m_bySensitivity.load();
  int S = sens ? sens : AF_SENSITIVITY_DEFAULT;
  BOOL everyCycle = m_bEveryCycle.load();
  DWORD divisor = m_byDivisor.load();

  if (!m_bAfOn.load() || !m_bAfAllowed.load()) return Result(AF_EVENT_FAILED, AF_KIND_OFF);
  m_dwWaitTime = AF_CHECK_CYCLE_MS;
  BYTE raw = 0;
  if (!m_pfnLevelChk.load()(&raw)) return Result(AF_EVENT_NONE);
  BYTE L = m_averager.Push(raw);
  m_pList->SetLevel(0, L);

  // With a divisor of 4, three passes only feed the average and the fourth evaluates.
  if (static_cast<DWORD>(++m_nEvalCounter) < divisor) return Result(AF_EVENT_NONE);
  m_nEvalCounter = 0;

  WORD P = m_pList->Pi(0);
  int n = m_pList->Count();
  // Without the main PI there is nothing to compare an alternative's PI with.
  if (P == 0 || P == RDS_PI_NONE || n == 0) return Result(AF_EVENT_NONE);

  DWORD Q = RdsMan_DecoderQuality();
  if (Q == 0) {
    // An evaluation stands for divisor cycles, so this adds the time since the last one. Any
    // quality above 0 starts the count again.
    m_dwNoRdsTime += divisor * AF_CHECK_CYCLE_MS;
    if (m_dwNoRdsTime > AF_LONG_TIME_MS) {
      m_dwNoRdsTime = 0;
      m_pfnPiSearchStart.load()(P);
      return Result(AF_EVENT_FAILED, AF_KIND_PI_SEARCH);
    }
  } else {
    m_dwNoRdsTime = 0;
  }

  // Uses the raw setting, not the default put in for 0: 0 gives 50, 15 gives 10 and 45 gives 25.
  int badThreshold = sens == 0 ? 50 : (sens <= 20 ? 10 : sens - 20);
  if (L < badThreshold) {
    m_dwGoodTime = 0;
    m_nAfIndex = 0;
    DWORD freqs[RDS_NETWORK_AFS] = {};
    BYTE levels[RDS_NETWORK_AFS] = {};
    for (int i = 0; i < n; i++) freqs[i] = m_pList->Freq(i);
    if (m_pfnAfSearch.load()(freqs, static_cast<BYTE>(n), levels, 0)) {
      // The levels belong to the order in which the frequencies were copied, so they are stored
      // before JumpCandidate sorts the list.
      for (int i = 0; i < n; i++) m_pList->SetLevel(i, levels[i]);
      int c;
      if (JumpCandidate(S, &c)) {
        m_dwWaitTime = 0;
        return Result(AF_EVENT_DONE, AF_KIND_JUMP, c);
      }
    }
    return Result(AF_EVENT_NONE);
  }

  if (L < S + (everyCycle ? 20 : 10) || Q < 10) {
    m_dwGoodTime = 0;
    // With four entries, successive evaluations measure 1, 2 and 3. The next one ends the round,
    // looks for a candidate among all of them and, if there is none, starts again at 1. With only
    // the main entry, index 1 is out of range, Freq gives 0 and nothing is measured.
    if (++m_nAfIndex >= n) {
      m_nAfIndex = 0;
      int c;
      if (JumpCandidate(S, &c)) {
        m_dwWaitTime = 0;
        return Result(AF_EVENT_DONE, AF_KIND_JUMP, c);
      }
    }
    if (m_nAfIndex == 0) m_nAfIndex = 1;
    DWORD f = m_pList->Freq(m_nAfIndex);
    if (f != 0) {
      BYTE level = 0;
      m_pfnAfChk.load()(f, &level);
      m_pList->SetLevel(m_nAfIndex, level);
      WORD pi = m_pList->Pi(m_nAfIndex);
      // An alternative this strong is taken without waiting for the round to end: with S at 30 it
      // needs more than 70. The PI conditions are the same as in CAfList::Usable.
      if (level > S + 40 &&
          (pi == RDS_PI_NONE || m_pList->PiMatch(pi, m_bRegionalOn.load()) || m_pList->IsStale(m_nAfIndex, Now()))) {
        m_dwWaitTime = 0;
        return Result(AF_EVENT_DONE, AF_KIND_JUMP, m_nAfIndex);
      }
    }
    return Result(AF_EVENT_NONE);
  }

  m_dwGoodTime += divisor * AF_CHECK_CYCLE_MS;
  if (m_dwGoodTime > AF_LONG_TIME_MS) {
    m_dwGoodTime = 0;
    // At most one entry goes per period of good reception. If there is no victim the index is 0,
    // which Remove refuses, so the main frequency stays.
    if (n > AF_PRUNE_ABOVE) m_pList->Remove(m_pList->PickPruningVictim());
  }
  return Result(AF_EVENT_NONE);
}

// Steps 0 and 1 tune to the target, step 2 waits for its PI, and step 3 goes back to the main
// frequency. The list keeps the old main in entry 0 until the PI has proved the target right.
AF_RESULT CAfManager::StateAfJump() {
  if (m_bAbort) {
    m_nJumpStep = 0;
    // Left on, the wait would keep diverting PI codes and ReceivePi could not confirm one again.
    SetPiWait(AF_PI_WAIT_OFF);
    return Result(AF_EVENT_ABORTED);
  }
  switch (m_nJumpStep) {
    case 0:
      m_nJumpTargetCopy = m_nJumpTarget;
      m_nJumpStep = 1;
      [[fallthrough]];
    case 1: {
      DWORD f = m_pList->Freq(m_nJumpTargetCopy);
      if (f == 0) {
        m_nJumpStep = 0;
        return Result(AF_EVENT_FAILED);
      }
      SetPiWait(AF_PI_WAIT_JUMP);
      RdsMan_DecoderStop();
      if (m_pfnAfChg.load()(f, m_bJumpFlag.load())) {
        m_nJumpStep = 2;
        // Set a second time after tuning, which discards a PI that the old station delivered in
        // between.
        SetPiWait(AF_PI_WAIT_JUMP);
        m_nJumpPiWait = 0;
        m_dwWaitTime = AF_PI_WAIT_STEP_MS;
      } else {
        m_nJumpStep = 3;
      }
      RdsMan_DecoderRestart();
      ResetPiFlags();
      return Result(AF_EVENT_NONE);
    }
    case 2: {
      m_nJumpPiWait++;
      WORD seen = PiSeen();
      if (seen != RDS_PI_NONE) {
        // Recorded even if it is the wrong one, so that the candidate search passes this entry
        // over until the record is stale.
        m_pList->SetPi(m_nJumpTargetCopy, seen, Now());
        if (m_pList->PiMatch(seen, m_bRegionalOn.load())) {
          // Has to follow the match, which compares with the old main. SetMain swaps the two
          // entries, so the old main remains as an alternative.
          m_pList->SetMain(m_pList->Freq(m_nJumpTargetCopy), Now());
          m_pfnAfChgEnd.load()(0);
          SetPiWait(AF_PI_WAIT_OFF);
          m_nJumpStep = 0;
          m_nAfIndex = 0;
          return Result(AF_EVENT_DONE);
        }
        m_nJumpStep = 3;
        return Result(AF_EVENT_NONE);
      }
      if (m_nJumpPiWait < AF_PI_WAIT_PASSES) {
        m_dwWaitTime = AF_PI_WAIT_STEP_MS;
        return Result(AF_EVENT_NONE);
      }
      m_nJumpStep = 3;
      // A PI of 0 with the current time marks a try without an answer. Unlike RDS_PI_NONE it does
      // not count as unknown, so the entry is not tried again at once.
      m_pList->SetPi(m_nJumpTargetCopy, 0, Now());
      return Result(AF_EVENT_NONE);
    }
    default: {
      RdsMan_DecoderStop();
      DWORD main = m_pList->MainFreq();
      if (main) m_pfnAfChg.load()(main, 0);
      SetPiWait(AF_PI_WAIT_OFF);
      RdsMan_DecoderRestart();
      ResetPiFlags();
      m_nJumpStep = 0;
      return Result(AF_EVENT_FAILED);
    }
  }
}

AF_RESULT CAfManager::StateWait() {
  if (m_bAbort) {
    m_bWaiting = FALSE;
    return Result(AF_EVENT_ABORTED);
  }
  // The first pass sets the wait and the second reports its end. A message arriving meanwhile
  // wakes the thread and so shortens the wait.
  if (!m_bWaiting) {
    m_dwWaitTime = m_dwWaitDuration;
    m_bWaiting = TRUE;
    return Result(AF_EVENT_NONE);
  }
  m_bWaiting = FALSE;
  return Result(AF_EVENT_DONE);
}

AF_RESULT CAfManager::StateEon() {
  if (m_bAbort) {
    EndEonSwitch();
    SetPiWait(AF_PI_WAIT_OFF);
    return Result(AF_EVENT_ABORTED);
  }
  BOOL requested = m_bEonRequested.load();
  m_bEonListening.store(requested && m_nEonStep == 4);
  // A withdrawn request goes straight to the return step, whatever step was reached.
  if (!requested) m_nEonStep = 5;
  return StateEonStep();
}

// Steps 0 and 1 prepare and measure, 2 and 3 try the candidates in turn, 4 listens and 5 returns
// to the main frequency. Step 6 ends without tuning, since the main frequency was not left.
AF_RESULT CAfManager::StateEonStep() {
  int sens = m_bySensitivity.load();
  int S = sens ? sens : AF_SENSITIVITY_DEFAULT;
  AF_EON_REQUEST& req = m_eonRequest;
  switch (m_nEonStep) {
    case 0:
      RdsMan_SetOtherNetworks(FALSE);
      // PI codes and frequencies of the other network must not enter this station's list.
      // StateStart and StateAfWait allow them again.
      m_bAccept.store(FALSE);
      m_nEonStep = 1;
      return Result(AF_EVENT_NONE);
    case 1: {
      BYTE levels[RDS_NETWORK_AFS] = {};
      if (req.count > RDS_NETWORK_AFS) req.count = RDS_NETWORK_AFS;
      if (m_pfnAfSearch.load()(req.freqs, req.count, levels, 0)) {
        SortByLevel(req.freqs, levels, req.count);
        // After sorting, the usable frequencies are at the front: with S at 30, levels 62, 50 and
        // 41 leave a count of 2.
        int usable = 0;
        while (usable < req.count && levels[usable] >= S + 20) usable++;
        req.count = static_cast<BYTE>(usable);
        if (req.count > 0) {
          m_nEonStep = 2;
          m_nEonCandidate = 0;
          return Result(AF_EVENT_NONE);
        }
      }
      m_nEonStep = 6;
      return Result(AF_EVENT_NONE);
    }
    case 2:
      if (m_nEonCandidate < RDS_NETWORK_AFS && m_nEonCandidate < req.count) {
        RdsMan_DecoderStop();
        if (m_pfnAfChg.load()(req.freqs[m_nEonCandidate], 1)) {
          SetPiWait(AF_PI_WAIT_EON);
          m_nEonPiWait = 0;
          m_dwWaitTime = AF_PI_WAIT_STEP_MS;
          RdsMan_DecoderRestart();
          ResetPiFlags();
          // Steps 3 and 4 go by these flags, so what the main station left in them must not count.
          RdsMan_ResetTpTa();
          m_nEonStep = 3;
          return Result(AF_EVENT_NONE);
        }
      }
      // Reached when the candidates run out, but also when tuning fails. Step 5 then restarts the
      // decoder stopped above.
      m_nEonStep = 5;
      return Result(AF_EVENT_NONE);
    case 3: {
      m_nEonPiWait++;
      WORD seen = PiSeen();
      // The PI has to be exactly the requested one, with no tolerance for the area code. With the
      // right PI but without both flags the wait goes on until its passes are used up.
      if (seen == req.pi && RdsMan_TpTaBothSet()) {
        m_pfnAfChgEnd.load()(1);
        SetPiWait(AF_PI_WAIT_OFF);
        m_nEonStep = 4;
        return Result(AF_EVENT_NONE);
      }
      if ((seen != RDS_PI_NONE && seen != req.pi) || m_nEonPiWait > AF_EON_PI_WAIT_PASSES) {
        m_nEonCandidate++;
        m_nEonStep = 2;
        return Result(AF_EVENT_NONE);
      }
      m_dwWaitTime = AF_PI_WAIT_STEP_MS;
      return Result(AF_EVENT_NONE);
    }
    case 4:
      if (RdsMan_TpTaBothSet()) {
        m_dwWaitTime = AF_PI_WAIT_STEP_MS;
        return Result(AF_EVENT_NONE);
      }
      m_nEonStep = 5;
      return Result(AF_EVENT_NONE);
    case 5: {
      RdsMan_DecoderStop();
      int event = AF_EVENT_FAILED;
      DWORD main = m_pList->MainFreq();
      // Only a successful return gives DONE. Otherwise Transition ends the run, as the main
      // frequency is not tuned in.
      if (main && m_pfnAfChg.load()(main, 0)) {
        m_pfnAfChgEnd.load()(1);
        event = AF_EVENT_DONE;
      }
      SetPiWait(AF_PI_WAIT_OFF);
      RdsMan_DecoderRestart();
      ResetPiFlags();
      EndEonSwitch();
      return Result(event);
    }
    default:
      EndEonSwitch();
      return Result(AF_EVENT_DONE);
  }
}

// Each way out of the EON state comes through here. Resetting the step and the pending flag is
// what lets a later request in.
void CAfManager::EndEonSwitch() {
  RdsMan_SetOtherNetworks(TRUE);
  m_nEonStep = 0;
  m_bEonPending = FALSE;
  m_bEonRequested.store(FALSE);
  m_bEonListening.store(FALSE);
}

// ---- PI and programme-service name ------------------------------------------

BOOL CAfManager::Accepting() const { return m_bAccept.load() && m_nState.load() != AF_STATE_AF_JUMP; }

void CAfManager::ResetPiPs() {
  CRdsLock lock(m_csPiPs);
  m_wPiCandidate = RDS_PI_NONE;
  m_byPiCount = 0;
  m_bFastPi = FALSE;
  m_bPiConfirmed = FALSE;
  m_wPiSeen = RDS_PI_NONE;
  m_nPiWait = AF_PI_WAIT_OFF;
  memset(m_aPsAssembly, 0, sizeof(m_aPsAssembly));
  memset(m_aPsCandidate, 0, sizeof(m_aPsCandidate));
  memset(m_aPsConfirmed, 0, sizeof(m_aPsConfirmed));
  m_byPsCount = 0;
  m_bPsValid = FALSE;
  m_bPsNew = FALSE;
}

// Unlike ResetPiPs this keeps the candidate and the station name; the PI only has to be confirmed
// afresh after retuning.
void CAfManager::ResetPiFlags() {
  CRdsLock lock(m_csPiPs);
  m_byPiCount = 0;
  m_bFastPi = FALSE;
  m_bPiConfirmed = FALSE;
}

void CAfManager::SetPiWait(int wait) {
  CRdsLock lock(m_csPiPs);
  m_nPiWait = wait;
  // Cleared when a wait begins, so that PiSeen reports only what arrived since then.
  if (wait != AF_PI_WAIT_OFF) m_wPiSeen = RDS_PI_NONE;
}

int CAfManager::PiWait() {
  CRdsLock lock(m_csPiPs);
  return m_nPiWait;
}

WORD CAfManager::PiSeen() {
  CRdsLock lock(m_csPiPs);
  return m_wPiSeen;
}

void CAfManager::ClearLiveList() { m_pList->Clear(); }

void CAfManager::ReceivePi(WORD pi) {
  CRdsLock lock(m_csPiPs);
  // During a jump or a switch the PI answers the question which station this is. It goes to the
  // waiting step and does not count towards confirmation.
  if (m_nPiWait != AF_PI_WAIT_OFF) {
    m_wPiSeen = pi;
    return;
  }
  if (!Accepting()) return;
  if (pi != m_wPiCandidate) {
    m_wPiCandidate = pi;
    m_byPiCount = 0;
    m_bFastPi = FALSE;
    m_bPiConfirmed = FALSE;
  }
  if (m_byPiCount < RDS_CONFIRM_HELD) m_byPiCount++;
  if (m_byPiCount >= RDS_CONFIRM_FAST) m_bFastPi = TRUE;
  // The held count has to lie above the confirming one; then further repeats of the same PI do not
  // meet this test and the main PI is recorded once per confirmation.
  if (m_byPiCount == RDS_CONFIRM_NORMAL) {
    m_bPiConfirmed = TRUE;
    m_byPiCount = RDS_CONFIRM_HELD;
    // The list's lock is taken inside m_csPiPs, so code holding the list's lock must not call into
    // this part.
    m_pList->SetMainPi(pi, Now());
  }
}

void CAfManager::ReceivePsSegment(BYTE address, BYTE c1, BYTE c2) {
  CRdsLock lock(m_csPiPs);
  // Segment 2, for example, fills characters 4 and 5.
  int pos = 2 * (address & 3);
  m_aPsAssembly[pos] = static_cast<char>(c1);
  m_aPsAssembly[pos + 1] = static_cast<char>(c2);
  for (char c : m_aPsAssembly) {
    // A zero marks a segment not yet received. The four may come in any order.
    if (c == 0) return;
  }
  if (memcmp(m_aPsAssembly, m_aPsCandidate, RDS_PS_LEN) != 0) {
    memcpy(m_aPsCandidate, m_aPsAssembly, RDS_PS_LEN);
    m_byPsCount = 0;
    m_bPsValid = FALSE;
    m_bPsNew = FALSE;
  }
  if (m_byPsCount < RDS_CONFIRM_HELD) m_byPsCount++;
  // The next count needs all four segments again, so one late segment cannot count the same name
  // twice.
  memset(m_aPsAssembly, 0, sizeof(m_aPsAssembly));
  if (m_byPsCount < RDS_PS_CONFIRM) return;
  m_byPsCount = RDS_CONFIRM_HELD;
  if (memcmp(m_aPsCandidate, m_aPsConfirmed, RDS_PS_LEN) == 0) {
    // The confirmed name again after another candidate interrupted it: it
    // is valid again (it was cleared with the interruption).
    if (!m_bPsValid) {
      m_bPsValid = TRUE;
      m_bPsNew = TRUE;
    }
    return;
  }
  memcpy(m_aPsConfirmed, m_aPsCandidate, RDS_PS_LEN);
  // During an other-network announcement the name is the other network's:
  // saved now, it would become the name of this network's record. (After a
  // jump the name is this network's own, and only a copy made then keeps a
  // name first confirmed during the jump.)
  if (m_nState.load() != AF_STATE_EON) m_pList->SetName(m_aPsConfirmed);
  m_bPsValid = TRUE;
  m_bPsNew = TRUE;
}

void CAfManager::ReceiveAfCodes(BYTE c1, BYTE c2) {
  if (!Accepting()) return;
  LONG now = Now();
  if (c1 >= RDS_AF_FIRST_FM && c1 <= RDS_AF_LAST_FM) {
    m_pList->AddAf(c1 * RDS_AF_FM_STEP + RDS_AF_FM_BASE, now);
  } else if (c1 == RDS_AF_NONE || c1 == RDS_AF_LFMF_FOLLOWS) {
    return;
  }
  if (c2 >= RDS_AF_FIRST_FM && c2 <= RDS_AF_LAST_FM) m_pList->AddAf(c2 * RDS_AF_FM_STEP + RDS_AF_FM_BASE, now);
}

void CAfManager::EonAfUpdate(WORD piOn, DWORD freq) {
  if (!Accepting()) return;
  LONG now = Now();
  WithPool([&](CNetworkPool* pool) { return pool->OtherNetworkUpdate(piOn, freq, now); });
}

BOOL CAfManager::GetPi(BOOL bFast, WORD* pPi) {
  CRdsLock lock(m_csPiPs);
  // The fast answer needs fewer repeats than the confirmed one. On failure the caller's value is
  // left untouched.
  if (!(bFast ? m_bFastPi : m_bPiConfirmed)) return FALSE;
  *pPi = m_wPiCandidate;
  return TRUE;
}

BOOL CAfManager::CheckNewPs() {
  CRdsLock lock(m_csPiPs);
  return m_bPsNew;
}

BOOL CAfManager::GetPs(char ps[RDS_PS_LEN]) {
  CRdsLock lock(m_csPiPs);
  if (!m_bPsValid) {
    memset(ps, 0, RDS_PS_LEN);
    return FALSE;
  }
  memcpy(ps, m_aPsConfirmed, RDS_PS_LEN);
  // Fetching the name clears the mark, so CheckNewPs reports a name until it has been read once.
  m_bPsNew = FALSE;
  return TRUE;
}

// ---- Network pool and stored networks --------------------------------------

BOOL CAfManager::LoadNetworkPool(BYTE bands, BYTE presets, BOOL reset) {
  CNetworkPool* pool = new (std::nothrow) CNetworkPool(bands, presets);
  if (!pool) return FALSE;
  BOOL result = FALSE;
  // The pool is filled before other threads can reach it; the lock covers only the exchange. If
  // loading fails or a reset is wanted, it starts cleared.
  if (!reset) result = pool->Load();
  if (!result) result = pool->Clear();
  CNetworkPool* old;
  {
    CRdsLock lock(m_csPool);
    old = m_pPool;
    m_pPool = pool;
  }
  delete old;
  return result;
}

BOOL CAfManager::HasPool() {
  CRdsLock lock(m_csPool);
  return m_pPool != NULL;
}

BOOL CAfManager::SaveNetworkPool() {
  return WithPool([](CNetworkPool* pool) { return pool->Save(); });
}

BOOL CAfManager::ReleaseNetwork() {
  // StateStart alone reads these flags, so the running list is unaffected until the next start.
  m_bBandSelected.store(FALSE);
  m_bPresetSelected.store(FALSE);
  return TRUE;
}

BOOL CAfManager::LoadBandNetwork(DWORD index, DWORD* pFreq, char* pName) {
  // The index is stored before the flag, so that StateStart does not pair the new selection with
  // an old index. This only selects the record and reads its details; the live list is filled at
  // the next start.
  m_dwBandIndex.store(index);
  m_bBandSelected.store(TRUE);
  m_bPresetSelected.store(FALSE);
  return WithPool([&](CNetworkPool* pool) { return pool->BandInfo(index, pFreq, pName); });
}

BOOL CAfManager::LoadPresetNetwork(DWORD index, DWORD* pFreq, char* pName) {
  m_dwPresetIndex.store(index);
  m_bPresetSelected.store(TRUE);
  m_bBandSelected.store(FALSE);
  return WithPool([&](CNetworkPool* pool) { return pool->PresetInfo(index, pFreq, pName); });
}

BOOL CAfManager::SaveBandNetwork(DWORD index) {
  return WithPool([&](CNetworkPool* pool) { return pool->LiveToBand(index, m_pList); });
}

BOOL CAfManager::SavePresetNetwork(DWORD index) {
  return WithPool([&](CNetworkPool* pool) { return pool->LiveToPreset(index, m_pList); });
}

BOOL CAfManager::GetPresetNetworkInfo(DWORD index, DWORD* pFreq, char* pName) {
  // Unlike LoadPresetNetwork this leaves the selection for the next start alone.
  return WithPool([&](CNetworkPool* pool) { return pool->PresetInfo(index, pFreq, pName); });
}

BOOL CAfManager::ResetPresetNetwork(DWORD index) {
  return WithPool([&](CNetworkPool* pool) { return pool->ResetPreset(index); });
}
