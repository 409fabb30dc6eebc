/*
 * Keeps an output channel's routing, muting, level and tone in step between the shared state and
 * the chips. A source change runs through SetSource, which sets switch, input and volume, works
 * out the mute flags that depend on the source and can then unmute, at once or through a fade-in
 * thread. Mute reasons are separate flags, so that ending one does not undo another. Initialize
 * must follow binding and precede the first source step, as it sets the force flag that lets that
 * step through. A fade ends when the shared generation counter moves past its own number.
 */
#include "Channel.h"

#include "AvManSound.h"

BYTE SrcMuteListSource(BYTE source) {
  return (source == 17 || source == 19 || source == AUDIOSRC_SUB) ? AUDIOSRC_MULTIZONE : source;
}

CChannel::CChannel(int nIndex, AM_SHARED* pShared)
    : m_nIndex(nIndex), m_pShared(pShared), m_pState(&pShared->channels[nIndex]) {
  m_pState->index = static_cast<BYTE>(nIndex);
  InitializeCriticalSection(&m_csFade);
}

// The shared state may already belong to another unit here (tests run
// several in one process): only the process's own thread is waited for.
CChannel::~CChannel() {
  m_fade.Stop(AM_THREAD_STOP_WAIT_MS);
  DeleteCriticalSection(&m_csFade);
}

BOOL CChannel::Bind(CASW_Base* pSwitch, CAP_Base* pProc, CAMP_Base* pAmp) {
  if (!pProc || !pAmp || (m_nIndex != AM_CH_SUB && !pSwitch)) return FALSE;
  m_pSwitch = pSwitch;
  m_pProc = pProc;
  m_pAmp = pAmp;
  return TRUE;
}

// The fade-in thread calls the chips through these pointers, so it is stopped before they are
// cleared.
void CChannel::Unbind() {
  StopFadeIn();
  m_pSwitch = NULL;
  m_pProc = NULL;
  m_pAmp = NULL;
}

BOOL CChannel::AnyMuteFlag() const {
  const AM_CHANNEL_STATE* s = m_pState;
  return AmLoad(s->muteVolZero) || AmLoad(s->muteUser) || AmLoad(s->muteSrcList) || AmLoad(s->muteSrc16) ||
         AmLoad(s->muteInt) || AmLoad(s->muteRearZone);
}

// Tells whether pFlag is the one reason for the mute. With muteUser and muteSrc16 both set the
// answer is FALSE for either, so clearing one does not unmute. The flags are told apart by
// address, so pFlag must point into this channel's own state.
BOOL CChannel::OnlyFlag(const LONG* pFlag) const {
  const AM_CHANNEL_STATE* s = m_pState;
  const LONG* flags[] = {&s->muteVolZero, &s->muteSrcList, &s->muteUser,
                         &s->muteSrc16,   &s->muteInt,     &s->muteRearZone};
  if (!AmLoad(*pFlag)) return FALSE;
  for (const LONG* f : flags)
    if (f != pFlag && AmLoad(*f)) return FALSE;
  return TRUE;
}

// The force flag lets a change through even when the source is the same, as after Initialize.
BOOL CChannel::SkipChange(BYTE source) const { return Source() == source && !AmLoad(m_pState->force); }

BOOL CChannel::Initialize() {
  AM_CHANNEL_STATE* s = m_pState;
  AmStore(s->force, 1);
  AmStoreByte(s->swSource, AUDIOSRC_NOT_YET);
  AmStoreByte(s->chSource, AUDIOSRC_NOT_YET);
  s->sub = 0;
  AmStore(s->fadeRunning, 0);
  AmStore(s->muteVolZero, 0);
  AmStore(s->muteUser, 0);
  // The channel starts as muted by the source list; SetSource works the flag out again for the
  // first real source.
  AmStore(s->muteSrcList, 1);
  AmStore(s->muteSrc16, 0);
  AmStore(s->muteInt, 0);
  AmStore(s->muteRearZone, 0);
  AmStore(s->loudness1, 0);
  AmStore(s->loudness2, 0);
  s->boostBass = s->boostTreble = 0;
  s->bass = s->mid = s->treble = 0;
  BOOL ok = TRUE;
  // The front channel alone initialises the switch and the amplifier; the other channels
  // initialise just their processor.
  if (m_nIndex == AM_CH_FRONT) {
    ok &= m_pSwitch ? m_pSwitch->Initialize() : FALSE;
    ok &= m_pAmp ? m_pAmp->Initialize() : FALSE;
  }
  ok &= m_pProc ? m_pProc->Initialize() : FALSE;
  return ok;
}

BOOL CChannel::Stop() {
  StopFadeIn();
  return SetMute(MUTE_FORCE, TRUE, Source(), FALSE);
}

BOOL CChannel::SetSwitch(BYTE swSource, BYTE chSource) {
  if (!m_pSwitch) return FALSE;
  switch (m_nIndex) {
    case AM_CH_FRONT:
      return m_pSwitch->SetFrontSource(swSource, chSource);
    case AM_CH_REAR:
      return m_pSwitch->SetRearSource(swSource, chSource);
    case AM_CH_AUX:
      return m_pSwitch->SetAuxSource(swSource);
    // The sub-speaker has no switch setting of its own, so there is nothing to do and this counts
    // as success.
    default:
      return TRUE;
  }
}

BOOL CChannel::SetSwitchSource(BYTE swSource) {
  BOOL ok = SetSwitch(swSource, Source());
  AmStoreByte(m_pState->swSource, swSource);
  return ok;
}

BOOL CChannel::SetSource(BYTE swSource, BYTE chSource, BOOL bFade, BOOL bFadeKind, BOOL bInterruption) {
  AM_CHANNEL_STATE* s = m_pState;
  // Both sources must match for the step to be skipped; a new switch source with the same channel
  // source still runs in full.
  if (swSource == AmLoadByte(s->swSource) && chSource == Source() && !AmLoad(s->force)) return TRUE;
  BOOL ok = SetSwitch(swSource, chSource);
  ok &= SetInput(chSource);
  ok &= ApplyVolume(AmLoadByte(m_pShared->settings.volumeStep), chSource, bInterruption);

  BYTE listed = SrcMuteListSource(chSource);
  BOOL inList = FALSE;
  for (BYTE slot : m_pShared->control.srcMuteList) inList = inList || (slot != AUDIOSRC_NONE && slot == listed);
  // These two flags are only recorded here, without a Mute call. They must be current before the
  // unmute below, which does nothing while a flag is set.
  AmStore(s->muteSrcList, inList ? 1 : 0);
  AmStore(s->muteSrc16, chSource == AUDIOSRC_MULTIZONE ? 1 : 0);

  // This runs before the new source is stored: SetMute compares it with Source() and would skip
  // the unmute if they were already equal and force were clear. For the same reason the source is
  // passed along to the fade-in instead of being read from the state.
  if (bFade) ok &= SetMute(bInterruption ? MUTE_INT_CHANGE : MUTE_SRC_CHANGE, FALSE, chSource, bFadeKind);
  AmStoreByte(s->swSource, swSource);
  AmStoreByte(s->chSource, chSource);
  AmStore(s->force, 0);
  return ok;
}

BOOL CChannel::FadeOrUnmute(BYTE source, DWORD dwDelayMs, BOOL bQuick) {
  if (StartFadeIn(source, dwDelayMs)) return TRUE;
  return bQuick ? QuickMute(FALSE) : Mute(FALSE);
}

// The user, list, source-16 and zone types each own a flag: the chip is muted when the first flag
// is set and unmuted when the last one is cleared. The forced and change types leave no flag; they
// act directly, and their unmute gives way to any flag that is set.
BOOL CChannel::SetMute(int type, BOOL bOn, BYTE source, BOOL bFade) {
  AM_CHANNEL_STATE* s = m_pState;
  LONG* flag = NULL;
  switch (type) {
    case MUTE_FORCE:
      if (bOn) {
        // A forced mute holds: a fade-in must not unmute behind it.
        StopFadeIn();
        return Mute(TRUE);
      }
      if (AnyMuteFlag()) return TRUE;
      return bFade ? FadeOrUnmute(Source(), 0, FALSE) : Mute(FALSE);

    case MUTE_USER:
      if (bOn) {
        BOOL was = AnyMuteFlag();
        AmStore(s->muteUser, 1);
        // While the amplifier is not running the flag alone is recorded and the chip is left
        // alone.
        if (!AmLoad(m_pShared->control.ampRunning) || was) return TRUE;
        return Mute(TRUE);
      } else {
        BOOL only = OnlyFlag(&s->muteUser);
        AmStore(s->muteUser, 0);
        return only ? Mute(FALSE) : TRUE;
      }

    case MUTE_SRC_CHANGE:
      // A mute for a change is needed only if the source really changes. If a flag already mutes
      // the channel there is nothing to add, and an unmute must not override it.
      if (SkipChange(source) || AnyMuteFlag()) return TRUE;
      if (bOn) {
        StopFadeIn();
        return Mute(TRUE);
      }
      return bFade ? FadeOrUnmute(source, 0, FALSE) : Mute(FALSE);

    case MUTE_INT_CHANGE:
      if (SkipChange(source) || AnyMuteFlag()) return TRUE;
      if (bOn) {
        AbortFadeIn();
        return QuickMute(TRUE);
      }
      // After an interruption the fade-in waits a further 700 ms, and the quick unmute stands in
      // when no fade can start.
      return bFade ? FadeOrUnmute(source, FADEIN_DELAY_INT_MS, TRUE) : QuickMute(FALSE);

    case MUTE_SRC_LIST:
    case MUTE_SRC16: {
      flag = type == MUTE_SRC_LIST ? &s->muteSrcList : &s->muteSrc16;
      BYTE match = type == MUTE_SRC_LIST ? source : AUDIOSRC_MULTIZONE;
      // A channel that plays another source is left alone and reports success. MUTE_SRC16 ignores
      // the source passed in and compares with AUDIOSRC_MULTIZONE.
      if (Source() != match) return TRUE;
      if (bOn) {
        BOOL was = AnyMuteFlag();
        AmStore(*flag, 1);
        return was ? TRUE : Mute(TRUE);
      }
      // Must be asked before the flag is cleared, as OnlyFlag returns FALSE for a flag that is not
      // set.
      BOOL only = OnlyFlag(flag);
      AmStore(*flag, 0);
      if (!only) return TRUE;
      return bFade ? FadeOrUnmute(Source(), 0, FALSE) : Mute(FALSE);
    }

    case MUTE_INT_ZONE:
    case MUTE_REAR_ZONE: {
      flag = type == MUTE_INT_ZONE ? &s->muteInt : &s->muteRearZone;
      if (bOn) {
        BOOL was = AnyMuteFlag();
        AmStore(*flag, 1);
        if (was) return TRUE;
        if (type == MUTE_REAR_ZONE) StopFadeIn();
        return Mute(TRUE);
      }
      BOOL only = OnlyFlag(flag);
      AmStore(*flag, 0);
      if (!only) return TRUE;
      return bFade ? FadeOrUnmute(Source(), 0, FALSE) : Mute(FALSE);
    }

    default:
      RETAILMSG(1, (TEXT("ERROR: CChannel::SetMute: Undefined muteType = 0x%x\r\n"), type));
      return FALSE;
  }
}

// ---- Volume, loudness and tone ---------------------------------------------------

void CChannel::Boosts(int volumeDb, int maxGain, int* pBassBoost, int* pTrebleBoost) const {
  // The boosts may use only the gain left above the volume. With a maximum gain of 15 and a volume
  // of 8 the headroom is 7: flag 1 gives bass 7 and treble 6. At volume -10 it is 25, so bass
  // stops at 9 with flag 1 or 12 with flag 2.
  int headroom = maxGain - volumeDb;
  if (headroom < 0) headroom = 0;
  const BOOL flag1 = AmLoad(m_pState->loudness1), flag2 = AmLoad(m_pState->loudness2);
  *pBassBoost = flag2 ? ClampInt(headroom, 0, 12) : (flag1 ? ClampInt(headroom, 0, 9) : 0);
  *pTrebleBoost = flag1 ? ClampInt(headroom, 0, 6) : 0;
}

void CChannel::SplitLoudness(int volumeDb, int* pBassBoost, int* pTrebleBoost) {
  Boosts(volumeDb, m_pProc ? m_pProc->GetMaxGain() : 0, pBassBoost, pTrebleBoost);
  m_pState->boostBass = static_cast<signed char>(*pBassBoost);
  m_pState->boostTreble = static_cast<signed char>(*pTrebleBoost);
}

BOOL CChannel::ApplyVolume(int step, BYTE source, BOOL bNoRamp) {
  // The auxiliary output's level follows its source alone.
  if (m_nIndex == AM_CH_AUX) return TRUE;
  const int volume = VolumeDb(m_pShared, step, source);
  int bassBoost = 0, trebleBoost = 0;
  SplitLoudness(volume, &bassBoost, &trebleBoost);
  BOOL ok;
  // The order keeps the raised volume from going out without loudness. When the boost ends, the
  // volume comes down first; when there is one, loudness is set before the volume goes up. A
  // volume of -10 with a bass boost of 9 is sent as loudness 9, then -1.
  if (bassBoost < 1) {
    ok = SetVolumeDb(volume + bassBoost, bNoRamp);
    ok &= SetLoudness(bassBoost);
  } else {
    ok = SetLoudness(bassBoost);
    ok &= SetVolumeDb(volume + bassBoost, bNoRamp);
  }
  ok &= SetTreble(m_pState->treble + trebleBoost);
  return ok;
}

// Gives the same level as ApplyVolume but leaves the stored boosts alone, so the fade thread can
// ask for it at each step.
int CChannel::FadeTarget(int step, BYTE source) {
  const int volume = VolumeDb(m_pShared, step, source);
  int bassBoost = 0, trebleBoost = 0;
  Boosts(volume, m_pProc ? m_pProc->GetMaxGain() : 0, &bassBoost, &trebleBoost);
  return volume + bassBoost;
}

BOOL CChannel::CanFadeIn(BYTE source) const {
  return m_nIndex == AM_CH_FRONT || m_nIndex == AM_CH_REAR;
}

BOOL CChannel::SetVolume(int step) {
  AM_CHANNEL_STATE* s = m_pState;
  if (step == 0) {
    if (!AmLoad(s->muteVolZero)) {
      // Read before the flag is set; afterwards AnyMuteFlag would be TRUE in any case and the chip
      // would not be muted.
      BOOL was = AnyMuteFlag();
      AmStore(s->muteVolZero, 1);
      StopFadeIn();
      if (!was) Mute(TRUE);
    }
  } else if (AmLoad(s->muteVolZero)) {
    BOOL only = OnlyFlag(&s->muteVolZero);
    AmStore(s->muteVolZero, 0);
    if (only) Mute(FALSE);
  }
  // The fade-in reads the stored step itself, and writing the full volume here would make its ramp
  // jump.
  if (AmLoad(s->fadeRunning)) return TRUE;
  return ApplyVolume(step, Source(), FALSE);
}

BOOL CChannel::SetLoudnessFlags(BOOL bFlag1, BOOL bFlag2) {
  AmStore(m_pState->loudness1, bFlag1 ? 1 : 0);
  AmStore(m_pState->loudness2, bFlag2 ? 1 : 0);
  // The fade works out its target from these flags at each step and ends with ApplyVolume, so the
  // new loudness is picked up there.
  if (AmLoad(m_pState->fadeRunning)) return TRUE;
  return ApplyVolume(AmLoadByte(m_pShared->settings.volumeStep), Source(), FALSE);
}

BOOL CChannel::SetTone(int bass, int mid, int treble) {
  m_pState->bass = static_cast<signed char>(bass);
  m_pState->mid = static_cast<signed char>(mid);
  m_pState->treble = static_cast<signed char>(treble);
  BOOL ok = SetBass(bass);
  ok &= SetMid(mid);
  // Only treble carries a loudness boost here; the bass boost goes out through SetLoudness and the
  // volume.
  ok &= SetTreble(treble + m_pState->boostTreble);
  return ok;
}

// ---- Fade-in -----------------------------------------------------------------------

namespace {

// Start data for the fade thread, allocated by StartFadeIn. The thread copies and frees it; if the
// thread can't be started, StartFadeIn frees it.
struct FadeRun {
  CChannel* channel;
  BYTE source;
  DWORD delayMs;
  LONG generation;
};

const int kFadeStartDb = -30;
const DWORD kFadeUnmuteMs = 700;
// 15 steps of 100 ms make a ramp of about 1.5 seconds, at 2 dB a step from 30 dB below the target.
const int kFadeSteps = 15;
const DWORD kFadeStepMs = 100;

}  // namespace

BOOL CChannel::StartFadeIn(BYTE source, DWORD dwDelayMs) {
  if (!CanFadeIn(source) || !m_pProc) return FALSE;
  EnterCriticalSection(&m_csFade);
  // One fade-in per channel: the previous one (stopped or aborted) has
  // ended before the next starts.
  LONG generation = InterlockedIncrement(&m_pShared->workers.fadeGeneration[m_nIndex]);
  BOOL ok = m_fade.Stop(AM_THREAD_STOP_WAIT_MS);
  if (ok) {
    FadeRun* run = new FadeRun{this, source, dwDelayMs, generation};
    // Set before the thread starts, so that the thread's own clearing at its end can't be
    // overwritten by a late 1.
    AmStore(m_pState->fadeRunning, 1);
    ok = m_fade.Start(ThrdVolumeFadeIn, run);
    if (!ok) {
      AmStore(m_pState->fadeRunning, 0);
      delete run;
    }
  }
  LeaveCriticalSection(&m_csFade);
  if (!ok) RETAILMSG(1, (TEXT("ERROR: Can't CreateThread ThrdVolumeFadeIn.\r\n")));
  return ok;
}

void CChannel::StopFadeIn() {
  EnterCriticalSection(&m_csFade);
  // The counter is in the shared state, so raising it also silences a fade-in started by another
  // process's channel object; m_fade reaches only this object's thread.
  InterlockedIncrement(&m_pShared->workers.fadeGeneration[m_nIndex]);
  m_fade.Stop(AM_THREAD_STOP_WAIT_MS);
  AmStore(m_pState->fadeRunning, 0);
  LeaveCriticalSection(&m_csFade);
}

void CChannel::AbortFadeIn() {
  EnterCriticalSection(&m_csFade);
  InterlockedIncrement(&m_pShared->workers.fadeGeneration[m_nIndex]);
  m_fade.Abort();
  AmStore(m_pState->fadeRunning, 0);
  LeaveCriticalSection(&m_csFade);
}

DWORD CChannel::ThrdVolumeFadeIn(void* pArg, HANDLE hStop) {
  FadeRun run = *static_cast<FadeRun*>(pArg);
  delete static_cast<FadeRun*>(pArg);
  CChannel* ch = run.channel;
  AM_SHARED* shared = ch->m_pShared;
  LONG& current = shared->workers.fadeGeneration[ch->m_nIndex];
  // A stopped, aborted or superseded fade-in writes nothing more.
  auto live = [&] { return AmLoad(current) == run.generation && WaitForSingleObject(hStop, 0) == WAIT_TIMEOUT; };
  auto step = [&] { return static_cast<int>(AmLoadByte(shared->settings.volumeStep)); };

  if (CWorker::Wait(hStop, run.delayMs)) {
    if (live()) ch->SetVolumeDb(ch->FadeTarget(step(), run.source) + kFadeStartDb, FALSE);
    if (CWorker::Wait(hStop, kFadeUnmuteMs)) {
      // A mute flag set during the wait keeps the channel muted; the volume ramp still goes on, so
      // the level is right when the flag is cleared.
      if (live() && !ch->AnyMuteFlag()) ch->Mute(FALSE);
      for (int i = 1; i <= kFadeSteps; i++) {
        if (!CWorker::Wait(hStop, kFadeStepMs)) break;
        // Worked out anew at each step, so a volume change during the fade moves the end point.
        const int target = ch->FadeTarget(step(), run.source);
        if (!live()) break;
        // With a target of -10 the fade starts at -40, step 1 sets -38 and step 14 sets -12. Step
        // 15 uses ApplyVolume, which reaches -10 and also sets loudness and treble.
        if (i < kFadeSteps) ch->SetVolumeDb(target + 2 * (i - kFadeSteps), FALSE);
        else ch->ApplyVolume(step(), run.source, FALSE);
      }
    }
  }
  // Only the current run clears the flag; an older one would otherwise clear it for the fade that
  // replaced it.
  if (AmLoad(current) == run.generation) AmStore(ch->m_pState->fadeRunning, 0);
  return 0;
}
