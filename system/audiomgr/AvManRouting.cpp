// Sources, zones and mute: translating the user's source bytes into the
// channels' sources, applying them, the source-mute list, the multizone and
// sub-speaker settings and the navigation, phone and source interruptions.
#include <string.h>

#include "AvMan.h"
#include "AvManNotify.h"
#include "AvManSound.h"

namespace {

// The interruption kinds: 32 (navigation voice), 3 (phone), 80 and 82
// (other sources).
BOOL OfKind(BYTE source, BYTE kind) {
  switch (kind) {
    case AUDIOSRC_NAVI:
      return source >= 32 && source <= 34;
    case AUDIOSRC_PHONE:
      return source == AUDIOSRC_PHONE;
    case 80:
    case 82:
      // Kinds 80 and 82 share one group, so a stored source 65 counts as already being of kind 80
      // and the front is not muted for the change.
      return (source >= 64 && source <= 66) || (source >= 80 && source <= 82) || source == 96;
    default:
      return FALSE;
  }
}

}  // namespace

// Zone 0 gives one source to all four channels; zone 1 splits main and second by mzByte. An
// undefined zone or mzByte returns FALSE before out is written, so callers must not use out then.
BOOL CAvMan::ConvertUserSrc2ChSrc(BYTE main, BYTE second, BYTE zone, BYTE mzByte, BYTE out[AM_CHANNELS]) {
  const AM_CONTROL& c = m_pShared->control;
  auto translate = [&](BYTE src) -> BYTE {
    if (src != AUDIOSRC_MULTIZONE) return src;
    if (c.multiZoneMode == 16) return 17;
    // With multiZoneParam 5 in zone 0 the result is AUDIOSRC_SUB; with 4, or in zone 1, it is 19.
    if (c.multiZoneMode == 32) return (c.multiZoneParam > 4 && zone == 0) ? AUDIOSRC_SUB : 19;
    return src;
  };
  main = translate(main);
  second = translate(second);
  if (zone == 0) {
    out[AM_CH_FRONT] = out[AM_CH_REAR] = out[AM_CH_SUB] = out[AM_CH_AUX] = main;
  } else if (zone == 1) {
    switch (mzByte) {
      case 0:
        out[AM_CH_FRONT] = out[AM_CH_REAR] = out[AM_CH_SUB] = main;
        break;
      case 1:
        out[AM_CH_FRONT] = out[AM_CH_REAR] = out[AM_CH_SUB] = second;
        break;
      case 2:
        out[AM_CH_FRONT] = main;
        out[AM_CH_REAR] = second;
        out[AM_CH_SUB] = AUDIOSRC_NONE;
        break;
      default:
        RETAILMSG(1, (TEXT("ERROR: ConvertUserSrc2ChSrc - Undefined mzMode! 0x%x\r\n"), mzByte));
        return FALSE;
    }
    // In zone 1 the auxiliary output follows the second source whatever mzByte says.
    out[AM_CH_AUX] = second;
  } else {
    RETAILMSG(1, (TEXT("ERROR: ConvertUserSrc2ChSrc - Undefined zone! 0x%x\r\n"), zone));
    return FALSE;
  }
  // Done last, on the finished result: with the sub speaker off its channel gets no source, unless
  // that source is AUDIOSRC_SUB.
  if (out[AM_CH_SUB] != AUDIOSRC_SUB && !m_pShared->settings.subSpkOn) out[AM_CH_SUB] = AUDIOSRC_NONE;
  return TRUE;
}

BOOL CAvMan::ConvertStored(BYTE out[AM_CHANNELS]) {
  const BYTE* s = m_pShared->settings.audioSource;
  return ConvertUserSrc2ChSrc(s[AM_SRC_MAIN], s[AM_SRC_SECOND], s[AM_SRC_ZONE], s[AM_SRC_MZ], out);
}

// Mutes the channels for the change first and sets their sources afterwards, so the switching is
// not heard. While an interruption holds the front, the front's mute and playing source are left
// alone and only the user's main source behind it changes. Results are gathered with &=, so one
// failing channel does not keep the others from being set.
BOOL CAvMan::ApplySource(const BYTE src[5], BOOL bFadeWish, BOOL bKeepSwitch) {
  if (!Ready()) return FALSE;
  AM_LOCK(lock);
  if (!lock.Taken()) return FALSE;
  BYTE c[AM_CHANNELS];
  if (!ConvertUserSrc2ChSrc(src[AM_SRC_MAIN], src[AM_SRC_SECOND], src[AM_SRC_ZONE], src[AM_SRC_MZ], c)) return FALSE;
  AM_CONTROL& ctrl = m_pShared->control;
  CChannel *front = m_pCh[AM_CH_FRONT], *rear = m_pCh[AM_CH_REAR], *sub = m_pCh[AM_CH_SUB], *aux = m_pCh[AM_CH_AUX];
  const BOOL srcInt = AmLoad(ctrl.srcInt) != 0;
  const BOOL interrupted = srcInt || AmLoad(ctrl.naviInt);

  BOOL ok = sub->SetMute(MUTE_SRC_CHANGE, TRUE, c[AM_CH_SUB], FALSE);
  ok &= rear->SetMute(MUTE_SRC_CHANGE, TRUE, c[AM_CH_REAR], FALSE);
  if (!interrupted) ok &= front->SetMute(MUTE_SRC_CHANGE, TRUE, c[AM_CH_FRONT], FALSE);
  BYTE auxSrc = c[AM_CH_AUX];
  // The auxiliary output would otherwise play the very source that is interrupting, so it gets
  // none. A source interruption takes precedence over navigation in picking the kind.
  if (interrupted && OfKind(auxSrc, srcInt ? AUDIOSRC_PHONE : AUDIOSRC_NAVI)) auxSrc = AUDIOSRC_NONE;
  ok &= aux->SetMute(MUTE_SRC_CHANGE, TRUE, auxSrc, FALSE);

  // From here on SetMultiZone and the amplifier thread may re-apply the stored source; before the
  // first apply they leave it alone.
  AmStore(ctrl.srcApplied, 1);
  AmStore(m_pShared->srcAppliedCopy, 1);
  const BOOL fade = bFadeWish || AmLoad(ctrl.ampRunning);

  // Zone 1 with the rear speaker byte at 0 silences rear and sub by a mute flag of their own. Any
  // other combination clears that flag again, so switching back needs no separate call.
  if (src[AM_SRC_ZONE] == 1 && src[AM_SRC_REARSPK] == 0) {
    ok &= rear->SetMute(MUTE_REAR_ZONE, TRUE, c[AM_CH_REAR], FALSE);
    ok &= sub->SetMute(MUTE_REAR_ZONE, TRUE, c[AM_CH_SUB], FALSE);
  } else {
    ok &= rear->SetMute(MUTE_REAR_ZONE, FALSE, c[AM_CH_REAR], fade);
    ok &= sub->SetMute(MUTE_REAR_ZONE, FALSE, c[AM_CH_SUB], fade);
  }

  if (!interrupted) {
    ok &= front->SetSource(src[AM_SRC_MAIN], c[AM_CH_FRONT], fade, TRUE, FALSE);
  } else if (bKeepSwitch) {
    // The front keeps playing the interrupting source.
    ok &= front->SetSource(src[AM_SRC_MAIN], front->Source(), TRUE, TRUE, TRUE);
  } else {
    // The front goes on with the interrupting source; only the new main source is handed over.
    ok &= front->SetSwitchSource(src[AM_SRC_MAIN]);
  }
  ok &= rear->SetSource(c[AM_CH_REAR], c[AM_CH_REAR], fade, TRUE, FALSE);
  ok &= sub->SetSource(c[AM_CH_SUB], c[AM_CH_SUB], fade, TRUE, FALSE);
  ok &= aux->SetSource(c[AM_CH_AUX], auxSrc, fade, TRUE, FALSE);
  return ok;
}

// The stored source is read under the lock its apply takes: read before it,
// by a thread of the disc link re-applying for a new multizone mode, it
// could be the source before a change the source-change thread applied
// meanwhile, and that change was undone with nothing left to set it again.
BOOL CAvMan::ApplyStoredSource(BOOL bFadeWish, BOOL bKeepSwitch) {
  // ApplySource takes the same lock again, so it must be one that a thread already holding it can
  // take once more.
  AM_LOCK(lock);
  if (!lock.Taken()) return FALSE;
  BYTE src[5];
  memcpy(src, m_pShared->settings.audioSource, sizeof(src));
  return ApplySource(src, bFadeWish, bKeepSwitch);
}

// Picks how the source-change thread treats the request: at once or held back. The return value is
// 1 on every path, so it tells nothing about whether the source was applied.
int CAvMan::SetAudioSrc(const BYTE src[5]) {
  AM_CONTROL& ctrl = m_pShared->control;
  BYTE* stored = m_pShared->settings.audioSource;
  BYTE kind;
  // Until the amplifier runs, each request is posted for immediate apply, even one equal to the
  // stored source, and srcRequested stays as it is.
  if (!AmLoad(ctrl.ampRunning)) {
    kind = SRCMSG_APPLY;
  } else if (AmLoad(ctrl.srcRequested)) {
    if (memcmp(src, stored, 5) == 0) return 1;
    // A change of the main source alone is held back until it settles.
    kind = memcmp(src + 1, stored + 1, 4) == 0 ? SRCMSG_FILTERED : SRCMSG_APPLY;
  } else {
    // The first request with the amplifier running skips the comparison with the stored source, so
    // it is applied even when nothing differs.
    AmStore(ctrl.srcRequested, 1);
    kind = SRCMSG_APPLY;
  }
  // Stored before it is posted: once posted, the source-change thread may
  // apply it at once, and a re-apply of the stored source after that must
  // not find the one it replaces.
  memcpy(stored, src, 5);
  if (!m_pCmdFilter) RETAILMSG(1, (TEXT("ERROR: CAvMan::SetAudioSrc: pCmdFilter_SetAudioSrc == NULL!\r\n")));
  else PostSrcMsg(kind, src);
  return 1;
}

// Changes the main byte and takes the other four from the stored source. Unlike SetAudioSrc it
// does not look at ampRunning: after the first request, a new main source is held back even before
// the amplifier runs.
int CAvMan::SetAudioSrcMain(BYTE main) {
  AM_CONTROL& ctrl = m_pShared->control;
  BYTE* stored = m_pShared->settings.audioSource;
  BYTE kind;
  if (AmLoad(ctrl.srcRequested)) {
    if (main == stored[AM_SRC_MAIN]) return 1;
    kind = SRCMSG_FILTERED;
  } else {
    AmStore(ctrl.srcRequested, 1);
    kind = SRCMSG_APPLY;
  }
  BYTE src[5];
  memcpy(src, stored, 5);
  src[AM_SRC_MAIN] = main;
  // Stored before the post for the same reason as in SetAudioSrc.
  stored[AM_SRC_MAIN] = main;
  if (!m_pCmdFilter) RETAILMSG(1, (TEXT("ERROR: CAvMan::SetAudioSrc: pCmdFilter_SetAudioSrc == NULL!\r\n")));
  else PostSrcMsg(kind, src);
  return 1;
}

int CAvMan::SetUserMute(BYTE on) {
  if (on > 1) return 0;
  AM_LOCK(lock);
  if (!lock.Taken()) return 0;
  m_pShared->settings.userMute = on;
  BOOL ok = TRUE;
  // Front, rear and sub only: the auxiliary output is not touched by the user's mute.
  for (int i = AM_CH_FRONT; i <= AM_CH_SUB; i++)
    ok &= m_pCh[i]->SetMute(MUTE_USER, on, m_pCh[i]->Source(), FALSE);
  return ok ? 1 : 0;
}

int CAvMan::SetSrcMute(BYTE source, BYTE on) {
  if (on > 1) return 0;
  AM_LOCK(lock);
  if (!lock.Taken()) return 0;
  BYTE* list = m_pShared->control.srcMuteList;
  // 17, 19 and 20 stand in the list as 16, on and off alike.
  const BYTE listed = SrcMuteListSource(source);
  if (on) {
    BOOL present = FALSE;
    // Looked up first so that a source muted twice takes one slot; a single unmute then frees it.
    for (int i = 0; i < 5; i++) present = present || list[i] == listed;
    for (int i = 0; i < 5 && !present; i++) {
      if (list[i] == AUDIOSRC_NONE) {
        list[i] = listed;
        break;
      }
    }
    // Keeps the source as the caller gave it, while the list holds the form it is listed under.
    m_lastSrcMuted = source;
  } else {
    for (int i = 0; i < 5; i++)
      if (list[i] == listed) list[i] = AUDIOSRC_NONE;
    m_lastSrcMuted = AUDIOSRC_NONE;
  }
  BOOL ok = TRUE;
  for (CChannel* ch : m_pCh) ok &= ch->SetMute(MUTE_SRC_LIST, on, source, FALSE);
  return ok ? 1 : 0;
}

int CAvMan::SetMultiZone(BYTE mode, BYTE param) {
  AM_CONTROL& ctrl = m_pShared->control;
  ctrl.multiZoneMode = mode;
  // The parameter counts only in mode 32; other modes store 2 whatever the caller passes.
  ctrl.multiZoneParam = mode == 32 ? param : 2;
  // The stored source bytes do not change here, but their translation does: AUDIOSRC_MULTIZONE
  // becomes 17 in mode 16, for example. Applying them again brings the channels in line.
  if (Initialized() && AmLoad(ctrl.srcApplied)) return ApplyStoredSource(FALSE, FALSE) ? 1 : 0;
  return 1;
}

int CAvMan::SetSubSpk(BYTE on, BYTE mode) {
  if (on > 1) return 0;
  AM_LOCK(lock);
  if (!lock.Taken()) return 0;
  AVMAN_SETTINGS& st = m_pShared->settings;
  st.subSpkOn = on;
  if (on) {
    if (mode >= 4) return 0;
    st.subSpkMode = mode;
    m_pCh[AM_CH_SUB]->SetSubMode(mode);
  }
  // ConvertUserSrc2ChSrc reads subSpkOn, so the sub channel gains or loses its source only by this
  // re-apply. Its result does not affect the return value.
  ApplyStoredSource(FALSE, FALSE);
  return 1;
}

// ---- Interruptions ------------------------------------------------------------------

BOOL CAvMan::RunIntStep(BYTE kind, const std::function<BOOL(const AM_INT_STEP&)>& step) {
  // Held until the step returns, so the stored source converted here is still the current one when
  // the channels are set. The callers hold it already and take it a second time.
  AM_LOCK(lock);
  AM_INT_STEP s;
  if (!lock.Taken() || !ConvertStored(s.ch)) return FALSE;
  s.amp = AmLoad(m_pShared->control.ampRunning) != 0;
  s.main = m_pShared->settings.audioSource[AM_SRC_MAIN];
  // The auxiliary output does not play the interrupting kind.
  s.auxSrc = OfKind(s.ch[AM_CH_AUX], kind) ? AUDIOSRC_NONE : s.ch[AM_CH_AUX];
  return step(s);
}

// Starts an interruption in one go: mutes front and auxiliary output, then sets their sources. The
// user's main source is passed along with the interrupting kind, so the front changes what it
// plays without losing what it returns to.
BOOL CAvMan::IntStartWithOption(BYTE kind, BYTE option) {
  return RunIntStep(kind, [&](const AM_INT_STEP& s) {
    BOOL ok = TRUE;
    if (!OfKind(s.ch[AM_CH_FRONT], kind)) ok &= m_pCh[AM_CH_FRONT]->SetMute(MUTE_INT_CHANGE, TRUE, kind, FALSE);
    ok &= m_pCh[AM_CH_FRONT]->SetSource(s.main, kind, s.amp, FALSE, TRUE);
    ok &= m_pCh[AM_CH_AUX]->SetMute(MUTE_INT_CHANGE, TRUE, s.auxSrc, FALSE);
    // Option 0 silences the rear too; with another value the rear keeps playing. The sub is muted
    // in both cases.
    if (option == 0) ok &= m_pCh[AM_CH_REAR]->SetMute(MUTE_INT_ZONE, TRUE, s.ch[AM_CH_REAR], FALSE);
    ok &= m_pCh[AM_CH_SUB]->SetMute(MUTE_INT_ZONE, TRUE, s.ch[AM_CH_SUB], FALSE);
    ok &= m_pCh[AM_CH_AUX]->SetSource(s.ch[AM_CH_AUX], s.auxSrc, s.amp, TRUE, FALSE);
    return ok;
  });
}

// Only prepares the interruption by muting; no source is switched until IntMix runs.
BOOL CAvMan::IntStartWithoutOption(BYTE kind) {
  return RunIntStep(kind, [&](const AM_INT_STEP& s) {
    BOOL ok = m_pCh[AM_CH_FRONT]->SetMute(MUTE_INT_CHANGE, TRUE, kind, FALSE);
    ok &= m_pCh[AM_CH_AUX]->SetMute(MUTE_INT_CHANGE, TRUE, s.auxSrc, FALSE);
    // The rear is silenced only if its own source is of the interrupting kind.
    if (OfKind(s.ch[AM_CH_REAR], kind)) ok &= m_pCh[AM_CH_REAR]->SetMute(MUTE_INT_ZONE, TRUE, s.ch[AM_CH_REAR], FALSE);
    return ok;
  });
}

// The second half after IntStartWithoutOption: sets the sources and mutes the zones, relying on
// the change mutes already being set.
BOOL CAvMan::IntMix(BYTE kind, BYTE option) {
  return RunIntStep(kind, [&](const AM_INT_STEP& s) {
    BOOL ok = m_pCh[AM_CH_FRONT]->SetSource(s.main, kind, s.amp, FALSE, TRUE);
    if (option == 0) ok &= m_pCh[AM_CH_REAR]->SetMute(MUTE_INT_ZONE, TRUE, s.ch[AM_CH_REAR], FALSE);
    ok &= m_pCh[AM_CH_SUB]->SetMute(MUTE_INT_ZONE, TRUE, s.ch[AM_CH_SUB], FALSE);
    ok &= m_pCh[AM_CH_AUX]->SetSource(s.ch[AM_CH_AUX], s.auxSrc, s.amp, TRUE, FALSE);
    return ok;
  });
}

// Goes back to the stored source, converted afresh, so a source chosen during the interruption is
// the one that comes up.
BOOL CAvMan::IntEnd(BYTE kind, BOOL bFade) {
  return RunIntStep(kind, [&](const AM_INT_STEP& s) {
    const BYTE front = s.ch[AM_CH_FRONT], aux = s.ch[AM_CH_AUX];
    BOOL ok = TRUE;
    if (!OfKind(front, kind)) ok &= m_pCh[AM_CH_FRONT]->SetMute(MUTE_SRC_CHANGE, TRUE, front, FALSE);
    ok &= m_pCh[AM_CH_FRONT]->SetSource(s.main, front, s.amp, bFade, FALSE);
    // Cleared whichever option the start used, so the option need not be remembered.
    ok &= m_pCh[AM_CH_REAR]->SetMute(MUTE_INT_ZONE, FALSE, s.ch[AM_CH_REAR], TRUE);
    ok &= m_pCh[AM_CH_SUB]->SetMute(MUTE_INT_ZONE, FALSE, s.ch[AM_CH_SUB], TRUE);
    ok &= m_pCh[AM_CH_AUX]->SetMute(MUTE_SRC_CHANGE, TRUE, aux, FALSE);
    ok &= m_pCh[AM_CH_AUX]->SetSource(aux, aux, s.amp, TRUE, FALSE);
    return ok;
  });
}

// An interruption's flag changes under the lock of the step that takes or
// gives back the front: the source thread, which reads the flags under that
// lock, would otherwise apply a source between them, as if the front were
// not held yet or held still.
int CAvMan::NaviIntStartOpt(BYTE option) {
  AM_LOCK(lock);
  if (!lock.Taken()) return 0;
  AM_CONTROL& ctrl = m_pShared->control;
  if (AmLoad(ctrl.srcInt) || AmLoad(ctrl.naviInt)) return 0;
  if (!IntStartWithOption(AUDIOSRC_NAVI, option)) return 0;
  ThxRearMute(TRUE);
  // Set only after the step succeeded: a failed start leaves no navigation interruption to end.
  AmStore(ctrl.naviInt, 1);
  return 1;
}

int CAvMan::NaviIntStart() {
  AM_LOCK(lock);
  if (!lock.Taken()) return 0;
  AM_CONTROL& ctrl = m_pShared->control;
  if (AmLoad(ctrl.srcInt) || AmLoad(ctrl.naviInt)) return 0;
  if (!IntStartWithoutOption(AUDIOSRC_NAVI)) return 0;
  AmStore(ctrl.naviInt, 1);
  return 1;
}

// Works with or without NaviIntStart before it, and may be repeated while navigation holds the
// front; then only the mix step runs.
int CAvMan::NaviIntMix(BYTE option) {
  AM_LOCK(lock);
  if (!lock.Taken()) return 0;
  AM_CONTROL& ctrl = m_pShared->control;
  if (AmLoad(ctrl.srcInt)) return 0;
  if (!AmLoad(ctrl.naviInt)) {
    if (!IntStartWithoutOption(AUDIOSRC_NAVI)) return 0;
    // Set before the mix, so that if the mix fails NaviIntEnd can still undo the mutes of the
    // start.
    AmStore(ctrl.naviInt, 1);
  }
  if (!IntMix(AUDIOSRC_NAVI, option)) return 0;
  ThxRearMute(TRUE);
  return 1;
}

int CAvMan::NaviIntEnd() {
  AM_LOCK(lock);
  if (!lock.Taken()) return 0;
  AM_CONTROL& ctrl = m_pShared->control;
  // The front belongs to the source interruption, so navigation just gives up its flag and no
  // channel is touched.
  if (AmLoad(ctrl.srcInt)) {
    AmStore(ctrl.naviInt, 0);
    return 0;
  }
  if (!AmLoad(ctrl.naviInt)) return 0;
  // On failure the flag stays set and the end can be tried again.
  if (!IntEnd(AUDIOSRC_NAVI, FALSE)) return 0;
  ThxRearMute(FALSE);
  AmStore(ctrl.naviInt, 0);
  return 1;
}

int CAvMan::SrcIntStart(BYTE kind, BYTE option) {
  AM_LOCK(lock);
  if (!lock.Taken()) return 0;
  AM_CONTROL& ctrl = m_pShared->control;
  if (AmLoad(ctrl.srcInt)) return 0;
  // A source interruption takes over from navigation; with the flag cleared, a later NaviIntEnd
  // does not give the front back too early.
  AmStore(ctrl.naviInt, 0);
  if (!IntStartWithOption(kind, option)) return 0;
  ThxRearMute(TRUE);
  AmStore(ctrl.srcInt, 1);
  return 1;
}

// The kind is not recorded at the start, so the caller has to pass the one it started with. Unlike
// the end of navigation, this asks for a fade of the front.
int CAvMan::SrcIntEnd(BYTE kind) {
  AM_LOCK(lock);
  if (!lock.Taken()) return 0;
  AM_CONTROL& ctrl = m_pShared->control;
  if (!AmLoad(ctrl.srcInt)) return 0;
  AmStore(ctrl.naviInt, 0);
  if (!IntEnd(kind, TRUE)) return 0;
  ThxRearMute(FALSE);
  AmStore(ctrl.srcInt, 0);
  return 1;
}
