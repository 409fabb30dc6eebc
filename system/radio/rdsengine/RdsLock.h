// A critical section that is entered for one scope.
#pragma once

#include <windows.h>

// Ties a CRITICAL_SECTION to its owner's lifetime. Copying is deleted because an initialized
// section must not be copied or moved.
class CRdsCriticalSection {
 public:
  CRdsCriticalSection() { InitializeCriticalSection(&m_cs); }
  ~CRdsCriticalSection() { DeleteCriticalSection(&m_cs); }
  CRdsCriticalSection(const CRdsCriticalSection&) = delete;
  CRdsCriticalSection& operator=(const CRdsCriticalSection&) = delete;
  void Enter() { EnterCriticalSection(&m_cs); }
  void Leave() { LeaveCriticalSection(&m_cs); }

 private:
  CRITICAL_SECTION m_cs;
};

// Leaves the section on every way out of the scope, early returns included; the section must
// outlive the lock.
class CRdsLock {
 public:
  explicit CRdsLock(CRdsCriticalSection& cs) : m_cs(cs) { m_cs.Enter(); }
  ~CRdsLock() { m_cs.Leave(); }
  CRdsLock(const CRdsLock&) = delete;
  CRdsLock& operator=(const CRdsLock&) = delete;

 private:
  CRdsCriticalSection& m_cs;
};
