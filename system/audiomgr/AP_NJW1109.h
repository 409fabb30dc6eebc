// The NJW1109 of the auxiliary output: its level follows the source.
#pragma once

#include "AP_Base.h"

class CAP_NJW1109 : public CAP_Base {
 public:
  CAP_NJW1109(int nIndex, HANDLE hDev, AM_SHARED* pShared) : CAP_Base(nIndex, hDev, pShared) {}

  BOOL Initialize() override;
  BOOL SetInput(BYTE source) override;
  BOOL Mute(BOOL bOn) override;

  // The volume byte for a level in tenths of a dB.
  static BYTE VolumeByte(int tenthsDb);
  // The level (tenths of a dB) of a source; INT_MIN for none.
  static int SourceLevel(BYTE source);

 private:
  BOOL SetCmd(BYTE reg, BYTE value);
};
