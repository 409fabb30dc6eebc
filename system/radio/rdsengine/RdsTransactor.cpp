/*
 * Holds the values from received groups and gives them out only once they have proved themselves.
 * Flags and PTY need a run of equal receptions and expire with age, radiotext must be complete,
 * and the clock must be in range. Other networks sit in a table keyed by PI, where a confirmed
 * announcement becomes a request to the AF manager. The parser writes and callers read, with a
 * critical section in each object between them. Entry ages and hold-offs use the manager's
 * seconds, flag ages GetTickCount.
 */
#include "RdsTransactor.h"

#include <string.h>

#include "AfManager.h"
#include "RdsManager.h"

// ---- TP, TA, M/S and PTY ---------------------------------------------------

CRdsTransactorFlag::CRdsTransactorFlag(BYTE fast, BYTE normal, DWORD noneValue)
    : m_byFast(fast), m_byNormal(normal), m_dwNone(noneValue) {
  Reset();
}

void CRdsTransactorFlag::Reset() {
  CRdsLock lock(m_cs);
  m_dwValue = m_dwNone;
  m_byCount = 0;
  m_bFast = FALSE;
  m_bNormal = FALSE;
  m_dwLastTick = 0;
}

// A different value starts the run again, so one wrong reception costs the whole confirmation.
// With fast 2 and normal 3, the second equal value sets the fast flag and the third sets both. The
// count stops at RDS_CONFIRM_HELD and so cannot overflow.
void CRdsTransactorFlag::Receive(DWORD value) {
  CRdsLock lock(m_cs);
  m_dwLastTick = GetTickCount();
  if (value != m_dwValue) {
    m_dwValue = value;
    m_byCount = 0;
    m_bFast = FALSE;
    m_bNormal = FALSE;
  }
  if (m_byCount < RDS_CONFIRM_HELD) m_byCount++;
  if (m_byCount >= m_byFast) m_bFast = TRUE;
  if (m_byCount >= m_byNormal) {
    m_bFast = TRUE;
    m_bNormal = TRUE;
    m_byCount = RDS_CONFIRM_HELD;
  }
}

// Also does the expiry: a confirmed value not received for RDS_CONFIRM_MAX_AGE_MS is dropped here
// and needs a new run. *pValue is written only when the result is TRUE.
BOOL CRdsTransactorFlag::Get(BOOL bFast, DWORD* pValue) {
  CRdsLock lock(m_cs);
  BOOL flag = bFast ? m_bFast : m_bNormal;
  if (!flag) return FALSE;
  if (GetTickCount() - m_dwLastTick <= RDS_CONFIRM_MAX_AGE_MS) {
    *pValue = m_dwValue;
    return TRUE;
  }
  m_dwValue = 0;
  m_byCount = 0;
  m_bFast = FALSE;
  m_bNormal = FALSE;
  m_dwLastTick = 0;
  return FALSE;
}

BOOL CRdsTransactorPty::GetPty(BOOL bFast, BYTE* pPty) {
  DWORD value = 0;
  // A value outside the PTY range counts as none, and *pPty stays as it was.
  if (!Get(bFast, &value) || value >= RDS_PTY_COUNT) return FALSE;
  *pPty = static_cast<BYTE>(value);
  return TRUE;
}

// ---- Radiotext -------------------------------------------------------------

CRdsTransactorRt::CRdsTransactorRt() { Reset(); }

void CRdsTransactorRt::Reset() {
  CRdsLock lock(m_cs);
  memset(m_aDisplay, 0, sizeof(m_aDisplay));
  memset(m_aBuf, 0, sizeof(m_aBuf));
  m_byFlag = RDS_RT_FLAG_NONE;
  m_bValid = FALSE;
  m_bNew = FALSE;
  m_dwCountdown = 0;
}

void CRdsTransactorRt::SegmentA(BYTE flag, BYTE segment, WORD c, WORD d) {
  const BYTE chars[4] = {HIBYTE(c), LOBYTE(c), HIBYTE(d), LOBYTE(d)};
  Store(flag & 1, 4 * (segment & 0x0F), chars, 4, RDS_RT_LEN - 1);
}

void CRdsTransactorRt::SegmentB(BYTE flag, BYTE segment, WORD d) {
  const BYTE chars[2] = {HIBYTE(d), LOBYTE(d)};
  Store(flag & 1, 2 * (segment & 0x0F), chars, 2, RDS_RT_B_LEN - 1);
}

// Collects segments in any order in the buffer of their A/B flag. Any segment renews the timeout,
// and a changed flag means a new text, so that flag's buffer starts empty.
void CRdsTransactorRt::Store(BYTE flag, int pos, const BYTE* chars, int n, int last) {
  CRdsLock lock(m_cs);
  m_dwCountdown = RDS_RT_TIMEOUT_SEC;
  if (flag != m_byFlag) {
    m_byFlag = flag;
    memset(m_aBuf[flag], 0, RDS_RT_LEN);
  }
  BYTE* buf = m_aBuf[flag];
  memcpy(buf + pos, chars, n);

  // A zero is a character not yet received and leaves len at -1. The text is complete at a
  // carriage return, which is not part of it, or when all places up to last are filled: H, I, CR
  // gives length 2.
  int len = -1;
  for (int i = 0; i <= last && buf[i] != 0; i++) {
    if (buf[i] == RDS_RT_CR) {
      len = i;
      break;
    }
    if (i == last) len = last + 1;
  }
  if (len < 0) return;
  BYTE text[RDS_RT_LEN] = {};
  memcpy(text, buf, len);
  // The text is padded with zeros, so comparing the full length also finds a shorter text. A
  // repeated text is not reported as new.
  if (memcmp(text, m_aDisplay, RDS_RT_LEN) != 0) {
    memcpy(m_aDisplay, text, RDS_RT_LEN);
    m_bValid = TRUE;
    m_bNew = TRUE;
  }
  // The next text has to arrive completely again, so that old and new characters do not mix.
  memset(buf, 0, RDS_RT_LEN);
}

void CRdsTransactorRt::Tick() {
  CRdsLock lock(m_cs);
  if (m_dwCountdown) m_dwCountdown--;
  if (m_dwCountdown == 0) {
    // Also before the first radiotext: the front-end learns within a second
    // that the new station has no text.
    memset(m_aDisplay, 0, sizeof(m_aDisplay));
    m_bNew = TRUE;
  }
}

BOOL CRdsTransactorRt::CheckNew() {
  CRdsLock lock(m_cs);
  return m_bNew;
}

BOOL CRdsTransactorRt::Get(char rt[RDS_RT_LEN]) {
  CRdsLock lock(m_cs);
  if (!m_bValid) {
    memset(rt, 0, RDS_RT_LEN);
    return FALSE;
  }
  memcpy(rt, m_aDisplay, RDS_RT_LEN);
  m_bNew = FALSE;
  return TRUE;
}

// ---- Clock -----------------------------------------------------------------

CRdsTransactorCt::CRdsTransactorCt()
    : m_time{}, m_date{}, m_bValid(FALSE), m_pfnNotify(NULL), m_lLastMjd(-1), m_nLastHour(-1), m_nLastMinute(-1) {}

void CRdsTransactorCt::ResetValid() {
  CRdsLock lock(m_cs);
  m_bValid = FALSE;
}

void CRdsTransactorCt::SetCallback(PFN_RDS_CT_NOTIFY pfn) {
  CRdsLock lock(m_cs);
  m_pfnNotify = pfn;
}

// Integer form of the usual MJD conversion, with years counted from 1900 and Monday as 1. For
// 60000: yp = 122, yDays = 44560, mp = 15 and day = 484 - 459 = 25; k = 1 makes it year 123, month
// 2, so 25 February 2023, weekday 6. Day 0 stands for no date and gives zeros.
CT_DATE CRdsTransactorCt::DateOfMjd(long mjd) {
  CT_DATE date = {};
  if (mjd == 0) return date;
  double d = static_cast<double>(mjd);
  long yp = static_cast<long>((d - 15078.2) / 365.25);
  long yDays = static_cast<long>(yp * 365.25);
  long mp = static_cast<long>((d - 14956.1 - yDays) / 30.6001);
  long day = mjd - 14956 - yDays - static_cast<long>(mp * 30.6001);
  long k = (mp == 14 || mp == 15) ? 1 : 0;
  date.year = static_cast<BYTE>(yp + k);
  date.month = static_cast<BYTE>(mp - 1 - 12 * k);
  date.day = static_cast<BYTE>(day);
  date.weekday = static_cast<BYTE>(((mjd + 2) % 7 + 7) % 7 + 1);
  return date;
}

void CRdsTransactorCt::Receive(DWORD mjdIn, int hour, int minute, BYTE offset) {
  PFN_RDS_CT_NOTIFY pfn = NULL;
  CT_TIME time;
  CT_DATE date;
  {
    CRdsLock lock(m_cs);
    // Cleared first, so that a rejected group also withdraws the time held before.
    m_bValid = FALSE;
    BOOL negative = (offset & 0x20) != 0;
    // Bit 5 of the offset is the sign and the low five bits count half hours, at most 24, which is
    // 12 hours.
    int halfHours = offset & 0x1F;
    if (mjdIn == 0 && hour == 0 && minute == 0 && !negative && halfHours == 0) return;
    if (hour > 23 || minute > 59 || halfHours > 24) return;

    long mjd = static_cast<long>(mjdIn);
    int h = halfHours / 2;
    // An odd count moves the minutes by 30 and may carry an hour. 23:45 with +3 gives minute 15
    // and hour 25, then 01:15 on the next day; 00:10 with -3 gives minute 40 and hour -2, then
    // 22:40 on the day before.
    if (halfHours & 1) {
      if (!negative) {
        if (minute < 30) {
          minute += 30;
          hour += h;
        } else {
          minute -= 30;
          hour += h + 1;
        }
      } else {
        if (minute >= 30) {
          minute -= 30;
          hour -= h;
        } else {
          minute += 30;
          hour -= h + 1;
        }
      }
    } else {
      hour += negative ? -h : h;
    }
    // Whole-hour offsets cross midnight as the half-hour ones do.
    if (hour >= 24) {
      hour -= 24;
      mjd++;
    } else if (hour < 0) {
      hour += 24;
      mjd--;
    }

    if (mjd == 0) {
      m_date = CT_DATE{};
      m_lLastMjd = 0;
    } else if (mjd != m_lLastMjd) {
      m_date = DateOfMjd(mjd);
      m_lLastMjd = mjd;
    }
    if (hour == m_nLastHour && minute == m_nLastMinute) {
      // The same time again: still valid, but nobody is told twice.
      m_bValid = TRUE;
      return;
    }
    m_time.hour = static_cast<BYTE>(hour);
    m_time.minute = static_cast<BYTE>(minute);
    m_nLastHour = hour;
    m_nLastMinute = minute;
    m_bValid = TRUE;
    pfn = m_pfnNotify;
    time = m_time;
    date = m_date;
  }
  // Called after the lock is released, with copies, so a slow callback does not hold up other
  // threads.
  if (pfn) pfn(time, date);
}

BOOL CRdsTransactorCt::Get(CT_TIME* pTime, CT_DATE* pDate) {
  CRdsLock lock(m_cs);
  if (!m_bValid) return FALSE;
  if (pTime) *pTime = m_time;
  if (pDate) *pDate = m_date;
  return TRUE;
}

// Reports the held time again on request and returns the callback's result, or 0 without a valid
// time or a callback.
int CRdsTransactorCt::Notify() {
  PFN_RDS_CT_NOTIFY pfn;
  CT_TIME time;
  CT_DATE date;
  {
    CRdsLock lock(m_cs);
    if (!m_bValid || !m_pfnNotify) return 0;
    pfn = m_pfnNotify;
    time = m_time;
    date = m_date;
  }
  return pfn(time, date);
}

// ---- Other networks ----------------------------------------------------------

namespace {

// RDS_PI_NONE marks a free entry. A hold-off of -1 lies before any second count, so it blocks
// nothing.
void ClearEntry(RDS_EON_ENTRY* e, CAfManager* pAfMan) {
  memset(e, 0, sizeof(*e));
  e->pi = RDS_PI_NONE;
  e->lastUpdate = -1;
  e->taHoldOff = -1;
  e->pAfMan = pAfMan;
}

BOOL IsFmCode(BYTE code) { return code >= RDS_AF_FIRST_FM && code <= RDS_AF_LAST_FM; }

}  // namespace

CRdsTransactorEon::CRdsTransactorEon(CAfManager* pAfMan) : m_bEnabled(TRUE), m_pAfMan(pAfMan) { Reset(); }

void CRdsTransactorEon::Reset() {
  CRdsLock lock(m_cs);
  for (RDS_EON_ENTRY& e : m_aEntries) ClearEntry(&e, m_pAfMan);
}

// Switching off only stops new data: the entries stay and GetEntry still returns them.
void CRdsTransactorEon::SetEnabled(BOOL on) {
  CRdsLock lock(m_cs);
  m_bEnabled = on;
}

BOOL CRdsTransactorEon::IsEnabled() const { return m_bEnabled; }

RDS_EON_ENTRY* CRdsTransactorEon::Find(WORD piOn) {
  for (RDS_EON_ENTRY& e : m_aEntries) {
    if (e.pi == piOn) return &e;
  }
  return NULL;
}

void CRdsTransactorEon::HoldOff(WORD piOn) {
  CRdsLock lock(m_cs);
  RDS_EON_ENTRY* e = PiUsable(piOn) ? Find(piOn) : NULL;
  if (e) e->taHoldOff = static_cast<LONG>(RdsMan_Seconds()) + RDS_EON_TA_HOLDOFF_SEC;
}

// Gives out a copy, since the entry itself may change or be replaced once the lock is gone.
BOOL CRdsTransactorEon::GetEntry(WORD piOn, RDS_EON_ENTRY* pEntry) {
  if (!PiUsable(piOn)) return FALSE;
  CRdsLock lock(m_cs);
  RDS_EON_ENTRY* e = Find(piOn);
  if (!e) return FALSE;
  *pEntry = *e;
  return TRUE;
}

void CRdsTransactorEon::Receive14A(WORD piOn, BYTE tpOn, BYTE variant, WORD info) {
  CRdsLock lock(m_cs);
  if (!m_bEnabled || !PiUsable(piOn)) return;
  ReceiveTp(piOn, tpOn);
  // Variant 4 holds two codes of the other network. A first code that means no frequency, or that
  // an LF/MF one follows, rules out the second as an FM code; any other non-FM first code is
  // skipped.
  if (variant == 4) {
    BYTE first = HIBYTE(info);
    if (IsFmCode(first)) {
      ReceiveAf(piOn, first);
    } else if (first == RDS_AF_NONE || first == RDS_AF_LFMF_FOLLOWS) {
      return;
    }
    if (IsFmCode(LOBYTE(info))) ReceiveAf(piOn, LOBYTE(info));
  } else if (variant >= 5 && variant <= 8) {
    if (IsFmCode(LOBYTE(info))) ReceiveAf(piOn, LOBYTE(info));
  }
}

void CRdsTransactorEon::Receive14B(WORD piOn, BYTE tpOn, BYTE taOn) {
  CRdsLock lock(m_cs);
  if (!m_bEnabled || !PiUsable(piOn)) return;
  ReceiveTp(piOn, tpOn);
  ReceiveTa(piOn, taOn);
}

// The only place that gives a network an entry: its own, else a free one, else the one updated
// longest ago, cleared first so that no flags or frequencies of the old network remain. TP and TA
// of a network without an entry are ignored.
void CRdsTransactorEon::ReceiveAf(WORD piOn, BYTE code) {
  DWORD f = static_cast<DWORD>(code) * RDS_AF_FM_STEP + RDS_AF_FM_BASE;
  LONG now = static_cast<LONG>(RdsMan_Seconds());
  RDS_EON_ENTRY* e = Find(piOn);
  if (!e) e = Find(RDS_PI_NONE);
  if (!e) {
    e = &m_aEntries[0];
    for (RDS_EON_ENTRY& cand : m_aEntries) {
      if (cand.lastUpdate < e->lastUpdate) e = &cand;
    }
    ClearEntry(e, m_pAfMan);
  }
  e->pi = piOn;
  e->lastUpdate = now;
  BOOL present = FALSE;
  for (int i = 0; i < e->afCount; i++) present |= e->af[i] == f;
  if (!present) {
    if (e->afCount == RDS_NETWORK_AFS) {
      // A full list drops its oldest frequency and appends the new one.
      memmove(&e->af[0], &e->af[1], (RDS_NETWORK_AFS - 1) * sizeof(DWORD));
      e->af[RDS_NETWORK_AFS - 1] = f;
    } else {
      e->af[e->afCount++] = f;
    }
  }
  if (RdsMan_EonOn() && m_pAfMan) m_pAfMan->EonAfUpdate(piOn, f);
}

void CRdsTransactorEon::ReceiveTp(WORD piOn, BYTE tpOn) {
  RDS_EON_ENTRY* e = Find(piOn);
  if (!e) return;
  if (tpOn != e->tp) {
    e->tp = tpOn;
    e->tpCount = 0;
    e->tpConfirmed = FALSE;
  }
  if (e->tpCount < RDS_CONFIRM_HELD) e->tpCount++;
  if (e->tpCount >= RDS_CONFIRM_FAST) {
    e->tpCount = RDS_CONFIRM_HELD;
    e->tpConfirmed = TRUE;
  }
}

void CRdsTransactorEon::ReceiveTa(WORD piOn, BYTE taOn) {
  RDS_EON_ENTRY* e = Find(piOn);
  if (!e) return;
  LONG now = static_cast<LONG>(RdsMan_Seconds());
  // During the hold-off the run is kept at zero, so TA must be confirmed afresh afterwards.
  if (now < e->taHoldOff) {
    e->ta = 0;
    e->taCount = 0;
    return;
  }
  if (taOn != e->ta) {
    e->ta = taOn;
    e->taCount = 0;
  }
  if (e->taCount < RDS_CONFIRM_HELD) e->taCount++;
  if (e->taCount >= RDS_CONFIRM_FAST) e->taCount = RDS_CONFIRM_HELD;
  // Only a confirmed TA of 1 goes on. Whether or not a request follows, the run is cleared below,
  // so the next attempt needs a full run of receptions again.
  if (e->taCount != RDS_CONFIRM_HELD || e->ta != 1) return;

  // A request needs both settings on, a confirmed TP of 1 and at least one known frequency to tune
  // to.
  if (RdsMan_TaOn() && RdsMan_EonOn() && e->tpConfirmed && e->tp == 1 && PiUsable(e->pi) && e->af[0] != 0) {
    // The hold-off starts when the AF manager takes the request (HoldOff):
    // one it drops, outside its AF states, is asked again.
    e->ta = 0;
    e->taCount = 0;
    if (m_pAfMan) m_pAfMan->PostEonRequest(e->pi, e->af, e->afCount);
    return;
  }
  e->ta = 0;
  e->taCount = 0;
}
