/*
 * Turns the user's volume, tone, balance and fader steps into the numbers for the chips, by table
 * and simple arithmetic. Volume and speaker functions limit out-of-range steps themselves;
 * ToneConvert does not. Only the volume path reads shared state: the THX condition and the source
 * offsets.
 */
#include "AvManSound.h"

#include "AP_Base.h"

namespace {

const int kVolumeCurve[32] = {-79, -72, -66, -60, -54, -50, -46, -42, -38, -34, -30, -28, -26, -24, -22, -20,
                              -18, -16, -14, -12, -10, -9,  -8,  -7,  -6,  -5,  -4,  -3,  -2,  -1,  0,   1};
const int kAttenuation[8] = {0, 2, 5, 8, 14, 20, 29, 38};
const int kThxVolumeStep = 15;

}  // namespace

BOOL ThxEdition(LONG buyerCode) {
  return buyerCode == 0x22 || buyerCode == 0x23 || buyerCode == 0x120 || buyerCode == 0x722;
}

BOOL ThxActive(const AM_SHARED* pShared) {
  return ThxEdition(AmLoad(pShared->buyerCode)) && (AmLoad(pShared->thxOption) & 1);
}

int SourceOffsetSlot(BYTE source) {
  switch (source) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
      return source;
    case 17:
      return 5;
    case 18:
    // Sources 18, 19 and 20 share one slot, so changing its offset changes all three.
    case 19:
    case 20:
      return 6;
    case 32:
      return 7;
    case 33:
      return 8;
    case 34:
      return 9;
    case 48:
      return 10;
    case 49:
      return 11;
    case 64:
    case 65:
    case 66:
      return 12 + (source - 64);
    case 80:
    case 81:
    case 82:
      return 15 + (source - 80);
    case 96:
      return 18;
    default:
      return -1;
  }
}

int VolumeDb(const AM_SHARED* pShared, int step, BYTE source) {
  if (step < 0) step = 0;
  if (step > 31) step = 31;
  // With THX active the user's step is ignored and the curve stays at -20 dB; the source offset
  // still applies.
  if (ThxActive(pShared)) step = kThxVolumeStep;
  int db = kVolumeCurve[step];
  int slot = SourceOffsetSlot(source);
  if (slot >= 0) {
    // At step 20 an offset of 2 gives -10 + 4 + 3 = -3 dB for source 1, but -5 dB for source 32.
    int offset = AmLoadByte(pShared->settings.sourceOffset[slot]);
    // Navigation voices are set finer than the programme sources.
    db += (source >= 32 && source <= 34) ? offset : 2 * offset;
  }
  return db + 3;
}

// Steps of 2 up to 3, then steps of 1: 3 gives 6, 4 gives 7, 7 gives 10.
int ToneConvert(int v) {
  if (v < -3) return v - 3;
  if (v > 3) return v + 3;
  return 2 * v;
}

BOOL EqPreset(BYTE index, AM_EQ_ITEM* pItem) {
  switch (index) {
    case 241:
      *pItem = {0, 2, 0};
      return TRUE;
    case 242:
      *pItem = {2, 0, 2};
      return TRUE;
    case 243:
      *pItem = {4, 0, 5};
      return TRUE;
    default:
      return FALSE;
  }
}

// Balance and fader add up: balance 2 with fader -1 gives rearLeft -5 - 2 - 3 = -10 and frontRight
// -3.
AM_SPEAKER_ATT SpeakerAttenuations(int balance, int fader) {
  AM_SPEAKER_ATT a = {0, 0, 0, 0};
  balance = ClampInt(balance, -7, 7);
  fader = ClampInt(fader, -7, 7);
  if (balance < 0) {
    a.frontRight -= kAttenuation[-balance];
    a.rearRight -= kAttenuation[-balance];
  } else if (balance > 0) {
    a.frontLeft -= kAttenuation[balance];
    a.rearLeft -= kAttenuation[balance];
  }
  if (fader < 0) {
    a.rearLeft -= kAttenuation[-fader];
    a.rearRight -= kAttenuation[-fader];
  } else if (fader > 0) {
    a.frontLeft -= kAttenuation[fader];
    a.frontRight -= kAttenuation[fader];
  }
  a.frontLeft -= 3;
  a.frontRight -= 3;
  a.rearLeft -= 3;
  a.rearRight -= 3;
  return a;
}
