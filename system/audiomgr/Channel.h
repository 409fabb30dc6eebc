// The four logical output channels (front, rear, sub-speaker, auxiliary):
// routing a source to the switch and the processor, the eight mute types
// and the volume fade-in after a source change. Each channel's state lives
// in the shared state; the objects are per process.
#pragma once

#include <windows.h>

#include "AMP_TDA8595.h"
#include "AP_Base.h"
#include "ASW_CXA2069Q.h"
#include "AvManShared.h"
#include "Worker.h"

#define MUTE_FORCE 0
#define MUTE_USER 1
#define MUTE_SRC_CHANGE 2
#define MUTE_INT_CHANGE 3
#define MUTE_SRC_LIST 4
#define MUTE_SRC16 5
#define MUTE_INT_ZONE 6
#define MUTE_REAR_ZONE 7

#define FADEIN_DELAY_INT_MS 700

class CChannel {
 public:
  CChannel(int nIndex, AM_SHARED* pShared);
  virtual ~CChannel();
  CChannel(const CChannel&) = delete;
  CChannel& operator=(const CChannel&) = delete;

  BOOL Bind(CASW_Base* pSwitch, CAP_Base* pProc, CAMP_Base* pAmp);
  virtual void Unbind();
  BOOL Bound() const { return m_pProc != NULL; }

  BOOL Initialize();
  BOOL Stop();
  BOOL SetSource(BYTE swSource, BYTE chSource, BOOL bFade, BOOL bFadeKind, BOOL bInterruption);
  // The switch's video source alone, the channel's own source kept (an
  // interruption holds the front): the next source step compares with what
  // the switch holds.
  BOOL SetSwitchSource(BYTE swSource);
  BOOL SetMute(int type, BOOL bOn, BYTE source, BOOL bFade);
  // The user's volume step: the volume-zero mute, then the volume unless
  // a fade-in is under way (it ends on the current step).
  BOOL SetVolume(int step);
  BOOL SetLoudnessFlags(BOOL bFlag1, BOOL bFlag2);
  // Converted tone values.
  virtual BOOL SetTone(int bass, int mid, int treble);

  // What the channel does on its chips.
  virtual BOOL SetInput(BYTE source) { return m_pProc ? m_pProc->SetInput(source) : FALSE; }
  virtual BOOL SetVolumeDb(int dB, BOOL bNoRamp) { return m_pProc ? m_pProc->SetVolume(dB, bNoRamp) : FALSE; }
  virtual BOOL Mute(BOOL bOn) { return m_pProc ? m_pProc->Mute(bOn) : FALSE; }
  virtual BOOL QuickMute(BOOL bOn) { return m_pProc ? m_pProc->QuickMute(bOn) : FALSE; }
  virtual BOOL SetLevelA(int v) { return m_pProc ? m_pProc->SetLevelA(v) : FALSE; }
  virtual BOOL SetLevelB(int v) { return m_pProc ? m_pProc->SetLevelB(v) : FALSE; }
  virtual BOOL SetSubMode(BYTE mode) { return m_pProc ? m_pProc->SetSubMode(mode) : FALSE; }
  virtual BOOL SetLoudness(int v) { return m_pProc ? m_pProc->SetLoudness(v) : FALSE; }
  virtual BOOL SetBass(int v) { return m_pProc ? m_pProc->SetBass(v) : FALSE; }
  virtual BOOL SetMid(int v) { return m_pProc ? m_pProc->SetMid(v) : FALSE; }
  virtual BOOL SetTreble(int v) { return m_pProc ? m_pProc->SetTreble(v) : FALSE; }
  virtual BOOL ApplyVolume(int step, BYTE source, BOOL bNoRamp);
  // The loudness boosts for a volume, stored in the channel state.
  virtual void SplitLoudness(int volumeDb, int* pBassBoost, int* pTrebleBoost);

  AM_CHANNEL_STATE* State() const { return m_pState; }
  // The source this channel plays (the amplifier thread reads it without
  // the mutex the source step holds).
  BYTE Source() const { return AmLoadByte(m_pState->chSource); }
  BOOL AnyMuteFlag() const;

 protected:
  // The volume a fade-in ramps towards.
  virtual int FadeTarget(int step, BYTE source);
  virtual BOOL CanFadeIn(BYTE source) const;
  virtual BOOL SetSwitch(BYTE swSource, BYTE chSource);
  void Boosts(int volumeDb, int maxGain, int* pBassBoost, int* pTrebleBoost) const;

  const int m_nIndex;  // 0-3; the shared state's copy is not used as an index
  AM_SHARED* m_pShared;
  AM_CHANNEL_STATE* m_pState;
  CASW_Base* m_pSwitch = NULL;
  CAP_Base* m_pProc = NULL;
  CAMP_Base* m_pAmp = NULL;

 private:
  BOOL OnlyFlag(const LONG* pFlag) const;
  BOOL SkipChange(BYTE source) const;
  // Unmutes after a fade-in from delay ms on, or at once when none can run.
  BOOL FadeOrUnmute(BYTE source, DWORD dwDelayMs, BOOL bQuick);
  BOOL StartFadeIn(BYTE source, DWORD dwDelayMs);
  void StopFadeIn();
  void AbortFadeIn();
  static DWORD ThrdVolumeFadeIn(void* pArg, HANDLE hStop);

  CRITICAL_SECTION m_csFade;
  CWorker m_fade;
};

// The sub-speaker channel: the TEF6901 for its own source (20), the front
// TDA7419's subwoofer output and the rear TDA7419's second input with its
// two extra outputs.
class CChannel2 : public CChannel {
 public:
  using CChannel::CChannel;

  BOOL Bind(CAP_Base* pTef, CAP_Base* pFront, CAP_Base* pRear, CAMP_Base* pAmp);
  void Unbind() override;

  BOOL SetTone(int bass, int mid, int treble) override;
  BOOL SetInput(BYTE source) override;
  BOOL SetVolumeDb(int dB, BOOL bNoRamp) override;
  BOOL Mute(BOOL bOn) override;
  BOOL QuickMute(BOOL bOn) override { return Mute(bOn); }
  BOOL SetLevelA(int v) override;
  BOOL SetLevelB(int v) override;
  BOOL SetSubMode(BYTE mode) override;
  BOOL SetLoudness(int v) override;
  BOOL SetBass(int v) override;
  BOOL SetMid(int v) override;
  BOOL SetTreble(int v) override;
  BOOL ApplyVolume(int step, BYTE source, BOOL bNoRamp) override;

 protected:
  int FadeTarget(int step, BYTE source) override;
  BOOL CanFadeIn(BYTE source) const override { return source == AUDIOSRC_SUB; }
  BOOL SetSwitch(BYTE swSource, BYTE chSource) override { return TRUE; }

 private:
  CAP_Base* m_pFront = NULL;
  CAP_Base* m_pRear = NULL;
};

// 17, 19 and 20 are muted in the source-mute list as 16.
BYTE SrcMuteListSource(BYTE source);
