// Station detection for seek: the status of the tuned frequency against
// the seek-stop level and the detector and quality tolerances.
#include "TunerState.h"
#include "tunerio.h"

// Returns 1 only when a ready status passes the detector, level and quality checks. *fail becomes
// 1 only when no ready status came, so 0 with *fail 0 means no station; without the lock both
// outputs stay untouched.
int TunerApi_CheckSD(BYTE band, BYTE mode, BYTE* level, BYTE* fail) {
  if (!TunerIsOpen()) return 0;
  CTunerLock lock;
  if (!lock.Held()) return 0;
  if (level) *level = 0;
  if (fail) *fail = 0;
  if (mode >= 2) mode = 0;
  BYTE* dbg = g_tuner.dbg;
  // The limits are cleared first, so a return before they are chosen leaves zeros here.
  for (int i = 4; i < 8; i++) dbg[i] = 0;

  TUNER_STATUS st;
  BOOL ready = FALSE;
  for (int i = 0; i < TUNER_STATUS_TRIES && !ready; i++) {
    if (i) Sleep(TUNER_STATUS_STEP_MS);
    if (!TunerRegGet(&st)) break;
    dbg[0] = st.s[0] & 0x0F;
    dbg[1] = st.s[1];
    dbg[2] = st.s[2] >> 4;
    dbg[3] = st.s[2] & 0x0F;
    BYTE settled = st.s[3] & TUNER_S3_SETTLED_MASK;
    ready = (st.s[0] & TUNER_S0_READY_MASK) == TUNER_S0_READY_SD && (settled == 0 || settled == 3);
  }
  if (!ready) {
    if (fail) *fail = 1;
    return 0;
  }
  if (st.s[0] & TUNER_S0_NO_STATION) return 0;

  const BYTE* a = g_tuner.a;
  int tolerance = mode == 0 ? 2 : 3;
  int threshold;
  if (band == TUNER_BAND_MW) {
    threshold = a[23];
  } else if (mode == 0) {
    threshold = a[22];
  } else {
    // 20 gives 14; 5 gives 0, not -1, which dbg[5] would store as 255.
    threshold = a[22] > 6 ? a[22] - 6 : 0;
  }
  dbg[4] = 8;
  dbg[5] = static_cast<BYTE>(threshold);
  dbg[6] = static_cast<BYTE>(tolerance);
  dbg[7] = static_cast<BYTE>(tolerance);

  // Quality 0x23 at tolerance 2 passes on FM (3 <= 3) but fails on MW.
  int lowTolerance = band == TUNER_BAND_MW ? tolerance : tolerance + 1;
  if ((st.s[0] & 0x0F) <= 8 && st.s[1] >= threshold && (st.s[2] >> 4) <= tolerance && (st.s[2] & 0x0F) <= lowTolerance) {
    if (level) *level = st.s[1];
    return 1;
  }
  return 0;
}
