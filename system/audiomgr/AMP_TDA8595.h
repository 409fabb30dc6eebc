// The TDA8595 power amplifier: its control bytes through ADD1:, its status
// read, the standby line 86 (read back after each change) and the
// diagnostic line 85. Power changes are told to the conductor first.
#pragma once

#include <windows.h>

#include "AvManShared.h"

#define AMP_TYPE_TDA8595 0

class CAMP_Base {
 public:
  CAMP_Base(HANDLE hDev, AM_SHARED* pShared) : m_hDev(hDev), m_pShared(pShared) {}
  virtual ~CAMP_Base() = default;
  CAMP_Base(const CAMP_Base&) = delete;
  CAMP_Base& operator=(const CAMP_Base&) = delete;

  static CAMP_Base* Create(int nType, HANDLE hDev, AM_SHARED* pShared);

  virtual BOOL Initialize() { return FALSE; }
  virtual BOOL PowerOn() { return FALSE; }
  virtual BOOL PowerOff() { return FALSE; }
  virtual BOOL WorkingCheck() { return FALSE; }
  virtual BOOL ControlStart() { return FALSE; }
  virtual BOOL ControlStop() { return FALSE; }
  virtual BOOL MuteOn() { return FALSE; }
  virtual BOOL MuteOff() { return FALSE; }
  virtual BOOL Monitor() { return FALSE; }

  // The option handed to the amplifier at its start: 0 or 1.
  BOOL SetOption(BYTE option);
  BYTE GetOption() const { return m_pShared ? m_pShared->ampOption : 0xFF; }

 protected:
  HANDLE m_hDev;
  AM_SHARED* m_pShared;
};

class CAMP_TDA8595 : public CAMP_Base {
 public:
  CAMP_TDA8595(HANDLE hDev, AM_SHARED* pShared);

  BOOL Initialize() override { return TRUE; }
  BOOL PowerOn() override { return Power(TRUE); }
  BOOL PowerOff() override { return Power(FALSE); }
  BOOL WorkingCheck() override;
  BOOL ControlStart() override;
  BOOL ControlStop() override;
  BOOL MuteOn() override;
  BOOL MuteOff() override;
  BOOL Monitor() override;

 private:
  BOOL Power(BOOL bOn);
  BOOL Write(BYTE b0, BYTE b1, const WCHAR* pszFailFmt);
  BOOL ReadStatus();
};
