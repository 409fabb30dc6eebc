// Volume, loudness, tone, equaliser, balance, fader and the sub-speaker
// levels: the control codes that store a sound setting and send it on.
#include "AvMan.h"
#include "AvManNotify.h"
#include "AvManSound.h"

// The &= in the loop reaches the later channels even when an earlier one fails. The result is 1
// when they all succeed; the outcome of the THX call is not part of it.
int CAvMan::SetVolumeStep(BYTE step) {
  AM_LOCK(lock);
  if (!lock.Taken()) return 0;
  // Stored first: a running fade-in picks the new step at its next step.
  AmStoreByte(m_pShared->settings.volumeStep, step);
  BOOL ok = TRUE;
  for (int i = AM_CH_FRONT; i <= AM_CH_SUB; i++) ok &= m_pCh[i]->SetVolume(step);
  if (ThxActive(m_pShared)) THXAMP_SetVolume(step);
  return ok ? 1 : 0;
}

// The offset is stored before the Ready check, so it is kept even when the call returns 0. A
// source without a slot stores nothing, yet the levels are still sent again.
int CAvMan::SetSrcVolOffset(BYTE source, signed char offset) {
  int slot = SourceOffsetSlot(source);
  if (slot >= 0) AmStoreByte(m_pShared->settings.sourceOffset[slot], offset);
  if (!Ready()) return 0;
  AM_LOCK(lock);
  if (!lock.Taken()) return 0;
  BOOL ok = TRUE;
  // Sending the unchanged step again makes the channels work out their level anew; one with a
  // fade-in under way leaves that to the fade.
  for (int i = AM_CH_FRONT; i <= AM_CH_SUB; i++) ok &= m_pCh[i]->SetVolume(AmLoadByte(m_pShared->settings.volumeStep));
  return ok ? 1 : 0;
}

BOOL CAvMan::SendLoudness() {
  const AVMAN_SETTINGS& st = m_pShared->settings;
  BOOL ok = TRUE;
  // Only the value 1 switches a flag on.
  for (int i = AM_CH_FRONT; i <= AM_CH_SUB; i++) ok &= m_pCh[i]->SetLoudnessFlags(st.loudness1 == 1, st.loudness2 == 1);
  return ok;
}

int CAvMan::SetLoudness(DWORD dwCode, BYTE value) {
  AVMAN_SETTINGS& st = m_pShared->settings;
  (dwCode == CTL_Loudness1 ? st.loudness1 : st.loudness2) = value;
  // Both stored values must be 0 or 1 before anything is sent, not just the one this code changes.
  if (st.loudness1 > 1 || st.loudness2 > 1) return 0;
  AM_LOCK(lock);
  if (!lock.Taken()) return 0;
  return SendLoudness() ? 1 : 0;
}

BOOL CAvMan::SendTone() {
  const AVMAN_SETTINGS& st = m_pShared->settings;
  BOOL ok = TRUE;
  // The settings keep the user's values; conversion happens on the way out, so the channels
  // receive converted ones.
  for (int i = AM_CH_FRONT; i <= AM_CH_SUB; i++)
    ok &= m_pCh[i]->SetTone(ToneConvert(st.bass), ToneConvert(st.mid), ToneConvert(st.treble));
  return ok;
}

// Only CTL_Tone reads three values from pValues, the other codes read one. All three tones are
// then sent from the settings, so a single change goes out with the two stored neighbours.
int CAvMan::SetToneCode(DWORD dwCode, const signed char* pValues) {
  AVMAN_SETTINGS& st = m_pShared->settings;
  switch (dwCode) {
    case CTL_Tone:
      st.bass = pValues[0];
      st.mid = pValues[1];
      st.treble = pValues[2];
      break;
    case CTL_Bass:
      st.bass = pValues[0];
      break;
    case CTL_Mid:
      st.mid = pValues[0];
      break;
    default:
      st.treble = pValues[0];
      break;
  }
  AM_LOCK(lock);
  if (!lock.Taken()) return 0;
  return SendTone() ? 1 : 0;
}

// The processors take the balance with the fader, or with fader 0 when the
// THX amplifier has the fader.
BOOL CAvMan::SendBalanceFader() {
  const AVMAN_SETTINGS& st = m_pShared->settings;
  // Values out of range are refused here, not clamped, and nothing is sent.
  if (st.balance < -7 || st.balance > 7 || st.fader < -7 || st.fader > 7) return FALSE;
  AM_SPEAKER_ATT att = SpeakerAttenuations(st.balance, ThxActive(m_pShared) ? 0 : st.fader);
  // Both processors must be present before either is written, so that front and rear are not left
  // with different balances.
  CAP_Base *front = m_pProc[AP_INDEX_FRONT], *rear = m_pProc[AP_INDEX_REAR];
  if (!front || !rear) return FALSE;
  BOOL ok = front->SetBalance(att.frontLeft, att.frontRight);
  ok &= rear->SetBalance(att.rearLeft, att.rearRight);
  return ok;
}

// The value is clamped before it is stored: 10 becomes 7 and -9 becomes -7, which keeps it inside
// the range that SendBalanceFader accepts.
int CAvMan::SetBalanceFader(DWORD dwCode, signed char value) {
  AVMAN_SETTINGS& st = m_pShared->settings;
  value = static_cast<signed char>(ClampInt(value, -7, 7));
  (dwCode == CTL_Balance ? st.balance : st.fader) = value;
  AM_LOCK(lock);
  if (!lock.Taken()) return 0;
  // With the THX amplifier active, a fader change goes to it alone and the processors are left as
  // they are. A balance change still goes to the processors.
  if (dwCode == CTL_Fader && ThxActive(m_pShared)) return THXAMP_SetFader(value) ? 1 : 0;
  return SendBalanceFader() ? 1 : 0;
}

// The value is clamped to -14..14 and stored only once the lock is held, so a failed lock leaves
// the settings unchanged. A code other than CTL_SubSpkLevelA sets level B.
int CAvMan::SetSubSpkLevel(DWORD dwCode, signed char value) {
  AVMAN_SETTINGS& st = m_pShared->settings;
  value = static_cast<signed char>(ClampInt(value, -14, 14));
  AM_LOCK(lock);
  if (!lock.Taken()) return 0;
  CChannel* sub = m_pCh[AM_CH_SUB];
  if (dwCode == CTL_SubSpkLevelA) {
    st.subSpkLevelA = value;
    return sub->SetLevelA(value) ? 1 : 0;
  }
  st.subSpkLevelB = value;
  return sub->SetLevelB(value) ? 1 : 0;
}

// pItem holds four bytes: the index, then bass, mid and treble as signed values, so 0xFD is stored
// as -3. This only stores the item; nothing is sent to the channels.
int CAvMan::SetEqMem(const BYTE* pItem) {
  const BYTE index = pItem[0];
  if (index < AM_USER_EQ_COUNT) {
    AM_EQ_ITEM& eq = m_pShared->settings.userEq[index];
    eq.bass = static_cast<signed char>(pItem[1]);
    eq.mid = static_cast<signed char>(pItem[2]);
    eq.treble = static_cast<signed char>(pItem[3]);
    return 1;
  }
  if (index >= AM_EQ_PRESET_FIRST && index <= AM_EQ_PRESET_LAST)
    RETAILMSG(1, (TEXT("ERROR: SetEQMem: index=0x%x Read only.\r\n"), index));
  else
    RETAILMSG(1, (TEXT("ERROR: SetEQMem: index=0x%x not defined.\r\n"), index));
  return 0;
}

int CAvMan::SetEqActiveItem(BYTE item) {
  if (item < AM_USER_EQ_COUNT || (item >= AM_EQ_PRESET_FIRST && item <= AM_EQ_PRESET_LAST)) {
    m_pShared->settings.activeEq = item;
    return 1;
  }
  // An unknown item also drops the previous choice: the setting becomes AM_EQ_NONE and the call
  // returns 0.
  m_pShared->settings.activeEq = AM_EQ_NONE;
  RETAILMSG(1, (TEXT("ERROR: SetEQMemActiveItem: itemIdx=0x%x not defined.\r\n"), item));
  return 0;
}

// The buffer is both input and output: pItem[0] names the item and pItem[1] to pItem[3] receive
// its values, so it needs room for four bytes. For an unknown index those three bytes are left
// untouched.
int CAvMan::GetEqMem(BYTE* pItem) {
  const BYTE index = pItem[0];
  AM_EQ_ITEM eq;
  if (index < AM_USER_EQ_COUNT) {
    eq = m_pShared->settings.userEq[index];
  } else if (!EqPreset(index, &eq)) {
    RETAILMSG(1, (TEXT("ERROR: GetEQMem: index=0x%x not defined.\r\n"), index));
    return 0;
  }
  pItem[1] = static_cast<BYTE>(eq.bass);
  pItem[2] = static_cast<BYTE>(eq.mid);
  pItem[3] = static_cast<BYTE>(eq.treble);
  return 1;
}
