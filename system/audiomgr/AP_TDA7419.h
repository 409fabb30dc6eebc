// The TDA7419 audio processor (front and rear chips): registers 0-17,
// ramped volume and tone changes, a full refresh one second after write
// errors, and the fade-in of its two extra outputs (registers 12 and 13).
#pragma once

#include <atomic>

#include "AP_Base.h"
#include "Worker.h"

class CAP_TDA7419 : public CAP_Base {
 public:
  CAP_TDA7419(int nIndex, HANDLE hDev, AM_SHARED* pShared);
  ~CAP_TDA7419() override;

  int GetInputGain(BYTE source) override;
  BOOL Initialize() override;
  BOOL SetInput(BYTE source) override;
  BOOL SetSecondInput(BYTE source) override;
  BOOL SetSecondInputPlain(BYTE source) override;
  BOOL Mute(BOOL bOn) override;
  BOOL QuickMute(BOOL bOn) override;
  BOOL SetSpeakerOutputs(BOOL bFirstOff, BOOL bSecondOff, BOOL bFade) override;
  BOOL SetVolume(int dB, BOOL bNoRamp) override;
  BOOL SetLevelB(int v) override;
  BOOL SetBalance(int leftDb, int rightDb) override;
  BOOL SetSubMode(BYTE mode) override;
  BOOL SetLoudness(int v) override;
  BOOL SetBass(int v) override;
  BOOL SetMid(int v) override;
  BOOL SetTreble(int v) override;
  int GetMaxGain() override { return 15; }
  BOOL RefreshAllRegs() override;

  // Register codings: the attenuators (volume, speakers, subwoofer) and
  // the tone controls.
  static BYTE Attenuation(int dB);
  static BYTE SpeakerAttenuation(int dB);
  static BYTE ToneCode(int v);

 private:
  BOOL SetCmd(BYTE reg, BYTE value);
  BOOL GroupWrite(const BYTE* regs, const char* marker);
  BOOL Undefined(const WCHAR* pszWhere);
  BOOL Ramp(signed char* pCur, int target, BYTE reg, BYTE bits);
  void ScheduleRefresh(DWORD dwDelayMs);
  static DWORD ThrdAllRegRefresh(void* pArg, HANDLE hStop);
  static DWORD ThrdSecVolFadeIn(void* pArg, HANDLE hStop);

  AM_TDA7419_SHADOW* m_pShadow;
  CRITICAL_SECTION m_csRefresh;
  CWorker m_refresh;
  BOOL m_bRefreshActive = FALSE;
  BOOL m_bClosing = FALSE;
  std::atomic<DWORD> m_dwRefreshDue{0};
  CRITICAL_SECTION m_csSecFade;
  CWorker m_secFade;
  BOOL m_bSecFadeFirst = FALSE;
  BOOL m_bSecFadeSecond = FALSE;
  LONG m_lSecFadeGeneration = 0;
};
