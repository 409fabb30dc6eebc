// Register records: the tune records of each band, with the FM and low-FM
// alignment interpolated between three calibration points, and the chip's
// set-up.
#include "TunerState.h"

namespace {

// difference x (1 / span) x offset + base, in single precision as the
// alignment has always been computed, truncated. The far calibration point
// is its own byte: in single precision the product can fall just short of
// it and truncate to one below.
int Interpolate(int base, int next, float span, int offset) {
  if (static_cast<float>(offset) >= span) return next;
  float r = static_cast<float>(next - base) * (1.0f / span) * static_cast<float>(offset) + static_cast<float>(base);
  return static_cast<int>(r);
}

}  // namespace

int TunerFmAlign(const BYTE a[TUNER_ALIGN_BYTES], DWORD freq) {
  int f = static_cast<int>(freq);
  if (f >= 9780) return Interpolate(a[3], a[4], 1020.0f, f - 9780);
  return Interpolate(a[2], a[3], 1030.0f, f - 8750);
}

int TunerLowFmAlign(const BYTE a[TUNER_ALIGN_BYTES], DWORD freq) {
  int f = static_cast<int>(freq);
  if (f >= 7000) return Interpolate(a[25], a[26], 400.0f, f - 7000);
  return Interpolate(a[24], a[25], 500.0f, f - 6500);
}

BOOL TunerTuneRecord(const BYTE a[TUNER_ALIGN_BYTES], BYTE band, DWORD variant, DWORD freq, BYTE rec[6]) {
  DWORD n;
  switch (band) {
    case TUNER_BAND_FM:
    case TUNER_BAND_LOWFM:
      if (band == TUNER_BAND_LOWFM) {
        n = (3 * freq - 3210) / 2;
      } else if (variant == TUNER_VARIANT_ALT) {
        n = 3 * (freq - 1070) / 10;
      } else {
        n = 2 * (freq + 1070) / 10;
      }
      rec[0] = a[0];
      rec[1] = static_cast<BYTE>((a[1] & 0x80) | ((n >> 8) & 0x7F));
      rec[2] = static_cast<BYTE>(n & 0xFF);
      rec[3] = static_cast<BYTE>(band == TUNER_BAND_LOWFM ? TunerLowFmAlign(a, freq) : TunerFmAlign(a, freq));
      rec[4] = a[5];
      rec[5] = band == TUNER_BAND_LOWFM ? TUNER_REG5_LOWFM
                                        : (variant == TUNER_VARIANT_ALT ? TUNER_REG5_FM_V5 : TUNER_REG5_FM);
      return TRUE;
    case TUNER_BAND_MW:
    case TUNER_BAND_LW:
      n = freq + 10700;
      rec[0] = a[0];
      rec[1] = static_cast<BYTE>(n >> 8);
      rec[2] = static_cast<BYTE>(n & 0xFF);
      rec[3] = 0x40;
      rec[4] = a[6];
      rec[5] = TUNER_REG5_AM;
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL TunerAfWrite(DWORD freq, BYTE mode) {
  // The FM record of the ordinary variant, whatever the tuner's.
  BYTE rec[6];
  TunerTuneRecord(g_tuner.a, TUNER_BAND_FM, 0, freq, rec);
  return TunerGroupRegSet(mode, 0, rec, 6);
}

BOOL TunerInitChip() {
  BYTE* a = g_tuner.a;
  if (g_tuner.variant != 0 && g_tuner.variant != 7) {
    a[20] &= ~0x20;
    a[21] &= ~0x20;
  } else {
    a[20] |= 0x20;
    a[21] |= 0x20;
  }
  if (g_tuner.flag) {
    a[20] &= ~0x10;
  } else {
    a[20] |= 0x10;
  }
  const BYTE regs6[10] = {a[7], a[9], a[10], a[11], a[12], a[13], a[15], a[16], a[18], a[20]};
  BOOL ok = TunerGroupRegSet(TUNER_MODE_WRITE, 6, regs6, 10);
  ok = TunerRegSet(TUNER_MODE_WRITE, TUNER_REG_MUTE, 0) && ok;
  const BYTE regs24[8] = {static_cast<BYTE>(g_tuner.flag ? 6 : 38), 0, 0, 0, 0, 0, 0, 0};
  ok = TunerGroupRegSet(TUNER_MODE_WRITE, 24, regs24, 8) && ok;
  return ok;
}
