// The value confirmers ("Transactor" in the log texts): a value counts only
// after it has been received identically a number of times in a row.
#pragma once

#include <windows.h>

#include "RdsLock.h"
#include "rdsdef.h"
#include "rdsengine.h"

class CAfManager;

// TP, TA and M/S (and, with its own getter, PTY): fast after `fast`
// identical receptions, normal after `normal`; absent when older than 5 s.
class CRdsTransactorFlag {
 public:
  CRdsTransactorFlag(BYTE fast, BYTE normal, DWORD noneValue = 0);
  void Reset();
  void Receive(DWORD value);
  // 1 and *pValue when the flag of that kind is set and fresh; a stale
  // value resets the confirmer.
  BOOL Get(BOOL bFast, DWORD* pValue);

 private:
  CRdsCriticalSection m_cs;
  BYTE m_byFast;
  BYTE m_byNormal;
  DWORD m_dwNone;
  DWORD m_dwValue;
  BYTE m_byCount;
  BOOL m_bFast;
  BOOL m_bNormal;
  DWORD m_dwLastTick;
};

class CRdsTransactorPty : public CRdsTransactorFlag {
 public:
  CRdsTransactorPty() : CRdsTransactorFlag(RDS_CONFIRM_FAST, RDS_CONFIRM_NORMAL, RDS_PTY_NONE) {}
  BOOL GetPty(BOOL bFast, BYTE* pPty);
};

// Radiotext of groups 2A and 2B with the text A/B flag.
class CRdsTransactorRt {
 public:
  CRdsTransactorRt();
  void Reset();
  void SegmentA(BYTE flag, BYTE segment, WORD c, WORD d);
  void SegmentB(BYTE flag, BYTE segment, WORD d);
  // Once a second, from the manager.
  void Tick();
  BOOL CheckNew();
  // Copies the 64 bytes and clears the new flag; FALSE (and zeros) while no text is valid.
  BOOL Get(char rt[RDS_RT_LEN]);

 private:
  void Store(BYTE flag, int pos, const BYTE* chars, int n, int last);

  CRdsCriticalSection m_cs;
  BYTE m_aDisplay[RDS_RT_LEN];
  BYTE m_aBuf[2][RDS_RT_LEN];
  BYTE m_byFlag;
  BOOL m_bValid;
  BOOL m_bNew;
  DWORD m_dwCountdown;
};

// The clock of group 4A, turned into local time and date.
class CRdsTransactorCt {
 public:
  CRdsTransactorCt();
  void ResetValid();
  void Receive(DWORD mjd, int hour, int minute, BYTE offset);
  void SetCallback(PFN_RDS_CT_NOTIFY pfn);
  BOOL Get(CT_TIME* pTime, CT_DATE* pDate);
  // Calls the callback with the last time and date while valid; its result, else 0.
  int Notify();

  // The standard's conversion of a Modified Julian Day (double precision).
  static CT_DATE DateOfMjd(long mjd);

 private:
  CRdsCriticalSection m_cs;
  CT_TIME m_time;
  CT_DATE m_date;
  BOOL m_bValid;
  PFN_RDS_CT_NOTIFY m_pfnNotify;
  // The last accepted clock (a repetition notifies nobody).
  long m_lLastMjd;
  int m_nLastHour;
  int m_nLastMinute;
};

// Other networks of group 14.
struct RDS_EON_ENTRY {
  WORD pi;  // RDS_PI_NONE = free
  DWORD af[RDS_NETWORK_AFS];
  BYTE afCount;
  DWORD tp;
  DWORD ta;
  BYTE tpCount;
  BYTE taCount;
  BOOL tpConfirmed;
  LONG lastUpdate;  // manager seconds, -1 never
  LONG taHoldOff;   // manager seconds, -1 none
  CAfManager* pAfMan;
};

class CRdsTransactorEon {
 public:
  explicit CRdsTransactorEon(CAfManager* pAfMan);
  void Reset();
  void SetEnabled(BOOL on);
  BOOL IsEnabled() const;
  // Group 14A: TP(ON), then the variant's information.
  void Receive14A(WORD piOn, BYTE tpOn, BYTE variant, WORD info);
  // Group 14B: TP(ON), then TA(ON).
  void Receive14B(WORD piOn, BYTE tpOn, BYTE taOn);

  BOOL GetEntry(WORD piOn, RDS_EON_ENTRY* pEntry);
  // The AF manager took an announcement request of this network: a new
  // TA(ON) of it is ignored for two minutes.
  void HoldOff(WORD piOn);

 private:
  void ReceiveAf(WORD piOn, BYTE code);
  void ReceiveTp(WORD piOn, BYTE tpOn);
  void ReceiveTa(WORD piOn, BYTE taOn);
  RDS_EON_ENTRY* Find(WORD piOn);
  static BOOL PiUsable(WORD pi) { return pi != 0 && pi != RDS_PI_NONE; }

  CRdsCriticalSection m_cs;
  RDS_EON_ENTRY m_aEntries[RDS_EON_ENTRIES];
  BOOL m_bEnabled;
  CAfManager* m_pAfMan;
};
