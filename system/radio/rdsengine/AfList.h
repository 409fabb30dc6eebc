// A network record (the layout of the pool file) and the live list of
// alternative frequencies built on it.
#pragma once

#include <windows.h>

#include <stddef.h>

#include "RdsLock.h"
#include "rdsdef.h"

struct RDS_AF_ENTRY {
  DWORD freq;     // FM in 10 kHz units, 0 = empty
  WORD pi;        // RDS_PI_NONE = not received, 0 = tried and no PI came
  BYTE level;     // last measured field strength
  BYTE pad;
  LONG piTime;    // manager seconds when the PI was recorded, -1 = never
  LONG seenTime;  // manager seconds when last announced or made main, -1 = never
};
static_assert(sizeof(RDS_AF_ENTRY) == 16, "entry of a network record");

struct RDS_NETWORK {
  char name[RDS_PS_LEN];  // station name, not terminated
  RDS_AF_ENTRY af[RDS_NETWORK_AFS];  // entry 0 is the main frequency
  DWORD reserved;
  BYTE count;  // entries in use, 0-25
  BYTE pad[3];
};
static_assert(sizeof(RDS_NETWORK) == RDS_NETWORK_SIZE, "network record");
static_assert(offsetof(RDS_NETWORK, af) == 8 && offsetof(RDS_NETWORK, reserved) == 408 &&
                  offsetof(RDS_NETWORK, count) == 412,
              "network record layout");
static_assert(offsetof(RDS_AF_ENTRY, pi) == 4 && offsetof(RDS_AF_ENTRY, level) == 6 &&
                  offsetof(RDS_AF_ENTRY, piTime) == 8 && offsetof(RDS_AF_ENTRY, seenTime) == 12,
              "entry layout");

// The record operations, shared by the live list and the pool.
void RdsNetworkClear(RDS_NETWORK* nw);
void RdsNetworkAddAf(RDS_NETWORK* nw, DWORD freq, LONG now);

class CAfList {
 public:
  CAfList();
  CAfList(const CAfList&) = delete;
  CAfList& operator=(const CAfList&) = delete;

  void Clear();
  BOOL SetMain(DWORD freq, LONG now);
  void AddAf(DWORD freq, LONG now);
  BOOL SetLevel(int i, BYTE level);
  BOOL SetPi(int i, WORD pi, LONG now);
  DWORD Freq(int i);
  WORD Pi(int i);
  BYTE Level(int i);
  LONG PiTime(int i);
  BYTE Count();
  // Entry 0 whatever the count.
  DWORD MainFreq();
  WORD MainPi();
  void SetMainPi(WORD pi, LONG now);
  void SetName(const char name[RDS_PS_LEN]);
  void GetName(char name[RDS_PS_LEN]);

  BOOL PiMatch(WORD pi, BOOL regional);
  BOOL IsStale(int i, LONG now);
  // Sorts entries 1 to count-1 by level and gives the first usable one.
  BOOL PickCandidate(BOOL regional, LONG now, int* pIndex);
  int PickPruningVictim();
  BOOL Remove(int i);

  void CopyFrom(const RDS_NETWORK& nw);
  void CopyTo(RDS_NETWORK* nw);
  CRdsCriticalSection& Section() { return m_cs; }

 private:
  BOOL InRange(int i) const { return i >= 0 && i < RDS_NETWORK_AFS && i < m_rec.count; }
  BOOL Usable(int i, BOOL regional, LONG now);

  CRdsCriticalSection m_cs;
  RDS_NETWORK m_rec;
};
