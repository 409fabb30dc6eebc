/*
 * Drives the sub-speaker through three processors: its own one for input, volume and tone, the
 * front one for sub mode and level B, and the rear one for its second input and the outputs that
 * mute it. SetInput records whether the channel plays its own source, and Mute chooses the outputs
 * from that, so the input must be set before an unmute.
 */
#include "AvManSound.h"
#include "Channel.h"

BOOL CChannel2::Bind(CAP_Base* pTef, CAP_Base* pFront, CAP_Base* pRear, CAMP_Base* pAmp) {
  if (!pTef || !pFront || !pRear || !pAmp) return FALSE;
  m_pSwitch = NULL;
  m_pProc = pTef;
  m_pFront = pFront;
  m_pRear = pRear;
  m_pAmp = pAmp;
  return TRUE;
}

void CChannel2::Unbind() {
  // The base class stops the fade-in first, as its thread still mutes through m_pRear.
  CChannel::Unbind();
  m_pFront = NULL;
  m_pRear = NULL;
}

BOOL CChannel2::SetInput(BYTE source) {
  if (!m_pProc) return FALSE;
  m_pState->sub = source == AUDIOSRC_SUB ? 1 : 0;
  BOOL ok = m_pProc->SetInput(source);
  // m_pRear needs no check of its own: Bind sets all the pointers or none, so a processor in
  // m_pProc means the others are there too.
  ok &= m_pRear->SetSecondInputPlain(source);
  return ok;
}

BOOL CChannel2::SetVolumeDb(int dB, BOOL bNoRamp) { return m_pProc ? m_pProc->SetVolume(dB, bNoRamp) : FALSE; }

// The sub-speaker is heard through the rear processor's extra outputs:
// both for its own source, otherwise the second alone.
BOOL CChannel2::Mute(BOOL bOn) {
  if (!m_pRear) return FALSE;
  if (bOn) return m_pRear->SetSpeakerOutputs(TRUE, TRUE, FALSE);
  if (m_pState->sub) return m_pRear->SetSpeakerOutputs(FALSE, FALSE, TRUE);
  return m_pRear->SetSpeakerOutputs(TRUE, FALSE, TRUE);
}

BOOL CChannel2::SetLevelA(int v) { return m_pProc ? m_pProc->SetLevelA(v) : FALSE; }

BOOL CChannel2::SetLevelB(int v) {
  if (!m_pProc) return FALSE;
  BOOL ok = m_pProc->SetLevelB(v);
  ok &= m_pFront->SetLevelB(v);
  return ok;
}

BOOL CChannel2::SetSubMode(BYTE mode) { return m_pFront ? m_pFront->SetSubMode(mode) : FALSE; }
BOOL CChannel2::SetLoudness(int v) { return m_pProc ? m_pProc->SetLoudness(v) : FALSE; }
BOOL CChannel2::SetBass(int v) { return m_pProc ? m_pProc->SetBass(v) : FALSE; }
BOOL CChannel2::SetMid(int v) { return m_pProc ? m_pProc->SetMid(v) : FALSE; }
BOOL CChannel2::SetTreble(int v) { return m_pProc ? m_pProc->SetTreble(v) : FALSE; }

// The sub-speaker takes its volume only for its own source; the loudness
// boosts go to its bass and treble.
BOOL CChannel2::ApplyVolume(int step, BYTE source, BOOL bNoRamp) {
  if (source != AUDIOSRC_SUB) return TRUE;
  const int volume = VolumeDb(m_pShared, step, source);
  int bassBoost = 0, trebleBoost = 0;
  SplitLoudness(volume, &bassBoost, &trebleBoost);
  // The volume goes out without the bass boost, unlike in the base class, because here the boost
  // is added to the bass tone: bass 2 with boost 9 is sent as 11.
  BOOL ok = SetVolumeDb(volume, bNoRamp);
  ok &= SetBass(m_pState->bass + bassBoost);
  ok &= SetTreble(m_pState->treble + trebleBoost);
  return ok;
}

// Leaves out the bass boost to match ApplyVolume; otherwise the level would drop at the last fade
// step.
int CChannel2::FadeTarget(int step, BYTE source) { return VolumeDb(m_pShared, step, source); }

BOOL CChannel2::SetTone(int bass, int mid, int treble) {
  m_pState->bass = static_cast<signed char>(bass);
  m_pState->mid = static_cast<signed char>(mid);
  m_pState->treble = static_cast<signed char>(treble);
  // Adds the boosts last stored by SplitLoudness, so a tone change does not lose the loudness.
  BOOL ok = SetBass(bass + m_pState->boostBass);
  ok &= SetTreble(treble + m_pState->boostTreble);
  return ok;
}
