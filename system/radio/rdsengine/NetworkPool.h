// The network pool: the network received on each band and preset of the
// front-end, kept in the file Rds.DB.
#pragma once

#include <windows.h>

#include "AfList.h"
#include "RdsLock.h"

class CNetworkPool {
 public:
  CNetworkPool(BYTE bands, BYTE presets);
  ~CNetworkPool();
  CNetworkPool(const CNetworkPool&) = delete;
  CNetworkPool& operator=(const CNetworkPool&) = delete;

  BOOL Clear();
  BOOL Load();
  BOOL Save();

  BOOL BandToLive(DWORD index, CAfList* pList, DWORD* pFreq, char* pName);
  BOOL PresetToLive(DWORD index, CAfList* pList, DWORD* pFreq, char* pName);
  BOOL LiveToBand(DWORD index, CAfList* pList);
  BOOL LiveToPreset(DWORD index, CAfList* pList);
  BOOL BandInfo(DWORD index, DWORD* pFreq, char* pName);
  BOOL PresetInfo(DWORD index, DWORD* pFreq, char* pName);
  BOOL ResetPreset(DWORD index);
  // Adds an other network's frequency to every record of that network.
  BOOL OtherNetworkUpdate(WORD piOn, DWORD freq, LONG now);

  BYTE Bands() const { return m_byBands; }
  BYTE Presets() const { return m_byPresets; }
  BOOL GetBand(DWORD index, RDS_NETWORK* pOut);
  BOOL GetPreset(DWORD index, RDS_NETWORK* pOut);

 private:
  BOOL RecordToLive(RDS_NETWORK* records, BYTE count, DWORD index, CAfList* pList, DWORD* pFreq, char* pName);
  BOOL LiveToRecord(RDS_NETWORK* records, BYTE count, DWORD index, CAfList* pList);
  BOOL RecordInfo(RDS_NETWORK* records, BYTE count, DWORD index, DWORD* pFreq, char* pName);
  BOOL ReadRecords(HANDLE hFile, RDS_NETWORK* records, BYTE count, LPCWSTR what, BYTE* pSum);

  RDS_NETWORK* bandNwp;
  RDS_NETWORK* presetNwp;
  CRdsCriticalSection m_cs;
  BYTE m_byBands;
  BYTE m_byPresets;
};
