/*
 * Keeps one network record per band and per preset in two arrays and copies records to and from
 * the live alternative-frequency list. The public band and preset calls pick the array and its
 * count, and three shared helpers check the index, take the lock and do the copy. Records are read
 * and written under m_cs; the pointers and counts are tested before it, as they stay the same from
 * construction to destruction. An array that could not be allocated stays null, and calls that
 * need it return FALSE.
 */
#include "NetworkPool.h"

#include <string.h>

#include <new>

// The sizes come from the parameters: m_byBands and m_byPresets are declared after the pointers,
// so they are not set yet when the arrays are allocated.
CNetworkPool::CNetworkPool(BYTE bands, BYTE presets)
    : bandNwp(new (std::nothrow) RDS_NETWORK[bands]()),
      presetNwp(new (std::nothrow) RDS_NETWORK[presets]()),
      m_byBands(bands),
      m_byPresets(presets) {}

CNetworkPool::~CNetworkPool() {
  delete[] bandNwp;
  delete[] presetNwp;
}

BOOL CNetworkPool::Clear() {
  if (!bandNwp || !presetNwp) return FALSE;
  CRdsLock lock(m_cs);
  for (int i = 0; i < m_byBands; i++) RdsNetworkClear(&bandNwp[i]);
  for (int i = 0; i < m_byPresets; i++) RdsNetworkClear(&presetNwp[i]);
  return TRUE;
}

BOOL CNetworkPool::RecordToLive(RDS_NETWORK* records, BYTE count, DWORD index, CAfList* pList, DWORD* pFreq,
                                char* pName) {
  // A refused call leaves the outputs untouched. Index 255 is refused whatever the count, as a
  // BYTE count is at most 255.
  if (!pList || !records || index >= count) return FALSE;
  if (pFreq) *pFreq = 0;
  if (pName) memset(pName, 0, RDS_PS_LEN);
  // The pool lock comes before the list lock, and both are held to the end, so that the frequency
  // and name returned belong to the record just copied in. Code that needs both must keep this
  // order, or two threads could block each other.
  CRdsLock lock(m_cs);
  CRdsLock listLock(pList->Section());
  pList->CopyFrom(records[index]);
  if (pFreq) *pFreq = pList->MainFreq();
  if (pName) pList->GetName(pName);
  return TRUE;
}

BOOL CNetworkPool::LiveToRecord(RDS_NETWORK* records, BYTE count, DWORD index, CAfList* pList) {
  if (!pList || !records || index >= count) return FALSE;
  CRdsLock lock(m_cs);
  pList->CopyTo(&records[index]);
  return TRUE;
}

// Reads entry 0 and the name straight from the record, so the live list is not disturbed. The name
// is RDS_PS_LEN bytes with no terminator added.
BOOL CNetworkPool::RecordInfo(RDS_NETWORK* records, BYTE count, DWORD index, DWORD* pFreq, char* pName) {
  if (!records || index >= count) return FALSE;
  if (pFreq) *pFreq = 0;
  if (pName) memset(pName, 0, RDS_PS_LEN);
  CRdsLock lock(m_cs);
  if (pFreq) *pFreq = records[index].af[0].freq;
  if (pName) memcpy(pName, records[index].name, RDS_PS_LEN);
  return TRUE;
}

BOOL CNetworkPool::BandToLive(DWORD index, CAfList* pList, DWORD* pFreq, char* pName) {
  return RecordToLive(bandNwp, m_byBands, index, pList, pFreq, pName);
}

BOOL CNetworkPool::PresetToLive(DWORD index, CAfList* pList, DWORD* pFreq, char* pName) {
  return RecordToLive(presetNwp, m_byPresets, index, pList, pFreq, pName);
}

BOOL CNetworkPool::LiveToBand(DWORD index, CAfList* pList) { return LiveToRecord(bandNwp, m_byBands, index, pList); }

BOOL CNetworkPool::LiveToPreset(DWORD index, CAfList* pList) {
  return LiveToRecord(presetNwp, m_byPresets, index, pList);
}

BOOL CNetworkPool::BandInfo(DWORD index, DWORD* pFreq, char* pName) {
  return RecordInfo(bandNwp, m_byBands, index, pFreq, pName);
}

BOOL CNetworkPool::PresetInfo(DWORD index, DWORD* pFreq, char* pName) {
  return RecordInfo(presetNwp, m_byPresets, index, pFreq, pName);
}

BOOL CNetworkPool::ResetPreset(DWORD index) {
  if (!presetNwp || index >= m_byPresets) return FALSE;
  CRdsLock lock(m_cs);
  RdsNetworkClear(&presetNwp[index]);
  return TRUE;
}

// Updates each band and preset record whose entry 0 carries piOn, as one network can be stored in
// several places. The result is TRUE even when no record matches.
BOOL CNetworkPool::OtherNetworkUpdate(WORD piOn, DWORD freq, LONG now) {
  if (piOn == 0 || piOn == RDS_PI_NONE || !bandNwp || !presetNwp) return FALSE;
  CRdsLock lock(m_cs);
  RDS_NETWORK* arrays[2] = {bandNwp, presetNwp};
  BYTE counts[2] = {m_byBands, m_byPresets};
  for (int a = 0; a < 2; a++) {
    for (int i = 0; i < counts[a]; i++) {
      if (arrays[a][i].af[0].pi != piOn) continue;
      RDS_NETWORK temp = arrays[a][i];
      RdsNetworkAddAf(&temp, freq, now);
      arrays[a][i] = temp;
    }
  }
  return TRUE;
}

BOOL CNetworkPool::GetBand(DWORD index, RDS_NETWORK* pOut) {
  if (!bandNwp || index >= m_byBands) return FALSE;
  CRdsLock lock(m_cs);
  *pOut = bandNwp[index];
  return TRUE;
}

BOOL CNetworkPool::GetPreset(DWORD index, RDS_NETWORK* pOut) {
  if (!presetNwp || index >= m_byPresets) return FALSE;
  CRdsLock lock(m_cs);
  *pOut = presetNwp[index];
  return TRUE;
}
