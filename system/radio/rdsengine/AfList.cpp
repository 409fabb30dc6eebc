/*
 * Keeps one station's frequencies in a fixed record, with the main frequency in entry 0 and its
 * alternatives behind it. Two free functions work on a bare record without a lock, while the class
 * methods lock around their own record. PickCandidate sorts the alternatives by level, so an index
 * taken before that call may name another entry afterwards. It calls PiMatch and IsStale with the
 * lock held, so the lock has to be re-entrant.
 */
#include "AfList.h"

#include <string.h>

namespace {

void ClearEntry(RDS_AF_ENTRY* e) {
  e->freq = 0;
  e->pi = RDS_PI_NONE;
  e->level = 0;
  e->pad = 0;
  e->piTime = -1;
  e->seenTime = -1;
}

RDS_AF_ENTRY NewEntry(DWORD freq, LONG now) {
  RDS_AF_ENTRY e;
  ClearEntry(&e);
  e.freq = freq;
  e.seenTime = now;
  return e;
}

}  // namespace

void RdsNetworkClear(RDS_NETWORK* nw) {
  memset(nw, 0, sizeof(*nw));
  for (RDS_AF_ENTRY& e : nw->af) ClearEntry(&e);
}

void RdsNetworkAddAf(RDS_NETWORK* nw, DWORD freq, LONG now) {
  if (nw->count > RDS_NETWORK_AFS) nw->count = RDS_NETWORK_AFS;
  // SetMain fills entry 0 but leaves a count of 0 as it is. The first differing frequency makes
  // that entry count: with 9800 as main, adding 10120 sets the count to 1, stores 10120 in entry 1
  // and ends with a count of 2.
  if (nw->count == 0) {
    if (freq == nw->af[0].freq) {
      nw->af[0].seenTime = now;
      return;
    }
    nw->count = 1;
  }
  for (int i = 0; i < nw->count; i++) {
    if (nw->af[i].freq == freq) {
      nw->af[i].seenTime = now;
      return;
    }
  }
  // A full list gives up its last entry for the newcomer.
  if (nw->count == RDS_NETWORK_AFS) {
    nw->af[RDS_NETWORK_AFS - 1] = NewEntry(freq, now);
  } else {
    nw->af[nw->count++] = NewEntry(freq, now);
  }
}

CAfList::CAfList() { RdsNetworkClear(&m_rec); }

void CAfList::Clear() {
  CRdsLock lock(m_cs);
  RdsNetworkClear(&m_rec);
}

BOOL CAfList::SetMain(DWORD freq, LONG now) {
  if (freq == 0) return FALSE;
  CRdsLock lock(m_cs);
  for (int i = 1; i < m_rec.count; i++) {
    if (m_rec.af[i].freq == freq) {
      RDS_AF_ENTRY t = m_rec.af[0];
      m_rec.af[0] = m_rec.af[i];
      m_rec.af[i] = t;
      return TRUE;
    }
  }
  // The old main stays as an alternative if there is room: with a count of 3 it goes to entry 3.
  // With a count of 0 or a full list it is simply replaced.
  if (m_rec.count >= 1 && m_rec.count < RDS_NETWORK_AFS) m_rec.af[m_rec.count++] = m_rec.af[0];
  m_rec.af[0] = NewEntry(freq, now);
  return TRUE;
}

void CAfList::AddAf(DWORD freq, LONG now) {
  CRdsLock lock(m_cs);
  RdsNetworkAddAf(&m_rec, freq, now);
}

BOOL CAfList::SetLevel(int i, BYTE level) {
  CRdsLock lock(m_cs);
  if (!InRange(i)) return FALSE;
  m_rec.af[i].level = level;
  return TRUE;
}

BOOL CAfList::SetPi(int i, WORD pi, LONG now) {
  CRdsLock lock(m_cs);
  if (!InRange(i)) return FALSE;
  m_rec.af[i].pi = pi;
  m_rec.af[i].piTime = now;
  return TRUE;
}

DWORD CAfList::Freq(int i) {
  CRdsLock lock(m_cs);
  return InRange(i) ? m_rec.af[i].freq : 0;
}

WORD CAfList::Pi(int i) {
  CRdsLock lock(m_cs);
  return InRange(i) ? m_rec.af[i].pi : 0;
}

BYTE CAfList::Level(int i) {
  CRdsLock lock(m_cs);
  return InRange(i) ? m_rec.af[i].level : 0;
}

LONG CAfList::PiTime(int i) {
  CRdsLock lock(m_cs);
  return InRange(i) ? m_rec.af[i].piTime : -1;
}

BYTE CAfList::Count() {
  CRdsLock lock(m_cs);
  return m_rec.count;
}

DWORD CAfList::MainFreq() {
  CRdsLock lock(m_cs);
  return m_rec.af[0].freq;
}

WORD CAfList::MainPi() {
  CRdsLock lock(m_cs);
  return m_rec.af[0].pi;
}

void CAfList::SetMainPi(WORD pi, LONG now) {
  CRdsLock lock(m_cs);
  m_rec.af[0].pi = pi;
  m_rec.af[0].piTime = now;
}

void CAfList::SetName(const char name[RDS_PS_LEN]) {
  CRdsLock lock(m_cs);
  memcpy(m_rec.name, name, RDS_PS_LEN);
}

void CAfList::GetName(char name[RDS_PS_LEN]) {
  CRdsLock lock(m_cs);
  memcpy(name, m_rec.name, RDS_PS_LEN);
}

BOOL CAfList::PiMatch(WORD pi, BOOL regional) {
  CRdsLock lock(m_cs);
  // With main 0xD318, a PI of 0xD218 differs only in the area bits and matches unless regional is
  // set; 0xD219 never matches.
  WORD main = m_rec.af[0].pi;
  if (pi == main) return TRUE;
  // Only the area coverage code (bits 11-8) may differ, and only while
  // regional programmes are not asked for.
  if ((pi ^ main) & ~0x0F00) return FALSE;
  return !regional;
}

BOOL CAfList::IsStale(int i, LONG now) {
  CRdsLock lock(m_cs);
  if (!InRange(i)) return FALSE;
  LONG t = m_rec.af[i].piTime;
  return t == -1 || now - t > RDS_AF_STALE_SEC;
}

BOOL CAfList::Usable(int i, BOOL regional, LONG now) {
  return m_rec.af[i].pi == RDS_PI_NONE || PiMatch(m_rec.af[i].pi, regional) || IsStale(i, now);
}

BOOL CAfList::PickCandidate(BOOL regional, LONG now, int* pIndex) {
  CRdsLock lock(m_cs);
  int n = m_rec.count;
  // Selection by highest level; of equal levels the earlier stays first.
  for (int i = 1; i < n - 1; i++) {
    int best = i;
    for (int j = i + 1; j < n; j++) {
      if (m_rec.af[j].level > m_rec.af[best].level) best = j;
    }
    if (best != i) {
      RDS_AF_ENTRY chosen = m_rec.af[best];
      // Shifting the entries between, instead of swapping, keeps equal levels in order: 30, 50, 40
      // becomes 50, 30, 40 and then 50, 40, 30.
      memmove(&m_rec.af[i + 1], &m_rec.af[i], (best - i) * sizeof(RDS_AF_ENTRY));
      m_rec.af[i] = chosen;
    }
  }
  for (int i = 1; i < n; i++) {
    if (Usable(i, regional, now)) {
      *pIndex = i;
      return TRUE;
    }
  }
  *pIndex = 0;
  return FALSE;
}

int CAfList::PickPruningVictim() {
  CRdsLock lock(m_cs);
  int victim = 0;
  for (int i = 1; i < m_rec.count; i++) {
    if (victim == 0) {
      victim = i;
      continue;
    }
    const RDS_AF_ENTRY& e = m_rec.af[i];
    const RDS_AF_ENTRY& v = m_rec.af[victim];
    // The entry longest unannounced goes first, and of equal times the weaker one. Without
    // alternatives the result stays 0, which Remove refuses.
    if (e.seenTime < v.seenTime || (e.seenTime == v.seenTime && e.level < v.level)) victim = i;
  }
  return victim;
}

BOOL CAfList::Remove(int i) {
  CRdsLock lock(m_cs);
  if (i < 1 || i >= m_rec.count) return FALSE;
  memmove(&m_rec.af[i], &m_rec.af[i + 1], (m_rec.count - 1 - i) * sizeof(RDS_AF_ENTRY));
  ClearEntry(&m_rec.af[m_rec.count - 1]);
  m_rec.count--;
  return TRUE;
}

void CAfList::CopyFrom(const RDS_NETWORK& nw) {
  CRdsLock lock(m_cs);
  m_rec = nw;
}

void CAfList::CopyTo(RDS_NETWORK* nw) {
  CRdsLock lock(m_cs);
  *nw = m_rec;
}
