// The CXA2069Q audio/video source switch: three output bytes (front, rear,
// auxiliary), all written together after each change.
#pragma once

#include <windows.h>

#include "AvManShared.h"

#define ASW_TYPE_CXA2069Q 0

class CASW_Base {
 public:
  CASW_Base(HANDLE hDev, AM_SHARED* pShared) : m_hDev(hDev), m_pShared(pShared) {}
  virtual ~CASW_Base() = default;
  CASW_Base(const CASW_Base&) = delete;
  CASW_Base& operator=(const CASW_Base&) = delete;

  static CASW_Base* Create(int nType, HANDLE hDev, AM_SHARED* pShared);

  virtual BOOL Initialize() { return FALSE; }
  virtual BOOL SetFrontSource(BYTE videoSrc, BYTE audioSrc) { return FALSE; }
  virtual BOOL SetRearSource(BYTE videoSrc, BYTE audioSrc) { return FALSE; }
  virtual BOOL SetAuxSource(BYTE src) { return FALSE; }

 protected:
  HANDLE m_hDev;
  AM_SHARED* m_pShared;
};

class CASW_CXA2069Q : public CASW_Base {
 public:
  using CASW_Base::CASW_Base;

  BOOL Initialize() override;
  BOOL SetFrontSource(BYTE videoSrc, BYTE audioSrc) override;
  BOOL SetRearSource(BYTE videoSrc, BYTE audioSrc) override;
  BOOL SetAuxSource(BYTE src) override;

  // The switch input of a source; -1 for a source the switch does not know.
  static int InputOf(BYTE src);

 private:
  BOOL SetPair(BYTE videoSrc, BYTE audioSrc, const WCHAR* pszChannel, BYTE* pByte);
  BOOL Write();
};
