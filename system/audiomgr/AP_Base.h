// The audio-processor chips behind ADD1:. One object per chip and process,
// holding the process's driver handle and the chip's shadow in the shared
// state; the channels call these operations (the base versions do nothing
// and fail).
#pragma once

#include <windows.h>

#include "AvManShared.h"

// Gives the channels one interface over different audio processors. Create picks the class from a
// type number, and the calls then go through virtual methods. A chip class overrides the
// operations it has, so the others report FALSE or a gain of 0 to the caller.
#define AP_TYPE_TDA7419 0
#define AP_TYPE_TEF6901 1
#define AP_TYPE_NJW1109 2

// The TDA7419 class accepts only the first two, since it uses them as positions in its shared
// arrays.
#define AP_INDEX_FRONT 0
#define AP_INDEX_REAR 1
#define AP_INDEX_SUB 2
#define AP_INDEX_AUX 3

class CAP_Base {
 public:
  // The handle and the shared state are borrowed: the base destructor releases neither.
  CAP_Base(int nIndex, HANDLE hDev, AM_SHARED* pShared) : m_nIndex(nIndex), m_hDev(hDev), m_pShared(pShared) {}
  virtual ~CAP_Base() = default;
  CAP_Base(const CAP_Base&) = delete;
  CAP_Base& operator=(const CAP_Base&) = delete;

  static CAP_Base* Create(int nType, int nIndex, HANDLE hDev, AM_SHARED* pShared);

  int Index() const { return m_nIndex; }

  virtual int GetInputGain(BYTE source) { return 0; }
  virtual BOOL Initialize() { return FALSE; }
  virtual BOOL SetInput(BYTE source) { return FALSE; }
  virtual BOOL SetSecondInput(BYTE source) { return FALSE; }
  virtual BOOL SetSecondInputPlain(BYTE source) { return FALSE; }
  virtual BOOL Mute(BOOL bOn) { return FALSE; }
  // The virtual call reaches the chip's own Mute, so a chip with one way of muting needs no
  // override.
  virtual BOOL QuickMute(BOOL bOn) { return Mute(bOn); }
  virtual BOOL SetSpeakerOutputs(BOOL bFirstOff, BOOL bSecondOff, BOOL bFade) { return FALSE; }
  virtual BOOL SetVolume(int dB, BOOL bNoRamp) { return FALSE; }
  virtual BOOL SetLevelA(int v) { return FALSE; }
  virtual BOOL SetLevelB(int v) { return FALSE; }
  virtual BOOL SetBalance(int leftDb, int rightDb) { return FALSE; }
  virtual BOOL SetSubMode(BYTE mode) { return FALSE; }
  virtual BOOL SetLoudness(int v) { return FALSE; }
  virtual BOOL SetBass(int v) { return FALSE; }
  virtual BOOL SetMid(int v) { return FALSE; }
  virtual BOOL SetTreble(int v) { return FALSE; }
  virtual int GetMaxGain() { return 0; }
  virtual BOOL RefreshAllRegs() { return FALSE; }

 protected:
  int m_nIndex;
  HANDLE m_hDev;
  AM_SHARED* m_pShared;
};

// The result is meaningful only if lo is not above hi.
inline int ClampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
