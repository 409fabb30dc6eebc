// The TEF6901 sub-speaker processor: active only while its input (source
// 20) is selected; volume with the two sub levels, bass and treble.
#pragma once

#include "AP_Base.h"

class CAP_TEF6901 : public CAP_Base {
 public:
  CAP_TEF6901(int nIndex, HANDLE hDev, AM_SHARED* pShared) : CAP_Base(nIndex, hDev, pShared) {}

  BOOL Initialize() override;
  BOOL SetInput(BYTE source) override;
  BOOL Mute(BOOL bOn) override;
  BOOL SetVolume(int dB, BOOL bNoRamp) override;
  BOOL SetLevelA(int v) override;
  BOOL SetLevelB(int v) override;
  BOOL SetBass(int v) override;
  BOOL SetTreble(int v) override;
  int GetMaxGain() override { return 10; }

 private:
  BOOL SetCmd(BYTE reg, BYTE value);
  BOOL GroupWrite(BYTE first, const BYTE* values, BYTE count);
  BOOL ApplyVolume(int dB, int levelA, int levelB);
};
