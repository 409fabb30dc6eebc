// The alternative-frequency calls, which rdsengine makes on its AF thread:
// a measurement that leaves the tuner where it was, a search over a list,
// and the jump and its end. FM only.
#include <string.h>

#include "TunerState.h"
#include "tunerio.h"

namespace {

BOOL OnFm() { return g_tuner.lastBand == TUNER_BAND_FM; }

// Up to ten status reads 1 ms apart until `ready` holds; FALSE when a read fails.
template <class Ready>
BOOL AwaitStatus(TUNER_STATUS* st, BOOL* pReady, Ready ready) {
  *pReady = FALSE;
  for (int i = 0; i < TUNER_STATUS_TRIES; i++) {
    if (i) Sleep(TUNER_STATUS_STEP_MS);
    if (!TunerRegGet(st)) return FALSE;
    if (ready(*st)) {
      *pReady = TRUE;
      return TRUE;
    }
  }
  return TRUE;
}

}  // namespace

int TunerApi_AfCheck(DWORD freq, BYTE* level) {
  if (!TunerIsOpen()) return 0;
  CTunerLock lock;
  if (!lock.Held() || !OnFm()) return 0;
  if (level) *level = 0;
  if (!TunerAfWrite(freq, TUNER_MODE_AF_MEASURE)) return 0;
  TUNER_STATUS st;
  BOOL ready;
  AwaitStatus(&st, &ready, [](const TUNER_STATUS& s) { return (s.s[0] & TUNER_S0_READY_MASK) == TUNER_S0_READY_AF; });
  if (!ready) return 0;
  if (level) *level = st.s[1];
  return 1;
}

int TunerApi_AfSearch(DWORD* freqs, BYTE count, BYTE* levels, int keep) {
  if (!TunerIsOpen()) return 0;
  CTunerLock lock;
  if (!lock.Held() || !OnFm() || !levels) return 0;
  memset(levels, 0, count);
  for (int i = 0; i < count && freqs; i++) {
    if (freqs[i] == 0) continue;
    if (!TunerAfWrite(freqs[i], TUNER_MODE_AF_CHECK)) return 0;
    TUNER_STATUS st;
    BOOL ready;
    if (!AwaitStatus(&st, &ready, [](const TUNER_STATUS& s) {
          return (s.s[0] & TUNER_S0_READY_MASK) == TUNER_S0_READY_SD && (s.s[3] & 1);
        })) {
      return 0;
    }
    if (ready) levels[i] = st.s[1];
  }
  // Back to the tuned frequency.
  if (g_tuner.lastFreq) TunerAfWrite(g_tuner.lastFreq, keep ? TUNER_MODE_AF_CHECK : TUNER_MODE_AF_JUMP);
  return 1;
}

int TunerApi_AfChange(DWORD freq, int flag) {
  if (!TunerIsOpen()) return 0;
  CTunerLock lock;
  if (!lock.Held() || !OnFm()) return 0;
  g_tuner.lastFreq = freq;
  return TunerAfWrite(freq, flag ? TUNER_MODE_AF_CHECK : TUNER_MODE_AF_JUMP);
}

int TunerApi_AfChangeEnd(void) {
  if (!TunerIsOpen()) return 0;
  CTunerLock lock;
  if (!lock.Held()) return 0;
  return TunerRegSet(TUNER_MODE_AF_JUMP_END, TUNER_REG_JUMP_END, 0);
}
